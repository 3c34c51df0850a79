/*
 * Draws a disk as a row of blocks and lets the user mark and focus them. applyChanges rebuilds the
 * blocks from the engine and carries the old marks over by identity; layoutItems then divides the
 * width by sector count, and paint and hitItem use the resulting rectangles shifted by the scroll
 * position. Mouse and keyboard input both go through selectItem and setFocusItem, which change the
 * block, repaint it and, for marks, tell the target. The base view owns the blocks, and focusIndex
 * is an index into them, so it is reset whenever they are cleared.
 */
#include "widgets/FXQPartitionView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "enginetext/engine_port.h"
#include "resources/format.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/fxkeys.h"

namespace {
// Least width of a block in pixels, also used as the scrollbar's line step.
constexpr FXint kMinBlock = 24;
}

void read_partition_colors(FXColor colors[3]) {
  FXApp* app = FXApp::instance();
  // The defaults are set before the application is looked up, so a caller without one still gets
  // usable colours.
  colors[PCOLOR_PRIMARY] = 0xff00ffff;
  colors[PCOLOR_LOGICAL] = 0xffffaaaa;
  colors[PCOLOR_FREE] = 0xff00ff00;
  if (!app) return;
  FXRegistry& r = app->reg();
  // The defaults have their top bit set, hence the casts through the signed type the registry
  // works with.
  colors[PCOLOR_PRIMARY] = FXColor(r.readIntEntry(u"SETTINGS", u"COLOR_PRIMARY", FXint(0xff00ffff)));
  colors[PCOLOR_LOGICAL] = FXColor(r.readIntEntry(u"SETTINGS", u"COLOR_LOGICAL", FXint(0xffffaaaa)));
  colors[PCOLOR_FREE] = FXColor(r.readIntEntry(u"SETTINGS", u"COLOR_UNALLOC", FXint(0xff00ff00)));
}

// Free is tested first; whatever is neither free nor primary, a table included, takes the logical
// colour.
FXColor partition_color_of(const FXQPartitionItem& item, const FXColor colors[3]) {
  if (item.isFree()) return colors[PCOLOR_FREE];
  return colors[item.isPrimary() ? PCOLOR_PRIMARY : PCOLOR_LOGICAL];
}

// ---- the blocks -------------------------------------------------------------------

FXQBasePartitionView::~FXQBasePartitionView() { clearItems(); }

void FXQBasePartitionView::clearItems() {
  for (FXQPartitionViewItem* b : blocks) delete b;
  // The pointers are dead after the loop, and the focus index would point at nothing.
  blocks.clear();
  focusIndex = -1;
}

// Appends without clearing, so a refill must call clearItems first. The engine's list is walked
// twice, because the common size unit is known only when every size has been seen.
void FXQBasePartitionView::fillItems() {
  FXQEngineWalk walk{ATTR_ITEM_ID, ATTR_LIST_DISK, ATTR_DISK_NUMBER};
  // Disk 0 leaves the engine's own choice of disk in place.
  if (disk) {
    engine_execute(ATTR_DISK_NUMBER, disk);
    engine_execute(ATTR_LIST_DISK, disk);
  }
  // All blocks show their sizes in one unit: the largest any of them needs.
  FXQSharedSizeUnit shared;
  engine_execute(ATTR_ITEM_HANDLE, 0);
  for (;;) {
    engine_execute(ATTR_NEXT_LISTED_ITEM, 0);
    if (engine_query(ATTR_ITEM_HANDLE) == 0) break;
    // Tables are left out, so their length cannot push the common unit up.
    if (engine_query32(ATTR_IS_PARTITION) || engine_query32(ATTR_IS_FREE_SPACE))
      shared.add(uint64_t(engine_query32(ATTR_DISK_SECTOR_SIZE)) * engine_query32(ATTR_LENGTH));
  }
  int unit = 0, decimals = 0;
  shared.settle(unit, decimals);
  engine_execute(ATTR_ITEM_HANDLE, 0);
  for (;;) {
    engine_execute(ATTR_NEXT_LISTED_ITEM, 0);
    if (engine_query(ATTR_ITEM_HANDLE) == 0) break;
    FXQPartitionViewItem* b = createItem();
    b->fill(false);
    // Replaces whatever unit fill has left in the block with the common one.
    b->sizeUnit = unit;
    b->sizeDecimals = decimals;
    appendItem(b);
  }
  applyColors();
}

