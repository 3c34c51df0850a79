/*
 * Moves typed values, arrays and objects between variables and a byte medium. The typed operators
 * end in saveRaw() or loadRaw(), which check status and direction, call the virtual writeBuffer()
 * or readBuffer() and advance pos. An error stays in code and stops later transfers, so a caller
 * can test the status once at the end. saveObject() and loadObject() number objects in the same
 * order, which is what makes back references work. FXMemoryStream supplies the medium; it must be
 * opened before use and closed before it is opened again.
 */
#include "toolkit/FXStream.h"

#include <cstring>

#include "toolkit/FXObject.h"

namespace {
// Tags of saveObject: a null object, and the high bit marking a back reference.
const FXuint kNullObject = 0;
// A tag that is neither null nor a reference is the length of the class name that follows;
// 0x80000002 refers to the third object in the stream.
const FXuint kReference = 0x80000000u;
// Class names longer than this are not ours; the load is refused as a format error.
const FXuint kMaxClassName = 256;

void reverse(void* v, unsigned size) {
  FXuchar* b = static_cast<FXuchar*>(v);
  for (unsigned i = 0; i < size / 2; ++i) {
    FXuchar t = b[i];
    b[i] = b[size - 1 - i];
    b[size - 1 - i] = t;
  }
}
}  // namespace

FXStream::FXStream(const FXObject* container)
    : dir(FXStreamDead), code(FXStreamOK), pos(0), parent(container), swap(false) {}

FXStream::~FXStream() = default;

void FXStream::begin(FXStreamDirection d) {
  dir = d;
  code = FXStreamOK;
  pos = 0;
  // Object numbers hold for one session only, so both tables start empty.
  savedObjects.clear();
  loadedObjects.clear();
}

bool FXStream::close() {
  dir = FXStreamDead;
  savedObjects.clear();
  loadedObjects.clear();
  return code == FXStreamOK;
}

FXStream& FXStream::saveRaw(const void* data, std::size_t n) {
  if (code != FXStreamOK || n == 0) return *this;
  if (dir != FXStreamSave) {
    code = FXStreamNoWrite;
    return *this;
  }
  std::size_t put = writeBuffer(data, n);
  // A partial write still advances pos by what went in.
  pos += put;
  if (put < n) code = FXStreamFull;
  return *this;
}

FXStream& FXStream::loadRaw(void* data, std::size_t n) {
  if (n == 0) return *this;
  if (code != FXStreamOK) {
    // Loads after an error give zeros, so callers may read several fields before they test the
    // status.
    std::memset(data, 0, n);
    return *this;
  }
  if (dir != FXStreamLoad) {
    code = FXStreamNoRead;
    std::memset(data, 0, n);
    return *this;
  }
  std::size_t got = readBuffer(data, n);
  pos += got;
  if (got < n) {
    std::memset(static_cast<FXuchar*>(data) + got, 0, n - got);
    code = FXStreamEnd;
  }
  return *this;
}

FXStream& FXStream::saveValue(const void* v, unsigned size) {
  if (!swap) return saveRaw(v, size);
  // The source is const, so a copy is reversed; 8 bytes fit the widest operator type.
  FXuchar tmp[8];
  std::memcpy(tmp, v, size);
  reverse(tmp, size);
  return saveRaw(tmp, size);
}

FXStream& FXStream::loadValue(void* v, unsigned size) {
  loadRaw(v, size);
  if (swap) reverse(v, size);
  return *this;
}

FXStream& FXStream::saveArray(const void* p, unsigned size, std::size_t n) {
  const FXuchar* b = static_cast<const FXuchar*>(p);
  if (!swap) return saveRaw(p, size * n);
  for (std::size_t i = 0; i < n && code == FXStreamOK; ++i) saveValue(b + i * size, size);
  return *this;
}

FXStream& FXStream::loadArray(void* p, unsigned size, std::size_t n) {
  FXuchar* b = static_cast<FXuchar*>(p);
  loadRaw(p, size * n);
  if (swap)
    for (std::size_t i = 0; i < n; ++i) reverse(b + i * size, size);
  return *this;
}

FXStream& FXStream::saveObject(const FXObject* obj) {
  if (code != FXStreamOK) return *this;
  if (!obj) {
    *this << kNullObject;
    return *this;
  }
  auto it = savedObjects.find(obj);
  if (it != savedObjects.end()) {
    *this << (kReference | it->second);
    return *this;
  }
  FXuint index = static_cast<FXuint>(savedObjects.size());
  // Registered before save(), so an object that reaches itself again writes a back reference
  // instead of recursing without end.
  savedObjects.emplace(obj, index);
  const FXMetaClass* meta = obj->getMetaClass();
  FXuint len = meta->getNameLength();  // including the terminating NUL
  *this << len;
  saveRaw(meta->getClassName(), len);
  obj->save(*this);
  return *this;
}

