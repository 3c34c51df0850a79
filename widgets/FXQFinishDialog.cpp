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
FXIcon* named(FXApp* app, const char* name) {
  auto* qapp = dynamic_cast<FXQuorvaneApp*>(app);
  return qapp ? qapp->createIcon(name, 0, 0, true) : nullptr;
}
}  // namespace

FXQFinishDialog::FXQFinishDialog(FXWindow* owner, const FXWString& title, const FXWString& text,
                                 FXIcon* banner, FXbool okCaption)
    : FXDialogBox(owner, title, 0xB20000, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4) {
  auto* row = new FXHorizontalFrame(this, 0x400, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  bannerColumn = new FXVerticalFrame(row, 0x3800, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  new FXLabel(bannerColumn, FXWString(), banner ? banner : named(getApp(), "banner.png"), 0, 0, 0,
              0, 0, 2, 2, 2, 2);
  new FXLabel(bannerColumn, FXWString(), named(getApp(), "quorvane.png"), 0, 0, 0, 0, 0, 2, 2, 2, 2);
  auto* right = new FXVerticalFrame(row, 0xC00, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  new FXLabel(right, FXWString(), named(getApp(), "congratulation.png"), 0x100000, 0, 0, 0, 0, 2,
              2, 2, 2);
  textView = new FXQTextView(right, nullptr, 0, 0x300480);
  textView->setText(text);
  buttonRow = new FXHorizontalFrame(right, 0x18014, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  new FXButton(buttonRow, FXWString(message_text(okCaption ? 102 : 87)), nullptr, this,
               FXDialogBox::ID_ACCEPT, 0x4106000, 0, 0, 0, 0, 20, 20, 2, 2);
}

FXint FXQFinishDialog::getDefaultWidth() {
  FXint w = FXDialogBox::getDefaultWidth();
  if (w > WRAP_WIDTH) w = WRAP_WIDTH;
  // On a screen narrower than that the dialog keeps a margin, so its borders stay seen.
  if (FXWindow* root = getApp() ? getApp()->getRootWindow() : nullptr) {
    const FXint room = root->getWidth() - 40;
    if (room > 0 && w > room) w = room;
  }
  return w;
}

void FXQFinishDialog::setBannerColor(FXColor c) {
  bannerColumn->setBackColor(c);
  for (FXWindow* w = bannerColumn->getFirst(); w; w = w->getNext()) w->setBackColor(c);
}
