// Headers: a row (or column) of captions over a list or table. Each item has a label, an
// optional icon, a size along the header and an optional sort arrow. With HEADER_BUTTON an
// item acts as a button: pressing and releasing over it sends the target SEL_COMMAND with
// the item's index as data. Dragging the divider at an item's far edge resizes that item;
// the target hears SEL_CHANGED with the index at every step with HEADER_TRACKING, once at
// the end without it.
//
// The items are made through the virtual createItem, and every size the header lays out,
// paints or hit-tests with is asked of the virtual getItemSize, so a subclass can give an
// item no room (a hidden column) without changing what the item keeps.
#pragma once

#include <vector>

#include "toolkit/FXFrame.h"
#include "toolkit/FXWString.h"

class FXCursor;
class FXFont;
class FXIcon;
class FXHeader;

enum : FXuint {
  HEADER_BUTTON = 0x00008000,
  HEADER_HORIZONTAL = 0,
  HEADER_VERTICAL = 0x00010000,
  HEADER_TRACKING = 0x00020000,
  HEADER_NORMAL = HEADER_HORIZONTAL | FRAME_NORMAL
};

class FXHeaderItem : public FXObject {
  FXDECLARE(FXHeaderItem)
  friend class FXHeader;

public:
  // Arrow directions (FALSE, TRUE, MAYBE of the three-valued flag): down, up, none.
  enum : FXuchar { ARROW_DOWN = 0, ARROW_UP = 1, ARROW_NONE = 2 };

  FXHeaderItem(const FXWString& text, FXIcon* ic = nullptr, FXint s = 0, void* ptr = nullptr)
      : label(text), icon(ic), size(s), data(ptr) {}

  virtual void setText(const FXWString& text) { label = text; }
  const FXWString& getText() const { return label; }
  virtual void setIcon(FXIcon* ic) { icon = ic; }
  FXIcon* getIcon() const { return icon; }
  void setData(void* ptr) { data = ptr; }
  void* getData() const { return data; }
  virtual void setSize(FXint s) { size = s; }
  FXint getSize() const { return size; }
  void setArrowDir(FXuchar dir = ARROW_NONE) { arrow = dir > ARROW_NONE ? FXuchar(ARROW_NONE) : dir; }
  FXuchar getArrowDir() const { return arrow; }
  bool isPressed() const { return pressed; }

  // The item's natural extent across and along the header: caption and icon plus the
  // header's paddings and the border of one item.
  virtual FXint getWidth(const FXHeader* header) const;
  virtual FXint getHeight(const FXHeader* header) const;
  virtual void create();
  virtual void detach();
  virtual void destroy();
  // Draws the caption, icon and arrow inside the rectangle (the header draws the border);
  // the theme calls it too, into an image of the item's size.
  virtual void draw(const FXHeader* header, FXDC& dc, FXint x, FXint y, FXint w, FXint h);

protected:
  FXHeaderItem() = default;

  FXWString label;
  FXIcon* icon = nullptr;
  FXint size = 0;
  void* data = nullptr;
  FXuchar arrow = ARROW_NONE;
  bool pressed = false;
};

class FXHeader : public FXFrame {
  FXDECLARE(FXHeader)
public:
  FXHeader(FXWindow* parent, FXObject* tgt = nullptr, FXSelector sel = 0,
           FXuint opts = HEADER_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
           FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD,
           FXint pb = DEFAULT_PAD);
  ~FXHeader() override;

  void create() override;
  void detach() override;
  void destroy() override;
  // Horizontal: the sum of the item sizes by the tallest item; vertical: the widest item
  // by the sum of the sizes.
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;

  // The item factory every text-taking insert goes through.
  virtual FXHeaderItem* createItem(const FXWString& text, FXIcon* icon, FXint size, void* ptr);
  // Whether the item is shown at all (the theme skips the others); the stock header shows
  // every item.
  virtual bool isItemVisible(FXint index) const;
  // The size the header gives the item: the item's own size in the stock header.
  virtual FXint getItemSize(FXint index) const;

