/*
 * Shows a scrolling column of equally high rows and handles their selection by pointer and
 * keyboard. The list owns its items and tracks them by index: current has the focus mark, while
 * anchor and extent describe a range, so inserting, removing and sorting have to adjust these
 * indices. Input handlers choose a row, make it current through setCurrentItem() and apply the
 * selection mode in selectFrom() or pointerAt(); changes go to the target as messages carrying the
 * index. Row sizes are cached: recalc() marks them stale and recompute() measures again before
 * they are used.
 */
#include "toolkit/FXList.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/fxcolors.h"
#include "toolkit/fxkeys.h"

FXIMPLEMENT(FXListItem, FXObject, nullptr, 0)

namespace {
// Spacing of the stock rows: a margin at each side and between icon and label.
const FXint kSideSpacing = 6;
const FXint kIconSpacing = 4;
const FXint kLineSpacing = 2;

// Folds the letters A to Z only; other characters compare as they are, even in a search that
// ignores case.
FXwchar lowered(FXwchar c) { return (c >= u'A' && c <= u'Z') ? static_cast<FXwchar>(c + 32) : c; }
}  // namespace

// ---------------------------------------------------------------------------------------
// Items

FXListItem::~FXListItem() {
  // Only an icon handed over as owned is deleted; a shared one is left to its holder.
  if (state & ICONOWNED) delete icon;
  icon = nullptr;
}

void FXListItem::setIcon(FXIcon* ic, bool owned) {
  // Setting the same icon again must not delete it. The call still renews the ownership: passing
  // the same icon with owned false keeps it but gives up the duty to delete it.
  if (icon != ic && (state & ICONOWNED)) delete icon;
  icon = ic;
  if (owned && ic)
    state |= ICONOWNED;
  else
    state &= ~ICONOWNED;
}

void FXListItem::setFocus(bool focus) {
  if (focus)
    state |= FOCUS;
  else
    state &= ~FOCUS;
}

// Changes the bit alone. Repainting, messages and the limits of the selection mode are the list's
// work, in selectItem() and deselectItem().
void FXListItem::setSelected(bool selected) {
  if (selected)
    state |= SELECTED;
  else
    state &= ~SELECTED;
}

void FXListItem::setEnabled(bool enabled) {
  if (enabled)
    state &= ~DISABLED;
  else
    state |= DISABLED;
}

void FXListItem::setDraggable(bool draggable) {
  if (draggable)
    state |= DRAGGABLE;
  else
    state &= ~DRAGGABLE;
}

// The side spacing is the total of both margins, and the gap counts only when icon and label are
// both there: text 40 and icon 16 give 6 + 40 + 16 + 4 = 66.
FXint FXListItem::getWidth(const FXList* list) const {
  FXFont* font = list->getFont();
  FXint tw = (font && label.length()) ? font->getTextWidth(label) : 0;
  FXint iw = icon ? icon->getWidth() : 0;
  return kSideSpacing + tw + iw + ((tw && iw) ? kIconSpacing : 0);
}

FXint FXListItem::getHeight(const FXList* list) const {
  FXFont* font = list->getFont();
  FXint th = (font && label.length()) ? font->getFontHeight() : 0;
  FXint ih = icon ? icon->getStateHeight() : 0;
  return FXMAX(th, ih) + kLineSpacing;
}

void FXListItem::create() {
  if (icon) icon->create();
}

void FXListItem::detach() {
  if (icon) icon->detach();
}

// Unlike create() and detach(), this touches only an owned icon, as other users may still need a
// shared one.
void FXListItem::destroy() {
  if ((state & ICONOWNED) && icon) icon->destroy();
}

void FXListItem::drawFocus(const FXList* list, FXDC& dc, FXint x, FXint y, FXint w,
                           FXint h) const {
  // The size test keeps the rectangle, which is inset by one pixel on each side, from getting an
  // empty or negative size.
  if ((state & FOCUS) && list->hasFocus() && w > 2 && h > 2)
    dc.drawFocusRectangle(x + 1, y + 1, w - 2, h - 2);
}

void FXListItem::draw(const FXList* list, FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // A disabled row keeps the disabled look for icon and text even when its selected bit is set;
  // the background follows the selected bit alone.
  bool selected = (state & SELECTED) != 0;
  dc.setForeground(selected ? list->getSelBackColor() : list->getBackColor());
  dc.fillRectangle(x, y, w, h);
  FXint cx = x + kSideSpacing / 2;
  if (icon) {
    FXint ih = icon->getStateHeight();
    if (state & DISABLED)
      dc.drawIconSunken(icon, cx, y + (h - ih) / 2);
    else if (selected)
      dc.drawIconShaded(icon, cx, y + (h - ih) / 2);
    else
      dc.drawIcon(icon, cx, y + (h - ih) / 2);
    cx += icon->getWidth() + kIconSpacing;
  }
  FXFont* font = list->getFont();
  if (font && label.length()) {
    dc.setTextFont(font);
    FXColor c = list->getTextColor();
    if (state & DISABLED)
      c = makeShadowColor(list->getBackColor());
    else if (selected)
      c = list->getSelTextColor();
    dc.setForeground(c);
    // The y passed is the baseline: the text box is centred in the row and the ascent added. A row
    // of 18 with font height 14 and ascent 11 puts it at y + 2 + 11.
    dc.drawText(cx, y + (h - font->getFontHeight()) / 2 + font->getFontAscent(),
                label.getBuffer(), static_cast<FXuint>(label.length()));
  }
  dc.setForeground(list->getTextColor());
  drawFocus(list, dc, x, y, w, h);
}

