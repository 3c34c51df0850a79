// The column header of the list view: a stock header whose items each carry a copy of
// their column's description. The header knows which columns are hidden (a hidden column
// gets no room), measures a column's natural width for the automatic sizing, and offers a
// menu of the columns on a right click with one check entry per column for showing and
// hiding it.
#pragma once

#include "toolkit/FXHeader.h"
#include "toolkit/FXWString.h"

class FXMenuPane;

// Column options.
enum : FXuint {
  LISTCOLUMN_CENTER = 0x1,        // text centred over the cell's full width
  LISTCOLUMN_RIGHT = 0x2,         // text right-aligned
  LISTCOLUMN_ICON_CENTER = 0x4,   // icon centred across the cell
  LISTCOLUMN_ICON_RIGHT = 0x8,    // icon at the cell's right edge
  LISTCOLUMN_ICON_ABOVE = 0x10,   // icon above the text
  LISTCOLUMN_STRETCH = 0x20,      // takes part in sharing the view's width
  LISTCOLUMN_NOTRUNCATE = 0x40,   // text never shortened with an ellipsis
  LISTCOLUMN_SORTABLE = 0x100,    // pressing the header button sorts by the column
  LISTCOLUMN_HIDDEN = 0x400,      // hidden: its width counts as 0
  LISTCOLUMN_FIXED = 0x800,       // cannot be hidden from the column menu
  LISTCOLUMN_NOMENU = 0x1000      // not offered in the column menu
};

// A column as a derived list view describes it; every header item keeps its own copy.
struct FXQListViewColumn {
  FXint id = 0;            // the column's identity (derived views use single bits)
  FXint width = -1;        // initial width; -1 = the minimum width
  FXint minWidth = -1;     // -1 = measured when the view is created; the floor when shrinking
  FXWString caption;       // header text and text of the column's menu entry
  FXIcon* icon = nullptr;  // header icon
  FXint spare = 0;
  FXuint options = 0;      // LISTCOLUMN_...
  FXint direction = 0;     // sort direction: 0 never sorted, -1 ascending, 1 descending
  FXWString name;          // a second text for finding a column by name
  FXint data = 0;          // the header item's user data
};

class FXQHeaderItem : public FXHeaderItem {
  FXDECLARE(FXQHeaderItem)
public:
  explicit FXQHeaderItem(const FXQListViewColumn& column);
  ~FXQHeaderItem() override;
  FXQListViewColumn* getColumn() const { return column; }

protected:
  FXQHeaderItem() = default;
  FXQListViewColumn* column = nullptr;
};

class FXQHeader : public FXHeader {
  FXDECLARE(FXQHeader)
public:
  // Menu entries are ID_COLUMN + column index, for up to MAX_COLUMNS columns.
  static const FXint MAX_COLUMNS = 1001;
  enum {
    ID_COLUMN = FXHeader::ID_LAST,
    ID_COLUMN_LAST = static_cast<FXint>(ID_COLUMN) + MAX_COLUMNS - 1,
    ID_CHANGED,
    ID_LAST
  };

  FXQHeader(FXWindow* parent, FXObject* tgt = nullptr, FXSelector sel = 0,
            FXuint opts = HEADER_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
            FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD,
            FXint pb = DEFAULT_PAD);
  ~FXQHeader() override;

  void create() override;
  void destroy() override;
  // The stock item factory: the data is the column description to copy.
  FXHeaderItem* createItem(const FXWString& text, FXIcon* icon, FXint size, void* ptr) override;
  bool isItemVisible(FXint index) const override;
  // 0 for a hidden column.
  FXint getItemSize(FXint index) const override;
  virtual FXQHeaderItem* createItem(const FXQListViewColumn& column);
  // One check entry per column that is offered; whether any was made.
  virtual bool fillColumnMenu(FXMenuPane* popup);

  // Margins, borders, caption and icon: what the column needs to show its caption.
  FXint naturalWidth(FXint index) const;
  FXint appendColumn(const FXQListViewColumn& column, bool notify = false);
  FXint insertColumn(FXint index, const FXQListViewColumn& column, bool notify = false);
  void showColumn(FXint index, bool notify = false);
  void hideColumn(FXint index, bool notify = false);
  // The column description of an item, null outside the items.
  FXQListViewColumn* getColumn(FXint index) const;
  FXint findColumn(FXint id) const;
  FXint findColumnByName(const FXWString& name) const;
  FXMenuPane* getColumnMenu() const { return menu; }

  long onRightBtnPress(FXObject*, FXSelector, void*);
  long onRightBtnRelease(FXObject*, FXSelector, void*);
  long onUpdColumn(FXObject*, FXSelector, void*);
  long onCmdColumn(FXObject*, FXSelector, void*);
  long onCmdPost(FXObject*, FXSelector, void*);
  long onCmdChanged(FXObject*, FXSelector, void*);

protected:
  FXQHeader() = default;
  void setHidden(FXint index, bool hidden, bool notify);
  long notifyChanged();
  void dropMenu();

  FXMenuPane* menu = nullptr;
};