FXStream& FXStream::loadObject(FXObject*& obj) {
  obj = nullptr;
  if (code != FXStreamOK) return *this;
  FXuint tag = 0;
  *this >> tag;
  if (code != FXStreamOK || tag == kNullObject) return *this;
  if (tag & kReference) {
    FXuint index = tag & ~kReference;
    if (index >= loadedObjects.size()) {
      code = FXStreamFormat;
      return *this;
    }
    obj = loadedObjects[index];
    return *this;
  }
  // Checking the length first keeps the read within name and within the data left.
  if (tag > kMaxClassName || tag > remaining()) {
    code = FXStreamFormat;
    return *this;
  }
  char name[kMaxClassName + 1];
  loadRaw(name, tag);
  if (code != FXStreamOK) return *this;
  name[tag] = '\0';
  // The stored length counts the NUL, so the last byte must be one.
  if (name[tag - 1] != '\0') {
    code = FXStreamFormat;
    return *this;
  }
  const FXMetaClass* meta = FXMetaClass::getMetaClassFromName(name);
  if (!meta) {
    code = FXStreamUnknown;
    return *this;
  }
  obj = meta->makeInstance();
  if (!obj) {
    code = FXStreamUnknown;
    return *this;
  }
  // Added before load(), as in saveObject(), so nested references to this object resolve and the
  // numbering agrees.
  loadedObjects.push_back(obj);
  obj->load(*this);
  return *this;
}

FXMemoryStream::FXMemoryStream(const FXObject* container)
    : FXStream(container), buffer(nullptr), capacity(0), owned(false), growable(false) {}

FXMemoryStream::~FXMemoryStream() {
  if (owned) fxfree(buffer);
}

bool FXMemoryStream::open(FXStreamDirection d, const void* data, std::size_t size) {
  if (dir != FXStreamDead) return false;
  if (owned) fxfree(buffer);
  owned = false;
  growable = false;
  buffer = nullptr;
  capacity = 0;
  if (d == FXStreamLoad) {
    if (!data && size) return false;
    buffer = const_cast<FXuchar*>(static_cast<const FXuchar*>(data));
    capacity = size;
  } else if (d == FXStreamSave) {
    if (data) {
      buffer = static_cast<FXuchar*>(const_cast<void*>(data));
      capacity = size;
    } else {
      // There is no buffer yet; the first write allocates it.
      growable = true;
      owned = true;
    }
  } else {
    return false;
  }
  // begin() comes last, so a refused open() leaves the stream dead.
  begin(d);
  return true;
}

bool FXMemoryStream::close() { return FXStream::close(); }

FXulong FXMemoryStream::remaining() const {
  if (dir != FXStreamLoad) return 0;
  // Reads are cut to what is left, so pos stays at or below capacity and the difference cannot
  // wrap.
  return capacity - static_cast<std::size_t>(pos);
}

void FXMemoryStream::takeBuffer(FXuchar*& data, std::size_t& size) {
  data = buffer;
  size = static_cast<std::size_t>(dir == FXStreamSave ? pos : capacity);
  // Only an owned buffer changes hands; a caller's own buffer is just reported back.
  if (owned) {
    buffer = nullptr;
    capacity = 0;
    owned = false;
    growable = false;
    if (dir == FXStreamSave) code = FXStreamFull;  // nothing more can go in
  }
}

std::size_t FXMemoryStream::writeBuffer(const void* data, std::size_t n) {
  std::size_t at = static_cast<std::size_t>(pos);
  if (at + n > capacity) {
    if (!growable) {
      std::size_t room = capacity - at;
      std::memcpy(buffer + at, data, room);
      return room;
    }
    // Capacity doubles from 256: 400 bytes at position 200 need 600, so the buffer grows to 1024.
    std::size_t cap = capacity ? capacity : 256;
    while (cap < at + n) cap *= 2;
    buffer = static_cast<FXuchar*>(fxrealloc(buffer, cap));
    capacity = cap;
  }
  std::memcpy(buffer + at, data, n);
  return n;
}

std::size_t FXMemoryStream::readBuffer(void* data, std::size_t n) {
  std::size_t at = static_cast<std::size_t>(pos);
  std::size_t room = capacity - at;
  // The short count makes loadRaw() zero the rest and set FXStreamEnd.
  if (n > room) n = room;
  if (n) std::memcpy(data, buffer + at, n);
  return n;
}
