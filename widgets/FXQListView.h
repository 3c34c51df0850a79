// The multi-column list of the widget library: a scroll area holding a column header on
// top and a row list below it, scrolled together. Rows draw one cell per visible column.
// The view sizes its columns from their contents, shares spare width among the stretchable
// columns, sorts by a column when its header button is pressed, and shows the full text of
// a shortened cell in a tooltip of its own. Derived views give the columns, the rows and
// their texts through the virtual operations.
#pragma once

#include <algorithm>

#include "toolkit/FXList.h"
#include "toolkit/FXScrollArea.h"
#include "toolkit/FXToolTip.h"
#include "widgets/FXQHeader.h"

class FXPopup;
class FXQListView;

// View options (besides the scroll area's).
enum : FXuint {
  LISTVIEW_LISTMASK = 0x00B00000,          // handed to the row list as its selection mode
  LISTVIEW_NOHEADER = 0x01000000,          // the header is hidden
  LISTVIEW_HEADER_NOBUTTONS = 0x02000000,  // header items cannot be pressed
  LISTVIEW_HEADER_BUTTONS = 0x04000000,    // they can after all: overrides the above
  LISTVIEW_NOSELECT = 0x08000000           // selectRow only clears the selection
};

// A row's identity that survives a refill: derived views compare more than the value.
class FXQListViewItemId {
public:
  explicit FXQListViewItemId(FXint v = 0) : value(v) {}
  virtual ~FXQListViewItemId() = default;
  virtual bool equals(const FXQListViewItemId& other) const { return other.value == value; }
  virtual FXint kind() const { return 0; }
  FXint value;
};

// What measuring a cell found.
struct FXQListCell {
  FXint width = 0;          // width the cell needs (of the full text)
  FXWString text;           // the text to draw, possibly shortened
  FXint textX = 0, textY = 0, textWidth = 0, textHeight = 0;
  FXint iconX = 0, iconY = 0;
  FXIcon* icon = nullptr;
  bool truncated = false;
};

// The record the target hears with SEL_COMMAND before a refill; clearing refill keeps the
// rows.
struct FXQListRefresh {
  FXint kind = 1;
  bool refill = true;
  FXint spare = 0;
};

class FXQListViewItem : public FXListItem {
  FXDECLARE(FXQListViewItem)
public:
  // The colours that stand for the list's own.
  static const FXColor LIST_COLOR = 0xFFFFFFFF;

  FXQListViewItem(const FXWString& text, FXIcon* ic = nullptr, void* ptr = nullptr)
      : FXListItem(text, ic, ptr) {}

  void setHeader(FXQHeader* h) { header = h; }
  FXQHeader* getHeader() const { return header; }
  void setBackColor(FXColor c) { backColor = c; }
  FXColor getBackColor() const { return backColor; }
  void setTextColor(FXColor c) { textColor = c; }
  FXColor getTextColor() const { return textColor; }

  FXint getHeight(const FXList* list) const override;
  void draw(const FXList* list, FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  virtual void drawColumn(const FXQListViewColumn& column, const FXList* list, FXDC& dc, FXint x,
                          FXint y, FXint w, FXint h);
  // Fills the metrics of the cell in the rectangle; the width it needs.
  virtual FXint measureCell(FXQListCell& cell, const FXQListViewColumn& column, const FXList* list,
                            FXint x, FXint y, FXint w, FXint h);
  // The cell's text (the base: the label in every column); whether it is non-empty.
  virtual bool getColumnText(FXint columnId, FXWString& text, FXint width);
  // A help text for the cell; the base has none.
  virtual bool getColumnTip(FXint columnId, FXWString& text);
  // The cell's icon (the base: the row's icon in every column); whether there is one.
  virtual bool getColumnIcon(FXint columnId, FXIcon*& icon);
  // -1, 0 or 1; the base compares the labels.
  virtual FXint compare(const FXQListViewItem* other, FXint columnId) const;

protected:
  FXQListViewItem() = default;
  FXQHeader* header = nullptr;
  FXColor backColor = LIST_COLOR;
  FXColor textColor = LIST_COLOR;
};

// The row list: a stock list that asks its view about pointer motion and cell tips, and
// is sized to all its rows (the view scrolls it).
class FXQList : public FXList {
  FXDECLARE(FXQList)
public:
  FXQList(FXComposite* parent, FXObject* tgt, FXSelector sel, FXuint opts);
  // Rearranges the rows by before(a, b) (not stable); the current and anchor rows stay on
  // their items.
  template <class Before>
  void sortRows(Before before);