// ---------------------------------------------------------------------------------------
// List

// clang-format off
const FXMapEntry FXListMap[] = {
  FXMAPFUNC(SEL_LEFTBUTTONPRESS,    0,                        FXList::onLeftBtnPress),
  FXMAPFUNC(SEL_LEFTBUTTONRELEASE,  0,                        FXList::onLeftBtnRelease),
  FXMAPFUNC(SEL_RIGHTBUTTONPRESS,   0,                        FXList::onRightBtnPress),
  FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, 0,                        FXList::onRightBtnRelease),
  FXMAPFUNC(SEL_MOTION,             0,                        FXList::onMotion),
  FXMAPFUNC(SEL_KEYPRESS,           0,                        FXList::onKeyPress),
  FXMAPFUNC(SEL_KEYRELEASE,         0,                        FXList::onKeyRelease),
  FXMAPFUNC(SEL_FOCUSIN,            0,                        FXList::onFocusIn),
  FXMAPFUNC(SEL_FOCUSOUT,           0,                        FXList::onFocusOut),
  FXMAPFUNC(SEL_UNGRABBED,          0,                        FXList::onUngrabbed),
  FXMAPFUNC(SEL_TIMEOUT,            FXWindow::ID_AUTOSCROLL,  FXList::onAutoScroll),
  FXMAPFUNC(SEL_TIMEOUT,            FXList::ID_LOOKUPTIMER,   FXList::onLookupTimer),
  FXMAPFUNC(SEL_UPDATE,             FXWindow::ID_HELP,        FXList::onQueryHelp),
};
// clang-format on
FXIMPLEMENT(FXList, FXScrollArea, FXListMap, ARRAYNUMBER(FXListMap))

FXList::FXList(FXComposite* p, FXint nvis, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
               FXint y, FXint w, FXint h)
    : FXScrollArea(p, opts, x, y, w, h), visible(FXMAX(nvis, 0)) {
  flags |= FLAG_ENABLED;
  target = tgt;
  message = sel;
  if (app) {
    font = app->getNormalFont();
    backColor = app->getBackColor();
    textColor = app->getForeColor();
    selbackColor = app->getSelbackColor();
    seltextColor = app->getSelforeColor();
  }
}

FXList::~FXList() {
  // The timer has to go first, or it could fire for a list that no longer exists.
  if (app) app->removeTimeout(this, ID_LOOKUPTIMER);
  // The items go without SEL_DELETED messages; clearItems() is the way to have them reported.
  for (FXListItem* item : items) delete item;
  items.clear();
}

void FXList::create() {
  FXScrollArea::create();
  if (font) font->create();
  for (FXListItem* item : items) item->create();
  // Rows measured before the font and icons existed were measured with nothing.
  recalc();
}

void FXList::detach() {
  FXScrollArea::detach();
  for (FXListItem* item : items) item->detach();
}

void FXList::destroy() {
  FXScrollArea::destroy();
  for (FXListItem* item : items) item->destroy();
}

// Only marks the sizes as stale, so many changes in a row cost one measurement, made by the next
// recompute().
void FXList::recalc() {
  metricsValid = false;
  FXScrollArea::recalc();
}

void FXList::recompute() {
  if (metricsValid) return;
  // Starting from 1 keeps the row height above zero, which the divisions that turn a y position
  // into a row depend on. The largest item sets the size for all rows.
  itemWidth = 1;
  itemHeight = 1;
  for (FXListItem* item : items) {
    itemWidth = FXMAX(itemWidth, item->getWidth(this));
    itemHeight = FXMAX(itemHeight, item->getHeight(this));
  }
  // An empty list still has rows of the font's height.
  if (items.empty() && font) itemHeight = font->getFontHeight() + kLineSpacing;
  metricsValid = true;
}

FXint FXList::getItemHeight() {
  recompute();
  return itemHeight;
}

FXint FXList::getItemWidth() {
  recompute();
  return itemWidth;
}

FXint FXList::getContentWidth() {
  recompute();
  return itemWidth;
}

FXint FXList::getContentHeight() {
  recompute();
  return getNumItems() * itemHeight;
}

FXint FXList::getDefaultWidth() { return FXScrollArea::getDefaultWidth(); }

FXint FXList::getDefaultHeight() {
  recompute();
  // A requested number of rows decides the height; with 0 the scroll area's own default applies.
  if (visible > 0) return visible * itemHeight;
  return FXScrollArea::getDefaultHeight();
}

void FXList::layout() {
  recompute();
  FXScrollArea::layout();
  if (viewable >= 0) {
    FXint index = viewable;
    // Cleared before the call, so the pending request is served once; makeItemVisible() stores it
    // anew if the row still can't be shown.
    viewable = -1;
    makeItemVisible(index);
  }
  update();
}

