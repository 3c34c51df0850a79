/*
 * Shows rows in columns as a scroll area that moves a header and a row list together. Cells follow
 * the column descriptions held by the header's items, and measureCell computes one geometry for
 * drawing, automatic sizing and the tip of a shortened cell. create() makes the columns and then
 * measures them; layout shares the view's width among the stretchable columns and positions both
 * children; applyChanges asks the target, refills the rows and sorts them again. List, header and
 * tip reach the view through messages, and the view passes selection changes on to its own target.
 */
#include "widgets/FXQListView.h"

#include <cmath>
#include <memory>
#include <vector>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXPopup.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/fxcolors.h"

namespace {
// Room left and right of a cell's contents.
const FXint kCellMargin = 4;
// Between an icon and its text.
const FXint kIconGap = 4;
// Header options: tracking, buttons and a ridge frame; without the buttons bit when the
// items are not to be pressed.
const FXuint kHeaderNoButtonOptions = FXuint(HEADER_TRACKING) | FRAME_RIDGE;
const FXuint kHeaderOptions = kHeaderNoButtonOptions | HEADER_BUTTON;

FXint fontHeight(const FXList* list) {
  return list->getFont() ? list->getFont()->getFontHeight() : 0;
}

FXint stateHeight(const FXIcon* icon) { return icon ? icon->getStateHeight() : 0; }
}  // namespace

// ---------------------------------------------------------------------------------------
// Rows

FXIMPLEMENT(FXQListViewItem, FXListItem, nullptr, 0)

FXint FXQListViewItem::getHeight(const FXList* list) const {
  // Starts from the font's height and grows to the tallest column icon. A column with its icon
  // above the text gets both heights stacked: a font of 14 and an icon of 32 give 14 + 32 + 4 =
  // 50.
  const FXint fh = fontHeight(list);
  FXint h = fh;
  if (!header) return h;
  auto* self = const_cast<FXQListViewItem*>(this);
  for (FXint i = 0; i < header->getNumItems(); ++i) {
    const FXQListViewColumn* c = header->getColumn(i);
    if (!c) continue;
    FXIcon* ic = nullptr;
    if (self->getColumnIcon(c->id, ic) && ic) h = FXMAX(h, stateHeight(ic));
    if (c->options & LISTCOLUMN_ICON_ABOVE) return fh + h + 4;
  }
  return h;
}

void FXQListViewItem::draw(const FXList* list, FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // LIST_COLOR in a row's own colours means that the list's colour is used. Selection replaces the
  // background even on a disabled row, while the disabled text colour takes precedence over the
  // selected one.
  FXColor back = (backColor == LIST_COLOR) ? list->getBackColor() : backColor;
  if (state & SELECTED) back = list->getSelBackColor();
  FXColor fore = (textColor == LIST_COLOR) ? list->getTextColor() : textColor;
  if (state & DISABLED)
    fore = makeShadowColor(list->getBackColor());
  else if (state & SELECTED)
    fore = list->getSelTextColor();
  // The whole row in the background first; every cell then paints over its own part,
  // clipped to it.
  dc.setForeground(back);
  dc.fillRectangle(x, y, w, h);
  if (list->getFont()) dc.setTextFont(list->getFont());
  if (header) {
    // Cells start one margin in and lose two margins of width: a column of 100 is drawn 92 wide. A
    // hidden column has size 0 and fails the width test below, and cx advances by the full size,
    // so cells stay under their header items.
    FXint cx = x + kCellMargin;
    for (FXint i = 0; i < header->getNumItems(); ++i) {
      const FXint s = header->getItemSize(i);
      const FXQListViewColumn* c = header->getColumn(i);
      if (c && s > 2 * kCellMargin) {
        dc.setClipRectangle(cx, y, s - 2 * kCellMargin, h);
        dc.setBackground(back);
        dc.setForeground(fore);
        drawColumn(*c, list, dc, cx, y, s - 2 * kCellMargin, h);
        dc.clearClipRectangle();
      }
      cx += s;
    }
  }
  dc.setForeground(list->getTextColor());
  drawFocus(list, dc, x, y, w, h);
}