  long onMotion(FXObject*, FXSelector, void*);
  long onQueryTip(FXObject*, FXSelector, void*);

protected:
  FXQList() = default;
  void followRows(FXListItem* cur, FXListItem* anc);
};

template <class Before>
void FXQList::sortRows(Before before) {
  FXListItem* cur = retrieveItem(current);
  FXListItem* anc = retrieveItem(anchor);
  std::sort(items.begin(), items.end(), before);
  followRows(cur, anc);
}

// The tooltip that shows a shortened cell's full text over the cell.
class FXQListTooltip : public FXToolTip {
  FXDECLARE(FXQListTooltip)
public:
  // Pause before the tip shows, in milliseconds.
  static const FXuint SHOW_DELAY = 300;
  explicit FXQListTooltip(FXQList* list);

  // Over the cell text at (x, y) on the screen, kept on the screen.
  void place(FXint x, FXint y) override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  FXQList* getList() const { return list; }

  long onUpdate(FXObject*, FXSelector, void*);
  long onTipShow(FXObject*, FXSelector, void*);
  long onQueryTip(FXObject*, FXSelector, void*);

protected:
  FXQListTooltip() = default;
  FXQList* list = nullptr;
};

class FXQListView : public FXScrollArea {
  FXDECLARE(FXQListView)
public:
  enum {
    ID_HEADER = FXScrollArea::ID_LAST,
    ID_LIST_MOTION,
    ID_CELL_TIP,
    ID_LIST,
    ID_LAST
  };

  FXQListView(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0,
              FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXQListView() override;

  void create() override;
  void destroy() override;
  void layout() override;
  void applyChanges(FXuint changes) override;
  FXint getContentWidth() override;
  FXint getContentHeight() override;
  void moveContents(FXint x, FXint y) override;

  virtual FXQListViewItem* createItem(const FXWString& text, FXIcon* icon, void* ptr);
  virtual void sortByColumn(FXQListViewColumn* column);
  // Fills the description of a column id; whether the column exists. The base has none.
  virtual bool getColumnInfo(FXQListViewColumn& column);
  virtual void fillItems();
  virtual void createColumns();
  virtual void appendColumn(const FXQListViewColumn& column);
  virtual void addColumn(FXint id);
  virtual void removeItem(FXint index, bool notify = false);
  // A new identity of the row (the base: its index); null for no row.
  virtual FXQListViewItemId* makeItemId(FXint index);

  void appendItem(FXQListViewItem* item);
  void replaceItem(FXint index, FXQListViewItem* item);
  FXint findRow(const FXQListViewItemId& id);
  void selectRow(FXint index, bool notify = false);
  void makeRowVisible(FXint index);
  void deselectRow(FXint index, bool notify = false);
  FXint nextSelected(FXint index) const;
  FXQListViewItem* currentItem() const;
  FXQListViewColumn* findColumn(FXint id) const;
  FXQListViewItem* getRow(FXint index) const;
  FXint getNumRows() const { return list->getNumItems(); }

  // Measures every column not measured yet and gives unsized columns their minimum.
  void autoSizeColumns();
  // Shares the view's width among the stretchable columns.
  void distributeWidth();
  void layoutChildren();

  FXQList* getList() const { return list; }
  FXQHeader* getHeader() const { return header; }
  FXQListTooltip* getTooltip() const { return tooltip; }
  FXint getSortColumn() const { return sortColumn; }
  void setPopup(FXPopup* p) { popup = p; }

  long onCmdHeader(FXObject*, FXSelector, void*);
  long onUpdHeader(FXObject*, FXSelector, void*);
  long onHeaderChanged(FXObject*, FXSelector, void*);
  long onCmdCellTip(FXObject*, FXSelector, void*);
  long onListSelected(FXObject*, FXSelector, void*);
  long onListDeselected(FXObject*, FXSelector, void*);
  long onListChanged(FXObject*, FXSelector, void*);
  long onCmdPost(FXObject*, FXSelector, void*);

protected:
  FXQListView() = default;
  FXint viewWidth() const;
  void fillLastColumn(FXint available);
  void sortRows();
  FXint headerHeight() const;

  FXQList* list = nullptr;
  FXQListTooltip* tooltip = nullptr;
  FXQHeader* header = nullptr;
  FXint sortColumn = -1;
  FXint lastShared = 0;
  FXPopup* popup = nullptr;
};