void FXList::setNumVisible(FXint nvis) {
  nvis = FXMAX(nvis, 0);
  if (nvis == visible) return;
  visible = nvis;
  recalc();
}

// The overloads that take a text all build their items here, which gives rows of another class a
// single place to come from.
FXListItem* FXList::createItem(const FXWString& text, FXIcon* icon, void* ptr) {
  return new FXListItem(text, icon, ptr);
}

FXListItem* FXList::retrieveItem(FXint index) const {
  if (index < 0 || index >= getNumItems()) return nullptr;
  return items[index];
}

// The index travels in the message's data pointer, so the target converts it back instead of
// following it.
void FXList::notifyIndex(FXuint type, FXint index) {
  if (target) target->handle(this, FXSEL(type, message), fxintToData(index));
}

FXint FXList::replaceItem(FXint index, FXListItem* item, bool notify) {
  // On -1 the item has not been taken over and still belongs to the caller.
  if (!item || index < 0 || index >= getNumItems()) return -1;
  // Sent before the exchange, so the target can still look at the old item under this index.
  if (notify) notifyIndex(SEL_REPLACED, index);
  FXListItem* old = items[index];
  if (old != item) {
    // The new item takes over the place's state (selection, focus).
    item->state = (item->state & ~(FXListItem::SELECTED | FXListItem::FOCUS)) |
                  (old->state & (FXListItem::SELECTED | FXListItem::FOCUS));
    delete old;
    items[index] = item;
  }
  if (isCreated()) item->create();
  recalc();
  return index;
}

FXint FXList::replaceItem(FXint index, const FXWString& text, FXIcon* icon, void* ptr,
                          bool notify) {
  // Tested before createItem(), since an item made for a bad index would be refused and left
  // without an owner.
  if (index < 0 || index >= getNumItems()) return -1;
  return replaceItem(index, createItem(text, icon, ptr), notify);
}

FXint FXList::insertItem(FXint index, FXListItem* item, bool notify) {
  // An index equal to the number of items is valid here and appends.
  if (!item || index < 0 || index > getNumItems()) return -1;
  items.insert(items.begin() + index, item);
  // The focus mark belongs to the current item alone, so an item that arrives with it loses it.
  item->state &= ~FXListItem::FOCUS;
  // Indices at or behind the new row move along with their items: with current at 2, inserting at
  // 1 or 2 makes it 3. The value -1 is below any valid index and stays.
  if (anchor >= index) anchor++;
  if (extent >= index) extent++;
  if (current >= index) current++;
  if (isCreated()) item->create();
  if (notify) notifyIndex(SEL_INSERTED, index);
  // The first item of a list becomes its current one (not selected: that is the user's).
  if (current < 0 && getNumItems() == 1) {
    current = 0;
    item->setFocus(true);
    if (notify) notifyIndex(SEL_CHANGED, 0);
  }
  recalc();
  return index;
}

FXint FXList::insertItem(FXint index, const FXWString& text, FXIcon* icon, void* ptr,
                         bool notify) {
  if (index < 0 || index > getNumItems()) return -1;
  return insertItem(index, createItem(text, icon, ptr), notify);
}

FXint FXList::appendItem(FXListItem* item, bool notify) {
  return insertItem(getNumItems(), item, notify);
}

FXint FXList::appendItem(const FXWString& text, FXIcon* icon, void* ptr, bool notify) {
  return insertItem(getNumItems(), createItem(text, icon, ptr), notify);
}

FXint FXList::prependItem(FXListItem* item, bool notify) { return insertItem(0, item, notify); }

FXint FXList::prependItem(const FXWString& text, FXIcon* icon, void* ptr, bool notify) {
  return insertItem(0, createItem(text, icon, ptr), notify);
}

void FXList::removeItem(FXint index, bool notify) {
  if (index < 0 || index >= getNumItems()) return;
  // The message goes out while the item still exists, so the target can read its text or data.
  if (notify) notifyIndex(SEL_DELETED, index);
  delete items[index];
  items.erase(items.begin() + index);
  // An index on the removed row stays and so names the following item, unless the last row went.
  // With three rows and anchor 2, removing row 2 leaves two rows and moves the anchor to 1;
  // removing the only row ends at -1.
  if (anchor > index || anchor >= getNumItems()) anchor--;
  if (extent > index || extent >= getNumItems()) extent--;
  // With the pressed row gone, the coming release reports no click.
  if (pressIndex == index) pressedOnItem = false;
  if (current > index) {
    // The same item stays current under a lower index, so no SEL_CHANGED is sent.
    current--;
  } else if (current == index) {
    // The current item went: the one now in its place (or the last) takes over.
    current = -1;
    FXint next = FXMIN(index, getNumItems() - 1);
    if (next >= 0) {
      current = next;
      items[current]->setFocus(true);
      if (selectMode() == LIST_BROWSESELECT && items[current]->isEnabled()) {
        items[current]->setSelected(true);
        if (notify) notifyIndex(SEL_SELECTED, current);
      }
    }
    // Sent even if the index is the same number as before, because another item now stands there;
    // -1 tells that the list is empty.
    if (notify) notifyIndex(SEL_CHANGED, current);
  }
  recalc();
}