// Works out where the icon and text of one cell go inside the given rectangle and returns the
// width the cell would need uncut, margins included. The returned width uses the full text even
// when cell.text is shortened, which lets autoSizeColumns() ask with a smaller rectangle.
FXint FXQListViewItem::measureCell(FXQListCell& cell, const FXQListViewColumn& column,
                                   const FXList* list, FXint x, FXint y, FXint w, FXint h) {
  const FXuint opts = column.options;
  const FXFont* font = list->getFont();
  cell = FXQListCell();
  cell.textX = x;
  cell.textY = y;
  cell.textWidth = w;
  FXWString full;
  const bool hasText = getColumnText(column.id, full, w) && font;
  if (hasText) cell.textHeight = font->getFontHeight();
  FXIcon* ic = nullptr;
  const bool hasIcon = getColumnIcon(column.id, ic) && ic;
  FXint iw = 0;
  if (hasIcon) {
    iw = ic->getWidth();
    const FXint ih = ic->getStateHeight();
    cell.icon = ic;
    if (opts & LISTCOLUMN_ICON_CENTER) {
      cell.iconX = x + (w - iw) / 2;
    } else if (opts & LISTCOLUMN_ICON_RIGHT) {
      cell.iconX = x + w - iw;
    } else {
      cell.iconX = x;
      cell.iconY = y;
      cell.textX = x + iw + kIconGap;
    }
    if (opts & LISTCOLUMN_ICON_ABOVE) {
      // Icon and text are centred as one block: in a row 60 high, an icon of 32 and a text of 14
      // leave t = 7, so the icon starts at 7 and the text at 39.
      const FXint t = (h - ih - cell.textHeight) / 2;
      cell.iconY = y + t;
      cell.textX = x;
      cell.textY = y + t + ih;
    } else {
      cell.iconY = y + (h - ih) / 2;
      cell.textY = y + (h - cell.textHeight) / 2;
      cell.textWidth -= iw + kIconGap;
    }
  } else {
    cell.textY = y + (h - cell.textHeight) / 2;
  }
  if (opts & LISTCOLUMN_CENTER) cell.textWidth = w;
  FXint tw = 0;
  if (hasText) {
    tw = font->getTextWidth(full);
    cell.text = full;
    // A text that fits exactly is left whole.
    if (tw <= cell.textWidth) {
      if (opts & LISTCOLUMN_CENTER)
        cell.textX += (cell.textWidth - tw) / 2;
      else if (opts & LISTCOLUMN_RIGHT)
        cell.textX += cell.textWidth - tw;
    } else if (!(opts & LISTCOLUMN_NOTRUNCATE)) {
      // In a narrow cell textWidth can turn negative once the icon is taken off, so the width
      // given to the truncation is kept at 0 or more.
      FXint avail = FXMAX(cell.textWidth, 0);
      cell.text = fxtruncateText(full, font, avail, true);
      cell.truncated = true;
    }
  }
  // Stacked or overlaid contents need only the wider of the two; side by side they add up.
  if (opts & (LISTCOLUMN_ICON_CENTER | LISTCOLUMN_ICON_ABOVE))
    cell.width = FXMAX(tw, iw);
  else
    cell.width = tw + (hasIcon ? iw + kIconGap : 0);
  cell.width += 2 * kCellMargin;
  return cell.width;
}

void FXQListViewItem::drawColumn(const FXQListViewColumn& column, const FXList* list, FXDC& dc,
                                 FXint x, FXint y, FXint w, FXint h) {
  FXQListCell cell;
  measureCell(cell, column, list, x, y, w, h);
  if (cell.icon) {
    if (state & DISABLED)
      dc.drawIconSunken(cell.icon, cell.iconX, cell.iconY);
    else
      dc.drawIcon(cell.icon, cell.iconX, cell.iconY);
  }
  const FXFont* font = list->getFont();
  if (font && cell.text.length() && cell.textWidth > 0) {
    dc.setClipRectangle(cell.textX, cell.textY, cell.textWidth, cell.textHeight);
    dc.drawImageText(cell.textX, cell.textY + font->getFontAscent(), cell.text.getBuffer(),
                     static_cast<FXuint>(cell.text.length()));
    // Back to the cell's own clip.
    dc.setClipRectangle(x, y, w, h);
  }
}

