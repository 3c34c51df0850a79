/*
 * Shows a text with an animation beside it and a bar below; a splash variant lays the same widgets
 * over a picture. The setters change a widget and then call recalc, which lets an existing window
 * grow to fit. create fills in what was not supplied, the built-in animation and the splash
 * picture, before the base class creates the window. Images handed in are freed here just when the
 * matching option gives them to the dialog.
 */
#include "widgets/FXQProgressDialog.h"

#include "resources/resource.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXPNGImage.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXProgressBar.h"
#include "widgets/FXQIconAnimation.h"
#include "widgets/FXQImages.h"

// clang-format off
FXDEFMAP(FXQProgressDialog) FXQProgressDialogMap[] = {
  //________Message_Type______ID______Message_Handler________
  FXMAPFUNC(SEL_CLOSE,       0,       FXQProgressDialog::onClose),
};
// clang-format on

FXIMPLEMENT(FXQProgressDialog, FXDialogBox, FXQProgressDialogMap, ARRAYNUMBER(FXQProgressDialogMap))
FXIMPLEMENT(FXQSplashDialog, FXQProgressDialog, nullptr, 0)

FXQProgressDialog::FXQProgressDialog(FXWindow* owner, const FXWString& title, FXuint opts,
                                     FXint x, FXint y, FXint w, FXint h)
    : FXDialogBox(owner, title, opts, x, y, w, h, 0, 0, 0, 0, 4, 4) {
  auto* column = new FXVerticalFrame(this, LAYOUT_FILL, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4);
  auto* row = new FXHorizontalFrame(column, FXuint(LAYOUT_FILL) | LAYOUT_CENTER_Y, 0, 0, 0, 0,
                                    0, 0, 0, 0, 4, 4);
  animation = new FXQIconAnimation(row, LAYOUT_CENTER_Y);
  animation->hide();
  label = new FXLabel(row, FXWString(), nullptr,
                      FXuint(ICON_BEFORE_TEXT) | JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_CENTER_Y,
                      0, 0, 0, 0, 2, 2, 2, 2);
  bar = new FXProgressBar(column, nullptr, 0,
                          FXuint(FRAME_SUNKEN) | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 20,
                          2, 2, 2, 2);
  // With a total of 100, setProgress takes a percentage. Bar and animation stay hidden until a
  // later call shows them.
  bar->setTotal(100);
  bar->hide();
}

FXQProgressDialog::~FXQProgressDialog() {
  // Child widgets go in the base destructor, so the animation can still name its strip here. The
  // default strip is excluded because the next branch frees it; otherwise it would be deleted
  // twice.
  FXImage* shown = animation ? animation->getIcon() : nullptr;
  if (shown && shown != defaultStrip && (options & PROGRESS_OWN_ANIMATION)) {
    shown->destroy();
    delete shown;
  }
  if (defaultStrip) {
    defaultStrip->destroy();
    delete defaultStrip;
  }
  defaultStrip = nullptr;
}

void FXQProgressDialog::setText(const FXWString& text) {
  label->setText(text);
  recalc();
}

void FXQProgressDialog::setProgress(FXint position) {
  // Negative positions count as 0, since the cast to unsigned would turn -1 into a huge one.
  // Values over 100 are passed on unchanged.
  bar->setProgress(static_cast<FXuint>(position < 0 ? 0 : position));
  bar->show();
  recalc();
}

void FXQProgressDialog::hideProgress() {
  bar->hide();
  recalc();
}

void FXQProgressDialog::showProgress() {
  bar->show();
  recalc();
}

void FXQProgressDialog::setAnimation(FXImage* strip, FXint frames, FXint interval) {
  if (!strip) {
    // A null strip asks for the built-in one, made on first use and kept for later calls. If it is
    // already showing, frames and interval are ignored.
    if (defaultStrip && animation->getIcon() == defaultStrip) return;
    if (!defaultStrip) defaultStrip = createDefaultAnimation();
    strip = defaultStrip;
    if (!strip) return;
  }
  FXImage* old = animation->getIcon();
  // Setting the shown strip again must stop here: the code below would free an owned strip that is
  // still in use.
  if (strip == old) return;
  animation->show();
  animation->setIcon(strip, frames);
  animation->setInterval(interval);
  if (!animation->isRunning()) animation->start();
  // The old strip goes after the widget has taken the new one, so the widget is not left with a
  // freed image.
  if (old && old != defaultStrip && (options & PROGRESS_OWN_ANIMATION)) {
    old->destroy();
    delete old;
  }
  recalc();
}

