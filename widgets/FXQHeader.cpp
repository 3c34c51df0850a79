/*
 * Keeps column descriptions in the header items and shows or hides a column by changing the
 * LISTCOLUMN_HIDDEN bit there. A right button release runs through ID_POST to onCmdPost, which
 * builds a menu whose entries send ID_COLUMN plus the column index back to the header. onUpdColumn
 * sets an entry's check and enabled state from the description; onCmdColumn flips the bit through
 * setHidden, which tells the target with SEL_CHANGED. getItemSize and isItemVisible read the same
 * bit, so both follow a change at once.
 */
#include "widgets/FXQHeader.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXMenuPane.h"

FXIMPLEMENT(FXQHeaderItem, FXHeaderItem, nullptr, 0)

FXQHeaderItem::FXQHeaderItem(const FXQListViewColumn& c)
    : FXHeaderItem(c.caption, c.icon, c.width, fxintToData(c.data)),
      column(new FXQListViewColumn(c)) {}

// The description was allocated for this item alone in the constructor, so a pointer got from
// getColumn() ends with the item.
FXQHeaderItem::~FXQHeaderItem() { delete column; }

// clang-format off
const FXMapEntry FXQHeaderMap[] = {
  FXMAPFUNC(SEL_RIGHTBUTTONPRESS,   0,                                       FXQHeader::onRightBtnPress),
  FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, 0,                                       FXQHeader::onRightBtnRelease),
  FXMAPFUNCS(SEL_UPDATE,            FXQHeader::ID_COLUMN, FXQHeader::ID_COLUMN_LAST, FXQHeader::onUpdColumn),
  FXMAPFUNCS(SEL_COMMAND,           FXQHeader::ID_COLUMN, FXQHeader::ID_COLUMN_LAST, FXQHeader::onCmdColumn),
  FXMAPFUNC(SEL_COMMAND,            FXWindow::ID_POST,                       FXQHeader::onCmdPost),
  FXMAPFUNC(SEL_COMMAND,            FXQHeader::ID_CHANGED,                   FXQHeader::onCmdChanged),
};
// clang-format on
FXIMPLEMENT(FXQHeader, FXHeader, FXQHeaderMap, ARRAYNUMBER(FXQHeaderMap))