void FXList::clearItems(bool notify) {
  // Going from the last row to the first keeps the index in each SEL_DELETED equal to the row's
  // position.
  for (FXint i = getNumItems() - 1; i >= 0; --i) {
    if (notify) notifyIndex(SEL_DELETED, i);
    delete items[i];
  }
  items.clear();
  FXint old = current;
  // Reset before SEL_CHANGED, so a target that asks during the message already finds no current
  // item.
  current = anchor = extent = -1;
  pressedOnItem = false;
  if (notify && old != -1) notifyIndex(SEL_CHANGED, -1);
  recalc();
}

FXint FXList::getItemAt(FXint, FXint y) {
  recompute();
  // pos_y is the scroll offset, zero or negative once scrolled down: with -40, rows of 20 and y
  // 15, the content position is 55 and the row is 2. Negative positions are refused before the
  // division, which rounds toward zero and would turn -5 into row 0.
  FXint cy = y - pos_y;
  if (cy < 0 || itemHeight <= 0) return -1;
  FXint index = cy / itemHeight;
  return index < getNumItems() ? index : -1;
}

bool FXList::isItemVisible(FXint index) {
  if (index < 0 || index >= getNumItems()) return false;
  recompute();
  FXint top = pos_y + index * itemHeight;
  // A row counts as visible only when it is shown in full.
  return top >= 0 && top + itemHeight <= viewport_h;
}

void FXList::makeItemVisible(FXint index) {
  if (index < 0 || index >= getNumItems()) return;
  // Before the first layout the viewport is unknown: the row is shown when it comes.
  if ((flags & FLAG_DIRTY) || width <= 1 || height <= 1) {
    viewable = index;
    // A list that has a size but an outdated layout is laid out at once, and layout() picks up the
    // stored index.
    if (width > 1 && height > 1) layout();
    return;
  }
  recompute();
  FXint top = pos_y + index * itemHeight;
  FXint y = pos_y;
  // Scrolls no further than needed. With a viewport of 100 and rows of 20, row 7 seen from the top
  // gives y = 100 - 160 = -60 and sits at the lower edge; going back to row 1 gives -20 and puts
  // it at the upper edge.
  if (top < 0)
    y = -index * itemHeight;
  else if (top + itemHeight > viewport_h)
    y = viewport_h - (index + 1) * itemHeight;
  if (y != pos_y) setPosition(pos_x, y);
}

// Finds the first label that begins with the text, wrapping past the end: from row 3 of 5 the
// order is 3, 4, 0, 1, 2. An invalid start counts as 0, and an empty text matches the starting
// row. Disabled rows are found as well, so callers test for them.
FXint FXList::findItem(const FXWString& text, FXint start, bool caseSensitive) const {
  FXint n = getNumItems();
  if (n == 0) return -1;
  FXint len = text.length();
  if (start < 0 || start >= n) start = 0;
  for (FXint k = 0; k < n; ++k) {
    FXint i = (start + k) % n;
    const FXWString& l = items[i]->getText();
    if (l.length() < len) continue;
    bool same = true;
    for (FXint j = 0; j < len && same; ++j) {
      FXwchar a = l.charAt(j), b = text.charAt(j);
      same = caseSensitive ? a == b : lowered(a) == lowered(b);
    }
    if (same) return i;
  }
  return -1;
}

void FXList::updateItem(FXint index) {
  // An index of -1 is simply ignored, so callers may pass current without checking it.
  if (index < 0 || index >= getNumItems()) return;
  recompute();
  update(0, pos_y + index * itemHeight, viewport_w, itemHeight);
}

void FXList::setItemText(FXint index, const FXWString& text) {
  if (index < 0 || index >= getNumItems()) return;
  items[index]->setText(text);
  // One longer or shorter label can change the width shared by all rows.
  recalc();
}

FXWString FXList::getItemText(FXint index) const {
  return (index >= 0 && index < getNumItems()) ? items[index]->getText() : FXWString();
}

void FXList::setItemIcon(FXint index, FXIcon* icon) {
  if (index < 0 || index >= getNumItems()) return;
  items[index]->setIcon(icon);
  recalc();
}

FXIcon* FXList::getItemIcon(FXint index) const {
  return (index >= 0 && index < getNumItems()) ? items[index]->getIcon() : nullptr;
}

void FXList::setItemData(FXint index, void* ptr) {
  if (index >= 0 && index < getNumItems()) items[index]->setData(ptr);
}

void* FXList::getItemData(FXint index) const {
  return (index >= 0 && index < getNumItems()) ? items[index]->getData() : nullptr;
}

bool FXList::isItemSelected(FXint index) const {
  return index >= 0 && index < getNumItems() && items[index]->isSelected();
}

bool FXList::isItemEnabled(FXint index) const {
  return index >= 0 && index < getNumItems() && items[index]->isEnabled();
}

bool FXList::enableItem(FXint index) {
  if (index < 0 || index >= getNumItems() || items[index]->isEnabled()) return false;
  items[index]->setEnabled(true);
  updateItem(index);
  return true;
}

