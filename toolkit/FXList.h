// Lists: a scroll area showing a column of items, one row each, all rows as high as the
// highest item. Each item has a label, an optional icon, user data and state bits.
//
// Selection modes (option bits):
// - LIST_EXTENDEDSELECT (0): a click selects only that item; Ctrl+click toggles it; Shift+
//   click or a drag selects the range from the anchor; the arrow keys move and select.
// - LIST_SINGLESELECT: at most one item; a click toggles it.
// - LIST_BROWSESELECT: exactly one item once any was chosen; a click or arrow key selects.
// - LIST_MULTIPLESELECT: each click or Space toggles one item; the arrows only move.
// The target hears SEL_SELECTED and SEL_DESELECTED (data: the index) for every selection
// change made with notify, SEL_CHANGED when the current item changes, SEL_CLICKED,
// SEL_DOUBLECLICKED and SEL_TRIPLECLICKED after a click on an item and then SEL_COMMAND
// (data: the current index); Return sends SEL_COMMAND too. Disabled items are never selected
// or made current by the pointer or the keys.
#pragma once

#include <vector>

#include "toolkit/FXScrollArea.h"
#include "toolkit/FXWString.h"

class FXDC;
class FXFont;
class FXIcon;
class FXList;

enum : FXuint {
  LIST_EXTENDEDSELECT = 0,
  LIST_SINGLESELECT = 0x00100000,
  LIST_BROWSESELECT = 0x00200000,
  LIST_MULTIPLESELECT = LIST_SINGLESELECT | LIST_BROWSESELECT,
  LIST_AUTOSELECT = 0x00400000,
  LIST_NORMAL = LIST_EXTENDEDSELECT,
  LIST_SELECTMASK = LIST_MULTIPLESELECT
};

class FXListItem : public FXObject {
  FXDECLARE(FXListItem)
  friend class FXList;

public:
  enum : FXuint { SELECTED = 0x1, FOCUS = 0x2, DISABLED = 0x4, DRAGGABLE = 0x8, ICONOWNED = 0x10 };

  FXListItem(const FXWString& text, FXIcon* ic = nullptr, void* ptr = nullptr)
      : label(text), icon(ic), data(ptr) {}
  ~FXListItem() override;

  virtual void setText(const FXWString& text) { label = text; }
  const FXWString& getText() const { return label; }
  // An owned icon is deleted with the item (or when replaced).
  virtual void setIcon(FXIcon* ic, bool owned = false);
  FXIcon* getIcon() const { return icon; }
  void setData(void* ptr) { data = ptr; }
  void* getData() const { return data; }
  virtual void setFocus(bool focus);
  bool hasFocus() const { return (state & FOCUS) != 0; }
  virtual void setSelected(bool selected);
  bool isSelected() const { return (state & SELECTED) != 0; }
  virtual void setEnabled(bool enabled);
  bool isEnabled() const { return (state & DISABLED) == 0; }
  virtual void setDraggable(bool draggable);
  bool isDraggable() const { return (state & DRAGGABLE) != 0; }
  bool isIconOwned() const { return (state & ICONOWNED) != 0; }
  FXuint getState() const { return state; }

  // The row's natural width and height in the list's font.
  virtual FXint getWidth(const FXList* list) const;
  virtual FXint getHeight(const FXList* list) const;
  virtual void create();
  virtual void detach();
  virtual void destroy();
  // Draws the row: background (selection colour when selected), icon, label, and the focus
  // marking of the current item while the list has the focus.
  virtual void draw(const FXList* list, FXDC& dc, FXint x, FXint y, FXint w, FXint h);

protected:
  FXListItem() = default;
  // The stock focus marking (a dotted rectangle one pixel inside the row) when the item
  // has FOCUS and the list has the keyboard focus.
  void drawFocus(const FXList* list, FXDC& dc, FXint x, FXint y, FXint w, FXint h) const;

  FXWString label;
  FXIcon* icon = nullptr;
  void* data = nullptr;
  FXuint state = 0;
};

// Sort order of two items: negative, 0 or positive.
typedef FXint (*FXListSortFunc)(const FXListItem*, const FXListItem*);

class FXList : public FXScrollArea {
  FXDECLARE(FXList)
public:
  enum { ID_LOOKUPTIMER = FXScrollArea::ID_LAST, ID_LAST };