// The caller owns the returned identity; an index out of range gives null.
FXQPartitionItemId* FXQBasePartitionView::makeItemId(FXint index) const {
  if (index < 0 || index >= getNumItems()) return nullptr;
  return new FXQPartitionItemId(FXQPartitionItemId::of(*blocks[size_t(index)]));
}

bool FXQBasePartitionView::isItemEnabled(FXuint options, const FXQPartitionViewItem* b) const {
  // This test comes first because it can only refuse: a marked block must still pass one of the
  // kind tests below.
  if ((options & PARTITIONVIEW_MARKED_ONLY) && !b->marked) return false;
  if ((options & PARTITIONVIEW_SELECT_PRIMARY) && b->isPartitionLike() && b->isPrimary()) return true;
  if ((options & PARTITIONVIEW_SELECT_FREE) && b->isFree()) return true;
  return (options & PARTITIONVIEW_SELECT_LOGICAL) && b->isPartitionLike() && !b->isPrimary();
}

void FXQBasePartitionView::setColor(int index, FXColor c) {
  if (colors[index] == c) return;
  colors[index] = c;
  applyColors();
}

void FXQBasePartitionView::applyColors() {
  for (FXint i = 0; i < getNumItems(); ++i) {
    FXQPartitionViewItem* b = blocks[size_t(i)];
    const FXColor c = partition_color_of(*b, colors);
    // Only blocks whose colour really changes are repainted.
    if (c == b->getColor()) continue;
    b->setColor(c);
    updateItem(i);
  }
}

// ---- the view ---------------------------------------------------------------------

// clang-format off
FXDEFMAP(FXQPartitionView) FXQPartitionViewMap[] = {
  FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0,                         FXQPartitionView::onLeftBtnPress),
  FXMAPFUNC(SEL_KEYPRESS,        0,                         FXQPartitionView::onKeyPress),
  FXMAPFUNC(SEL_KEYRELEASE,      0,                         FXQPartitionView::onKeyRelease),
  FXMAPFUNC(SEL_UPDATE,          FXWindow::ID_QUERY_TIP,    FXQPartitionView::onQueryTip),
  FXMAPFUNC(SEL_FOCUSIN,         0,                         FXQPartitionView::onFocusIn),
  FXMAPFUNC(SEL_FOCUSOUT,        0,                         FXQPartitionView::onFocusOut),
  FXMAPFUNC(SEL_REFRESH_ALL,     0,                         FXQPartitionView::onRefreshAll),
};
// clang-format on
FXIMPLEMENT(FXQPartitionView, FXScrollArea, FXQPartitionViewMap, ARRAYNUMBER(FXQPartitionViewMap))

FXQPartitionView::FXQPartitionView(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                                   FXint y, FXint w, FXint h)
    : FXScrollArea(p, opts, x, y, w, h) {
  target = tgt;
  message = sel;
  font = getApp()->getNormalFont();
  readColors();
  flags |= FLAG_ENABLED;
  if (!(options & PARTITIONVIEW_NO_NOTIFY)) flags |= FLAG_CHANGES;
}

FXQPartitionView::~FXQPartitionView() {
  if (holding) FXQBlockImages::release(getApp());
  holding = false;
}

void FXQPartitionView::readColors() {
  FXColor c[3];
  read_partition_colors(c);
  for (int i = 0; i < 3; ++i) colors[i] = c[i];
  applyColors();
}