// The stock row gives its label for any column id; a row with several columns overrides this and
// picks the text by id. False means an empty cell.
bool FXQListViewItem::getColumnText(FXint, FXWString& text, FXint) {
  text = label;
  return !text.isEmpty();
}

bool FXQListViewItem::getColumnTip(FXint, FXWString&) { return false; }

bool FXQListViewItem::getColumnIcon(FXint, FXIcon*& ic) {
  ic = icon;
  return ic != nullptr;
}

// The result is brought to exactly -1, 0 or 1 because sortRows() tests it for equality with the
// direction; an override returning other values would break the sort.
FXint FXQListViewItem::compare(const FXQListViewItem* other, FXint) const {
  const FXint c = ::compare(label, other->label);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Row list

// clang-format off
const FXMapEntry FXQListMap[] = {
  FXMAPFUNC(SEL_MOTION, 0,                      FXQList::onMotion),
  FXMAPFUNC(SEL_UPDATE, FXWindow::ID_QUERY_TIP, FXQList::onQueryTip),
};
// clang-format on
FXIMPLEMENT(FXQList, FXList, FXQListMap, ARRAYNUMBER(FXQListMap))

// Both scrolling directions off: the list is as large as its rows and the view scrolls it.
FXQList::FXQList(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts)
    : FXList(p, 0, tgt, sel, (opts & LIST_SELECTMASK) |
                                 HSCROLLING_OFF | VSCROLLING_OFF) {}

// Finds the given rows by pointer and sets the current, anchor and extent indexes to where they
// now stand, so the indexes follow their rows after a reordering. The target is not notified.
void FXQList::followRows(FXListItem* cur, FXListItem* anc) {
  for (FXint i = 0; i < getNumItems(); ++i) {
    if (items[i] == cur) current = i;
    if (items[i] == anc) anchor = extent = i;
  }
  recalc();
  update();
}

// The view hears the motion first; a view that does not take it leaves the stock
// handling (drag selection) in place.
long FXQList::onMotion(FXObject* sender, FXSelector sel, void* ptr) {
  flags &= ~FLAG_TIP;
  if (target && target->handle(this, FXSEL(SEL_COMMAND, FXQListView::ID_LIST_MOTION), ptr)) return 1;
  return FXList::onMotion(sender, sel, ptr);
}

// Hands the question to the view with the current event, whose root position tells which cell is
// meant. sender goes along unchanged, since the view answers its own tooltip differently from
// other askers.
long FXQList::onQueryTip(FXObject* sender, FXSelector, void*) {
  if (!target || !app) return 0;
  if (!target->handle(sender, FXSEL(SEL_COMMAND, FXQListView::ID_CELL_TIP), app->getEventPtr()))
    return 0;
  flags |= FLAG_TIP;
  return 1;
}

// ---------------------------------------------------------------------------------------
// Cell tooltip

// clang-format off
const FXMapEntry FXQListTooltipMap[] = {
  FXMAPFUNC(SEL_UPDATE,  0,                          FXQListTooltip::onUpdate),
  FXMAPFUNC(SEL_TIMEOUT, FXToolTip::ID_TIP_SHOW,     FXQListTooltip::onTipShow),
  FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_QUERY_TIP,     FXQListTooltip::onQueryTip),
};
// clang-format on
FXIMPLEMENT(FXQListTooltip, FXToolTip, FXQListTooltipMap, ARRAYNUMBER(FXQListTooltipMap))

FXQListTooltip::FXQListTooltip(FXQList* l) : FXToolTip(l, TOOLTIP_PERMANENT), list(l) {
  backColor = l->getBackColor();
}

// The tip stays while the pointer is over a shortened cell (or over the tip itself, which
// covers the cell); anywhere else it goes.
long FXQListTooltip::onUpdate(FXObject* sender, FXSelector sel, void* ptr) {
  FXShell::onUpdate(sender, sel, ptr);
  if (!app) return 1;
  FXWindow* under = app->getPointerWindow();
  // The query does more than test: through the list it reaches onCmdCellTip(), which sets the
  // tip's text and position when the cell is shortened.
  if (under == list && list->handle(this, FXSEL(SEL_UPDATE, FXWindow::ID_QUERY_TIP), nullptr)) {
    // popped keeps repeated updates from restarting the delay.
    if (popped) return 1;
    popped = true;
    if (!shown()) arm(ID_TIP_SHOW, SHOW_DELAY);
    return 1;
  }
  disarm();
  popped = false;
  if (under != this && shown()) hide();
  return 1;
}

