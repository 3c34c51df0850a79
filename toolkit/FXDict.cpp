/*
 * Implements an open-addressing hash table with linear probing. Lookups go through probe, and
 * insert calls grow before used and removed slots together would pass half the table, so an empty
 * slot always remains to end a search. Storage of values is left to createData and deleteData,
 * which FXStringDict overrides to own copies.
 */
#include "toolkit/FXDict.h"

FXIMPLEMENT(FXDict, FXObject, nullptr, 0)
FXIMPLEMENT(FXStringDict, FXDict, nullptr, 0)

FXDict::FXDict() : slots(16), count(0), removed(0) {}

FXDict::~FXDict() {
  // Derived classes clear themselves (their deleteData is gone by now).
  slots.clear();
}

// FNV-1a over the characters, with unsigned wraparound. An empty key keeps the start value, which
// in 16 slots begins at slot 5.
FXuint FXDict::hashOf(const FXWString& key) {
  FXuint h = 2166136261u;
  for (FXint i = 0; i < key.length(); ++i) h = (h ^ key.charAt(i)) * 16777619u;
  return h;
}

// The mask works only while the slot count is a power of two: 16, then doubled. Removed slots are
// stepped over; an empty one proves the key absent.
FXint FXDict::probe(const FXWString& key, FXuint h) const {
  FXuint mask = static_cast<FXuint>(slots.size()) - 1;
  for (FXuint i = h & mask, n = 0; n < slots.size(); i = (i + 1) & mask, ++n) {
    const Slot& s = slots[i];
    if (s.state == 0) return -1;
    if (s.state == 1 && s.hash == h && s.key == key) return static_cast<FXint>(i);
  }
  return -1;
}

// Rehashes to drop removed slots, doubling only if live entries fill half: 8 of 16 gives 32, but 3
// live and 5 removed stay at 16. Entries move, so positions held across an insert may become
// stale.
void FXDict::grow() {
  std::vector<Slot> old;
  old.swap(slots);
  std::size_t cap = old.size();
  if (static_cast<std::size_t>(count) * 2 >= cap) cap *= 2;
  slots.assign(cap, Slot());
  removed = 0;
  FXuint mask = static_cast<FXuint>(cap) - 1;
  for (Slot& s : old) {
    if (s.state != 1) continue;
    FXuint i = s.hash & mask;
    while (slots[i].state) i = (i + 1) & mask;
    slots[i] = std::move(s);
  }
}

FXint FXDict::findPos(const FXWString& key) const { return probe(key, hashOf(key)); }

void* FXDict::find(const FXWString& key) const {
  FXint p = findPos(key);
  return p < 0 ? nullptr : slots[p].data;
}

// An existing key keeps its data and mark, and createData is not called.
void* FXDict::insert(const FXWString& key, const void* data, bool mark) {
  FXuint h = hashOf(key);
  FXint p = probe(key, h);
  if (p >= 0) return slots[p].data;
  if (static_cast<std::size_t>(count + removed + 1) * 2 > slots.size()) grow();
  FXuint mask = static_cast<FXuint>(slots.size()) - 1;
  // May stop at a removed slot and reuse it, because probe has already ruled out a duplicate
  // further on.
  FXuint i = h & mask;
  while (slots[i].state == 1) i = (i + 1) & mask;
  if (slots[i].state == 2) --removed;
  Slot& s = slots[i];
  s.key = key;
  s.hash = h;
  s.mark = mark;
  s.state = 1;
  s.data = createData(data);
  ++count;
  return s.data;
}

void* FXDict::replace(const FXWString& key, const void* data, bool mark) {
  FXint p = findPos(key);
  if (p < 0) return insert(key, data, mark);
  Slot& s = slots[p];
  deleteData(s.data);
  s.data = createData(data);
  s.mark = mark;
  return s.data;
}

void* FXDict::remove(const FXWString& key) {
  FXint p = findPos(key);
  if (p < 0) return nullptr;
  Slot& s = slots[p];
  deleteData(s.data);
  s.data = nullptr;
  s.key.remove();
  // Marking it empty instead would cut the probe chain and hide keys stored beyond this slot.
  s.state = 2;
  s.mark = false;
  --count;
  ++removed;
  return nullptr;
}

FXint FXDict::first() const { return next(-1); }

FXint FXDict::last() const { return prev(size()); }

// Returns size() when nothing follows, while prev returns -1; loops must test for the matching
// end.
FXint FXDict::next(FXint pos) const {
  for (FXint i = pos + 1; i < size(); ++i)
    if (slots[i].state == 1) return i;
  return size();
}

FXint FXDict::prev(FXint pos) const {
  for (FXint i = pos - 1; i >= 0; --i)
    if (slots[i].state == 1) return i;
  return -1;
}

// Keeps the slot count reached so far.
void FXDict::clear() {
  for (Slot& s : slots) {
    if (s.state == 1) deleteData(s.data);
    s = Slot();
  }
  count = 0;
  removed = 0;
}

// Stores the caller's pointer itself, so the pointed-to data must outlive the entry.
void* FXDict::createData(const void* ptr) { return const_cast<void*>(ptr); }

void FXDict::deleteData(void*) {}

FXStringDict::~FXStringDict() { clear(); }

// Copies the text, so the caller's value may be a temporary.
void* FXStringDict::createData(const void* ptr) {
  return new FXWString(*static_cast<const FXWString*>(ptr));
}

void FXStringDict::deleteData(void* ptr) { delete static_cast<FXWString*>(ptr); }
