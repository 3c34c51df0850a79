/*
 * Builds the closing dialog as nested frames: a row holds the banner column and, beside it, a
 * column with the picture, the text and the button row. The constructor does all the building and
 * keeps the banner column so that it can be recoloured later. The width starts from the base
 * dialog's default and is then cut down.
 */
#include "widgets/FXQFinishDialog.h"

#include "resources/catalog.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXRootWindow.h"
#include "widgets/FXQTextView.h"
#include "widgets/FXQuorvaneApp.h"

FXIMPLEMENT(FXQFinishDialog, FXDialogBox, nullptr, 0)

namespace {
// The dialog carries the window-menu button (the top window's frame reads the MDI bits).
const FXuint kDialogOptions = FXuint(DECOR_TITLE) | DECOR_CLOSE | DECOR_BORDER | MDI_MENUBOX;
const FXuint kTextOptions =
    FXuint(TEXTVIEW_JUSTIFY) | TEXTVIEW_BASECOLOR | LAYOUT_FILL_X | LAYOUT_RESERVED_2;
const FXuint kButtonRowOptions =
    FXuint(PACK_UNIFORM_WIDTH) | PACK_UNIFORM_HEIGHT | LAYOUT_RIGHT | LAYOUT_BOTTOM;
const FXuint kButtonOptions =
    FXuint(BUTTON_DEFAULT) | ICON_BEFORE_TEXT | FRAME_RAISED | FRAME_THICK;

// Fetches a picture by name through the application object. If the application is of another class
// the result is null, and the label is built without an icon.
FXIcon* named(FXApp* app, const char* name) {
  auto* qapp = dynamic_cast<FXQuorvaneApp*>(app);
  return qapp ? qapp->createIcon(name, 0, 0, true) : nullptr;
}
}  // namespace

FXQFinishDialog::FXQFinishDialog(FXWindow* owner, const FXWString& title, const FXWString& text,
                                 FXIcon* banner, FXbool okCaption)
    : FXDialogBox(owner, title, kDialogOptions, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4) {
  auto* row = new FXHorizontalFrame(this, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  bannerColumn =
      new FXVerticalFrame(row, FXuint(FRAME_LINE) | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  new FXLabel(bannerColumn, FXWString(), banner ? banner : named(getApp(), "banner.png"), 0, 0, 0,
              0, 0, 2, 2, 2, 2);
  new FXLabel(bannerColumn, FXWString(), named(getApp(), "quorvane.png"), 0, 0, 0, 0, 0, 2, 2, 2, 2);
  auto* right = new FXVerticalFrame(row, LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  new FXLabel(right, FXWString(), named(getApp(), "congratulation.png"), ICON_BEFORE_TEXT, 0, 0, 0,
              0, 2, 2, 2, 2);
  textView = new FXQTextView(right, nullptr, 0, kTextOptions);
  textView->setText(text);
  buttonRow = new FXHorizontalFrame(right, kButtonRowOptions, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  // The button targets the dialog itself. This class has no message map of its own, so ID_ACCEPT
  // is left to the base dialog.
  new FXButton(buttonRow, FXWString(message_text(okCaption ? 102 : 87)), nullptr, this,
               FXDialogBox::ID_ACCEPT, kButtonOptions, 0, 0, 0, 0, 20, 20, 2, 2);
}

FXint FXQFinishDialog::getDefaultWidth() {
  FXint w = FXDialogBox::getDefaultWidth();
  if (w > WRAP_WIDTH) w = WRAP_WIDTH;
  // On a screen narrower than that the dialog keeps a margin, so its borders stay seen.
  if (FXWindow* root = getApp() ? getApp()->getRootWindow() : nullptr) {
    // A root 640 wide leaves 600, and a wider dialog shrinks to that; one 1024 wide leaves 984, so
    // the 680 limit stands. A root of 40 or less gives no positive room and is ignored.
    const FXint room = root->getWidth() - 40;
    if (room > 0 && w > room) w = room;
  }
  return w;
}

void FXQFinishDialog::setBannerColor(FXColor c) {
  bannerColumn->setBackColor(c);
  // Only direct children are coloured, which here are the two labels.
  for (FXWindow* w = bannerColumn->getFirst(); w; w = w->getNext()) w->setBackColor(c);
}