  FXList(FXComposite* parent, FXint nvis, FXObject* tgt = nullptr, FXSelector sel = 0,
         FXuint opts = LIST_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXList() override;

  void create() override;
  void detach() override;
  void destroy() override;
  void layout() override;
  void recalc() override;
  bool canFocus() const override { return true; }
  // The widest row by the number of visible rows (all rows when that number is 0).
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  FXint getContentWidth() override;
  FXint getContentHeight() override;

  // The item factory every text-taking insert goes through.
  virtual FXListItem* createItem(const FXWString& text, FXIcon* icon, void* ptr);

  FXint getNumItems() const { return static_cast<FXint>(items.size()); }
  FXint getNumVisible() const { return visible; }
  void setNumVisible(FXint nvis);
  FXListItem* retrieveItem(FXint index) const;
  FXListItem* getItem(FXint index) const { return retrieveItem(index); }
  // Inserting, replacing and removing items; with notify the target hears SEL_INSERTED,
  // SEL_REPLACED or SEL_DELETED (data: the index), and SEL_CHANGED when the current item
  // moves because of it. Each returns the index (-1 when refused).
  FXint replaceItem(FXint index, FXListItem* item, bool notify = false);
  FXint replaceItem(FXint index, const FXWString& text, FXIcon* icon = nullptr,
                    void* ptr = nullptr, bool notify = false);
  FXint insertItem(FXint index, FXListItem* item, bool notify = false);
  FXint insertItem(FXint index, const FXWString& text, FXIcon* icon = nullptr,
                   void* ptr = nullptr, bool notify = false);
  FXint appendItem(FXListItem* item, bool notify = false);
  FXint appendItem(const FXWString& text, FXIcon* icon = nullptr, void* ptr = nullptr,
                   bool notify = false);
  FXint prependItem(FXListItem* item, bool notify = false);
  FXint prependItem(const FXWString& text, FXIcon* icon = nullptr, void* ptr = nullptr,
                    bool notify = false);
  void removeItem(FXint index, bool notify = false);
  void clearItems(bool notify = false);
  // Hands the item array over for rearranging (sorting) in place; current and anchor
  // keep their indices.
  std::vector<FXListItem*>& itemArray() { return items; }

  // The height every row gets (the highest item's).
  FXint getItemHeight();
  FXint getItemWidth();
  // The row at a point of the window, -1 when none.
  FXint getItemAt(FXint x, FXint y);
  // Scrolls the least distance that shows the whole row.
  void makeItemVisible(FXint index);
  // Whether the whole row lies inside the viewport.
  bool isItemVisible(FXint index);
  // The first item (from start, wrapping) whose label begins with text, -1 when none.
  FXint findItem(const FXWString& text, FXint start = -1, bool caseSensitive = false) const;

  void setItemText(FXint index, const FXWString& text);
  FXWString getItemText(FXint index) const;
  void setItemIcon(FXint index, FXIcon* icon);
  FXIcon* getItemIcon(FXint index) const;
  void setItemData(FXint index, void* ptr);
  void* getItemData(FXint index) const;
  bool isItemSelected(FXint index) const;
  bool isItemCurrent(FXint index) const { return index >= 0 && index == current; }
  bool isItemEnabled(FXint index) const;
  // Selection changes; each answers whether anything changed. A disabled item cannot be
  // selected. In the single and browse modes selecting one item deselects the others.
  bool enableItem(FXint index);
  bool disableItem(FXint index);
  bool selectItem(FXint index, bool notify = false);
  bool deselectItem(FXint index, bool notify = false);
  bool toggleItem(FXint index, bool notify = false);
  // Selects exactly the items between the anchor and index (enabled ones).
  bool extendSelection(FXint index, bool notify = false);
  bool killSelection(bool notify = false);
  void setCurrentItem(FXint index, bool notify = false);
  FXint getCurrentItem() const { return current; }
  void setAnchorItem(FXint index);
  FXint getAnchorItem() const { return anchor; }

  void sortItems();
  void setSortFunc(FXListSortFunc f) { sortfunc = f; }
  FXListSortFunc getSortFunc() const { return sortfunc; }
  static FXint ascending(const FXListItem* a, const FXListItem* b);
  static FXint descending(const FXListItem* a, const FXListItem* b);

  void setFont(FXFont* fnt);
  FXFont* getFont() const { return font; }
  FXColor getTextColor() const { return textColor; }
  void setTextColor(FXColor c);
  FXColor getSelBackColor() const { return selbackColor; }
  void setSelBackColor(FXColor c);
  FXColor getSelTextColor() const { return seltextColor; }
  void setSelTextColor(FXColor c);
  void setListStyle(FXuint style);
  FXuint getListStyle() const { return options & (LIST_SELECTMASK | LIST_AUTOSELECT); }
  void setHelpText(const FXWString& text) { help = text; }
  const FXWString& getHelpText() const { return help; }

  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onRightBtnPress(FXObject*, FXSelector, void*);
  long onRightBtnRelease(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onAutoScroll(FXObject*, FXSelector, void*);
  long onLookupTimer(FXObject*, FXSelector, void*);
  long onQueryHelp(FXObject*, FXSelector, void*);

protected:
  FXList() = default;
  FXuint selectMode() const { return options & LIST_SELECTMASK; }
  void recompute();
  void updateItem(FXint index);
  // What a press or key does to the selection at index (the current item already moved).
  void selectFrom(FXint index, FXuint state, bool keyboard);
  // The next enabled item from index in steps of dir (1 or -1), stopping at the ends;
  // index itself when it is enabled. -1 when there is none that way.
  FXint enabledFrom(FXint index, FXint dir) const;
  void notifyIndex(FXuint type, FXint index);
  // Moves the current item to index after a press or drag at it, and selects as the mode
  // and the modifier keys say.
  void pointerAt(FXint index, FXuint state, bool press);

  std::vector<FXListItem*> items;
  FXint anchor = -1;
  FXint current = -1;
  FXint extent = -1;        // the far end of the last range selection
  FXint visible = 0;        // rows asked for by the default height
  FXint itemWidth = 1;
  FXint itemHeight = 1;
  bool metricsValid = false;
  FXint viewable = -1;      // row to make visible at the next layout
  FXFont* font = nullptr;
  FXListSortFunc sortfunc = nullptr;
  FXColor textColor = 0xff000000;
  FXColor selbackColor = 0xff800000;
  FXColor seltextColor = 0xffffffff;
  FXWString help;
  FXWString lookup;          // letters typed for the incremental search
  bool pressedOnItem = false;
  FXint pressIndex = -1;
};