// A disabled item keeps no selection.
bool FXList::disableItem(FXint index) {
  if (index < 0 || index >= getNumItems() || !items[index]->isEnabled()) return false;
  items[index]->setEnabled(false);
  // The selection bit is dropped directly, so the target gets no SEL_DESELECTED for it.
  items[index]->setSelected(false);
  updateItem(index);
  return true;
}

bool FXList::selectItem(FXint index, bool notify) {
  if (index < 0 || index >= getNumItems()) return false;
  FXListItem* item = items[index];
  // Tested before anything is cleared, so asking for a disabled row leaves the existing selection
  // alone.
  if (item->isSelected() || !item->isEnabled()) return false;
  FXuint mode = selectMode();
  // Two modes allow one selected row at most, so the others go first and the target hears
  // SEL_DESELECTED before SEL_SELECTED. In the remaining modes the row joins the selection.
  if (mode == LIST_SINGLESELECT || mode == LIST_BROWSESELECT) killSelection(notify);
  item->setSelected(true);
  updateItem(index);
  if (notify) notifyIndex(SEL_SELECTED, index);
  return true;
}

bool FXList::deselectItem(FXint index, bool notify) {
  if (index < 0 || index >= getNumItems() || !items[index]->isSelected()) return false;
  items[index]->setSelected(false);
  updateItem(index);
  if (notify) notifyIndex(SEL_DESELECTED, index);
  return true;
}

bool FXList::toggleItem(FXint index, bool notify) {
  if (index < 0 || index >= getNumItems()) return false;
  return items[index]->isSelected() ? deselectItem(index, notify) : selectItem(index, notify);
}

// Makes the selection exactly the enabled rows between anchor and index. The anchor stays put, so
// a range can shrink or flip: with anchor 2 and rows 2 to 5 selected, index 3 drops 4 and 5, and
// index 0 then leaves 0 to 2. Without a valid anchor the range starts at index.
bool FXList::extendSelection(FXint index, bool notify) {
  if (index < 0 || index >= getNumItems()) return false;
  if (anchor < 0 || anchor >= getNumItems()) anchor = index;
  FXint lo = FXMIN(anchor, index), hi = FXMAX(anchor, index);
  bool changed = false;
  // Deselect first, so that the target hears the old range go before the new one comes.
  for (FXint i = 0; i < getNumItems(); ++i)
    if ((i < lo || i > hi) && items[i]->isSelected()) changed |= deselectItem(i, notify);
  for (FXint i = lo; i <= hi; ++i) {
    FXListItem* item = items[i];
    if (item->isSelected() || !item->isEnabled()) continue;
    item->setSelected(true);
    updateItem(i);
    if (notify) notifyIndex(SEL_SELECTED, i);
    changed = true;
  }
  extent = index;
  return changed;
}

bool FXList::killSelection(bool notify) {
  bool changed = false;
  for (FXint i = 0; i < getNumItems(); ++i)
    if (items[i]->isSelected()) changed |= deselectItem(i, notify);
  return changed;
}

void FXList::setCurrentItem(FXint index, bool notify) {
  // An index of -1 is allowed and leaves the list without a current item.
  if (index < -1 || index >= getNumItems()) return;
  if (index != current) {
    if (current >= 0 && current < getNumItems()) {
      items[current]->setFocus(false);
      updateItem(current);
    }
    // The new index is stored before the messages below, so a target asking for the current item
    // gets the new one.
    current = index;
    if (current >= 0) {
      items[current]->setFocus(true);
      updateItem(current);
    }
    if (notify) notifyIndex(SEL_CHANGED, current);
  }
  // Browse mode keeps the current item selected.
  if (selectMode() == LIST_BROWSESELECT && current >= 0 && items[current]->isEnabled())
    selectItem(current, notify);
}

void FXList::setAnchorItem(FXint index) {
  if (index < -1 || index >= getNumItems()) return;
  anchor = index;
  // Setting the anchor also collapses the range to that single row.
  extent = index;
}

FXint FXList::ascending(const FXListItem* a, const FXListItem* b) {
  return compare(a->getText(), b->getText());
}

FXint FXList::descending(const FXListItem* a, const FXListItem* b) {
  // Swapping the arguments reverses the order but still gives 0 for equal labels, so the stable
  // sort keeps their sequence here too.
  return compare(b->getText(), a->getText());
}

// A stable sort, so that equal labels keep their order; the current item is followed to
// its new place.
void FXList::sortItems() {
  if (!sortfunc) return;
  // Remembered as pointers because the sort makes the indices meaningless; the loop below finds
  // the items again.
  FXListItem* cur = (current >= 0) ? items[current] : nullptr;
  FXListItem* anc = (anchor >= 0 && anchor < getNumItems()) ? items[anchor] : nullptr;
  FXListSortFunc f = sortfunc;
  std::stable_sort(items.begin(), items.end(),
                   [f](const FXListItem* a, const FXListItem* b) { return f(a, b) < 0; });
  for (FXint i = 0; i < getNumItems(); ++i) {
    if (items[i] == cur) current = i;
    // The old range no longer describes neighbouring rows, so extent falls back to the anchor.
    if (items[i] == anc) anchor = extent = i;
  }
  recalc();
  update();
}

