// The closing dialog of a recovery: a banner column on the left (the banner picture and
// the maker's mark), and on the right a congratulation picture, a marked-up text and one
// button that closes it. The wizard shows it centred on the screen.
#pragma once

#include "toolkit/FXDialogBox.h"

class FXHorizontalFrame;
class FXIcon;
class FXVerticalFrame;
class FXQTextView;

class FXQFinishDialog : public FXDialogBox {
  FXDECLARE(FXQFinishDialog)
public:
  // banner: null for "banner.png"; okCaption: the button says OK, else Close.
  FXQFinishDialog(FXWindow* owner, const FXWString& title, const FXWString& text,
                  FXIcon* banner = nullptr, FXbool okCaption = true);

  // The back colour of the banner column and of everything in it.
  void setBannerColor(FXColor c);

  // A long text wraps: the dialog is never wider than WRAP_WIDTH, nor than its screen.
  FXint getDefaultWidth() override;
  static constexpr FXint WRAP_WIDTH = 680;

  FXVerticalFrame* getBannerColumn() const { return bannerColumn; }
  FXHorizontalFrame* getButtonRow() const { return buttonRow; }

protected:
  FXQFinishDialog() = default;

private:
  FXHorizontalFrame* buttonRow = nullptr;
  FXVerticalFrame* bannerColumn = nullptr;
  FXQTextView* textView = nullptr;
};