void FXQPartitionView::create() {
  if (font) font->create();
  if (!holding) {
    FXQBlockImages::hold(getApp());
    holding = true;
  }
  // The images are read after the hold above. A mark icon that is already set is kept, and the
  // cross wins if both mark options are given.
  const FXQBlockImages& im = FXQBlockImages::get();
  if (!markedIcon) {
    if (options & PARTITIONVIEW_MARK_CROSS) markedIcon = im.crossMark;
    else if (options & PARTITIONVIEW_MARK_CHECK) markedIcon = im.checkMark;
  }
  if (!flaggedIcon) flaggedIcon = im.checkMark;
  FXScrollArea::create();
}

void FXQPartitionView::destroy() {
  if (holding) {
    FXQBlockImages::release(getApp());
    holding = false;
    // Both icons may come from the images just released; clearing them makes the next create pick
    // them again.
    markedIcon = flaggedIcon = nullptr;
  }
  // The pictures belong to the screen that is going.
  for (FXQPartitionViewItem* b : blocks) b->dropPicture();
  FXScrollArea::destroy();
}

// Two text lines plus 28 pixels; 54 when there is no font.
FXint FXQPartitionView::blockHeight() const { return 2 * (font ? font->getFontHeight() : 13) + 28; }

FXint FXQPartitionView::visibleCount() const {
  FXint n = 0;
  for (const FXQPartitionViewItem* b : blocks) n += b->isVisible() ? 1 : 0;
  return n;
}

// Counts the visible blocks before the index, which is the block's place on screen when hidden
// ones are skipped.
FXint FXQPartitionView::visibleIndex(FXint index) const {
  FXint j = 0;
  for (FXint i = 0; i < index; ++i) j += blocks[size_t(i)]->isVisible() ? 1 : 0;
  return j;
}

// The sum of the blocks' least widths: five visible blocks need 120 pixels, or more when
// readableBlocks asks for room for their texts.
FXint FXQPartitionView::getDefaultWidth() {
  if (!readableBlocks) return kMinBlock * visibleCount();
  FXint w = 0;
  for (const FXQPartitionViewItem* b : blocks)
    if (b->isVisible()) w += blockMinimum(b);
  return w;
}

FXint FXQPartitionView::blockMinimum(const FXQPartitionViewItem* b) const {
  return readableBlocks ? b->shortTextsWidth(font, kMinBlock) : kMinBlock;
}

void FXQPartitionView::setReadableBlocks(bool on) {
  if (on == readableBlocks) return;
  readableBlocks = on;
  recalc();
  update();
}

FXint FXQPartitionView::getDefaultHeight() {
  FXint h = blockHeight();
  // Depends on the present width: a view too narrow for its blocks asks for extra height to hold
  // the scrollbar.
  if (width < getDefaultWidth() && horizontal) h += horizontal->getDefaultHeight();
  return h;
}

// Never less than the sum of the least widths, so layoutItems has no negative space to share.
FXint FXQPartitionView::getContentWidth() { return std::max(getViewportWidth(), getDefaultWidth()); }
FXint FXQPartitionView::getContentHeight() { return blockHeight(); }

bool FXQPartitionView::canFocus() const {
  if (!(options & PARTITIONVIEW_READONLY)) return true;
  // A read-only view has nothing to mark, so it takes the focus only while there is something to
  // scroll.
  return horizontal && horizontal->shown();
}

void FXQPartitionView::layout() {
  const bool before = horizontal && horizontal->shown();
  FXScrollArea::layout();
  layoutItems();
  if (horizontal) horizontal->setLine(kMinBlock);
  // A scrollbar that came or went changes the room for the blocks, so the view stays dirty for
  // another layout pass.
  if (horizontal && horizontal->shown() != before) flags |= FLAG_DIRTY;
  else flags &= ~FLAG_DIRTY;
}