void FXList::setFont(FXFont* fnt) {
  if (!fnt || fnt == font) return;
  font = fnt;
  // Row height and width come from the font, so a repaint alone would not do, as it does for the
  // colours.
  recalc();
  update();
}

void FXList::setTextColor(FXColor c) {
  if (c == textColor) return;
  textColor = c;
  update();
}

void FXList::setSelBackColor(FXColor c) {
  if (c == selbackColor) return;
  selbackColor = c;
  update();
}

void FXList::setSelTextColor(FXColor c) {
  if (c == seltextColor) return;
  seltextColor = c;
  update();
}

void FXList::setListStyle(FXuint style) {
  const FXuint kStyle = LIST_SELECTMASK | LIST_AUTOSELECT;
  // Only the selection bits are exchanged; the other options, scrolling ones included, stay as
  // they were.
  options = (options & ~kStyle) | (style & kStyle);
}

// Searches from index itself in steps of dir, which has to be 1 or -1 for the loop to advance and
// end. A start outside the list gives -1 at once, so callers may pass current - 1 at the top row
// or n - 1 for an empty list.
FXint FXList::enabledFrom(FXint index, FXint dir) const {
  for (FXint i = index; i >= 0 && i < getNumItems(); i += dir)
    if (items[i]->isEnabled()) return i;
  return -1;
}

// Applies the selection mode to a row that was just made current. In single and multiple mode a
// key moves the current row without selecting, and the space key toggles it in onKeyPress(); the
// pointer toggles directly.
void FXList::selectFrom(FXint index, FXuint state, bool keyboard) {
  switch (selectMode()) {
    case LIST_EXTENDEDSELECT:
      if (state & SHIFTMASK) {
        // With Shift the anchor keeps its place, so successive Shift clicks resize one range
        // instead of starting new ones.
        if (anchor < 0) anchor = index;
        extendSelection(index, true);
      } else if (state & CONTROLMASK) {
        // Ctrl with a key only moves; with the pointer it toggles.
        if (!keyboard) {
          toggleItem(index, true);
          anchor = extent = index;
        }
      } else {
        // A plain choice clears first, so choosing an already selected row reports it as
        // deselected and then selected again.
        killSelection(true);
        selectItem(index, true);
        anchor = extent = index;
      }
      break;
    case LIST_SINGLESELECT:
      if (!keyboard) toggleItem(index, true);
      anchor = extent = index;
      break;
    case LIST_BROWSESELECT:
      selectItem(index, true);
      anchor = extent = index;
      break;
    case LIST_MULTIPLESELECT:
      if (!keyboard) toggleItem(index, true);
      anchor = extent = index;
      break;
  }
}

void FXList::pointerAt(FXint index, FXuint state, bool press) {
  setCurrentItem(index, true);
  if (press) {
    selectFrom(index, state, false);
  } else {
    // Dragging extends the range in extended mode and moves the one item in browse mode.
    FXuint mode = selectMode();
    if (mode == LIST_EXTENDEDSELECT) {
      // Ctrl adds the rows passed over without deselecting others; without it the selection
      // becomes the range from the anchor.
      if (state & CONTROLMASK)
        selectItem(index, true);
      else
        extendSelection(index, true);
    } else if (mode == LIST_BROWSESELECT) {
      selectItem(index, true);
    }
  }
  makeItemVisible(index);
}

long FXList::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  // The focus is requested before the enabled test and before the target sees the press.
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  if (!isEnabled()) return 0;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // A target that answers nonzero takes the press over: nothing is grabbed and FLAG_PRESSED stays
  // clear, so the release is later passed to the target as well.
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  // The grab brings motion and release here even when the pointer leaves the list.
  grab();
  flags |= FLAG_PRESSED;
  flags &= ~FLAG_UPDATE;
  pressedOnItem = false;
  FXint index = ev ? getItemAt(ev->win_x, ev->win_y) : -1;
  FXuint state = ev ? ev->state : 0;
  if (index < 0) {
    // A press in the empty space drops the selection in extended mode.
    if (selectMode() == LIST_EXTENDEDSELECT && !(state & (SHIFTMASK | CONTROLMASK)))
      killSelection(true);
    return 1;
  }
  // Disabled items refuse the pointer.
  if (!items[index]->isEnabled()) return 1;
  pressedOnItem = true;
  pressIndex = index;
  pointerAt(index, state, true);
  return 1;
}