// The query placed the tip over its cell already.
long FXQListTooltip::onTipShow(FXObject*, FXSelector, void*) {
  if (!app) return 1;
  app->removeTimeout(this, ID_TIP_SHOW);
  if (label.isEmpty()) return 1;
  if (!isCreated() && getParent() && getParent()->isCreated()) create();
  show();
  raise();
  return 1;
}

long FXQListTooltip::onQueryTip(FXObject* sender, FXSelector sel, void* ptr) {
  return list ? list->handle(sender, sel, ptr) : 0;
}

// Shifts the tip so that its text, drawn 5 pixels in by paint(), lies over the cell's text, then
// keeps it within the root window: with a root 1000 wide and a tip 200 wide, px = 900 gives 895,
// which becomes 800. A tip larger than the root starts at 0.
void FXQListTooltip::place(FXint px, FXint py) {
  const FXint w = getDefaultWidth(), h = getDefaultHeight();
  FXint x = px - 5, y = py - 3;
  if (FXWindow* root = getRoot()) {
    const FXint rw = root->getWidth(), rh = root->getHeight();
    if (x + w > rw) x = rw - w;
    if (y + h > rh) y = rh - h;
  }
  position(FXMAX(x, 0), FXMAX(y, 0), w, h);
}

void FXQListTooltip::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  dc.setForeground(textColor);
  dc.drawRectangle(0, 0, width - 1, height - 1);
  if (!font || label.isEmpty()) return;
  dc.setTextFont(font);
  dc.drawText(5, (height - font->getFontHeight()) / 2 + font->getFontAscent() + 1,
              label.getBuffer(), static_cast<FXuint>(label.length()));
}

// ---------------------------------------------------------------------------------------
// View

// clang-format off
const FXMapEntry FXQListViewMap[] = {
  FXMAPFUNC(SEL_COMMAND,    FXQListView::ID_HEADER,   FXQListView::onCmdHeader),
  FXMAPFUNC(SEL_UPDATE,     FXQListView::ID_HEADER,   FXQListView::onUpdHeader),
  FXMAPFUNC(SEL_CHANGED,    FXQListView::ID_HEADER,   FXQListView::onHeaderChanged),
  FXMAPFUNC(SEL_COMMAND,    FXQListView::ID_CELL_TIP, FXQListView::onCmdCellTip),
  FXMAPFUNC(SEL_SELECTED,   FXQListView::ID_LIST,     FXQListView::onListSelected),
  FXMAPFUNC(SEL_DESELECTED, FXQListView::ID_LIST,     FXQListView::onListDeselected),
  FXMAPFUNC(SEL_CHANGED,    FXQListView::ID_LIST,     FXQListView::onListChanged),
  FXMAPFUNC(SEL_COMMAND,    FXWindow::ID_POST,        FXQListView::onCmdPost),
};
// clang-format on
FXIMPLEMENT(FXQListView, FXScrollArea, FXQListViewMap, ARRAYNUMBER(FXQListViewMap))

FXQListView::FXQListView(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                         FXint y, FXint w, FXint h)
    : FXScrollArea(p, opts, x, y, w, h) {
  flags |= FLAG_ENABLED;
  target = tgt;
  message = sel;
  list = new FXQList(this, this, ID_LIST, opts);
  tooltip = new FXQListTooltip(list);
  // Buttons go only when LISTVIEW_HEADER_NOBUTTONS is set without LISTVIEW_HEADER_BUTTONS; with
  // both set the header keeps them.
  const bool noButtons =
      (opts & (LISTVIEW_HEADER_NOBUTTONS | LISTVIEW_HEADER_BUTTONS)) == LISTVIEW_HEADER_NOBUTTONS;
  header = new FXQHeader(this, this, ID_HEADER, noButtons ? kHeaderNoButtonOptions : kHeaderOptions,
                         0, 0, 0, 0, 2, 2, 2, 2);
}

