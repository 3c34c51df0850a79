// The root class of the toolkit, its metaclass and the message-map machinery.
//
// Every class that reacts to messages declares a static metaclass with its name, factory,
// base metaclass and message map. A message finds its handler through the receiver's
// dynamic class: FXObject::handle looks the selector up in the class's ordered map, which
// merges the class's own rows over all inherited rows the first time a message reaches the
// class. handle is deliberately not virtual; classes that forward unhandled messages
// override onDefault instead.
#pragma once

#include <vector>

#include "toolkit/fxdefs.h"

class FXObject;
class FXStream;
class FXMetaClass;

// One row of a message map: a selector range and the member function that handles it.
struct FXMapEntry {
  typedef long (FXObject::*Method)(FXObject*, FXSelector, void*);
  FXSelector keylo;
  FXSelector keyhi;
  Method func;
};

class FXMetaClass {
public:
  typedef FXObject* (*Manufacture)();

  FXMetaClass(const char* name, FXuint namelen, Manufacture manufacture, const FXMetaClass* base,
              const FXMapEntry* map, FXuint count);
  FXMetaClass(const FXMetaClass&) = delete;
  FXMetaClass& operator=(const FXMetaClass&) = delete;

  static const FXMetaClass* getMetaClassFromName(const char* name);

  FXObject* makeInstance() const;
  bool isSubClassOf(const FXMetaClass* metaclass) const;
  const char* getClassName() const { return className; }
  FXuint getNameLength() const { return nameLength; }
  const FXMetaClass* getBaseClass() const { return baseClass; }
  FXuint getEntryCount() const { return entryCount; }
  bool isPrepared() const { return prepared; }

  // The handler row covering a selector in the effective (merged) map, null when none.
  // Builds the map on first use.
  const FXMapEntry* search(FXSelector sel) const;
  // The merged map, built on demand; for inspection by tests and diagnostics.
  const std::vector<FXMapEntry>& orderedMap() const;

private:
  void prepare() const;

  const char* className;
  FXuint nameLength;
  Manufacture manufacture;
  const FXMetaClass* baseClass;
  const FXMapEntry* entries;
  FXuint entryCount;
  mutable bool prepared;
  mutable std::vector<FXMapEntry> ordered;
};

// Declares the metaclass of a class with a factory (the class must be default constructible).
#define FXDECLARE(classname)                                                    \
public:                                                                         \
  static const FXMetaClass metaClass;                                           \
  static FXObject* manufacture();                                               \
  const FXMetaClass* getMetaClass() const override { return &metaClass; }       \
                                                                                \
private:

// Declares the metaclass of an abstract class (no factory).
#define FXDECLARE_ABSTRACT(classname)                                           \
public:                                                                         \
  static const FXMetaClass metaClass;                                           \
  const FXMetaClass* getMetaClass() const override { return &metaClass; }       \
                                                                                \
private:

#define FXIMPLEMENT(classname, baseclassname, mapping, nmappings)               \
  FXObject* classname::manufacture() { return new classname; }                 \
  const FXMetaClass classname::metaClass(#classname, sizeof(#classname),        \
                                         classname::manufacture,                \
                                         &baseclassname::metaClass, mapping,    \
                                         nmappings);

#define FXIMPLEMENT_ABSTRACT(classname, baseclassname, mapping, nmappings)      \
  const FXMetaClass classname::metaClass(#classname, sizeof(#classname), nullptr, \
                                         &baseclassname::metaClass, mapping,    \
                                         nmappings);

#define FXDEFMAP(classname) static const FXMapEntry

// Map rows. func is a qualified member function name: FXMAPFUNC(SEL_COMMAND, ID_X, A::onCmdX).
#define FXMAPFUNC(type, id, func)                                               \
  { FXSEL(type, id), FXSEL(type, id), static_cast<FXMapEntry::Method>(&func) }
#define FXMAPFUNCS(type, idlo, idhi, func)                                      \
  { FXSEL(type, idlo), FXSEL(type, idhi), static_cast<FXMapEntry::Method>(&func) }
#define FXMAPTYPE(type, func)                                                   \
  { FXSEL(type, 0), FXSEL(type, 0xffff), static_cast<FXMapEntry::Method>(&func) }
#define FXMAPTYPES(typelo, typehi, func)                                        \
  { FXSEL(typelo, 0), FXSEL(typehi, 0xffff), static_cast<FXMapEntry::Method>(&func) }

class FXObject {
public:
  static const FXMetaClass metaClass;
  static FXObject* manufacture();

  FXObject() = default;
  FXObject(const FXObject&) = default;
  FXObject& operator=(const FXObject&) = default;

  virtual const FXMetaClass* getMetaClass() const { return &metaClass; }
  virtual long onDefault(FXObject* sender, FXSelector sel, void* ptr);
  virtual void save(FXStream& store) const;
  virtual void load(FXStream& store);
  virtual ~FXObject();

  // Sends one message to this object (see the file comment).
  long handle(FXObject* sender, FXSelector sel, void* ptr);

  const char* getClassName() const { return getMetaClass()->getClassName(); }
  bool isMemberOf(const FXMetaClass* metaclass) const {
    return getMetaClass()->isSubClassOf(metaclass);
  }

  // Called from every object's destructor, so that the application can drop timers and
  // chores still aimed at the object instead of dispatching to freed memory later.
  typedef void (*DestructionHook)(FXObject* object);
  static void setDestructionHook(DestructionHook hook);
};
