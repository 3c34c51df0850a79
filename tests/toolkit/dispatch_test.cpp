// Message dispatch: a class's own rows override inherited ones over exactly the selectors
// they cover, a later row of one class wins over an earlier one, uncovered selectors reach
// onDefault, and metaclasses are found by name.
#include <gtest/gtest.h>

#include "toolkit/FXObject.h"
#include "toolkit/FXStream.h"

namespace {

class Base : public FXObject {
  FXDECLARE(Base)
public:
  long onBase(FXObject*, FXSelector, void*) { return 100; }
  long onDefault(FXObject*, FXSelector, void*) override { return 7; }
};

class Derived : public Base {
  FXDECLARE(Derived)
public:
  long onOwn(FXObject*, FXSelector, void*) { return 200; }
  long onFirst(FXObject*, FXSelector, void*) { return 300; }
  long onLater(FXObject*, FXSelector, void*) { return 400; }
};

class Plain : public Derived {
  FXDECLARE(Plain)
};

// Registered under a name that already exists: the first class stays.
class Impostor : public FXObject {
public:
  static const FXMetaClass metaClass;
  const FXMetaClass* getMetaClass() const override { return &metaClass; }
};

FXDEFMAP(Base) BaseMap[] = {
    FXMAPFUNCS(SEL_COMMAND, 0, 20, Base::onBase),
};
FXIMPLEMENT(Base, FXObject, BaseMap, ARRAYNUMBER(BaseMap))

FXDEFMAP(Derived) DerivedMap[] = {
    FXMAPFUNCS(SEL_COMMAND, 5, 10, Derived::onOwn),
    FXMAPFUNC(SEL_CHANGED, 3, Derived::onFirst),
    FXMAPFUNC(SEL_CHANGED, 3, Derived::onLater),
};
FXIMPLEMENT(Derived, Base, DerivedMap, ARRAYNUMBER(DerivedMap))

FXIMPLEMENT(Plain, Derived, nullptr, 0)

const FXMetaClass Impostor::metaClass("Base", sizeof("Base"), nullptr, &FXObject::metaClass,
                                      nullptr, 0);

TEST(Dispatch, OwnRowsOverrideInheritedRangeAndRestStaysInherited) {
  Derived d;
  for (FXushort id = 0; id <= 20; ++id) {
    long expect = (id >= 5 && id <= 10) ? 200 : 100;
    EXPECT_EQ(d.handle(nullptr, FXSEL(SEL_COMMAND, id), nullptr), expect) << "id " << id;
  }
  // Beyond every row: the class's onDefault.
  EXPECT_EQ(d.handle(nullptr, FXSEL(SEL_COMMAND, 21), nullptr), 7);
  EXPECT_EQ(d.handle(nullptr, FXSEL(SEL_KEYPRESS, 0), nullptr), 7);
  EXPECT_EQ(d.handle(nullptr, FXSEL(SEL_MODAL, 0xffff), nullptr), 7);
  // The merged map has the base's range split around the own rows.
  const auto& map = Derived::metaClass.orderedMap();
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map[0].keyhi, FXSEL(SEL_COMMAND, 4));
  EXPECT_EQ(map[2].keylo, FXSEL(SEL_COMMAND, 11));
}

TEST(Dispatch, LaterRowOfOneClassWins) {
  Derived d;
  EXPECT_EQ(d.handle(nullptr, FXSEL(SEL_CHANGED, 3), nullptr), 400);
  EXPECT_EQ(d.handle(nullptr, FXSEL(SEL_CHANGED, 4), nullptr), 7);
}

TEST(Dispatch, ClassWithoutRowsDispatchesLikeItsBase) {
  Plain p;
  Derived d;
  for (FXushort id = 0; id <= 22; ++id)
    EXPECT_EQ(p.handle(nullptr, FXSEL(SEL_COMMAND, id), nullptr),
              d.handle(nullptr, FXSEL(SEL_COMMAND, id), nullptr));
  FXObject o;
  EXPECT_EQ(o.handle(nullptr, FXSEL(SEL_COMMAND, 0), nullptr), 0);
}

TEST(Dispatch, MetaClassRegistryAndMembership) {
  EXPECT_EQ(FXMetaClass::getMetaClassFromName("Derived"), &Derived::metaClass);
  EXPECT_EQ(FXMetaClass::getMetaClassFromName("Base"), &Base::metaClass);  // first one stays
  EXPECT_EQ(FXMetaClass::getMetaClassFromName("NoSuchClass"), nullptr);
  EXPECT_EQ(FXMetaClass::getMetaClassFromName("derived"), nullptr);  // case-sensitive
  EXPECT_EQ(FXObject::metaClass.getNameLength(), 9u);
  Plain p;
  EXPECT_TRUE(p.isMemberOf(&Plain::metaClass));
  EXPECT_TRUE(p.isMemberOf(&Base::metaClass));
  EXPECT_TRUE(p.isMemberOf(&FXObject::metaClass));
  EXPECT_FALSE(p.isMemberOf(&Impostor::metaClass));
  EXPECT_STREQ(p.getClassName(), "Plain");
  FXObject* made = FXMetaClass::getMetaClassFromName("Plain")->makeInstance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getMetaClass(), &Plain::metaClass);
  delete made;
}

class Saved : public FXObject {
  FXDECLARE(Saved)
public:
  FXint value = 0;
  void save(FXStream& s) const override { s << value; }
  void load(FXStream& s) override { s >> value; }
};
FXIMPLEMENT(Saved, FXObject, nullptr, 0)

TEST(Dispatch, StreamRecreatesObjectsByClassName) {
  Saved a;
  a.value = 42;
  FXMemoryStream out;
  out.open(FXStreamSave);
  out.saveObject(&a).saveObject(&a).saveObject(nullptr);
  ASSERT_EQ(out.status(), FXStreamOK);
  FXMemoryStream in;
  in.open(FXStreamLoad, out.data(), out.size());
  FXObject *x = nullptr, *y = nullptr, *z = reinterpret_cast<FXObject*>(1);
  in.loadObject(x).loadObject(y).loadObject(z);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x, y);  // the back reference names the same object
  EXPECT_EQ(z, nullptr);
  EXPECT_EQ(static_cast<Saved*>(x)->value, 42);
  delete x;

  // A class-name length that runs past the data is a format error, not a read overrun.
  const FXuchar broken[] = {0x40, 0x00, 0x00, 0x00, 'S', 'a'};
  FXMemoryStream bad;
  bad.open(FXStreamLoad, broken, sizeof(broken));
  FXObject* w = nullptr;
  bad.loadObject(w);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(bad.status(), FXStreamFormat);
}

}  // namespace
