// The selection and the clipboard inside the application: one owner at a time, the old one
// hears it lost them, a lost handler may keep the ownership, and text travels as UTF-16
// with a terminating 0 unit.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXComposite.h"

namespace {

class Owner : public FXComposite {
  FXDECLARE(Owner)
public:
  Owner(FXApp* a) : FXComposite(a, nullptr, 0, 0, 0, 10, 10) {}
  long onHeard(FXObject*, FXSelector sel, void*) {
    heard.push_back(FXSELTYPE(sel));
    if (FXSELTYPE(sel) == SEL_SELECTION_LOST && keep) {
      // Hands the selection to a window of its choice while losing it.
      keep->acquireSelection(&type, 1);
    }
    if (FXSELTYPE(sel) == SEL_SELECTION_REQUEST) setDNDData(FROM_SELECTION, type, FXWString(u"hello"));
    return 1;
  }
  std::vector<FXuint> heard;
  Owner* keep = nullptr;
  FXDragType type = 7;

protected:
  Owner() = default;
};

const FXMapEntry OwnerMap[] = {
    FXMAPFUNC(SEL_SELECTION_LOST, 0, Owner::onHeard),
    FXMAPFUNC(SEL_SELECTION_GAINED, 0, Owner::onHeard),
    FXMAPFUNC(SEL_CLIPBOARD_LOST, 0, Owner::onHeard),
    FXMAPFUNC(SEL_CLIPBOARD_GAINED, 0, Owner::onHeard),
    FXMAPFUNC(SEL_SELECTION_REQUEST, 0, Owner::onHeard),
};
FXIMPLEMENT(Owner, FXComposite, OwnerMap, ARRAYNUMBER(OwnerMap))

// Created without a layer window: the exchange needs only the created state.
void markCreated(FXWindow* w) {
  w->setFlags(w->getFlags() | FLAG_CREATED | FLAG_WINDOWLESS);
}

TEST(WindowExchange, OneOwnerAtATimeAndTheOldOneHearsIt) {
  tk::Harness h;
  auto* a = new Owner(h.app);
  auto* b = new Owner(h.app);
  FXDragType types[] = {7, 9};
  EXPECT_FALSE(a->acquireSelection(types, 2));  // not created
  markCreated(a);
  markCreated(b);
  EXPECT_TRUE(a->acquireSelection(types, 2));
  EXPECT_TRUE(a->hasSelection());
  EXPECT_EQ(a->heard, (std::vector<FXuint>{SEL_SELECTION_GAINED}));
  EXPECT_TRUE(b->offeredDNDType(FROM_SELECTION, 9));
  EXPECT_FALSE(b->offeredDNDType(FROM_SELECTION, 8));
  FXWString text;
  EXPECT_TRUE(b->getDNDData(FROM_SELECTION, 7, text));
  EXPECT_TRUE(text == FXWString(u"hello"));

  EXPECT_TRUE(b->acquireSelection(types, 1));
  EXPECT_EQ(a->heard.back(), static_cast<FXuint>(SEL_SELECTION_LOST));
  EXPECT_TRUE(b->hasSelection());
  EXPECT_FALSE(b->offeredDNDType(FROM_SELECTION, 9));  // the new owner's list

  // The clipboard is separate from the selection.
  EXPECT_TRUE(a->acquireClipboard(types, 1));
  EXPECT_TRUE(b->hasSelection());
  EXPECT_FALSE(b->releaseClipboard());
  EXPECT_TRUE(a->releaseClipboard());
  EXPECT_EQ(a->heard.back(), static_cast<FXuint>(SEL_CLIPBOARD_LOST));
  EXPECT_FALSE(a->hasClipboard());
  FXDragType* offered = nullptr;
  FXuint count = 5;
  EXPECT_FALSE(a->inquireDNDTypes(FROM_CLIPBOARD, offered, count));
  EXPECT_EQ(count, 0u);
  delete a;
  delete b;
}

TEST(WindowExchange, ALostHandlerMayKeepTheOwnership) {
  tk::Harness h;
  auto* a = new Owner(h.app);
  auto* b = new Owner(h.app);
  markCreated(a);
  markCreated(b);
  FXDragType t = 7;
  ASSERT_TRUE(a->acquireSelection(&t, 1));
  a->keep = a;  // takes it back while losing it
  EXPECT_TRUE(b->acquireSelection(&t, 1));
  EXPECT_TRUE(a->hasSelection());
  EXPECT_FALSE(b->hasSelection());
  a->keep = nullptr;
  EXPECT_TRUE(a->releaseSelection());
  EXPECT_FALSE(a->hasSelection());
  EXPECT_FALSE(a->releaseSelection());
  delete a;
  delete b;
}

TEST(WindowExchangeDeath, AcquiringWithoutTypesIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        tk::Harness h;
        auto* a = new Owner(h.app);
        markCreated(a);
        a->acquireClipboard(nullptr, 0);
      },
      "acquireClipboard: should have at least one type to select");
}

}  // namespace