void FXQPartitionView::layoutItems() {
  const FXint W = getContentWidth();
  const FXint H = blockHeight();
  FXint n = 0, least = 0;
  // 64 bits, because the lengths of several blocks may add up to more than 32 bits hold.
  uint64_t S = 0;
  FXQPartitionViewItem* last = nullptr;
  for (FXQPartitionViewItem* b : blocks)
    if (b->isVisible()) {
      ++n;
      S += b->length;
      least += blockMinimum(b);
      last = b;
    }
  if (!n) return;
  // With no sectors at all every block gets its least width and the last the rest.
  const double e = S ? double(W - least) / double(S) : 0.0;
  FXint x = 0;
  for (FXQPartitionViewItem* b : blocks) {
    if (!b->isVisible()) continue;
    // Each block gets its least width plus a share of the rest by length. For W = 248 and lengths
    // 100 and 300, 48 pixels are reserved and 200 shared at 0.5 a sector: the first gets 24 + 50 =
    // 74, the last the remaining 174. Giving the last block the remainder absorbs what truncation
    // loses.
    const FXint w = b == last ? W - x : FXint(std::trunc(double(b->length) * e)) + blockMinimum(b);
    b->setRect(x, 0, w, H);
    x += w;
  }
}

void FXQPartitionView::setDisk(FXuint d) {
  if (d == disk) return;
  disk = d;
  // Only notes that everything is out of date; the blocks of the old disk stay until applyChanges
  // runs.
  pendingChanges = ~0u;
}

void FXQPartitionView::appendItem(FXQPartitionViewItem* b) {
  FXQBasePartitionView::appendItem(b);
  // A read-only view enables every block, but selectItem still refuses to mark any.
  b->setEnabled(isItemEnabled(b) || (options & PARTITIONVIEW_READONLY));
}

void FXQPartitionView::applyChanges(FXuint) {
  // Marks follow the item's identity: handles of deleted items may be given out again.
  struct kept {
    FXQPartitionItemId id;
    FXuint state;
  };
  std::vector<kept> saved;
  // Identity and state are copied out before clearItems deletes the blocks.
  for (const FXQPartitionViewItem* b : blocks) saved.push_back({FXQPartitionItemId::of(*b), b->getState()});
  clearItems();
  fillItems();
  for (const kept& k : saved)
    for (FXint i = 0; i < getNumItems(); ++i) {
      FXQPartitionViewItem* b = blocks[size_t(i)];
      // The first block with the same identity takes the state. A free region whose start has
      // moved matches nothing and loses its marks.
      if (!FXQPartitionItemId::of(*b).equals(k.id)) continue;
      b->restoreMarks(k.state);
      break;
    }
  focusIndex = -1;
  for (FXint i = 0; i < getNumItems(); ++i)
    if (blocks[size_t(i)]->hasFocus()) {
      // The restored states may carry focus; the first such block keeps it and any other is
      // cleared, so focusIndex and the blocks agree.
      if (focusIndex < 0) focusIndex = i;
      else blocks[size_t(i)]->setFocus(false);
    }
  // A view that took the focus before it had its blocks gives it to the first one now,
  // as it would have on taking it, so Space marks a block at once.
  if (focusIndex < 0 && hasFocus()) onFocusIn(this, FXSEL(SEL_FOCUSIN, 0), nullptr);
  recalc();
  update();
}

void FXQPartitionView::updateItem(FXint index) {
  if (index < 0 || index >= getNumItems()) return;
  const FXQPartitionViewItem* b = blocks[size_t(index)];
  // Block rectangles are in content coordinates; adding the scroll position gives window
  // coordinates.
  update(b->x + pos_x, b->y + pos_y, b->width, b->height);
}

