/*
 * Shows a row or column of sized items, which can be pressed like buttons or resized by dragging
 * their dividers. The header owns its items and lays them end to end from 0; positions are not
 * stored but summed from the sizes each time. A left press starts either a resize or a button
 * press and grabs the pointer, motion updates it, and a release, a lost grab or the removal of the
 * held item ends it. The target hears of changes through messages that carry the item's index.
 * Items measure and draw themselves with the header's font, paddings and colours.
 */
#include "toolkit/FXHeader.h"

#include <cstdint>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXTheme.h"

FXIMPLEMENT(FXHeaderItem, FXObject, nullptr, 0)

namespace {
// A missing font or empty text measures 0, so callers need no tests of their own.
FXint textWidth(const FXFont* font, const FXWString& text) {
  return (font && text.length()) ? font->getTextWidth(text) : 0;
}
FXint fontHeight(const FXFont* font) { return font ? font->getFontHeight() : 0; }
}  // namespace

// ---------------------------------------------------------------------------------------
// Items

FXint FXHeaderItem::getWidth(const FXHeader* header) const {
  FXint tw = textWidth(header->getFont(), label);
  FXint iw = icon ? icon->getWidth() : 0;
  // The gap of 4 counts only when there are both text and icon: 40 and 16 make 60. An arrow adds
  // its 7 pixels and another gap, giving 71 before paddings and borders. draw uses the same gaps.
  FXint w = tw + iw + ((tw && iw) ? 4 : 0);
  if (arrow != ARROW_NONE) w += 4 + 7;
  return header->getPadLeft() + header->getPadRight() + 2 * header->getBorderWidth() + w;
}

FXint FXHeaderItem::getHeight(const FXHeader* header) const {
  FXint th = label.length() ? fontHeight(header->getFont()) : 0;
  FXint ih = icon ? icon->getStateHeight() : 0;
  // The taller of text and icon decides; the arrow is not counted.
  return header->getPadTop() + header->getPadBottom() + 2 * header->getBorderWidth() +
         FXMAX(th, ih);
}

void FXHeaderItem::create() {
  if (icon) icon->create();
}

void FXHeaderItem::detach() {
  if (icon) icon->detach();
}

void FXHeaderItem::destroy() {
  if (icon) icon->destroy();
}

