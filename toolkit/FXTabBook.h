// Tab books: a tab bar whose children alternate tab item and panel. The tabs stand along
// one side (top, bottom, left or right) and the current tab's panel fills the rest; the
// other panels are hidden. The book's default size holds the tabs and the largest panel,
// so that switching panels never changes it.
#pragma once

#include "toolkit/FXTabBar.h"

class FXTabBook : public FXTabBar {
  FXDECLARE(FXTabBook)
public:
  FXTabBook(FXWindow* parent, FXObject* tgt = nullptr, FXSelector sel = 0,
            FXuint opts = TABBOOK_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
            FXint pl = DEFAULT_SPACING, FXint pr = DEFAULT_SPACING, FXint pt = DEFAULT_SPACING,
            FXint pb = DEFAULT_SPACING);

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  // The panel of tab n, null when there is none.
  FXWindow* panelAt(FXint index) const;

protected:
  FXTabBook() = default;
};
