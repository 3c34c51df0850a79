// The status window shown while something takes long: a text, an animated icon strip left
// of it and a progress bar under it (FXQProgressDialog), and the same window painted over
// a full picture at start-up (FXQSplashDialog), its text and bar at the picture's foot.
#pragma once

#include "toolkit/FXDialogBox.h"

class FXImage;
class FXLabel;
class FXProgressBar;
class FXQIconAnimation;

enum : FXuint {
  PROGRESS_OWN_ANIMATION = 0x20000000,  // the dialog deletes the strips it is given
  SPLASH_OWN_IMAGE = 0x01000000,        // the splash deletes its picture
};

class FXQProgressDialog : public FXDialogBox {
  FXDECLARE(FXQProgressDialog)
public:
  FXQProgressDialog(FXWindow* owner, const FXWString& title, FXuint opts = DECOR_TITLE | DECOR_BORDER,
                    FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXQProgressDialog() override;

  void setText(const FXWString& text);
  // The bar at a position (0 to 100), shown.
  void setProgress(FXint position);
  void hideProgress();
  void showProgress();
  // A strip of frames side by side (null: the built-in one), its frame count (0: square
  // frames) and interval (0: the animation's default).
  void setAnimation(FXImage* strip, FXint frames = 0, FXint interval = 0);
  virtual FXImage* createDefaultAnimation();

  FXLabel* getLabel() const { return label; }
  FXProgressBar* getProgressBar() const { return bar; }
  FXQIconAnimation* getAnimation() const { return animation; }

  void create() override;
  void recalc() override;

  long onClose(FXObject*, FXSelector, void*);

protected:
  FXQProgressDialog() = default;

private:
  FXLabel* label = nullptr;
  FXProgressBar* bar = nullptr;
  FXQIconAnimation* animation = nullptr;
  FXImage* defaultStrip = nullptr;
};

class FXQSplashDialog : public FXQProgressDialog {
  FXDECLARE(FXQSplashDialog)
public:
  FXQSplashDialog(FXWindow* owner, const FXWString& title, FXImage* image,
                  FXuint opts = SPLASH_OWN_IMAGE);
  ~FXQSplashDialog() override;

  FXImage* getImage() const { return image; }
  void create() override;
  void destroy() override;
  void layout() override;
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // A splash has no animation of its own.
  FXImage* createDefaultAnimation() override { return nullptr; }

protected:
  FXQSplashDialog() = default;

private:
  void dropImage();
  FXImage* image = nullptr;
};
