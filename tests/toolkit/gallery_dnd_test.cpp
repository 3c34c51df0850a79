// Drag and drop inside the application: the window under the pointer hears enter, motion
// (only outside its no-motion rectangle), leave and drop; a drop goes through only after a
// motion and an accept; the dropped data come from the source in UTF-16 on request.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"

namespace {

struct Heard {
  FXWindow* window;
  FXuint type;
  FXint x, y;  // in the window
};
std::vector<Heard>& heard() {
  static std::vector<Heard> h;
  return h;
}

// A drop site that accepts text while `accepting`, takes the dropped text and answers
// requests for its own text as a drag source.
class Site : public FXComposite {
  FXDECLARE(Site)
public:
  Site(FXApp* a, FXint x, FXint y, FXint w, FXint h) : FXComposite(a, nullptr, 0, x, y, w, h) {}
  Site(FXWindow* p, FXint x, FXint y, FXint w, FXint h) : FXComposite(p, 0, x, y, w, h) {
    flags |= FLAG_SHOWN;
  }
  long onDnd(FXObject*, FXSelector sel, void* ptr) {
    const FXEvent* ev = static_cast<const FXEvent*>(ptr);
    heard().push_back({this, FXSELTYPE(sel), ev->win_x, ev->win_y});
    switch (FXSELTYPE(sel)) {
      case SEL_DND_MOTION:
        if (accepting && offeredDNDType(FROM_DRAGNDROP, textType)) acceptDrop(DRAG_ACCEPT);
        if (wholeRect) setDragRectangle(0, 0, width, height);
        break;
      case SEL_DND_DROP:
        getDNDData(FROM_DRAGNDROP, textType, dropped);
        break;
    }
    return 1;
  }
  long onRequest(FXObject*, FXSelector, void* ptr) {
    requests++;
    const FXEvent* ev = static_cast<const FXEvent*>(ptr);
    if (ev->target == textType) setDNDData(FROM_DRAGNDROP, textType, offer);
    return 1;
  }
  bool accepting = true, wholeRect = false;
  int requests = 0;
  FXWString offer{u"Gr\u00fcn \u20ac \U0001F600"}, dropped;

protected:
  Site() = default;
};
const FXMapEntry SiteMap[] = {
    FXMAPTYPES(SEL_DND_ENTER, SEL_DND_MOTION, Site::onDnd),
    FXMAPFUNC(SEL_DND_REQUEST, 0, Site::onRequest),
};
FXIMPLEMENT(Site, FXComposite, SiteMap, ARRAYNUMBER(SiteMap))

struct Screen : xpt::Screen {
  Screen() : xpt::Screen(4, 200, 100) { heard().clear(); }
  Site* site(FXint x, FXint y, FXint w, FXint h) {
    auto* s = new Site(&app, x, y, w, h);
    s->create();
    s->layout();
    s->show();
    return s;
  }
  std::vector<FXuint> typesHeardBy(FXWindow* w) const {
    std::vector<FXuint> out;
    for (const Heard& h : heard())
      if (h.window == w) out.push_back(h.type);
    return out;
  }
};

using Types = std::vector<FXuint>;

TEST(GalleryDnd, EnterMotionLeaveAndDropCarryUtf16Text) {
  Screen s;
  Site* source = s.site(0, 0, 80, 60);
  Site* target = s.site(100, 10, 60, 40);
  s.app.create();
  ASSERT_NE(FXWindow::textType, 0u);
  ASSERT_NE(FXWindow::colorType, FXWindow::textType);

  EXPECT_TRUE(source->beginDrag(&FXWindow::textType, 1));
  EXPECT_FALSE(source->beginDrag(&FXWindow::textType, 1));  // already dragging
  EXPECT_TRUE(source->isDragging());
  EXPECT_FALSE(target->handleDrag(110, 20));                // not the drag source

  source->handleDrag(10, 10);  // over the source itself
  source->handleDrag(120, 30, DRAG_MOVE);
  EXPECT_EQ(s.typesHeardBy(source), (Types{SEL_DND_ENTER, SEL_DND_MOTION, SEL_DND_LEAVE}));
  EXPECT_EQ(s.typesHeardBy(target), (Types{SEL_DND_ENTER, SEL_DND_MOTION}));
  ASSERT_FALSE(heard().empty());
  EXPECT_EQ(heard().back().x, 20);  // relative to the drop window
  EXPECT_EQ(heard().back().y, 20);
  EXPECT_EQ(source->didAccept(), DRAG_MOVE);  // an accept takes the drag's action
  EXPECT_EQ(source->inquireDNDAction(), DRAG_MOVE);

  source->handleDrag(120, 30, DRAG_MOVE);  // inside the 1x1 no-motion rectangle
  EXPECT_EQ(s.typesHeardBy(target).size(), 2u);
  source->handleDrag(121, 30, DRAG_MOVE);
  EXPECT_EQ(s.typesHeardBy(target).size(), 3u);

  EXPECT_TRUE(source->endDrag(true));
  EXPECT_EQ(s.typesHeardBy(target).back(), static_cast<FXuint>(SEL_DND_DROP));
  EXPECT_EQ(source->requests, 1);
  EXPECT_TRUE(target->dropped == source->offer);
  EXPECT_FALSE(source->isDragging());
  EXPECT_FALSE(source->endDrag(true));
  delete source;
  delete target;
}

TEST(GalleryDnd, RejectedOrCancelledDragsEndWithALeave) {
  Screen s;
  Site* source = s.site(0, 0, 80, 60);
  Site* target = s.site(100, 10, 60, 40);
  s.app.create();
  struct Case {
    bool accepting, drop;
    FXuint last;
  } cases[] = {
      {false, true, SEL_DND_LEAVE},  // rejected
      {true, false, SEL_DND_LEAVE},  // cancelled by the source
      {true, true, SEL_DND_DROP},
  };
  for (const Case& c : cases) {
    heard().clear();
    target->accepting = c.accepting;
    target->dropped.remove();
    ASSERT_TRUE(source->beginDrag(&FXWindow::textType, 1));
    source->handleDrag(130, 20);
    source->endDrag(c.drop);
    EXPECT_EQ(s.typesHeardBy(target).back(), c.last) << c.accepting << c.drop;
    EXPECT_EQ(target->dropped.isEmpty(), c.last != SEL_DND_DROP);
  }
  // A drop window deleted during the drag is forgotten: the drag goes on without it.
  {
    Site* doomed = s.site(100, 60, 20, 20);
    ASSERT_TRUE(source->beginDrag(&FXWindow::textType, 1));
    source->handleDrag(105, 65);
    EXPECT_EQ(s.app.dragState().dropWindow, doomed);
    delete doomed;
    EXPECT_EQ(s.app.dragState().dropWindow, nullptr);
    source->handleDrag(130, 20);
    EXPECT_EQ(s.app.dragState().dropWindow, target);
    source->endDrag(false);
  }
  // A source that offers no text type: the target does not accept.
  heard().clear();
  ASSERT_TRUE(source->beginDrag(&FXWindow::colorType, 1));
  source->handleDrag(130, 20);
  EXPECT_EQ(source->didAccept(), DRAG_REJECT);
  source->endDrag(true);
  EXPECT_EQ(s.typesHeardBy(target).back(), static_cast<FXuint>(SEL_DND_LEAVE));
  delete source;
  delete target;
}

TEST(GalleryDnd, DragRectangleQuietsMotionAndWindowlessChildrenTakeDrops) {
  Screen s;
  Site* source = s.site(0, 0, 80, 60);
  auto* target = new Site(&s.app, 100, 10, 90, 80);
  target->setFlags(target->getFlags() | FLAG_WINDOWLESSCHILDREN);
  auto* inner = new Site(target, 50, 40, 30, 30);
  s.app.create();
  target->layout();
  target->show();
  target->wholeRect = true;
  ASSERT_TRUE(inner->isWindowless());

  source->beginDrag(&FXWindow::textType, 1);
  source->handleDrag(110, 20);
  source->handleDrag(115, 25);
  source->handleDrag(140, 45);
  EXPECT_EQ(s.typesHeardBy(target), (Types{SEL_DND_ENTER, SEL_DND_MOTION}));
  // Into the windowless child: it becomes the drop window.
  source->handleDrag(160, 60);
  EXPECT_EQ(s.typesHeardBy(target).back(), static_cast<FXuint>(SEL_DND_LEAVE));
  EXPECT_EQ(s.typesHeardBy(inner), (Types{SEL_DND_ENTER, SEL_DND_MOTION}));
  EXPECT_EQ(heard().back().x, 10);
  EXPECT_EQ(heard().back().y, 10);
  source->endDrag(true);
  EXPECT_TRUE(inner->dropped == source->offer);
  delete source;
  delete target;
}

TEST(GalleryDndDeath, MisuseIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Screen s;
        Site* w = new Site(&s.app, 0, 0, 10, 10);
        w->beginDrag(&FXWindow::textType, 1);
      },
      "beginDrag: window has not yet been created");
  EXPECT_DEATH(
      {
        Screen s;
        Site* w = s.site(0, 0, 10, 10);
        w->beginDrag(&FXWindow::textType, 1);
        w->handleDrag(1, 1, DRAG_ACCEPT);
      },
      "handleDrag: illegal drag action");
  EXPECT_DEATH(
      {
        Screen s;
        Site* w = s.site(0, 0, 10, 10);
        w->beginDrag(nullptr, 0);
      },
      "beginDrag: should have at least one type to drag");
}

}  // namespace