// Icon first, then the caption cut to what is left, the arrow at the far end; everything
// centred across.
void FXHeaderItem::draw(const FXHeader* header, FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // left and right close in as the arrow and icon are placed; the caption gets what remains
  // between them.
  FXint b = header->getBorderWidth();
  FXint left = x + b + header->getPadLeft();
  FXint right = x + w - b - header->getPadRight();
  if (arrow != ARROW_NONE) {
    // A 7 by 4 triangle in the border colours, like the stock arrow buttons.
    FXint ax = right - 7, ay = y + (h - 4) / 2;
    // An arrow that would start before the left edge is left out, and right then stays put, so its
    // room goes to the icon and caption.
    if (ax >= left) {
      if (arrow == ARROW_UP) {
        // The tip is at the top middle: the left slope is in shadow, the right slope and the base
        // in highlight. The down arrow mirrors this, with the base on top in shadow.
        dc.setForeground(header->getShadowColor());
        dc.drawLine(ax + 3, ay, ax, ay + 3);
        dc.setForeground(header->getHiliteColor());
        dc.drawLine(ax + 3, ay, ax + 6, ay + 3);
        dc.drawLine(ax, ay + 3, ax + 6, ay + 3);
      } else {
        dc.setForeground(header->getShadowColor());
        dc.drawLine(ax, ay, ax + 6, ay);
        dc.drawLine(ax, ay, ax + 3, ay + 3);
        dc.setForeground(header->getHiliteColor());
        dc.drawLine(ax + 6, ay, ax + 3, ay + 3);
      }
      right = ax - 4;
    }
  }
  // The icon is drawn whole or not at all; when it is skipped, the caption starts in its place.
  if (icon && left + icon->getWidth() <= right) {
    dc.drawIcon(icon, left, y + (h - icon->getStateHeight()) / 2);
    left += icon->getWidth() + 4;
  }
  FXFont* font = header->getFont();
  if (font && label.length() && left < right) {
    FXint avail = right - left;
    FXWString shown = label;
    // Measured first, so a caption that fits is shown unchanged. The shortened text may come back
    // empty, hence the length test below.
    if (font->getTextWidth(label) > avail) shown = fxtruncateText(label, font, avail, true);
    if (shown.length()) {
      dc.setTextFont(font);
      dc.setForeground(header->isEnabled() ? header->getTextColor() : header->getShadowColor());
      // Text is placed by its baseline, so the ascent is added to the centred top: in a height of
      // 20, a font 14 high with an ascent of 11 gets its baseline at 3 + 11 = 14.
      dc.drawText(left, y + (h - font->getFontHeight()) / 2 + font->getFontAscent(),
                  shown.getBuffer(), static_cast<FXuint>(shown.length()));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Header

// clang-format off
const FXMapEntry FXHeaderMap[] = {
  FXMAPFUNC(SEL_LEFTBUTTONPRESS,   0,                       FXHeader::onLeftBtnPress),
  FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0,                       FXHeader::onLeftBtnRelease),
  FXMAPFUNC(SEL_MOTION,            0,                       FXHeader::onMotion),
  FXMAPFUNC(SEL_UNGRABBED,         0,                       FXHeader::onUngrabbed),
  FXMAPFUNC(SEL_UPDATE,            FXWindow::ID_QUERY_TIP,  FXHeader::onQueryTip),
  FXMAPFUNC(SEL_UPDATE,            FXWindow::ID_HELP,       FXHeader::onQueryHelp),
};
// clang-format on
FXIMPLEMENT(FXHeader, FXFrame, FXHeaderMap, ARRAYNUMBER(FXHeaderMap))

FXHeader::FXHeader(FXWindow* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                   FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {
  flags |= FLAG_ENABLED;
  target = tgt;
  message = sel;
  if (app) {
    font = app->getNormalFont();
    textColor = app->getForeColor();
  }
  // Kept so that onMotion can put it back once the pointer leaves a divider, where the split
  // cursor replaces it.
  normalCursor = defaultCursor ? defaultCursor : (app ? app->getDefaultCursor(0) : nullptr);
}

// The application's stock horizontal (3) or vertical (4) split cursor.
FXCursor* FXHeader::splitCursor() const {
  return app ? app->getDefaultCursor(isVertical() ? 4 : 3) : nullptr;
}

FXHeader::~FXHeader() {
  // Items handed to the header belong to it, so callers must not delete them or put one item in
  // two headers.
  for (FXHeaderItem* item : items) delete item;
  items.clear();
}

void FXHeader::create() {
  FXFrame::create();
  if (font) font->create();
  // Covers the items present now; those added later are created by insertItem or replaceItem.
  for (FXHeaderItem* item : items) item->create();
}

void FXHeader::detach() {
  FXFrame::detach();
  for (FXHeaderItem* item : items) item->detach();
}

void FXHeader::destroy() {
  FXFrame::destroy();
  for (FXHeaderItem* item : items) item->destroy();
}

FXint FXHeader::getDefaultWidth() {
  // Along its direction the header wants the sum of the item sizes, across it the largest item.
  // Sizes 80 and 50 in a horizontal header ask for a width of 130.
  if (!isVertical()) return getTotalSize();
  FXint w = 0;
  for (FXint i = 0; i < getNumItems(); ++i) w = FXMAX(w, items[i]->getWidth(this));
  return w;
}

FXint FXHeader::getDefaultHeight() {
  if (isVertical()) return getTotalSize();
  FXint h = 0;
  for (FXint i = 0; i < getNumItems(); ++i) h = FXMAX(h, items[i]->getHeight(this));
  return h;
}

// The text forms of insert, append, prepend and replace get their items from here.
FXHeaderItem* FXHeader::createItem(const FXWString& text, FXIcon* icon, FXint size, void* ptr) {
  return new FXHeaderItem(text, icon, size, ptr);
}

// Any valid index counts as visible here. The item's size is not looked at, so callers test for
// zero sizes themselves.
bool FXHeader::isItemVisible(FXint index) const { return index >= 0 && index < getNumItems(); }

FXint FXHeader::getItemSize(FXint index) const {
  if (index < 0 || index >= getNumItems()) return 0;
  // A negative stored size counts as 0, so offsets never run backwards.
  return FXMAX(items[index]->getSize(), 0);
}

FXHeaderItem* FXHeader::getItem(FXint index) const {
  if (index < 0 || index >= getNumItems()) return nullptr;
  return items[index];
}

FXint FXHeader::replaceItem(FXint index, FXHeaderItem* item, bool notify) {
  // On -1 nothing has changed and the item still belongs to the caller; otherwise the header owns
  // it.
  if (!item || index < 0 || index >= getNumItems()) return -1;
  // Sent before the old item is deleted, so the target can still read it under this index.
  if (notify && target) target->handle(this, FXSEL(SEL_REPLACED, message), fxintToData(index));
  // Putting an item in its own place must not delete it.
  if (items[index] != item) {
    delete items[index];
    items[index] = item;
  }
  if (isCreated()) item->create();
  recalc();
  update();
  return index;
}

FXint FXHeader::replaceItem(FXint index, const FXWString& text, FXIcon* icon, FXint size,
                            void* ptr, bool notify) {
  // Tested before createItem, since an item made for a refused index would have no owner.
  if (index < 0 || index >= getNumItems()) return -1;
  return replaceItem(index, createItem(text, icon, size, ptr), notify);
}

FXint FXHeader::insertItem(FXint index, FXHeaderItem* item, bool notify) {
  // An index equal to the count is allowed and appends.
  if (!item || index < 0 || index > getNumItems()) return -1;
  items.insert(items.begin() + index, item);
  // A drag in progress keeps hold of the same item.
  if (active >= index) active++;
  if (isCreated()) item->create();
  // Sent after the insertion, so the target finds the new item at this index.
  if (notify && target) target->handle(this, FXSEL(SEL_INSERTED, message), fxintToData(index));
  recalc();
  update();
  return index;
}

FXint FXHeader::insertItem(FXint index, const FXWString& text, FXIcon* icon, FXint size,
                           void* ptr, bool notify) {
  if (index < 0 || index > getNumItems()) return -1;
  return insertItem(index, createItem(text, icon, size, ptr), notify);
}

FXint FXHeader::appendItem(FXHeaderItem* item, bool notify) {
  return insertItem(getNumItems(), item, notify);
}

FXint FXHeader::appendItem(const FXWString& text, FXIcon* icon, FXint size, void* ptr,
                           bool notify) {
  return insertItem(getNumItems(), createItem(text, icon, size, ptr), notify);
}

FXint FXHeader::prependItem(FXHeaderItem* item, bool notify) { return insertItem(0, item, notify); }

FXint FXHeader::prependItem(const FXWString& text, FXIcon* icon, FXint size, void* ptr,
                            bool notify) {
  return insertItem(0, createItem(text, icon, size, ptr), notify);
}

void FXHeader::removeItem(FXint index, bool notify) {
  if (index < 0 || index >= getNumItems()) return;
  // Sent while the item still exists, so the target can read its text or data for the last time.
  if (notify && target) target->handle(this, FXSEL(SEL_DELETED, message), fxintToData(index));
  delete items[index];
  items.erase(items.begin() + index);
  if (active == index) {
    // The held item is gone: the drag ends without a word.
    if (grabbed()) ungrab();
    mode = MODE_NONE;
    active = -1;
  } else if (active > index) {
    // Keeps the drag on the same item: if 3 is held and 1 is removed, the held item is now 2.
    active--;
  }
  recalc();
  update();
}

void FXHeader::clearItems(bool notify) {
  // Goes from the end so that the remaining indexes do not shift: three items are reported as 2,
  // 1, 0.
  for (FXint i = getNumItems() - 1; i >= 0; --i) removeItem(i, notify);
}

FXint FXHeader::getItemOffset(FXint index) const {
  FXint pos = 0;
  // An index past the end gives the total size, which getTotalSize uses; a negative one gives 0.
  for (FXint i = 0; i < index && i < getNumItems(); ++i) pos += getItemSize(i);
  return pos;
}

FXint FXHeader::getTotalSize() const { return getItemOffset(getNumItems()); }

FXint FXHeader::getItemAt(FXint coord) const {
  if (coord < 0) return -1;
  FXint pos = 0;
  for (FXint i = 0; i < getNumItems(); ++i) {
    FXint s = getItemSize(i);
    // An item owns its first pixel but not its end. With sizes 50, 0 and 30, position 49 is item
    // 0, 50 is item 2 and 80 is past the end, giving -1.
    if (s > 0 && isItemVisible(i) && coord < pos + s) return i;
    pos += s;
  }
  return -1;
}

FXint FXHeader::dividerAt(FXint coord) const {
  // From the last item back, so that a press on a shared edge takes the item that ends
  // there and not a zero-size one before it.
  for (FXint i = getNumItems() - 1; i >= 0; --i) {
    if (!isItemVisible(i)) continue;
    FXint s = getItemSize(i);
    // Items of zero size are passed over, except the first, whose edge at 0 can still be caught
    // and dragged open.
    if (s <= 0 && i > 0) continue;
    FXint edge = getItemOffset(i) + s;
    // An edge at 50 is caught from 50 - DIVIDER_FUDGE up to, but not including, 50 +
    // DIVIDER_FUDGE.
    if (edge - DIVIDER_FUDGE <= coord && coord < edge + DIVIDER_FUDGE) return i;
  }
  return -1;
}

void FXHeader::setItemText(FXint index, const FXWString& text) {
  if (index < 0 || index >= getNumItems()) return;
  items[index]->setText(text);
  recalc();
  update();
}

FXWString FXHeader::getItemText(FXint index) const {
  return (index >= 0 && index < getNumItems()) ? items[index]->getText() : FXWString();
}

void FXHeader::setItemIcon(FXint index, FXIcon* icon) {
  if (index < 0 || index >= getNumItems()) return;
  items[index]->setIcon(icon);
  recalc();
  update();
}

FXIcon* FXHeader::getItemIcon(FXint index) const {
  return (index >= 0 && index < getNumItems()) ? items[index]->getIcon() : nullptr;
}

void FXHeader::setItemSize(FXint index, FXint size) {
  if (index < 0 || index >= getNumItems()) return;
  // Negative sizes become 0. No message is sent from here; the drag code tells the target itself.
  if (size < 0) size = 0;
  if (items[index]->getSize() == size) return;
  items[index]->setSize(size);
  recalc();
  update();
}

void FXHeader::setItemData(FXint index, void* ptr) {
  if (index >= 0 && index < getNumItems()) items[index]->setData(ptr);
}

void* FXHeader::getItemData(FXint index) const {
  return (index >= 0 && index < getNumItems()) ? items[index]->getData() : nullptr;
}

void FXHeader::setArrowDir(FXint index, FXuchar dir) {
  if (index < 0 || index >= getNumItems()) return;
  if (items[index]->getArrowDir() == dir) return;
  items[index]->setArrowDir(dir);
  updateItem(index);
}

FXuchar FXHeader::getArrowDir(FXint index) const {
  return (index >= 0 && index < getNumItems()) ? items[index]->getArrowDir()
                                                : FXuchar(FXHeaderItem::ARROW_NONE);
}

bool FXHeader::isItemPressed(FXint index) const {
  return index >= 0 && index < getNumItems() && items[index]->isPressed();
}

void FXHeader::setFont(FXFont* fnt) {
  // Null is refused, so a font once set cannot be taken away.
  if (!fnt || fnt == font) return;
  font = fnt;
  recalc();
  update();
}

void FXHeader::setTextColor(FXColor c) {
  if (c == textColor) return;
  textColor = c;
  update();
}

void FXHeader::setHeaderStyle(FXuint style) {
  // Only these three bits are taken from style; the frame bits in options stay as they are.
  const FXuint kStyle = HEADER_BUTTON | HEADER_VERTICAL | HEADER_TRACKING;
  FXuint opts = (options & ~kStyle) | (style & kStyle);
  if (opts == options) return;
  options = opts;
  recalc();
  update();
}

FXuint FXHeader::getHeaderStyle() const {
  return options & (HEADER_BUTTON | HEADER_VERTICAL | HEADER_TRACKING);
}

void FXHeader::updateItem(FXint index) {
  FXint pos = getItemOffset(index), s = getItemSize(index);
  if (isVertical())
    update(0, pos, width, s);
  else
    update(pos, 0, s, height);
}

FXint FXHeader::coordOf(const void* ptr) const {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  // The position along the header's direction, in window coordinates. A null event reads as 0.
  return isVertical() ? ev->win_y : ev->win_x;
}

long FXHeader::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  // The target sees the press first; a nonzero answer keeps the header from starting a drag.
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  FXint c = coordOf(ptr);
  // Dividers are tried before buttons, so a press close to an edge resizes even in a header with
  // buttons.
  FXint divider = dividerAt(c);
  if (divider >= 0) {
    if (FXCursor* split = splitCursor()) setDragCursor(split);
    grab();
    mode = MODE_RESIZE;
    active = divider;
    activepos = getItemOffset(divider);
    activesize = getItemSize(divider);
    // The distance between pointer and edge is kept so that the edge does not jump to the pointer.
    // An item at 40 with size 60 pressed at 99 gives -1; moving to 119 then gives 119 + 1 - 40 =
    // 80.
    offset = c - (activepos + activesize);
    flags |= FLAG_PRESSED;
    update();
    return 1;
  }
  // Without this style a press on an item starts nothing, yet still counts as handled.
  if (options & HEADER_BUTTON) {
    FXint index = getItemAt(c);
    if (index >= 0) {
      if (normalCursor) setDragCursor(normalCursor);
      grab();
      mode = MODE_PRESS;
      active = index;
      inside = true;
      items[index]->pressed = true;
      flags |= FLAG_PRESSED;
      updateItem(index);
    }
  }
  return 1;
}

void FXHeader::dragDivider(const void* ptr) {
  // Dragging past the item's start stops at size 0. A motion that leaves the size unchanged ends
  // on the next line, so the target is not told again.
  FXint s = FXMAX(coordOf(ptr) - offset - activepos, 0);
  if (s == activesize) return;
  activesize = s;
  // With tracking, each step resizes the item and tells the target. Without it only activesize
  // changes, and the item keeps its size until the release.
  if (options & HEADER_TRACKING) {
    setItemSize(active, s);
    if (target) target->handle(this, FXSEL(SEL_CHANGED, message), fxintToData(active));
  } else {
    update();  // the divider line moves
  }
}

long FXHeader::onMotion(FXObject*, FXSelector, void* ptr) {
  if (mode == MODE_RESIZE) {
    dragDivider(ptr);
    return 1;
  }
  if (mode == MODE_NONE) {
    // Over a divider the pointer shows the split cursor of the header's direction.
    FXCursor* want = (isEnabled() && dividerAt(coordOf(ptr)) >= 0) ? splitCursor() : normalCursor;
    if (want && want != getDefaultCursor()) setDefaultCursor(want);
    // Only the cursor may have changed, so the motion is reported as not handled.
    return 0;
  }
  if (mode == MODE_PRESS) {
    const FXEvent* ev = static_cast<const FXEvent*>(ptr);
    FXint across = ev ? (isVertical() ? ev->win_x : ev->win_y) : 0;
    FXint extent = isVertical() ? width : height;
    // The pointer must also lie within the header across its direction, so sliding off sideways
    // lifts the button. Coming back presses it again.
    bool over = getItemAt(coordOf(ptr)) == active && across >= 0 && across < extent;
    if (over != inside) {
      inside = over;
      items[active]->pressed = over;
      updateItem(active);
    }
    return 1;
  }
  return 0;
}

long FXHeader::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  // No drag is running, so the release only goes to the target, whose answer is not used.
  if (mode == MODE_NONE) {
    if (isEnabled() && target) target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr);
    return isEnabled() ? 1 : 0;
  }
  // The release point counts as the drag's last position.
  if (mode == MODE_RESIZE) dragDivider(ptr);
  // The drag's state is copied and cleared before the grab is dropped and the target called.
  // Should either lead back into this header, it finds no drag in progress.
  FXint index = active, oldmode = mode;
  bool was = inside;
  mode = MODE_NONE;
  active = -1;
  inside = false;
  flags &= ~FLAG_PRESSED;
  if (grabbed()) ungrab();
  if (oldmode == MODE_RESIZE) {
    update();
    // With tracking, dragDivider has already set the size and told the target. Without it both
    // happen here, once, even if the size ended where it began.
    if (!(options & HEADER_TRACKING)) {
      setItemSize(index, activesize);
      if (target) target->handle(this, FXSEL(SEL_CHANGED, message), fxintToData(index));
    }
    return 1;
  }
  items[index]->pressed = false;
  updateItem(index);
  // The command goes out only if the pointer was still over the item, as the last motion recorded
  // in inside.
  if (was && target) target->handle(this, FXSEL(SEL_COMMAND, message), fxintToData(index));
  return 1;
}

