// Serialisation streams: the base with typed saves and loads, and a bounded memory stream.
//
// Every load is bounded by what the stream holds: a read past the end sets FXStreamEnd,
// fills nothing beyond what was available and leaves the target zeroed, so decoders and
// object loaders never read outside their buffer.
#pragma once

#include <map>
#include <vector>

#include "toolkit/fxdefs.h"

class FXObject;

enum FXStreamDirection { FXStreamDead = 0, FXStreamSave = 1, FXStreamLoad = 2 };

enum FXStreamStatus {
  FXStreamOK = 0,
  FXStreamEnd = 1,
  FXStreamFull = 2,
  FXStreamNoWrite = 3,
  FXStreamNoRead = 4,
  FXStreamFormat = 5,
  FXStreamUnknown = 6,
  FXStreamAlloc = 7,
  FXStreamFailure = 8
};

class FXStream {
public:
  explicit FXStream(const FXObject* container = nullptr);
  virtual ~FXStream();
  FXStream(const FXStream&) = delete;
  FXStream& operator=(const FXStream&) = delete;

  virtual bool close();

  FXStreamDirection direction() const { return dir; }
  FXStreamStatus status() const { return code; }
  void setError(FXStreamStatus err) { code = err; }
  bool eof() const { return code != FXStreamOK; }
  const FXObject* container() const { return parent; }
  FXulong position() const { return pos; }
  // Bytes that a load can still take; 0 for a saving stream.
  virtual FXulong remaining() const = 0;

  // Byte order: with swapping, multi-byte values are reversed on save and load alike.
  void swapBytes(bool s) { swap = s; }
  bool swapBytes() const { return swap; }

  // Raw bytes, never swapped.
  FXStream& saveRaw(const void* data, std::size_t n);
  FXStream& loadRaw(void* data, std::size_t n);

  FXStream& operator<<(FXuchar v) { return saveRaw(&v, 1); }
  FXStream& operator<<(FXchar v) { return saveRaw(&v, 1); }
  FXStream& operator<<(FXushort v) { return saveValue(&v, 2); }
  FXStream& operator<<(FXshort v) { return saveValue(&v, 2); }
  FXStream& operator<<(FXuint v) { return saveValue(&v, 4); }
  FXStream& operator<<(FXint v) { return saveValue(&v, 4); }
  FXStream& operator<<(FXulong v) { return saveValue(&v, 8); }
  FXStream& operator<<(FXlong v) { return saveValue(&v, 8); }
  FXStream& operator<<(FXfloat v) { return saveValue(&v, 4); }
  FXStream& operator<<(FXdouble v) { return saveValue(&v, 8); }

  FXStream& operator>>(FXuchar& v) { return loadRaw(&v, 1); }
  FXStream& operator>>(FXchar& v) { return loadRaw(&v, 1); }
  FXStream& operator>>(FXushort& v) { return loadValue(&v, 2); }
  FXStream& operator>>(FXshort& v) { return loadValue(&v, 2); }
  FXStream& operator>>(FXuint& v) { return loadValue(&v, 4); }
  FXStream& operator>>(FXint& v) { return loadValue(&v, 4); }
  FXStream& operator>>(FXulong& v) { return loadValue(&v, 8); }
  FXStream& operator>>(FXlong& v) { return loadValue(&v, 8); }
  FXStream& operator>>(FXfloat& v) { return loadValue(&v, 4); }
  FXStream& operator>>(FXdouble& v) { return loadValue(&v, 8); }

  // Arrays of n elements.
  FXStream& save(const FXuchar* p, std::size_t n) { return saveRaw(p, n); }
  FXStream& save(const FXchar* p, std::size_t n) { return saveRaw(p, n); }
  FXStream& save(const FXushort* p, std::size_t n) { return saveArray(p, 2, n); }
  FXStream& save(const FXshort* p, std::size_t n) { return saveArray(p, 2, n); }
  FXStream& save(const FXuint* p, std::size_t n) { return saveArray(p, 4, n); }
  FXStream& save(const FXint* p, std::size_t n) { return saveArray(p, 4, n); }
  FXStream& load(FXuchar* p, std::size_t n) { return loadRaw(p, n); }
  FXStream& load(FXchar* p, std::size_t n) { return loadRaw(p, n); }
  FXStream& load(FXushort* p, std::size_t n) { return loadArray(p, 2, n); }
  FXStream& load(FXshort* p, std::size_t n) { return loadArray(p, 2, n); }
  FXStream& load(FXuint* p, std::size_t n) { return loadArray(p, 4, n); }
  FXStream& load(FXint* p, std::size_t n) { return loadArray(p, 4, n); }

  // Objects by class name: the first save of an object writes its class name and its
  // save(); later saves of the same object write a back reference. Null saves as a tag.
  FXStream& saveObject(const FXObject* obj);
  // Re-creates an object through its class's factory; null for a null tag, an unknown
  // class or a bad reference (status FXStreamFormat or FXStreamUnknown).
  FXStream& loadObject(FXObject*& obj);

protected:
  // Moves bytes to or from the medium; returns how many were moved.
  virtual std::size_t writeBuffer(const void* data, std::size_t n) = 0;
  virtual std::size_t readBuffer(void* data, std::size_t n) = 0;
  void begin(FXStreamDirection d);

  FXStreamDirection dir;
  FXStreamStatus code;
  FXulong pos;

private:
  FXStream& saveValue(const void* v, unsigned size);
  FXStream& loadValue(void* v, unsigned size);
  FXStream& saveArray(const void* p, unsigned size, std::size_t n);
  FXStream& loadArray(void* p, unsigned size, std::size_t n);

  const FXObject* parent;
  bool swap;
  std::map<const FXObject*, FXuint> savedObjects;
  std::vector<FXObject*> loadedObjects;
};

// A stream over memory. Saving grows an owned buffer (or fills a caller's buffer of a given
// size); loading reads a caller's buffer of a given size and never beyond it.
class FXMemoryStream : public FXStream {
public:
  explicit FXMemoryStream(const FXObject* container = nullptr);
  ~FXMemoryStream() override;

  // Loading over size bytes of data; saving into data of size bytes (full at the end), or,
  // with null data, into a growing buffer of the stream's own.
  bool open(FXStreamDirection d, const void* data, std::size_t size);
  bool open(FXStreamDirection d) { return open(d, nullptr, 0); }
  bool close() override;

  FXulong remaining() const override;
  // Saved bytes so far (for a saving stream) or the loaded buffer.
  const FXuchar* data() const { return buffer; }
  std::size_t size() const { return dir == FXStreamSave ? static_cast<std::size_t>(pos) : capacity; }
  // Hands the owned buffer of a saving stream to the caller (free with fxfree).
  void takeBuffer(FXuchar*& data, std::size_t& size);

protected:
  std::size_t writeBuffer(const void* data, std::size_t n) override;
  std::size_t readBuffer(void* data, std::size_t n) override;

private:
  FXuchar* buffer;
  std::size_t capacity;
  bool owned;
  bool growable;
};