long FXList::onMotion(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!(flags & FLAG_PRESSED)) {
    // With LIST_AUTOSELECT the row under the pointer becomes current and selected.
    if (!(options & LIST_AUTOSELECT) || !ev || !isEnabled()) return 0;
    FXint index = getItemAt(ev->win_x, ev->win_y);
    // Staying on the current row does nothing, so small movements send no repeated messages.
    if (index < 0 || !items[index]->isEnabled() || index == current) return 0;
    setCurrentItem(index, true);
    if (!items[index]->isSelected()) {
      // Needed for extended mode, where selectItem() only adds. Multiple mode keeps what the user
      // has chosen.
      if (selectMode() != LIST_MULTIPLESELECT) killSelection(true);
      selectItem(index, true);
    }
    return 1;
  }
  if (!ev) return 1;
  startAutoScroll(ev->win_x, ev->win_y, false);
  FXuint mode = selectMode();
  // In single and multiple mode a drag may scroll but leaves the selection as the press set it.
  if (mode != LIST_EXTENDEDSELECT && mode != LIST_BROWSESELECT) return 1;
  if (!pressedOnItem || getNumItems() == 0) return 1;
  // Beyond the ends the drag takes the first or last row.
  recompute();
  FXint index = (ev->win_y - pos_y) / FXMAX(itemHeight, 1);
  if (ev->win_y - pos_y < 0) index = 0;
  // The clamp makes the end rows reachable from outside: with five rows of 20 and the pointer at
  // 230, the division gives 11 and row 4 is taken.
  index = FXMIN(FXMAX(index, 0), getNumItems() - 1);
  if (index != current && items[index]->isEnabled()) pointerAt(index, ev->state, false);
  return 1;
}

long FXList::onAutoScroll(FXObject* sender, FXSelector sel, void* ptr) {
  // The scroll area moves the content first, so the row at autoY is worked out from the new pos_y.
  // This extends the selection while the pointer rests beyond the edge and no motion arrives.
  long answer = FXScrollArea::onAutoScroll(sender, sel, ptr);
  if ((flags & FLAG_PRESSED) && pressedOnItem && getNumItems() > 0) {
    FXuint mode = selectMode();
    if (mode == LIST_EXTENDEDSELECT || mode == LIST_BROWSESELECT) {
      recompute();
      FXint index = (autoY - pos_y) / FXMAX(itemHeight, 1);
      if (autoY - pos_y < 0) index = 0;
      index = FXMIN(FXMAX(index, 0), getNumItems() - 1);
      if (index != current && items[index]->isEnabled()) pointerAt(index, 0, false);
    }
  }
  return answer;
}

long FXList::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!(flags & FLAG_PRESSED)) {
    if (isEnabled() && target) return target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr);
    return 0;
  }
  if (grabbed()) ungrab();
  stopAutoScroll();
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  // Saved before the reset, since the press state is cleared before the target is called and still
  // decides whether a click is reported.
  bool clicked = pressedOnItem;
  pressedOnItem = false;
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) return 1;
  if (!clicked || current < 0) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  FXint count = ev ? ev->click_count : 1;
  // A second click sends SEL_CLICKED, SEL_DOUBLECLICKED and SEL_COMMAND in that order. The index
  // is the current row, which after a drag may differ from the row first pressed.
  notifyIndex(SEL_CLICKED, current);
  if (count == 2) notifyIndex(SEL_DOUBLECLICKED, current);
  if (count == 3) notifyIndex(SEL_TRIPLECLICKED, current);
  notifyIndex(SEL_COMMAND, current);
  return 1;
}

long FXList::onRightBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  // The list does nothing of its own with the right button: selection and current item stay, and
  // the target's answer decides whether the event was used.
  return target && target->handle(this, FXSEL(SEL_RIGHTBUTTONPRESS, message), ptr) ? 1 : 0;
}

long FXList::onRightBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  return target && target->handle(this, FXSEL(SEL_RIGHTBUTTONRELEASE, message), ptr) ? 1 : 0;
}

// Losing the grab ends the press as a release would, but without SEL_CLICKED or SEL_COMMAND.
long FXList::onUngrabbed(FXObject*, FXSelector, void*) {
  stopAutoScroll();
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  pressedOnItem = false;
  return 1;
}

