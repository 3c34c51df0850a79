/*
 * Wraps a colour selector in a dialog and reports its colour to the dialog's target. Both
 * constructors call build(), which creates the selector and points its two buttons at the dialog.
 * Changes go out as SEL_CHANGED while the user picks, and accepting sends SEL_COMMAND with the
 * final colour.
 */
#include "toolkit/FXColorDialog.h"

#include <cstdint>

#include "toolkit/FXButton.h"
#include "toolkit/FXColorSelector.h"

FXDEFMAP(FXColorDialog) FXColorDialogMap[] = {
    FXMAPFUNC(SEL_CHANGED, FXColorDialog::ID_COLORSELECTOR, FXColorDialog::onChgColor),
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_ACCEPT, FXColorDialog::onCmdAccept),
};
FXIMPLEMENT(FXColorDialog, FXDialogBox, FXColorDialogMap, ARRAYNUMBER(FXColorDialogMap))

FXColorDialog::FXColorDialog(FXWindow* own, const FXWString& title, FXuint opts, FXint x,
                             FXint y, FXint w, FXint h)
    : FXDialogBox(own, title, opts | DECOR_TITLE | DECOR_BORDER | DECOR_CLOSE, x, y, w, h, 0, 0,
                  0, 0, 0, 0) {
  build();
}

FXColorDialog::FXColorDialog(FXApp* a, const FXWString& title, FXuint opts, FXint x, FXint y,
                             FXint w, FXint h)
    : FXDialogBox(a, title, opts | DECOR_TITLE | DECOR_BORDER | DECOR_CLOSE, x, y, w, h, 0, 0, 0,
                  0, 0, 0) {
  build();
}

void FXColorDialog::build() {
  // The accessors below use colorbox without a null test, so this must run during construction.
  colorbox = new FXColorSelector(this, this, ID_COLORSELECTOR, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  colorbox->acceptButton()->setTarget(this);
  colorbox->acceptButton()->setSelector(FXDialogBox::ID_ACCEPT);
  colorbox->cancelButton()->setTarget(this);
  // Cancel goes straight to the base class's handling, and no SEL_COMMAND is sent from here.
  colorbox->cancelButton()->setSelector(FXDialogBox::ID_CANCEL);
}

void FXColorDialog::setRGBA(FXColor clr) { colorbox->setRGBA(clr); }

FXColor FXColorDialog::getRGBA() const { return colorbox->getRGBA(); }

void FXColorDialog::setOpaqueOnly(bool on) { colorbox->setOpaqueOnly(on); }

bool FXColorDialog::isOpaqueOnly() const { return colorbox->isOpaqueOnly(); }

long FXColorDialog::onChgColor(FXObject*, FXSelector, void* ptr) {
  // Passes on the target's answer; without a target the change counts as unhandled.
  return target && target->handle(this, FXSEL(SEL_CHANGED, message), ptr);
}

long FXColorDialog::onCmdAccept(FXObject* sender, FXSelector sel, void* ptr) {
  // The final colour goes out before the modal loop ends.
  if (target)
    target->handle(this, FXSEL(SEL_COMMAND, message),
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(getRGBA())));
  return FXDialogBox::onCmdAccept(sender, sel, ptr);
}