// Returns 0 for no block, 1 for the inside and 2 for the three-pixel border; index is written only
// on a hit. A block 24 wide at 0 has its inside at 3 to 20.
FXint FXQPartitionView::hitItem(FXint x, FXint y, FXint& index) const {
  const FXint cx = x - pos_x, cy = y - pos_y;
  for (FXint i = 0; i < getNumItems(); ++i) {
    const FXQPartitionViewItem* b = blocks[size_t(i)];
    if (!b->isVisible()) continue;
    if (cx < b->x || cx >= b->x + b->width || cy < b->y || cy >= b->y + b->height) continue;
    index = i;
    const bool inside = cx > b->x + 2 && cx < b->x + b->width - 3 && cy > b->y + 2 && cy < b->y + b->height - 3;
    return inside ? 1 : 2;
  }
  return 0;
}

void FXQPartitionView::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  if (!wdc) return;
  dc.setTextFont(font);
  FXImage* marked = (options & (PARTITIONVIEW_MARK_CROSS | PARTITIONVIEW_MARK_CHECK)) ? markedIcon : nullptr;
  for (FXQPartitionViewItem* b : blocks) {
    if (!b->isVisible()) continue;
    const FXint bx = b->x + pos_x, by = b->y + pos_y;
    const FXint l = std::max(bx, x), t = std::max(by, y);
    const FXint r = std::min(bx + b->width, x + w), d = std::min(by + b->height, y + h);
    // Blocks outside the area being repainted are skipped.
    if (r <= l || d <= t) continue;
    // Limits drawing to the part of the block that needs repainting; the clip is then set back to
    // the whole area, or the next block would be cut by this one's.
    intersectClip(dc, l, t, r - l, d - t);
    b->draw(*wdc, font, bx, by, b->width, b->height, true, marked, flaggedIcon);
    dc.setClipRectangle(x, y, w, h);
  }
}

void FXQPartitionView::notify(FXuint type, FXint index) {
  // The index travels in the pointer argument itself, so a handler must cast it back and not
  // dereference it.
  if (target) target->handle(this, FXSEL(type, message), reinterpret_cast<void*>(std::intptr_t(index)));
}

void FXQPartitionView::makeItemVisible(FXint index) {
  // Without a window there is nothing to scroll yet.
  if (!id() || index < 0 || index >= getNumItems()) return;
  const FXint W = getViewportWidth();
  const FXint j = visibleIndex(index);
  FXint p = pos_x;
  const FXQPartitionViewItem* b = blocks[size_t(index)];
  // The block's real place where it has one, else the 24-pixel place of a scrolling view.
  const FXint left = b->width > 0 ? b->x : kMinBlock * j;
  const FXint right = b->width > 0 ? b->x + b->width : kMinBlock * (j + 1);
  // Scrolls no further than needed. In a viewport of 100 at position 0, a block from 120 to 144
  // gives 100 - 144 = -44.
  if (left + p < 0) p = -left;
  else if (right + p > W) p = W - right;
  // Keeps the position between 0 and the one that shows the content's right end.
  p = std::min(0, std::max(p, W - getContentWidth()));
  if (p != pos_x) setPosition(p, pos_y);
}

void FXQPartitionView::selectItem(FXint index, bool notifyTarget) {
  if (index < 0 || index >= getNumItems() || (options & PARTITIONVIEW_READONLY)) return;
  FXQPartitionViewItem* b = blocks[size_t(index)];
  if (!b->isEnabled()) return;
  // Single choice: picking the marked block again changes nothing, and picking another unmarks the
  // old one first, so the target hears SEL_DESELECTED before SEL_SELECTED. With
  // PARTITIONVIEW_MULTIPLE a second pick unmarks the block.
  if (!(options & PARTITIONVIEW_MULTIPLE)) {
    const FXint m = nextMarked(-1);
    if (m == index) return;
    if (m >= 0) unmarkAll(notifyTarget);
  } else if (b->isMarked()) {
    b->setMarked(false);
    if (notifyTarget) notify(SEL_DESELECTED, index);
    updateItem(index);
    return;
  }
  makeItemVisible(index);
  b->setMarked(true);
  if (notifyTarget) notify(SEL_SELECTED, index);
  updateItem(index);
}

