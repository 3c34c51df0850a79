// String-keyed hash dictionaries: FXDict (untyped data) and FXStringDict (text values).
//
// Positions run from 0 to size() - 1; first(), next() and the like walk the occupied ones.
// Each entry carries a mark bit, which the settings store uses for "belongs in the file".
#pragma once

#include <vector>

#include "toolkit/FXObject.h"
#include "toolkit/FXWString.h"

class FXDict : public FXObject {
  FXDECLARE(FXDict)
public:
  FXDict();
  FXDict(const FXDict&) = delete;
  FXDict& operator=(const FXDict&) = delete;
  ~FXDict() override;

  // Adds the entry unless the key exists; returns the data now stored under the key.
  void* insert(const FXWString& key, const void* data, bool mark = false);
  // Adds or replaces the entry (the old data is deleted); returns the new data.
  void* replace(const FXWString& key, const void* data, bool mark = false);
  // Removes the entry and deletes its data; returns null.
  void* remove(const FXWString& key);
  void* find(const FXWString& key) const;
  FXint findPos(const FXWString& key) const;

  FXint size() const { return static_cast<FXint>(slots.size()); }
  FXint no() const { return count; }
  FXint first() const;
  FXint last() const;
  FXint next(FXint pos) const;
  FXint prev(FXint pos) const;
  const FXWString& key(FXint pos) const { return slots[pos].key; }
  void* data(FXint pos) const { return slots[pos].data; }
  bool mark(FXint pos) const { return slots[pos].mark; }
  void setMark(FXint pos, bool m) { slots[pos].mark = m; }
  void clear();

protected:
  // Makes the stored data from what insert/replace were given, and deletes it again.
  virtual void* createData(const void* ptr);
  virtual void deleteData(void* ptr);

private:
  struct Slot {
    FXWString key;
    void* data = nullptr;
    FXuint hash = 0;
    bool mark = false;
    FXuchar state = 0;  // 0 empty, 1 used, 2 removed
  };
  static FXuint hashOf(const FXWString& key);
  FXint probe(const FXWString& key, FXuint h) const;
  void grow();

  std::vector<Slot> slots;
  FXint count;
  FXint removed;
};

class FXStringDict : public FXDict {
  FXDECLARE(FXStringDict)
public:
  FXStringDict() = default;
  ~FXStringDict() override;

  const FXWString* insert(const FXWString& key, const FXWString& value, bool mark = false) {
    return static_cast<const FXWString*>(FXDict::insert(key, &value, mark));
  }
  const FXWString* replace(const FXWString& key, const FXWString& value, bool mark = false) {
    return static_cast<const FXWString*>(FXDict::replace(key, &value, mark));
  }
  void remove(const FXWString& key) { FXDict::remove(key); }
  const FXWString* find(const FXWString& key) const {
    return static_cast<const FXWString*>(FXDict::find(key));
  }
  const FXWString& data(FXint pos) const { return *static_cast<const FXWString*>(FXDict::data(pos)); }

protected:
  void* createData(const void* ptr) override;
  void deleteData(void* ptr) override;
};