FXQListView::~FXQListView() {
  delete tooltip;
  tooltip = nullptr;
}

void FXQListView::create() {
  FXScrollArea::create();
  // createColumns() comes first because autoSizeColumns() measures the header items that it adds.
  // The tip then borrows the list's font, so that the full text looks like the cell's.
  createColumns();
  autoSizeColumns();
  tooltip->create();
  if (list->getFont()) tooltip->setFont(list->getFont());
  tooltip->hide();
}

void FXQListView::destroy() {
  tooltip->destroy();
  FXScrollArea::destroy();
}

FXint FXQListView::headerHeight() const {
  return (options & LISTVIEW_NOHEADER) ? 0 : header->getDefaultHeight();
}

FXint FXQListView::viewWidth() const {
  return width - (vertical->shown() ? vertical->getDefaultWidth() : 0);
}

// The base layout may show or hide the vertical bar, which changes viewWidth(); the children are
// then laid out a second time so that the columns share the room really left.
void FXQListView::layout() {
  const bool hadBar = vertical->shown();
  layoutChildren();
  FXScrollArea::layout();
  if (vertical->shown() != hadBar) layoutChildren();
  flags &= ~FLAG_DIRTY;
}

void FXQListView::layoutChildren() {
  FXint h = 0;
  if (options & LISTVIEW_NOHEADER) {
    header->hide();
  } else {
    header->show();
    h = header->getDefaultHeight();
  }
  // Must precede the next line: the header's default width depends on the column sizes set here.
  distributeWidth();
  const FXint w = header->getDefaultWidth();
  header->position(pos_x, 0, w, h);
  list->position(pos_x, h + pos_y, w, list->getDefaultHeight());
  vertical->setLine(list->getItemHeight());
}

// The target is asked first with a refresh record. Only when it handles the message and leaves
// refill unset do the present rows stay; without a target, or with an unhandled message, the list
// is emptied and filled again.
void FXQListView::applyChanges(FXuint) {
  FXQListRefresh refresh;
  if (target && target->handle(this, FXSEL(SEL_COMMAND, message), &refresh) && !refresh.refill)
    return;
  list->clearItems(false);
  fillItems();
  // The rows come in their natural order: the sort column orders them again.
  sortRows();
}

FXint FXQListView::getContentWidth() {
  FXint w = header->getDefaultWidth();
  if (vertical->shown() && !horizontal->shown()) w -= vertical->getDefaultWidth();
  return w;
}

FXint FXQListView::getContentHeight() {
  return list->getContentHeight() + headerHeight();
}

// The header follows only the horizontal position, so it stays at the top while the rows scroll
// beneath it.
void FXQListView::moveContents(FXint x, FXint y) {
  pos_x = x;
  pos_y = y;
  const FXint h = headerHeight();
  header->move(x, 0);
  list->move(x, y + h);
}

FXQListViewItem* FXQListView::createItem(const FXWString& text, FXIcon* icon, void* ptr) {
  auto* item = new FXQListViewItem(text, icon, ptr);
  item->setHeader(header);
  return item;
}

// Choosing the current sort column again reverses it; another column never sorted starts at -1,
// and one sorted earlier keeps the direction it had. Example: first press -1, second press 1,
// third press -1.
void FXQListView::sortByColumn(FXQListViewColumn* column) {
  if (!column) return;
  if (column->id == sortColumn)
    column->direction = (column->direction == 1) ? -1 : 1;
  else if (column->direction == 0)
    column->direction = -1;
  sortColumn = column->id;
  sortRows();
}

// A row goes first when it compares to the other as the direction says, so -1 sorts
// ascending and 1 descending.
void FXQListView::sortRows() {
  const FXQListViewColumn* column = findColumn(sortColumn);
  if (sortColumn == -1 || !column || column->direction == 0) return;
  const FXint id = column->id, dir = column->direction;
  // Equal rows give 0, which matches neither direction, so neither goes before the other, as a
  // strict ordering needs.
  list->sortRows([id, dir](const FXListItem* a, const FXListItem* b) {
    return static_cast<const FXQListViewItem*>(a)->compare(static_cast<const FXQListViewItem*>(b),
                                                          id) == dir;
  });
}

