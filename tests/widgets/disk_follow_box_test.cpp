// The follow box and the partition sizer under scripted pointer drags: the limits of
// setStart / setEnd, the value messages, the first motion after grabbing a grip, the
// start/end sequence and the SEL_CHANGED count of drags on each grip and on the block,
// and, for the sizer over a scripted edit session, what it writes to the engine: nothing
// without a ready session, nothing on a release without a drag, and the grab always let go.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/widgets/disk_widgets_fixture.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "widgets/FXQFollowBox.h"
#include "widgets/FXQPartitionSizer.h"
#include "widgets/FXQWizardChoose.h"

namespace {

using diskwt::Pointer;
using diskwt::Stage;

// Hears SEL_CHANGED (and keeps the box's start and end at each), lets the box handle the
// pointer itself.
class DragTarget : public FXObject {
public:
  long onDefault(FXObject* sender, FXSelector sel, void*) override {
    if (FXSELTYPE(sel) == SEL_LEFTBUTTONRELEASE) ++releases;
    if (FXSELTYPE(sel) != SEL_CHANGED) return 0;
    auto* box = static_cast<FXQFollowBox*>(sender);
    trail.emplace_back(box->getStart(), box->getEnd());
    return 1;
  }
  std::vector<std::pair<uint32_t, uint32_t>> trail;
  int releases = 0;
};

const FXuint kAll = LAYOUT_FILL_X | LAYOUT_FILL_Y | FOLLOWBOX_LEFT_GRIP | FOLLOWBOX_RIGHT_GRIP | FOLLOWBOX_MOVABLE;

TEST(FollowBox, StartAndEndKeepTheLengthLimits) {
  Stage s(4, 400, 40);
  auto* box = new FXQFollowBox(s.top, nullptr, 0, kAll);
  // Defaults: T 20000, S 10000, E 15000, lengths 4000..20000.
  EXPECT_TRUE(box->setStart(16000));  // above E: E - m
  EXPECT_EQ(box->getStart(), 11000u);
  EXPECT_FALSE(box->setStart(11000));
  EXPECT_TRUE(box->setEnd(30000));  // beyond T: T
  EXPECT_EQ(box->getEnd(), 20000u);
  EXPECT_TRUE(box->setEnd(12000));  // shorter than m: S + m
  EXPECT_EQ(box->getEnd(), 15000u);
  // An end below the minimum length leaves the start at 0 instead of wrapping.
  box->setStart(0);
  FXint range[2] = {100, 50000};
  box->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTRANGE), range);
  EXPECT_EQ(box->getTotal(), 50000u);  // the total holds a block of the maximum length
  FXint back[2] = {0, 0};
  box->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTRANGE), back);
  EXPECT_EQ(back[0], 100);
  EXPECT_EQ(back[1], 50000);
  FXint big[2] = {30000, 40000};
  box->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTRANGE), big);
  box->setStart(20000);
  EXPECT_LE(box->getStart(), box->getEnd());
  EXPECT_EQ(box->getStart(), 0u);
}

TEST(FollowBox, ValueMessagesFollowTheOptions) {
  Stage s(4, 400, 40);
  auto* movable = new FXQFollowBox(s.top, nullptr, 0, FXuint(LAYOUT_FILL_X) | FOLLOWBOX_MOVABLE);
  auto* plain = new FXQFollowBox(s.top, nullptr, 0, LAYOUT_FILL_X);
  FXint v = 8000;
  movable->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
  EXPECT_EQ(movable->getStart(), 8000u);
  EXPECT_EQ(movable->getEnd(), 13000u);  // the block keeps its length
  FXint got = 0;
  movable->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &got);
  EXPECT_EQ(got, 8000);
  plain->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
  plain->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &got);
  EXPECT_EQ(got, 15000);  // no grip: its value is the end, and nothing sets it
}

TEST(FollowBox, AWizardSubitemKeepsItsVariableEqualToTheValue) {
  Stage s(4, 400, 40);
  FXint v = 6000;
  FXQWizardFollowBox sub(7, FXWString(), FOLLOWBOX_LEFT_GRIP, &v);
  sub.createControl(s.top, nullptr, 0);
  auto* box = static_cast<FXQFollowBox*>(sub.getControl());
  sub.writeControl(0);
  EXPECT_EQ(box->getStart(), 6000u);
  EXPECT_FALSE(sub.readControl(&v));
  box->setStart(9000);
  EXPECT_TRUE(sub.readControl(&v));
  EXPECT_EQ(v, 9000);
}

