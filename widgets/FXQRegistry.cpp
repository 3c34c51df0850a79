#include "widgets/FXQRegistry.h"

#include <cstring>

#include "resources/file_object.h"
#include "resources/posix.h"
#include "resources/resource.h"

FXIMPLEMENT(FXQRegistry, FXRegistry, nullptr, 0)

namespace {

// The handle is always stored as the file object's virtual base, so that close can delete
// a reading and a writing file alike.
void* toHandle(file_object* f) { return f; }
file_object* fromHandle(void* handle) { return static_cast<file_object*>(handle); }

bool writeBytes(void* handle, const char* bytes, uint32_t count) {
  auto* out = dynamic_cast<o_file*>(fromHandle(handle));
  if (!out) return false;
  uint32_t put = 0;
  out->write(bytes, count, &put);
  if (put < count && out->error == FILE_OK) out->error = FILE_SHORT_WRITE;
  return put == count && out->error == FILE_OK;
}

}  // namespace

FXQRegistry::FXQRegistry(const FXWString& appname, const FXWString& vendor)
    : FXRegistry(appname, vendor) {
  setPath(settingsPath(FXWString(executable_path())));
}

FXWString FXQRegistry::settingsPath(const FXWString& executable) {
  if (executable.isEmpty()) return FXWString();
  // Only the file name's own extension goes: a dot in a directory name is part of the
  // directory, and a leading dot names a hidden file rather than starting an extension.
  const FXint slash = executable.rfind(u'/');
  const FXint dot = executable.rfind(u'.');
  FXWString base(executable);
  if (dot > slash + 1) base.truncate(dot);
  return base + FXWString(u".ini");
}

void FXQRegistry::openRead(void*& handle, const FXWString& path) {
  handle = nullptr;
  FXWString p(path);
  if (si_file* f = current_dir()->open_file(p.getTerminatedBuffer())) handle = toHandle(f);
}

void FXQRegistry::openWrite(void*& handle, const FXWString& path) {
  handle = nullptr;
  FXWString p(path);
  if (o_file* f = current_dir()->create(p.getTerminatedBuffer())) handle = toHandle(f);
}

bool FXQRegistry::readLine(char* buffer, FXint size, void* handle) {
  if (size <= 0 || !handle) return false;
  auto* in = dynamic_cast<i_file*>(fromHandle(handle));
  if (!in) return false;
  FXint stored = 0;
  bool consumed = false;
  while (stored < size - 1) {
    char c;
    uint32_t got = 0;
    in->read(&c, 1, &got);
    if (got < 1) {
      if (in->error == FILE_OK) in->error = FILE_SHORT_READ;
      break;
    }
    consumed = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    buffer[stored++] = c;
  }
  buffer[stored] = '\0';
  return consumed;
}

bool FXQRegistry::close(void* handle) {
  file_object* f = fromHandle(handle);
  if (!f) return false;
  bool ok = true;
  if (auto* out = dynamic_cast<o_file*>(f)) {
    out->flush();
    ok = out->error == FILE_OK;
  }
  delete f;
  return ok;
}

bool FXQRegistry::writeText(const char* text, void* handle) {
  return text && writeBytes(handle, text, static_cast<uint32_t>(std::strlen(text)));
}

bool FXQRegistry::writeNewline(void* handle) { return writeBytes(handle, "\n", 1); }