bool FXQListView::getColumnInfo(FXQListViewColumn&) { return false; }
void FXQListView::fillItems() {}
void FXQListView::createColumns() {}

void FXQListView::appendColumn(const FXQListViewColumn& column) {
  header->appendColumn(column, false);
}

void FXQListView::addColumn(FXint id) {
  FXQListViewColumn column;
  column.id = id;
  if (getColumnInfo(column)) appendColumn(column);
}

void FXQListView::removeItem(FXint index, bool notify) { list->removeItem(index, notify); }

FXQListViewItemId* FXQListView::makeItemId(FXint index) { return new FXQListViewItemId(index); }

// The row needs the header to know its columns; without it draw() paints only background and
// focus, and getHeight() uses the font alone.
void FXQListView::appendItem(FXQListViewItem* item) {
  item->setHeader(header);
  list->appendItem(item, false);
}

void FXQListView::replaceItem(FXint index, FXQListViewItem* item) {
  item->setHeader(header);
  list->replaceItem(index, item, false);
}

// Compares identities rather than pointers, so a row can be found again after the list was
// refilled with new items. Each id made here is owned by rowId and freed after its comparison.
FXint FXQListView::findRow(const FXQListViewItemId& id) {
  for (FXint i = 0; i < list->getNumItems(); ++i) {
    std::unique_ptr<FXQListViewItemId> rowId(makeItemId(i));
    if (rowId && rowId->equals(id)) return i;
  }
  return -1;
}

// A missing or disabled row, or a view with LISTVIEW_NOSELECT, clears the selection instead of
// leaving the old one.
void FXQListView::selectRow(FXint index, bool notify) {
  makeRowVisible(index);
  FXListItem* row = list->retrieveItem(index);
  if (!(options & LISTVIEW_NOSELECT) && row && row->isEnabled())
    list->selectItem(index, notify);
  else
    list->killSelection(notify);
}

// Scrolls as little as possible. pos_y is 0 at the top and negative further down: with rows of 20
// and room for 100, row 7 ends at 160, so y becomes 100 - 160 = -60 and the row sits at the bottom
// edge.
void FXQListView::makeRowVisible(FXint index) {
  if (!isCreated() || index < 0 || index >= list->getNumItems()) return;
  const FXint r = list->getItemHeight();
  const FXint room = viewport_h - headerHeight();
  FXint y = pos_y;
  if (y + index * r < 0)
    y = -index * r;
  else if (y + (index + 1) * r > room)
    y = room - (index + 1) * r;
  if (y != pos_y) setPosition(pos_x, y);
}

void FXQListView::deselectRow(FXint index, bool notify) {
  if (index >= 0 && index < list->getNumItems()) list->deselectItem(index, notify);
}

// Pass -1 to begin with the first row, then each result to get the one after it; -1 comes back
// when no selected row is left.
FXint FXQListView::nextSelected(FXint index) const {
  for (FXint i = FXMAX(index + 1, 0); i < list->getNumItems(); ++i)
    if (list->isItemSelected(i)) return i;
  return -1;
}

FXQListViewItem* FXQListView::currentItem() const {
  return dynamic_cast<FXQListViewItem*>(list->retrieveItem(list->getCurrentItem()));
}

FXQListViewItem* FXQListView::getRow(FXint index) const {
  return dynamic_cast<FXQListViewItem*>(list->retrieveItem(index));
}

FXQListViewColumn* FXQListView::findColumn(FXint id) const {
  return header->getColumn(header->findColumn(id));
}

// Works in two passes: the first measures columns whose minWidth is still -1, as the widest of the
// header's natural width and the cells; the second gives columns without a width that minimum.
// Values set beforehand are kept, and measured ones are not measured again on a later call.
void FXQListView::autoSizeColumns() {
  const FXint rowh = list->getItemHeight();
  for (FXint i = 0; i < header->getNumItems(); ++i) {
    FXQListViewColumn* c = header->getColumn(i);
    if (!c || c->minWidth != -1) continue;
    FXint w = header->naturalWidth(i);
    for (FXint r = 0; r < list->getNumItems(); ++r) {
      FXQListViewItem* row = getRow(r);
      if (!row) continue;
      FXQListCell cell;
      w = FXMAX(w, row->measureCell(cell, *c, list, 0, 0, w, rowh));
    }
    c->minWidth = w;
  }
  for (FXint i = 0; i < header->getNumItems(); ++i) {
    FXQListViewColumn* c = header->getColumn(i);
    if (!c || c->width != -1) continue;
    c->width = c->minWidth;
    header->setItemSize(i, c->minWidth);
  }
  recalc();
}

