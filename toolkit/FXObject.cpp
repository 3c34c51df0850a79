#include "toolkit/FXObject.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "toolkit/FXStream.h"

namespace {

struct NameLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
typedef std::map<const char*, const FXMetaClass*, NameLess> Registry;

// Created by the first metaclass, released at exit; metaclasses are static data and are
// never reached through the registry after that.
Registry* registry = nullptr;

void releaseRegistry() {
  delete registry;
  registry = nullptr;
}

FXObject::DestructionHook destructionHook = nullptr;

}  // namespace

FXMetaClass::FXMetaClass(const char* name, FXuint namelen, Manufacture manufacture,
                         const FXMetaClass* base, const FXMapEntry* map, FXuint count)
    : className(name), nameLength(namelen), manufacture(manufacture), baseClass(base),
      entries(map), entryCount(map ? count : 0), prepared(false) {
  if (!registry) {
    registry = new Registry;
    std::atexit(releaseRegistry);
  }
  // A second class of the same name is not entered; the first one stays.
  registry->emplace(className, this);
}

const FXMetaClass* FXMetaClass::getMetaClassFromName(const char* name) {
  if (!registry || !name) return nullptr;
  auto it = registry->find(name);
  return it == registry->end() ? nullptr : it->second;
}

FXObject* FXMetaClass::makeInstance() const { return manufacture ? manufacture() : nullptr; }

bool FXMetaClass::isSubClassOf(const FXMetaClass* metaclass) const {
  for (const FXMetaClass* m = this; m; m = m->baseClass)
    if (m == metaclass) return true;
  return false;
}

void FXMetaClass::prepare() const {
  // Keyed by the high selector of each row; rows never overlap once merged.
  std::map<FXSelector, FXMapEntry> merged;
  if (baseClass) {
    for (const FXMapEntry& e : baseClass->orderedMap()) merged.emplace(e.keyhi, e);
  }
  for (FXuint i = 0; i < entryCount; ++i) {
    const FXMapEntry& e = entries[i];
    auto n = merged.lower_bound(e.keylo);
    while (n != merged.end() && n->second.keylo <= e.keyhi) {
      FXMapEntry old = n->second;
      if (old.keylo < e.keylo) {
        // The part below the new row survives.
        FXMapEntry low = old;
        low.keyhi = e.keylo - 1;
        merged.emplace(low.keyhi, low);
      }
      if (old.keyhi > e.keyhi) {
        // The part above the new row survives under its own key.
        n->second.keylo = e.keyhi + 1;
        break;
      }
      n = merged.erase(n);
    }
    merged[e.keyhi] = e;
  }
  ordered.clear();
  ordered.reserve(merged.size());
  for (auto& kv : merged) ordered.push_back(kv.second);
  prepared = true;
}

const std::vector<FXMapEntry>& FXMetaClass::orderedMap() const {
  if (!prepared) prepare();
  return ordered;
}

const FXMapEntry* FXMetaClass::search(FXSelector sel) const {
  const std::vector<FXMapEntry>& map = orderedMap();
  std::size_t lo = 0, hi = map.size();
  while (lo < hi) {  // first entry whose high key >= sel
    std::size_t mid = (lo + hi) / 2;
    if (map[mid].keyhi < sel)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < map.size() && map[lo].keylo <= sel) return &map[lo];
  return nullptr;
}

const FXMetaClass FXObject::metaClass("FXObject", sizeof("FXObject"), FXObject::manufacture,
                                      nullptr, nullptr, 0);

FXObject* FXObject::manufacture() { return new FXObject; }

long FXObject::onDefault(FXObject*, FXSelector, void*) { return 0; }

void FXObject::save(FXStream&) const {}

void FXObject::load(FXStream&) {}

FXObject::~FXObject() {
  if (destructionHook) destructionHook(this);
}

void FXObject::setDestructionHook(DestructionHook hook) { destructionHook = hook; }

long FXObject::handle(FXObject* sender, FXSelector sel, void* ptr) {
  const FXMapEntry* e = getMetaClass()->search(sel);
  if (e) return (this->*(e->func))(sender, sel, ptr);
  return onDefault(sender, sel, ptr);
}
