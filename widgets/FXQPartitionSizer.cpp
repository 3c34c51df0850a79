/*
 * Lets the user drag the planned partition inside its region, with the engine holding the real
 * numbers. The setters turn box positions, which count from the region's start, into engine
 * sectors, write them and call refresh, which reads the resulting plan back into the box and the
 * drawn block. While no session is ready, nothing is written or refreshed and the last numbers
 * stay. The shared block images are held from create to destroy, with the holding flag keeping the
 * two balanced.
 */
#include "widgets/FXQPartitionSizer.h"

#include <algorithm>

#include "enginetext/engine_port.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXFont.h"
#include "widgets/FXQPartitionView.h"

FXIMPLEMENT(FXQPartitionSizer, FXQFollowBox, nullptr, 0)

FXQPartitionSizer::FXQPartitionSizer(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                                     FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXQFollowBox(p, tgt, sel, opts, x, y, w, h, pl, pr, pt, pb) {
  FXColor c[3];
  read_partition_colors(c);
  for (int i = 0; i < 3; ++i) setColor(i, c[i]);
  flags |= FLAG_CHANGES;
}

FXQPartitionSizer::~FXQPartitionSizer() {
  // Covers a sizer deleted without destroy having run; after destroy the flag is already false.
  if (holding) FXQBlockImages::release(getApp());
  holding = false;
}

void FXQPartitionSizer::create() {
  // A repeated create must not take a second hold, since only one is given back.
  if (!holding) {
    FXQBlockImages::hold(getApp());
    holding = true;
  }
  if (font) font->create();
  FXQFollowBox::create();
}

void FXQPartitionSizer::destroy() {
  if (holding) {
    FXQBlockImages::release(getApp());
    holding = false;
  }
  block.dropPicture();
  FXQFollowBox::destroy();
}

void FXQPartitionSizer::setColor(int index, FXColor c) { colors[index] = c; }

// Two text lines plus 24 pixels; without a font a line counts as 13, giving 50.
FXint FXQPartitionSizer::getDefaultHeight() { return 2 * (font ? font->getFontHeight() : 13) + 24; }

void FXQPartitionSizer::layout() {
  FXQFollowBox::layout();
  flags &= ~FLAG_DIRTY;
}

bool FXQPartitionSizer::sessionReady() { return engine_query32(ATTR_EDIT_READY) != 0; }

// Each step asks whether the session is ready before it writes: the planned start and
// length are the attributes the search probes sectors with.
bool FXQPartitionSizer::setStart(uint32_t v) {
  if (!sessionReady()) return false;
  // Box position to disk sector, summed in 64 bits: with the region at 2048 and v = 100 the engine
  // gets 2148.
  engine_execute(ATTR_START_SECTOR, uint64_t(engine_query32(ATTR_EDIT_REGION_START)) + uint64_t(v) * unitsPerStep);
  refresh();
  return true;
}

bool FXQPartitionSizer::setEnd(uint32_t v) {
  if (!sessionReady()) return false;
  // An end at or before the start asks for one step instead of wrapping: with start 100, an end of
  // 150 gives 50 and an end of 90 gives 1.
  engine_execute(ATTR_LENGTH, uint64_t(v > start ? v - start : 1) * unitsPerStep);
  refresh();
  return true;
}

bool FXQPartitionSizer::limitLength(uint32_t len) {
  if (!sessionReady()) return false;
  engine_execute(ATTR_LENGTH, uint64_t(len) * unitsPerStep);
  refresh();
  return true;
}

bool FXQPartitionSizer::commitDrag() {
  // Unlike the setters this reports success without a session, as there is nothing to commit.
  if (!sessionReady()) return true;
  engine_execute(ATTR_START_SECTOR, uint64_t(engine_query32(ATTR_EDIT_REGION_START)) + uint64_t(start) * unitsPerStep);
  refresh();
  return true;
}

void FXQPartitionSizer::applyChanges(FXuint) { refresh(); }

void FXQPartitionSizer::refresh() {
  if (!sessionReady()) return;
  // True takes the planned start and length, so the block's texts match the box.
  block.fill(true);
  unitsPerStep = 1;
  const uint32_t regionStart = engine_query32(ATTR_EDIT_REGION_START);
  const uint32_t plannedStart = engine_query32(ATTR_EDIT_NEW_START);
  total = engine_query32(ATTR_EDIT_REGION_LENGTH) / unitsPerStep;
  // A plan before the region (an engine at odds with itself) shows at the region's start.
  start = (plannedStart > regionStart ? plannedStart - regionStart : 0) / unitsPerStep;
  // The end is exclusive and is summed in 64 bits, then capped, so a large start plus length
  // cannot wrap to a small end.
  const uint64_t e = uint64_t(start) + engine_query32(ATTR_EDIT_NEW_LENGTH) / unitsPerStep;
  end = uint32_t(std::min<uint64_t>(e, UINT32_MAX));
  minLength = engine_query32(ATTR_EDIT_MIN_SIZE) / unitsPerStep;
  maxLength = engine_query32(ATTR_EDIT_MAX_SIZE) / unitsPerStep;
  const FXColor c = partition_color_of(block, colors);
  if (c != block.getColor()) block.setColor(c);
  recalc();
  update(blockX, 0, blockWidth, height);
}

void FXQPartitionSizer::drawBlock(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  // The block can draw only on a window; other device contexts get the plain box.
  if (!wdc) return FXQFollowBox::drawBlock(dc, x, y, w, h);
  block.setRect(x, y, w, h);
  // Null for both images: the sizer shows neither marks nor flags.
  block.draw(*wdc, font, x, y, w, h, true, nullptr, nullptr);
}