// Fits the stretchable columns to the view's width, each in proportion to its present width.
// Example: two stretchable columns of 100 and 50 in a view of 200 get 33 and 16 of the 50 spare
// pixels, and fillLastColumn() gives the pixel lost to rounding to the last, ending at 133 and 67.
void FXQListView::distributeWidth() {
  const FXint n = header->getNumItems();
  const FXint available = viewWidth();
  FXint total = 0;
  double stretch = 0;
  std::vector<FXint> widths(static_cast<size_t>(n));
  std::vector<bool> shares(static_cast<size_t>(n), false);
  for (FXint i = 0; i < n; ++i) {
    widths[i] = header->getItemSize(i);
    total += widths[i];
    const FXQListViewColumn* c = header->getColumn(i);
    // Hidden columns have no width to share.
    shares[i] = c && (c->options & LISTCOLUMN_STRETCH) && !(c->options & LISTCOLUMN_HIDDEN);
    if (shares[i]) stretch += widths[i];
  }
  bool any = false;
  for (FXint i = 0; i < n; ++i) any = any || shares[i];
  if (!any) return;
  // A width shared the last time is not shared again, so a divider the user dragged keeps its
  // place until the available width changes.
  if (available != total && available != lastShared) {
    if (total < available && stretch > 0) {
      const double d = available - total;
      for (FXint i = 0; i < n; ++i)
        if (shares[i]) widths[i] += static_cast<FXint>(std::trunc(widths[i] * d / stretch));
    } else if (total > available) {
      // Each pass shares the cut out by width; a column the cut would take below its
      // minimum stays at its minimum, takes its part of the cut, and the pass starts again
      // with the rest among the others.
      double d = available - total;
      std::vector<bool> fixed(static_cast<size_t>(n), false);
      std::vector<FXint> result = widths;
      bool again = true;
      // Example: columns of 100 and 100 with minimums of 90 and 20 must fit 150, so d is -50. The
      // first would drop to 75 and is fixed at 90, leaving d = -40 and stretch = 100; the next
      // pass takes the second to 60. Each restart fixes one more column, so the loop ends.
      while (again && stretch > 0) {
        again = false;
        for (FXint i = 0; i < n; ++i) {
          if (!shares[i] || fixed[i]) continue;
          const FXint c = widths[i];
          const FXint w = c + static_cast<FXint>(std::trunc(c * d / stretch));
          const FXint minimum = FXMAX(header->getColumn(i)->minWidth, 0);
          if (w <= 0 || w < minimum) {
            fixed[i] = true;
            result[i] = minimum;
            d -= minimum - c;
            stretch -= c;
            again = true;
            break;
          }
          result[i] = w;
        }
      }
      widths = result;
    }
    for (FXint i = 0; i < n; ++i)
      if (shares[i]) header->setItemSize(i, widths[i]);
    fillLastColumn(available);
  }
  lastShared = available;
}

// The pixels the shares left over (or took too many) go to the last stretchable column
// that can take them.
void FXQListView::fillLastColumn(FXint available) {
  const FXint free = available - header->getTotalSize();
  if (!free) return;
  for (FXint i = header->getNumItems() - 1; i >= 0; --i) {
    const FXQListViewColumn* c = header->getColumn(i);
    if (!c || !(c->options & LISTCOLUMN_STRETCH) || (c->options & LISTCOLUMN_HIDDEN)) continue;
    const FXint w = header->getItemSize(i) + free;
    // A column that would fall below its minimum is passed over and the search goes on to the
    // left.
    if (w > 0 && w >= c->minWidth) {
      header->setItemSize(i, w);
      list->update();
      return;
    }
  }
}

long FXQListView::onCmdHeader(FXObject*, FXSelector, void* ptr) {
  FXQListViewColumn* c = header->getColumn(fxdataToInt(ptr));
  if (c && (c->options & LISTCOLUMN_SORTABLE)) sortByColumn(c);
  return 1;
}