long FXHeader::onUngrabbed(FXObject*, FXSelector, void*) {
  // Someone else took the pointer: the press or drag ends without a message.
  if (mode == MODE_PRESS && active >= 0 && active < getNumItems()) {
    items[active]->pressed = false;
    updateItem(active);
  }
  // Repaints to remove the divider line. Without tracking the dragged size is dropped; with it the
  // item keeps the last size it was given.
  if (mode == MODE_RESIZE) update();
  mode = MODE_NONE;
  active = -1;
  inside = false;
  flags &= ~FLAG_PRESSED;
  return 1;
}

long FXHeader::onQueryTip(FXObject* sender, FXSelector, void*) {
  return answerTextQuery(sender, tip, FLAG_TIP);
}

long FXHeader::onQueryHelp(FXObject* sender, FXSelector, void*) {
  return answerTextQuery(sender, help, FLAG_HELP);
}

void FXHeader::drawItemFrame(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool sunken) {
  // The frame style only chooses the thickness here, or no border at all; the sunken argument
  // alone decides the direction.
  FXFrameColors c = frameColors();
  if (options & FRAME_THICK) {
    if (sunken)
      fxdrawDoubleSunkenRectangle(dc, c, x, y, w, h);
    else
      fxdrawDoubleRaisedRectangle(dc, c, x, y, w, h);
  } else if (options & (FRAME_SUNKEN | FRAME_RAISED)) {
    if (sunken)
      fxdrawSunkenRectangle(dc, c, x, y, w, h);
    else
      fxdrawRaisedRectangle(dc, c, x, y, w, h);
  }
}