  FXint getNumItems() const { return static_cast<FXint>(items.size()); }
  FXHeaderItem* getItem(FXint index) const;
  // Inserting, replacing and removing items; with notify the target hears SEL_INSERTED,
  // SEL_REPLACED or SEL_DELETED with the index. Each returns the index (-1 when refused).
  FXint replaceItem(FXint index, FXHeaderItem* item, bool notify = false);
  FXint replaceItem(FXint index, const FXWString& text, FXIcon* icon = nullptr, FXint size = 0,
                    void* ptr = nullptr, bool notify = false);
  FXint insertItem(FXint index, FXHeaderItem* item, bool notify = false);
  FXint insertItem(FXint index, const FXWString& text, FXIcon* icon = nullptr, FXint size = 0,
                   void* ptr = nullptr, bool notify = false);
  FXint appendItem(FXHeaderItem* item, bool notify = false);
  FXint appendItem(const FXWString& text, FXIcon* icon = nullptr, FXint size = 0,
                   void* ptr = nullptr, bool notify = false);
  FXint prependItem(FXHeaderItem* item, bool notify = false);
  FXint prependItem(const FXWString& text, FXIcon* icon = nullptr, FXint size = 0,
                    void* ptr = nullptr, bool notify = false);
  void removeItem(FXint index, bool notify = false);
  void clearItems(bool notify = false);

  // The item under a coordinate along the header (-1 when none): items without room are
  // never found.
  FXint getItemAt(FXint coord) const;
  // Where the item starts along the header: the sizes of the items before it.
  FXint getItemOffset(FXint index) const;
  FXint getTotalSize() const;
  void setItemText(FXint index, const FXWString& text);
  FXWString getItemText(FXint index) const;
  void setItemIcon(FXint index, FXIcon* icon);
  FXIcon* getItemIcon(FXint index) const;
  void setItemSize(FXint index, FXint size);
  void setItemData(FXint index, void* ptr);
  void* getItemData(FXint index) const;
  void setArrowDir(FXint index, FXuchar dir = FXHeaderItem::ARROW_NONE);
  FXuchar getArrowDir(FXint index) const;
  // The item held down by the pointer (-1 when none) and whether the pointer is still
  // over it (it shows pressed then).
  FXint getActiveItem() const { return mode == MODE_PRESS ? active : -1; }
  bool isItemPressed(FXint index) const;
  // The item whose divider is being dragged (-1 when none) and its size so far.
  FXint getResizingItem() const { return mode == MODE_RESIZE ? active : -1; }
  FXint getResizingSize() const { return activesize; }

  void setFont(FXFont* fnt);
  FXFont* getFont() const { return font; }
  void setTextColor(FXColor c);
  FXColor getTextColor() const { return textColor; }
  void setHeaderStyle(FXuint style);
  FXuint getHeaderStyle() const;
  bool isVertical() const { return (options & HEADER_VERTICAL) != 0; }
  void setHelpText(const FXWString& text) { help = text; }
  const FXWString& getHelpText() const { return help; }
  void setTipText(const FXWString& text) { tip = text; }
  const FXWString& getTipText() const { return tip; }

  // The stock look: every item as a raised button (sunken while pressed), the space after
  // the last item as an empty raised one.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // Asks the theme's drawHeader first.
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onQueryTip(FXObject*, FXSelector, void*);
  long onQueryHelp(FXObject*, FXSelector, void*);

  // How close (in pixels) to a divider a press must be to drag it.
  static const FXint DIVIDER_FUDGE = 4;

protected:
  FXHeader() = default;
  enum { MODE_NONE = 0, MODE_PRESS = 1, MODE_RESIZE = 2 };
  // The divider under a coordinate: the item it ends, -1 when none.
  FXint dividerAt(FXint coord) const;
  FXint coordOf(const void* ptr) const;
  // Follows the pointer with the divider being dragged.
  void dragDivider(const void* ptr);
  void updateItem(FXint index);
  void drawItemFrame(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool sunken);
  FXCursor* splitCursor() const;

  std::vector<FXHeaderItem*> items;
  FXFont* font = nullptr;
  FXColor textColor = 0xff000000;
  FXWString help, tip;
  FXint mode = MODE_NONE;
  FXint active = -1;       // the item pressed or being resized
  FXint activepos = 0;     // its offset at the press
  FXint activesize = 0;    // its size while resizing
  FXint offset = 0;        // the press's distance from the divider
  bool inside = false;     // the pointer is over the pressed item
  FXCursor* normalCursor = nullptr;  // shown away from the dividers
};