FXQHeader::FXQHeader(FXWindow* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                     FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXHeader(p, tgt, sel, opts, x, y, w, h, pl, pr, pt, pb) {}

FXQHeader::~FXQHeader() { dropMenu(); }

// Destroys the pane's window before deleting the pane and clears the pointer, so a second call
// does nothing.
void FXQHeader::dropMenu() {
  if (!menu) return;
  menu->destroy();
  delete menu;
  menu = nullptr;
}

void FXQHeader::create() {
  if (menu && !menu->isCreated()) menu->create();
  FXHeader::create();
}

void FXQHeader::destroy() {
  if (menu) menu->destroy();
  FXHeader::destroy();
}

// Caption, icon and size arguments are ignored, because the new item takes all three from the
// description behind ptr. A null ptr yields an item with default values: no caption, width -1, no
// options.
FXHeaderItem* FXQHeader::createItem(const FXWString&, FXIcon*, FXint, void* ptr) {
  static const FXQListViewColumn blank;
  return createItem(ptr ? *static_cast<const FXQListViewColumn*>(ptr) : blank);
}

FXQHeaderItem* FXQHeader::createItem(const FXQListViewColumn& column) {
  return new FXQHeaderItem(column);
}

FXQListViewColumn* FXQHeader::getColumn(FXint index) const {
  auto* item = dynamic_cast<FXQHeaderItem*>(getItem(index));
  return item ? item->getColumn() : nullptr;
}

bool FXQHeader::isItemVisible(FXint index) const {
  const FXQListViewColumn* c = getColumn(index);
  if (!c) return FXHeader::isItemVisible(index);
  return !(c->options & LISTCOLUMN_HIDDEN);
}

// Only the reported size becomes 0; hiding leaves the size stored in the item alone, so a column
// shown again comes back with its former width.
FXint FXQHeader::getItemSize(FXint index) const {
  const FXQListViewColumn* c = getColumn(index);
  if (c && (c->options & LISTCOLUMN_HIDDEN)) return 0;
  return FXHeader::getItemSize(index);
}

// Example: paddings of 2, a border of 2, a caption 50 wide and an icon 16 wide give 4 + 4 + 50 +
// 20 = 78, the last term holding 4 pixels of space beside the icon.
FXint FXQHeader::naturalWidth(FXint index) const {
  FXHeaderItem* item = getItem(index);
  if (!item) return 0;
  FXint w = getPadLeft() + getPadRight() + 2 * getBorderWidth();
  if (font && item->getText().length()) w += font->getTextWidth(item->getText());
  if (item->getIcon()) w += item->getIcon()->getWidth() + 4;
  return w;
}

FXint FXQHeader::appendColumn(const FXQListViewColumn& column, bool notify) {
  return insertColumn(getNumItems(), column, notify);
}

FXint FXQHeader::insertColumn(FXint index, const FXQListViewColumn& column, bool notify) {
  FXint at = insertItem(index, createItem(column), notify);
  recalc();
  return at;
}

// The target hears only of a real change and only when notify is set, but layout and repaint are
// requested either way. An index without a description is ignored.
void FXQHeader::setHidden(FXint index, bool hidden, bool notify) {
  FXQListViewColumn* c = getColumn(index);
  if (!c) return;
  const FXuint opts = hidden ? (c->options | LISTCOLUMN_HIDDEN) : (c->options & ~LISTCOLUMN_HIDDEN);
  if (opts != c->options) {
    c->options = opts;
    if (notify) notifyChanged();
  }
  recalc();
  update();
}

void FXQHeader::showColumn(FXint index, bool notify) { setHidden(index, false, notify); }

void FXQHeader::hideColumn(FXint index, bool notify) { setHidden(index, true, notify); }

FXint FXQHeader::findColumn(FXint id) const {
  for (FXint i = 0; i < getNumItems(); ++i)
    if (getColumn(i) && getColumn(i)->id == id) return i;
  return -1;
}

FXint FXQHeader::findColumnByName(const FXWString& name) const {
  for (FXint i = 0; i < getNumItems(); ++i)
    if (getColumn(i) && getColumn(i)->name == name) return i;
  return -1;
}

bool FXQHeader::fillColumnMenu(FXMenuPane* popup) {
  bool any = false;
  // Ids past ID_COLUMN_LAST would run into ID_CHANGED, hence the MAX_COLUMNS limit.
  for (FXint j = 0; j < getNumItems() && j < MAX_COLUMNS; ++j) {
    const FXQListViewColumn* c = getColumn(j);
    if (!c || (c->options & LISTCOLUMN_NOMENU)) continue;
    // The id uses the column's index and not the entry's place in the menu: if column 0 is left
    // out, column 1 still sends ID_COLUMN + 1 and the handlers find it again.
    new FXMenuCommand(popup, c->caption, nullptr, this, ID_COLUMN + j);
    any = true;
  }
  return any;
}

long FXQHeader::notifyChanged() {
  return target ? target->handle(this, FXSEL(SEL_CHANGED, message), fxintToData(-1)) : 0;
}

long FXQHeader::onRightBtnPress(FXObject*, FXSelector, void*) { return 1; }

long FXQHeader::onRightBtnRelease(FXObject*, FXSelector, void*) {
  handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_POST), nullptr);
  return 1;
}

// A fixed column's entry is checked and cannot be chosen; the others show whether their
// column is visible.
long FXQHeader::onUpdColumn(FXObject* sender, FXSelector sel, void*) {
  const FXQListViewColumn* c = getColumn(FXSELID(sel) - ID_COLUMN);
  if (!c || !sender) return 0;
  const bool fixed = (c->options & LISTCOLUMN_FIXED) != 0;
  sender->handle(this, FXSEL(SEL_COMMAND, fixed ? FXWindow::ID_DISABLE : FXWindow::ID_ENABLE), nullptr);
  const bool checked = fixed || !(c->options & LISTCOLUMN_HIDDEN);
  sender->handle(this, FXSEL(SEL_COMMAND, checked ? FXWindow::ID_CHECK : FXWindow::ID_UNCHECK), nullptr);
  return 0;
}

long FXQHeader::onCmdColumn(FXObject*, FXSelector sel, void*) {
  const FXint index = FXSELID(sel) - ID_COLUMN;
  const FXQListViewColumn* c = getColumn(index);
  if (!c || (c->options & LISTCOLUMN_FIXED)) return 0;
  setHidden(index, !(c->options & LISTCOLUMN_HIDDEN), true);
  return 0;
}

// The menu is made anew each time, so that it lists the columns as they are now.
long FXQHeader::onCmdPost(FXObject*, FXSelector, void*) {
  dropMenu();
  // The pane stays in menu after it pops up, as its entries still have to send their commands; the
  // next request or the destructor frees it.
  menu = new FXMenuPane(this);
  if (!fillColumnMenu(menu)) {
    dropMenu();
    return 1;
  }
  const FXEvent* ev = app ? app->getEventPtr() : nullptr;
  // A pane made after the header's own create() has no window yet, so it gets one before popping
  // up.
  menu->create();
  menu->popup(nullptr, ev ? ev->root_x : 0, ev ? ev->root_y : 0);
  return 1;
}

long FXQHeader::onCmdChanged(FXObject*, FXSelector, void*) { return notifyChanged(); }