FXImage* FXQProgressDialog::createDefaultAnimation() {
  auto* strip = new FXPNGImage(getApp(), fxqProgressStrip.data, fxqProgressStrip.size, IMAGE_ALPHA);
  strip->create();
  return strip;
}

void FXQProgressDialog::create() {
  // A strip set before creation is kept.
  if (!animation->getIcon()) setAnimation(nullptr, 0, 0);
  FXDialogBox::create();
}

void FXQProgressDialog::recalc() {
  // The window grows to hold a longer text or the bar; it never shrinks.
  if (id()) {
    // At an unchanged width of 300, a window 80 high whose content needs 104 becomes 104 high, and
    // stays so when the content needs 80 again.
    const FXint h = getHeightForWidth(width);
    if (h > height) resize(width, h);
  }
  FXDialogBox::recalc();
}

long FXQProgressDialog::onClose(FXObject*, FXSelector, void*) {
  // The application ends the window; its close box (if any) only swallows the request.
  return (options & DECOR_CLOSE) ? 1 : 0;
}

// ---- splash ----------------------------------------------------------------------------

FXQSplashDialog::FXQSplashDialog(FXWindow* owner, const FXWString& title, FXImage* img,
                                 FXuint opts)
    : FXQProgressDialog(owner, title, opts, 0, 0, 0, 0), image(img) {
  flags |= FLAG_BUFFERED | FLAG_WINDOWLESSCHILDREN;
}

FXQSplashDialog::~FXQSplashDialog() { dropImage(); }

void FXQSplashDialog::dropImage() {
  // A picture that the caller owns is merely let go of, not freed.
  if (image && (options & SPLASH_OWN_IMAGE)) {
    image->destroy();
    delete image;
  }
  // Forgotten either way: a later create loads the picture again rather than use a freed one.
  image = nullptr;
}

void FXQSplashDialog::create() {
  if (!image) {
    loaded_resource data = load_resource("splash.png");
    // If the resource is not found, image stays null, and the default size and paint fall back to
    // those of the plain progress dialog.
    if (data) {
      image = new FXPNGImage(getApp(), data.data(), data.size, FXuint(IMAGE_ALPHA) | IMAGE_OPAQUE);
      // The loaded picture belongs to the dialog whatever options the caller gave, so dropImage
      // has to free it.
      options |= SPLASH_OWN_IMAGE;
    }
  }
  if (image) image->create();
  FXQProgressDialog::create();
}

void FXQSplashDialog::destroy() {
  dropImage();
  FXDialogBox::destroy();
}

FXint FXQSplashDialog::getDefaultWidth() {
  return image ? image->getWidth() : FXQProgressDialog::getDefaultWidth();
}

FXint FXQSplashDialog::getDefaultHeight() {
  return image ? image->getHeight() : FXQProgressDialog::getDefaultHeight();
}

void FXQSplashDialog::layout() {
  if (FXWindow* column = getFirst()) {
    // The column sits on the bottom edge over the full width: in a window 300 high, a column of 60
    // starts at y = 240.
    const FXint h = column->getHeightForWidth(width);
    column->position(0, height - h, width, h);
  }
  // The base layout is not called, so the dirty mark is cleared here.
  flags &= ~FLAG_DIRTY;
}

void FXQSplashDialog::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  if (!image || !wdc) {
    FXQProgressDialog::paint(dc, x, y, w, h);
    return;
  }
  // Copies just the requested part, with picture pixel (x, y) landing on window position (x, y),
  // so parts painted separately join up. The rectangle holds shorts, so coordinates must stay
  // within 32767.
  FXRectangle part{static_cast<FXshort>(x), static_cast<FXshort>(y), static_cast<FXshort>(w),
                   static_cast<FXshort>(h)};
  wdc->drawImage(part, image, x, y);
}