// Derives the arrows from sortColumn and direction at each update, so the sorting code need not
// touch the header: direction 1 shows the down arrow, -1 the up arrow, and columns other than the
// sort column none.
long FXQListView::onUpdHeader(FXObject*, FXSelector, void*) {
  for (FXint i = 0; i < header->getNumItems(); ++i) {
    const FXQListViewColumn* c = header->getColumn(i);
    FXuchar arrow = FXHeaderItem::ARROW_NONE;
    if (c && c->id == sortColumn)
      arrow = c->direction == 1 ? FXHeaderItem::ARROW_DOWN
                                : (c->direction == -1 ? FXHeaderItem::ARROW_UP : FXHeaderItem::ARROW_NONE);
    header->setArrowDir(i, arrow);
  }
  return 1;
}

// A divider dragged or a column shown or hidden: the rows are drawn by the new widths.
long FXQListView::onHeaderChanged(FXObject*, FXSelector, void*) {
  recalc();
  list->update();
  return 1;
}

// Answers two kinds of asker about the cell under the pointer. The view's own tooltip gets the
// full text and a place over the cell, but only if the text was shortened; any other sender gets
// the text from getColumnTip(). 0 means there is nothing to show.
long FXQListView::onCmdCellTip(FXObject* sender, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  FXint lx = 0, ly = 0;
  list->translateCoordinatesFrom(lx, ly, getRoot(), ev->root_x, ev->root_y);
  const FXint index = list->getItemAt(lx, ly);
  FXQListViewItem* row = getRow(index);
  if (!row) return 0;
  FXint start = 0, column = -1;
  // Walks the column sizes from the left until the range holding lx is found: with sizes 50, 0 and
  // 80, lx = 60 falls in column 2, as the hidden column takes no room.
  for (FXint i = 0; i < header->getNumItems(); ++i) {
    const FXint s = header->getItemSize(i);
    if (s > 0 && lx >= start && lx < start + s) {
      column = i;
      break;
    }
    start += s;
  }
  const FXQListViewColumn* c = header->getColumn(column);
  if (!c) return 0;
  FXWString text;
  if (sender == tooltip) {
    const FXint w = header->getItemSize(column) - 2 * kCellMargin;
    if (!row->getColumnText(c->id, text, w) || text.isEmpty()) return 0;
    const FXint rowh = list->getItemHeight();
    FXQListCell cell;
    // Measured with the same margins and width as in draw(), so truncated agrees with what is on
    // screen; y is the row's top within the list, for example 60 for row 3 with rows of 20.
    row->measureCell(cell, *c, list, start + kCellMargin, index * rowh, w, rowh);
    if (!cell.truncated) return 0;
    FXint sx = 0, sy = 0;
    getRoot()->translateCoordinatesFrom(sx, sy, list, cell.textX, cell.textY);
    tooltip->setText(text);
    tooltip->place(sx, sy);
    return 1;
  }
  if (sender && row->getColumnTip(c->id, text)) {
    sender->handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &text);
    return 1;
  }
  return 0;
}

// Passed on with the view as sender and its own message id, so the target need not know about the
// inner list.
long FXQListView::onListSelected(FXObject*, FXSelector, void* ptr) {
  return target ? target->handle(this, FXSEL(SEL_SELECTED, message), ptr) : 0;
}

long FXQListView::onListDeselected(FXObject*, FXSelector, void* ptr) {
  return target ? target->handle(this, FXSEL(SEL_DESELECTED, message), ptr) : 0;
}

long FXQListView::onListChanged(FXObject*, FXSelector, void* ptr) {
  if (target) target->handle(this, FXSEL(SEL_CHANGED, message), ptr);
  // The current row is looked up only after the target was told, so it reflects whatever the
  // target did to the list.
  makeRowVisible(list->getCurrentItem());
  return 1;
}

long FXQListView::onCmdPost(FXObject*, FXSelector, void* ptr) {
  if (!ptr && popup && app) {
    const FXEvent* ev = app->getEventPtr();
    popup->popup(nullptr, ev->root_x, ev->root_y);
  }
  return 1;
}