struct BoxDrag : ::testing::Test {
  void SetUp() override {
    box = new FXQFollowBox(s.top, &target, 3, kAll);
    s.open();
    // 400 pixels, no border: origin 16, scale 358; the block spans 195..294.
    ASSERT_EQ(box->getOrigin(), 16);
    ASSERT_EQ(box->getScale(), 358);
    ASSERT_EQ(box->getBlockX(), 195);
    ASSERT_EQ(box->getBlockWidth(), 99);
  }
  Stage s{4, 400, 40};
  DragTarget target;
  FXQFollowBox* box = nullptr;
};

TEST_F(BoxDrag, RightGripFollowsThePointerWithoutAJump) {
  Pointer p{box};
  p.send(SEL_MOTION, 297);
  EXPECT_EQ(box->getDragMode(), FXQFollowBox::DRAG_RIGHT_GRIP);
  p.send(SEL_LEFTBUTTONPRESS, 297);
  EXPECT_TRUE(box->grabbed());
  p.send(SEL_MOTION, 297);  // no movement: at most a pixel's truncation
  EXPECT_LE(box->getEnd(), 15000u);
  EXPECT_GT(box->getEnd(), 15000u - 20000u / 358);
  p.send(SEL_MOTION, 333);
  EXPECT_NEAR(double(box->getEnd()), 15000 + 36 * 20000.0 / 358, 60.0);
  p.send(SEL_LEFTBUTTONRELEASE, 333);
  EXPECT_FALSE(box->grabbed());
  EXPECT_EQ(target.trail.size(), 2u);
  EXPECT_EQ(target.releases, 1);
  EXPECT_EQ(box->getStart(), 10000u);
}

TEST_F(BoxDrag, LeftGripAndBlockMoveTheStart) {
  Pointer p{box};
  p.drag(192, {142, 142});  // the second step changes nothing and is not told
  ASSERT_EQ(target.trail.size(), 1u);
  EXPECT_EQ(target.trail[0], std::make_pair(7206u, 15000u));
  target.trail.clear();
  // The block: the start follows, within E - m.
  const FXint x = box->getBlockX() + 20;
  p.drag(x, {x + 10, x + 400});
  ASSERT_EQ(target.trail.size(), 2u);
  EXPECT_EQ(box->getStart(), 11000u);
  EXPECT_EQ(box->getEnd(), 15000u);
}

TEST(FollowBox, HitsAreInWindowCoordinatesWithABorder) {
  Stage s(4, 400, 40);
  auto* box = new FXQFollowBox(s.top, nullptr, 0, kAll | FRAME_NORMAL);
  s.open();
  ASSERT_EQ(box->getBorderWidth(), 2);
  const FXint x = box->getBlockX(), r = x + box->getBlockWidth(), y = 20;
  EXPECT_EQ(box->hitTest(x - 6, y), FXQFollowBox::DRAG_LEFT_GRIP);
  EXPECT_EQ(box->hitTest(x - 1, y), FXQFollowBox::DRAG_LEFT_GRIP);
  EXPECT_EQ(box->hitTest(x, y), FXQFollowBox::DRAG_BLOCK);
  EXPECT_EQ(box->hitTest(r - 1, y), FXQFollowBox::DRAG_BLOCK);
  EXPECT_EQ(box->hitTest(r, y), FXQFollowBox::DRAG_RIGHT_GRIP);
  EXPECT_EQ(box->hitTest(r + 6, y), FXQFollowBox::DRAG_NONE);
  EXPECT_EQ(box->hitTest(5, y), FXQFollowBox::HIT_LEFT_MARGIN);
  EXPECT_EQ(box->hitTest(395, y), FXQFollowBox::HIT_RIGHT_MARGIN);
  EXPECT_EQ(box->hitTest(x, 1), FXQFollowBox::DRAG_NONE);  // on the border
}

