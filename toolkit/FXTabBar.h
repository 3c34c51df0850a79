// Tab bars: a row (or column) of tab items of which one is the current tab. Pressing a tab
// or choosing it from the keyboard (the arrow keys along the bar move the focus to the
// neighbouring tab and open it; Space and Return open the focused tab) makes it current and
// tells the target SEL_COMMAND with the tab's index. The current tab stands out: it is
// 2 pixels larger towards the side the tabs face away from and overlaps its neighbours.
#pragma once

#include "toolkit/FXPacker.h"

enum : FXuint {
  TABBOOK_TOPTABS = 0,
  TABBOOK_BOTTOMTABS = 0x00020000,
  TABBOOK_SIDEWAYS = 0x00040000,
  TABBOOK_LEFTTABS = TABBOOK_SIDEWAYS | TABBOOK_TOPTABS,
  TABBOOK_RIGHTTABS = TABBOOK_SIDEWAYS | TABBOOK_BOTTOMTABS,
  TABBOOK_NORMAL = TABBOOK_TOPTABS,
  TABBOOK_MASK = TABBOOK_SIDEWAYS | TABBOOK_BOTTOMTABS
};

class FXTabBar : public FXPacker {
  FXDECLARE(FXTabBar)
public:
  enum {
    ID_OPEN_ITEM = FXPacker::ID_LAST,
    ID_OPEN_FIRST,
    ID_OPEN_SECOND,
    ID_OPEN_THIRD,
    ID_OPEN_FOURTH,
    ID_OPEN_FIFTH,
    ID_OPEN_SIXTH,
    ID_OPEN_SEVENTH,
    ID_OPEN_EIGHTH,
    ID_OPEN_NINETH,
    ID_OPEN_TENTH,
    ID_OPEN_LAST = ID_OPEN_FIRST + 100,
    ID_LAST
  };

  FXTabBar(FXWindow* parent, FXObject* tgt = nullptr, FXSelector sel = 0,
           FXuint opts = TABBOOK_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
           FXint pl = DEFAULT_SPACING, FXint pr = DEFAULT_SPACING, FXint pt = DEFAULT_SPACING,
           FXint pb = DEFAULT_SPACING);

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;

  // Makes tab n current (ignored outside the tabs); notify sends the target SEL_COMMAND
  // with n.
  virtual void setCurrent(FXint panel, bool notify = false);
  FXint getCurrent() const { return current; }
  void setTabStyle(FXuint style);
  FXuint getTabStyle() const { return options & TABBOOK_MASK; }
  bool isSideways() const { return (options & TABBOOK_SIDEWAYS) != 0; }
  bool isBottomOrRight() const { return (options & TABBOOK_BOTTOMTABS) != 0; }

  // Tabs are the children at every stride-th place (every child here; in a tab book the
  // children alternate tab, panel).
  FXint numTabs() const;
  FXWindow* tabAt(FXint index) const;
  FXint tabIndexOf(const FXWindow* child) const;

  long onCmdOpenItem(FXObject*, FXSelector, void*);
  long onCmdOpen(FXObject*, FXSelector, void*);
  long onUpdOpen(FXObject*, FXSelector, void*);
  long onFocusPrevTab(FXObject*, FXSelector, void*);
  long onFocusNextTab(FXObject*, FXSelector, void*);

protected:
  FXTabBar() = default;
  // The largest default size over the shown tabs.
  void tabExtent(FXint& tw, FXint& th) const;
  // The sum of the shown tabs' default widths (heights when sideways).
  FXint tabsLength() const;
  // Places the tabs along the side starting at the given corner of the tab strip.
  void placeTabs(FXint x, FXint y, FXint tw, FXint th);
  // Moves the focus and the current tab dir steps along the bar; false at the end.
  bool stepTab(FXint dir);

  FXint current = 0;
  FXint stride = 1;
};