void FXQPartitionView::selectItemById(const FXQPartitionItemId& ident, bool notifyTarget) {
  for (FXint i = 0; i < getNumItems(); ++i) {
    std::unique_ptr<FXQPartitionItemId> bid(makeItemId(i));
    if (bid && bid->equals(ident)) {
      // Follows the same rules as a click, so in a multiple view a block that is already marked
      // gets unmarked.
      selectItem(i, notifyTarget);
      return;
    }
  }
}

void FXQPartitionView::flagItem(FXint index, bool notifyTarget) {
  // A block already flagged is left alone, so SEL_CHANGED goes out once per flagging.
  if (index < 0 || index >= getNumItems() || blocks[size_t(index)]->isFlagged()) return;
  blocks[size_t(index)]->setFlagged(true);
  if (notifyTarget) notify(SEL_CHANGED, index);
  updateItem(index);
}

// Works on the blocks directly, without the enabled, read-only and single-choice checks of
// selectItem.
void FXQPartitionView::markAll(bool notifyTarget) {
  for (FXint i = 0; i < getNumItems(); ++i) {
    if (blocks[size_t(i)]->isMarked()) continue;
    blocks[size_t(i)]->setMarked(true);
    if (notifyTarget) notify(SEL_SELECTED, i);
    updateItem(i);
  }
}

void FXQPartitionView::flagAll(bool notifyTarget) {
  for (FXint i = 0; i < getNumItems(); ++i) flagItem(i, notifyTarget);
}

void FXQPartitionView::unmarkAll(bool notifyTarget) {
  for (FXint i = 0; i < getNumItems(); ++i) {
    if (!blocks[size_t(i)]->isMarked()) continue;
    blocks[size_t(i)]->setMarked(false);
    if (notifyTarget) notify(SEL_DESELECTED, i);
    updateItem(i);
  }
}

bool FXQPartitionView::setFocusItem(FXint index) {
  // False means that the focus did not move, which also covers the block that already has it.
  if (index == focusIndex || index < 0 || index >= getNumItems() || !blocks[size_t(index)]->isEnabled())
    return false;
  if (focusIndex >= 0 && focusIndex < getNumItems()) {
    // The old block gives up the focus first, so that no two blocks show it.
    blocks[size_t(focusIndex)]->setFocus(false);
    updateItem(focusIndex);
  }
  focusIndex = index;
  blocks[size_t(index)]->setFocus(true);
  updateItem(index);
  return true;
}

// Searches after the given index: pass -1 for the first marked block, then each result to get the
// next.
FXint FXQPartitionView::nextMarked(FXint from) const {
  for (FXint i = std::max(from + 1, 0); i < getNumItems(); ++i)
    if (blocks[size_t(i)]->isMarked()) return i;
  return -1;
}

// True for a view without blocks.
bool FXQPartitionView::allMarked() const {
  return std::all_of(blocks.begin(), blocks.end(), [](const FXQPartitionViewItem* b) { return b->isMarked(); });
}

FXint FXQPartitionView::countMarked() const {
  return FXint(std::count_if(blocks.begin(), blocks.end(), [](const FXQPartitionViewItem* b) { return b->isMarked(); }));
}

bool FXQPartitionView::moveFocus(FXint step) {
  // Passes over hidden blocks and those the options do not allow. With no focus the index is -1,
  // so a step of 1 starts at block 0. The step must not be 0.
  for (FXint i = focusIndex + step; i >= 0 && i < getNumItems(); i += step) {
    const FXQPartitionViewItem* b = blocks[size_t(i)];
    if (b->isVisible() && isItemEnabled(b)) return setFocusItem(i);
  }
  return false;
}