TEST(FollowBox, WithoutGripsNothingDrags) {
  Stage s(4, 400, 40);
  DragTarget target;
  auto* box = new FXQFollowBox(s.top, &target, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  s.open();
  Pointer p{box};
  for (FXint x : {box->getBlockX() - 3, box->getBlockX() + 5, box->getBlockX() + box->getBlockWidth() + 2})
    p.drag(x, {x + 30});
  EXPECT_TRUE(target.trail.empty());
  EXPECT_FALSE(box->grabbed());
  EXPECT_EQ(box->getStart(), 10000u);
  EXPECT_EQ(box->getEnd(), 15000u);
}

TEST(FollowBox, ANarrowBoxPlacesAndDragsNothing) {
  Stage s(4, 400, 40);
  DragTarget target;
  auto* box = new FXQFollowBox(s.top, &target, 0, (kAll & ~LAYOUT_FILL_X) | LAYOUT_FIX_WIDTH, 0, 0, 30, 0);
  s.open();
  EXPECT_EQ(box->getScale(), 0);
  Pointer{box}.drag(box->getBlockX() + 2, {25, 1});
  EXPECT_TRUE(target.trail.empty());
  EXPECT_FALSE(box->grabbed());
}

// A box whose model refuses the end of the drag.
class RefusingBox : public FXQFollowBox {
public:
  using FXQFollowBox::FXQFollowBox;
  bool commitDrag() override {
    ++commits;
    return false;
  }
  int commits = 0;
};

TEST(FollowBox, ARefusedCommitStillLetsThePointerGo) {
  Stage s(4, 400, 40);
  DragTarget target;
  auto* box = new RefusingBox(s.top, &target, 0, kAll);
  s.open();
  Pointer p{box};
  p.drag(297, {});  // no step: nothing to commit
  EXPECT_EQ(box->commits, 0);
  EXPECT_EQ(target.releases, 1);
  p.drag(297, {320});
  EXPECT_EQ(box->commits, 1);
  EXPECT_FALSE(box->grabbed());
  EXPECT_EQ(target.releases, 1);  // a refused commit is not reported
}

// ---- the partition sizer over a scripted edit session -----------------------------

// Counts the paints of its block.
class CountingSizer : public FXQPartitionSizer {
public:
  using FXQPartitionSizer::FXQPartitionSizer;
  void drawBlock(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override {
    ++draws;
    FXQPartitionSizer::drawBlock(dc, x, y, w, h);
  }
  int draws = 0;
};

// The region is 34400 sectors from sector 100000 (100 sectors a pixel in a 400-pixel
// sizer); the partition is planned at 110000 for 8000 sectors. The planner keeps the
// length when the start moves and keeps the plan inside the region.
struct SizerDrag : ::testing::Test {
  static constexpr uint32_t R = 100000, L = 34400;
  void SetUp() override {
    diskwt::typicalDisk(engine);
    engine.global[ATTR_EDIT_READY] = 1;
    engine.global[ATTR_EDIT_REGION_START] = R;
    engine.global[ATTR_EDIT_REGION_LENGTH] = L;
    engine.global[ATTR_EDIT_MIN_SIZE] = 2000;
    engine.global[ATTR_EDIT_MAX_SIZE] = L;
    engine.global[ATTR_PRIMARY] = 1;
    engine.global[ATTR_FS_KIND] = 4;
    engine.global[ATTR_DISK_SECTOR_SIZE] = 512;
    publish();
    engine.planner = [this](uint32_t id, uint64_t v) {
      if (id == ATTR_START_SECTOR) plannedStart = std::clamp<uint64_t>(v, R, R + L - plannedLength);
      else if (id == ATTR_LENGTH) plannedLength = std::clamp<uint64_t>(v, 1, R + L - plannedStart);
      else return false;
      publish();
      return true;
    };
    sizer = new CountingSizer(s.top, &target, 5, kAll, 0, 0, 0, 0, 0, 0, 0, 0);
    sizer->applyChanges(~0u);
    s.open();
    engine.log.clear();
    ASSERT_EQ(sizer->getStart(), 10000u);
    ASSERT_EQ(sizer->getEnd(), 18000u);
    ASSERT_EQ(sizer->getScale(), 344);
    ASSERT_EQ(sizer->getBlockX(), 116);
    ASSERT_EQ(sizer->getBlockWidth(), 104);
  }
  void publish() {
    engine.global[ATTR_EDIT_NEW_START] = plannedStart;
    engine.global[ATTR_EDIT_NEW_LENGTH] = plannedLength;
  }
  std::vector<std::pair<uint32_t, uint64_t>> writes() const {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    for (const auto& c : engine.log)
      if (c.first == ATTR_START_SECTOR || c.first == ATTR_LENGTH) out.emplace_back(c.first, c.second);
    return out;
  }
  using W = std::vector<std::pair<uint32_t, uint64_t>>;
  using T = std::vector<std::pair<uint32_t, uint32_t>>;

  diskfake::engine engine;
  uint64_t plannedStart = R + 10000, plannedLength = 8000;
  Stage s{4, 400, 60};
  DragTarget target;
  CountingSizer* sizer = nullptr;
};

TEST_F(SizerDrag, RightGripSetsThePlannedLength) {
  Pointer{sizer}.drag(223, {273, 323});
  EXPECT_EQ(target.trail, (T{{10000, 23000}, {10000, 28000}}));
  // The release writes the planned start once more.
  EXPECT_EQ(writes(), (W{{ATTR_LENGTH, 13000}, {ATTR_LENGTH, 18000}, {ATTR_START_SECTOR, R + 10000}}));
  EXPECT_FALSE(sizer->grabbed());
  EXPECT_EQ(engine.depth(), 0);
  // Left of the start: a length of one sector.
  Pointer{sizer}.drag(sizer->getBlockX() + sizer->getBlockWidth() + 3, {50});
  EXPECT_EQ(plannedLength, 1u);
  EXPECT_EQ(sizer->getEnd(), 10001u);
}

TEST_F(SizerDrag, LeftGripKeepsTheEndAndTheBlockKeepsTheLength) {
  Pointer{sizer}.drag(113, {63});
  EXPECT_EQ(target.trail, (T{{5000, 18000}}));
  EXPECT_EQ(writes(), (W{{ATTR_START_SECTOR, R + 5000}, {ATTR_LENGTH, 13000}, {ATTR_START_SECTOR, R + 5000}}));
  target.trail.clear();
  engine.log.clear();
  s.screen.settle();
  // The block (now 66..220) moved 100 pixels to the right: 10000 sectors.
  const FXint x = sizer->getBlockX() + 30;
  Pointer{sizer}.drag(x, {x + 100});
  EXPECT_EQ(target.trail, (T{{15000, 28000}}));
  EXPECT_EQ(plannedLength, 13000u);
  // Dragged past the region's end, the planner stops it there.
  s.screen.settle();
  Pointer{sizer}.drag(sizer->getBlockX() + 30, {399});
  EXPECT_EQ(sizer->getEnd(), L);
}

TEST_F(SizerDrag, WithoutAReadySessionNothingIsWrittenOrDrawn) {
  engine.global[ATTR_EDIT_READY] = 0;
  s.screen.settle();
  EXPECT_GT(sizer->draws, 0);
  sizer->draws = 0;
  const FXint bx = sizer->getBlockX();
  Pointer p{sizer};
  p.drag(223, {273, 323});
  p.drag(113, {63});
  p.drag(150, {250});
  EXPECT_TRUE(writes().empty());
  EXPECT_TRUE(target.trail.empty());
  EXPECT_FALSE(sizer->grabbed());
  sizer->applyChanges(~0u);
  s.screen.settle();
  EXPECT_EQ(sizer->draws, 0);
  EXPECT_EQ(sizer->getBlockX(), bx);
  EXPECT_EQ(sizer->getStart(), 10000u);
}

TEST_F(SizerDrag, AReleaseWithoutADragWritesNothing) {
  Pointer p{sizer};
  p.drag(223, {});
  p.drag(150, {150});  // a step to the same place changes nothing
  EXPECT_TRUE(writes().empty());
  EXPECT_FALSE(sizer->grabbed());
  EXPECT_EQ(target.releases, 2);
}

TEST_F(SizerDrag, TheBlockIsTheSessionsPartitionInItsKindsColour) {
  const FXQPartitionViewItem& b = sizer->getBlock();
  EXPECT_EQ(b.start, R + 10000);
  EXPECT_EQ(b.length, 8000u);
  EXPECT_EQ(b.getColor(), sizer->getColor(0));  // primary
  engine.global[ATTR_PRIMARY] = 0;
  sizer->applyChanges(~0u);
  EXPECT_EQ(sizer->getBlock().getColor(), sizer->getColor(1));
  EXPECT_EQ(sizer->getDefaultHeight(), 2 * sizer->getFont()->getFontHeight() + 24);
}

}  // namespace