void FXHeader::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  bool vertical = isVertical();
  // The damaged span along the header. With three items of 50 and damage from 60 to 90, only the
  // second is drawn, but pos still has to advance past the others.
  FXint lo = vertical ? y : x, hi = vertical ? y + h : x + w;
  FXint pos = 0;
  for (FXint i = 0; i < getNumItems(); ++i) {
    FXint s = getItemSize(i);
    if (s > 0 && isItemVisible(i) && pos < hi && pos + s > lo) {
      bool sunken = (options & HEADER_BUTTON) && items[i]->pressed;
      if (vertical) {
        // The border is drawn after the item's contents, so it lies on top of them.
        items[i]->draw(this, dc, 0, pos, width, s);
        drawItemFrame(dc, 0, pos, width, s, sunken);
      } else {
        items[i]->draw(this, dc, pos, 0, s, height);
        drawItemFrame(dc, pos, 0, s, height, sunken);
      }
    }
    pos += s;
  }
  // The rest of the header is an empty button.
  FXint extent = vertical ? height : width;
  if (pos < extent) {
    if (vertical)
      drawItemFrame(dc, 0, pos, width, height - pos, false);
    else
      drawItemFrame(dc, pos, 0, width - pos, height, false);
  }
  // A divider dragged without tracking shows where the item will end.
  if (mode == MODE_RESIZE && !(options & HEADER_TRACKING)) {
    // An item that starts at 40 and is dragged to size 80 shows the line at 120.
    FXint at = activepos + activesize;
    dc.setForeground(borderColor);
    if (vertical)
      dc.fillRectangle(0, at, width, 1);
    else
      dc.fillRectangle(at, 0, 1, height);
  }
}

void FXHeader::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* theme = app ? app->getTheme() : nullptr;
  // The theme is offered the header only when the target is a window context. If it does not draw
  // it, or there is no theme, the stock paint does the work.
  FXDCWindow* wdc = dynamic_cast<FXDCWindow*>(&dc);
  if (theme && wdc && theme->drawHeader(*wdc, this)) return;
  paint(dc, x, y, w, h);
}