long FXList::onKeyPress(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  flags &= ~FLAG_TIP;
  if (!isEnabled() || !ev) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  FXint n = getNumItems();
  FXint index = -1;
  recompute();
  // A page is the number of whole rows in view, at least one: a viewport of 110 with rows of 20
  // moves by 5.
  FXint page = FXMAX(viewport_h / FXMAX(itemHeight, 1), 1);
  switch (static_cast<FXuint>(ev->code)) {
    case KEY_Up:
    case KEY_KP_Up:
      // Without a current row, Up and Down both start at the first enabled one. At the top the
      // search begins at -1, finds nothing and the current row stays.
      index = current < 0 ? enabledFrom(0, 1) : enabledFrom(current - 1, -1);
      break;
    case KEY_Down:
    case KEY_KP_Down:
      index = current < 0 ? enabledFrom(0, 1) : enabledFrom(current + 1, 1);
      break;
    case KEY_Home:
    case KEY_KP_Home:
      index = enabledFrom(0, 1);
      break;
    case KEY_End:
    case KEY_KP_End:
      index = enabledFrom(n - 1, -1);
      break;
    case KEY_Page_Up:
    case KEY_KP_Page_Up: {
      FXint t = FXMAX(current - page, 0);
      // If the target row is disabled, the search goes on in the direction of travel and turns
      // back only when nothing enabled is left there. Page Down mirrors this.
      index = enabledFrom(t, -1);
      if (index < 0) index = enabledFrom(t, 1);
      break;
    }
    case KEY_Page_Down:
    case KEY_KP_Page_Down: {
      FXint t = FXMIN(current + page, n - 1);
      index = enabledFrom(t, 1);
      if (index < 0) index = enabledFrom(t, -1);
      break;
    }
    case KEY_space:
    case KEY_KP_Space:
      if (current >= 0 && items[current]->isEnabled()) {
        FXuint mode = selectMode();
        // These are the cases where selectFrom() would only move for a key, so Space toggles here.
        if (mode == LIST_SINGLESELECT || mode == LIST_MULTIPLESELECT ||
            (mode == LIST_EXTENDEDSELECT && (ev->state & CONTROLMASK))) {
          toggleItem(current, true);
          anchor = extent = current;
        } else {
          selectFrom(current, ev->state, true);
        }
        makeItemVisible(current);
      }
      return 1;
    case KEY_Return:
    case KEY_KP_Enter:
      if (current >= 0) notifyIndex(SEL_COMMAND, current);
      return 1;
    default: {
      // Letters find the next item whose label starts with what was typed lately.
      if (ev->text.length() == 0 || (ev->state & (CONTROLMASK | ALTMASK | METAMASK)) ||
          ev->text.charAt(0) < 0x20)
        return 0;
      lookup.append(ev->text);
      if (app) {
        // Each key restarts the wait, so letters typed quickly build up one prefix and
        // onLookupTimer() clears it after a pause.
        app->removeTimeout(this, ID_LOOKUPTIMER);
        app->addTimeout(static_cast<FXint>(app->getTypingSpeed()), this, ID_LOOKUPTIMER);
      }
      // A first letter looks behind the current row, so repeating it after a pause steps through
      // the matches. Further letters start at the current row, which may still match the longer
      // prefix. On the last of 5 rows the start is 5, and the remainder turns it into 0.
      FXint start = current < 0 ? 0 : (lookup.length() > 1 ? current : current + 1);
      index = findItem(lookup, start % FXMAX(n, 1));
      if (index < 0 || !items[index]->isEnabled()) return 1;
      setCurrentItem(index, true);
      makeItemVisible(index);
      // The state is passed as 0, so Shift held for a capital letter does not extend the range.
      selectFrom(index, 0, true);
      return 1;
    }
  }
  // A navigation key is consumed even when there is no row to go to.
  if (index < 0) return 1;
  setCurrentItem(index, true);
  makeItemVisible(index);
  selectFrom(index, ev->state, true);
  return 1;
}

long FXList::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!isEnabled() || !ev) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  // These are the keys onKeyPress() always consumes, so their releases are consumed too; a new key
  // there belongs here as well.
  switch (static_cast<FXuint>(ev->code)) {
    case KEY_Up: case KEY_KP_Up: case KEY_Down: case KEY_KP_Down: case KEY_Home:
    case KEY_KP_Home: case KEY_End: case KEY_KP_End: case KEY_Page_Up: case KEY_KP_Page_Up:
    case KEY_Page_Down: case KEY_KP_Page_Down: case KEY_space: case KEY_KP_Space:
    case KEY_Return: case KEY_KP_Enter:
      return 1;
  }
  return 0;
}

long FXList::onLookupTimer(FXObject*, FXSelector, void*) {
  lookup = FXWString();
  return 1;
}

long FXList::onFocusIn(FXObject*, FXSelector, void*) {
  // The focus rectangle is drawn only while the list has the focus, so gaining or losing it
  // repaints the current row.
  updateItem(current);
  return 1;
}

long FXList::onFocusOut(FXObject*, FXSelector, void*) {
  updateItem(current);
  return 1;
}

long FXList::onQueryHelp(FXObject* sender, FXSelector, void*) {
  return answerTextQuery(sender, help, FLAG_HELP);
}

void FXList::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  recompute();
  FXint rowh = FXMAX(itemHeight, 1);
  FXint n = getNumItems();
  // Only rows touching the dirty rectangle are drawn. With pos_y -30, rows of 20 and a rectangle
  // from 0 to 40, these are rows 1 to 3; the - 1 below leaves out a row that would start exactly
  // at the lower edge. An empty list gives last = -1 and skips the loop.
  FXint first = FXMAX((y - pos_y) / rowh, 0);
  FXint last = FXMIN((y + h - pos_y - 1) / rowh, n - 1);
  // Rows reach at least across the viewport, so a selected row's background runs to the edge.
  FXint rowWidth = FXMAX(itemWidth, viewport_w);
  for (FXint i = first; i <= last; ++i)
    items[i]->draw(this, dc, pos_x, pos_y + i * rowh, rowWidth, rowh);
  // Below the last row (and right of the rows) the list's back colour.
  dc.setForeground(backColor);
  FXint bottom = pos_y + n * rowh;
  // The strip starts at the end of the rows or the top of the dirty rectangle, whichever is lower:
  // rows ending at 60 and a rectangle from 80 to 100 fill 80 to 100.
  if (bottom < y + h) dc.fillRectangle(x, FXMAX(bottom, y), w, y + h - FXMAX(bottom, y));
  FXint right = pos_x + rowWidth;
  if (right < x + w) dc.fillRectangle(FXMAX(right, x), y, x + w - FXMAX(right, x), h);
}