long FXQPartitionView::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~(FLAG_TIP | FLAG_HELP);
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  FXint index = -1;
  // Only the inside of a block counts; a press on its border takes the focus but marks nothing.
  if (ev && hitItem(ev->win_x, ev->win_y, index) == 1) {
    if (ev->click_count <= 1) {
      selectItem(index, true);
      setFocusItem(index);
    } else {
      // The second click of a pair only notifies; marking again would undo the first click in a
      // multiple view.
      notify(SEL_DOUBLECLICKED, index);
    }
  }
  return 1;
}

long FXQPartitionView::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (ev) {
    switch (ev->code) {
      case KEY_space:
        if (focusIndex >= 0) {
          selectItem(focusIndex, true);
          return 1;
        }
        break;
      case KEY_Right:
      case KEY_KP_Right:
      case KEY_Tab:
        // When no block further on can take the focus, the key goes to the base class instead of
        // being swallowed.
        if (focusIndex < getNumItems() - 1 && moveFocus(1)) return 1;
        break;
      case KEY_ISO_Left_Tab:
        if (focusIndex >= 1 && moveFocus(-1)) return 1;
        break;
      case KEY_Left:
      case KEY_KP_Left:
        if (focusIndex > 0) {
          // Left is used up even if no earlier block can take the focus; on the first block it
          // goes to the base class.
          moveFocus(-1);
          return 1;
        }
        break;
      default: break;
    }
  }
  return FXScrollArea::onKeyPress(sender, sel, ptr);
}

long FXQPartitionView::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // The release of an arrow key is always used up here, even when its press went to the base
  // class.
  if (ev && (ev->code == KEY_Left || ev->code == KEY_Right || ev->code == KEY_KP_Left || ev->code == KEY_KP_Right))
    return 1;
  return FXScrollArea::onKeyRelease(sender, sel, ptr);
}

long FXQPartitionView::onQueryTip(FXObject* sender, FXSelector, void*) {
  if (!(flags & FLAG_TIP)) return 0;
  const FXEvent* ev = getApp()->getEventPtr();
  FXint index = -1;
  // Border hits count too, so the tip also appears over a block's edge.
  if (!ev || !hitItem(ev->win_x, ev->win_y, index)) return 0;
  const FXQPartitionViewItem* b = blocks[size_t(index)];
  FXWString text = b->labelLine();
  if (!text.isEmpty()) text += u"\n";
  const double size = double(b->sizeBytes());
  // The unit is chosen for this block alone, so the tip may show another unit than the block,
  // which uses the common one.
  text += b->getDescription() + u" " + FXWString(format_size(size, choose_size_unit(size, 0), -1));
  return answerTextQuery(sender, text, FLAG_TIP);
}

long FXQPartitionView::onFocusIn(FXObject*, FXSelector, void*) {
  // The first time, the first visible and enabled block gets the focus; later the remembered one
  // shows it again.
  if (focusIndex < 0) {
    for (FXint i = 0; i < getNumItems(); ++i)
      if (blocks[size_t(i)]->isVisible() && blocks[size_t(i)]->isEnabled() && setFocusItem(i)) break;
  } else if (focusIndex < getNumItems()) {
    blocks[size_t(focusIndex)]->setFocus(true);
    updateItem(focusIndex);
  }
  return 0;
}

long FXQPartitionView::onFocusOut(FXObject*, FXSelector, void*) {
  if (focusIndex >= 0 && focusIndex < getNumItems()) {
    // focusIndex is kept, so that onFocusIn can return to the same block.
    blocks[size_t(focusIndex)]->setFocus(false);
    updateItem(focusIndex);
  }
  return 0;
}

long FXQPartitionView::onRefreshAll(FXObject* sender, FXSelector sel, void* ptr) {
  FXQBlockImages::recreateOwn(getApp());
  // Cached pictures were drawn with the old images and must go before the repaint.
  for (FXQPartitionViewItem* b : blocks) b->dropPicture();
  return FXScrollArea::onRefreshAll(sender, sel, ptr);
}
