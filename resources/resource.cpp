/*
 * Finds a named resource and hands it out as an open file or as bytes in memory. open_resource
 * tries the working directory, then open_archived_resource, which opens the archive on first use
 * and keeps it in the shared archive_state, guarded by its mutex. load_resource reads a whole file
 * through the same lookup. After close_resources, archive lookups stay off until the test reset.
 */
#include "resources/resource.h"

#include <mutex>
#include <new>
#include <unistd.h>

#include "resources/filename.h"
#include "resources/posix.h"
#include "resources/zip.h"

resource_hook const resource_open_hook = open_resource;

// Constant-initialised, so a static constructor in another translation unit can fill these before
// main without a later initialiser emptying them.
loaded_resource main16_png;
loaded_resource logo_png;

namespace {

password_callback_fn password_callback = nullptr;

struct archive_state {
  std::recursive_mutex mutex;
  std::unique_ptr<si_file> file;  // the archive file, closed after the reader
  ri_file* random = nullptr;
  std::unique_ptr<zip_file> zip;
  bool closed = false;
  bool path_known = false;
  std::u16string exe_path;
  std::string exe_override;
  bool has_override = false;
};

archive_state& state() {
  static archive_state* s = new archive_state;  // outlives every static destructor
  return *s;
}

void compute_exe_path(archive_state& s) {
  if (s.path_known) return;
  // Set before the attempt: a failed readlink leaves the path empty and is not tried again. The
  // caller holds the mutex.
  s.path_known = true;
  if (s.has_override) {
    s.exe_path = filename_widen_bytes(s.exe_override.c_str());
    return;
  }
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no NUL; a result of -1 becomes an empty string.
  buffer[n > 0 ? n : 0] = 0;
  s.exe_path = filename_widen_bytes(buffer);
}

}  // namespace

const char16_t* executable_path() {
  archive_state& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  compute_exe_path(s);
  return s.exe_path.c_str();
}

si_file* open_resource(const char* name) {
  if (!name || !*name) return nullptr;
  std::u16string wide;
  for (const char* p = name; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  if (si_file* f = current_dir()->open_file(wide.c_str())) return f;
  return open_archived_resource(wide.c_str());
}

si_file* open_archived_resource(const char16_t* name) {
  archive_state& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (s.closed) return nullptr;
  if (!s.zip) {
    if (!s.file) {
      compute_exe_path(s);
      // Without the executable's own path there is no archive: ".dat" alone would
      // name a file in the working directory.
      if (s.exe_path.empty()) return nullptr;
      std::u16string side = s.exe_path + u".dat";
      si_file* f = current_dir()->open_file(side.c_str());
      if (!f) f = current_dir()->open_file(s.exe_path.c_str());
      if (!f) return nullptr;
      s.file.reset(f);
      // Borrowed from file; null if the file is not an ri_file, and then this and later lookups
      // give null.
      s.random = dynamic_cast<ri_file*>(f);
    }
    if (!s.random) return nullptr;
    s.zip.reset(new (std::nothrow) zip_file(s.random));
    if (!s.zip) return nullptr;
  }
  return s.zip->open_file(name);
}

loaded_resource load_resource(const char* name) {
  loaded_resource out;
  std::unique_ptr<si_file> f(resource_open_hook(name));
  if (!f) return out;
  uint64_t size = f->size();
  if (size == 0 || size > UINT32_MAX || f->error != FILE_OK) return out;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes) return out;
  uint32_t done = 0;
  while (done < size && f->error == FILE_OK) {
    uint32_t got = 0;
    f->read(bytes.get() + done, static_cast<uint32_t>(size - done), &got);
    if (got == 0) break;
    done += got;
  }
  // error is tested again because a zip member's checksum failure shows up in the very read that
  // delivers the last byte.
  if (done != size || f->error != FILE_OK) return out;  // never half a resource
  out.bytes = std::move(bytes);
  out.size = static_cast<size_t>(size);
  return out;
}

void set_password_callback(password_callback_fn callback) { password_callback = callback; }
password_callback_fn get_password_callback() { return password_callback; }

// An open member still reads through the zip reader, so members must be finished with before this
// runs.
void close_resources() {
  logo_png = {};
  main16_png = {};
  archive_state& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.zip.reset();
  s.file.reset();
  s.random = nullptr;
  s.closed = true;
}

void reset_resources_for_testing(const char* exe_path) {
  archive_state& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.zip.reset();
  s.file.reset();
  s.random = nullptr;
  s.closed = false;
  s.path_known = false;
  s.exe_path.clear();
  s.has_override = exe_path != nullptr;
  s.exe_override = exe_path ? exe_path : "";
}
