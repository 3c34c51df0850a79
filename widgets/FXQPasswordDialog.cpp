/*
 * Asks for a password, with a user name field or a new password and its confirmation added
 * according to the option bits. The constructor builds the fields, and the getters and the wiping
 * code treat optional ones that were not built as null. OK arrives at onCmdAccept(), which lets
 * the base class accept only if the new password and its confirmation agree. The caller reads the
 * texts while the dialog still exists, because its destructor wipes the password fields.
 */
#include "widgets/FXQPasswordDialog.h"

#include <cstring>

#include "resources/catalog.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXMatrix.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXTextField.h"
#include "widgets/FXQImages.h"
#include "widgets/FXQMessageBox.h"
#include "widgets/FXQuorvaneApp.h"

// clang-format off
FXDEFMAP(FXQPasswordDialog) FXQPasswordDialogMap[] = {
  //________Message_Type______ID_____________________________Message_Handler________
  FXMAPFUNC(SEL_COMMAND,  FXDialogBox::ID_ACCEPT,   FXQPasswordDialog::onCmdAccept),
};
// clang-format on

FXIMPLEMENT(FXQPasswordDialog, FXDialogBox, FXQPasswordDialogMap, ARRAYNUMBER(FXQPasswordDialogMap))

void fxqWipe(FXWString& s) { s.wipe(); }

namespace {

FXWString msg(int n) { return FXWString(message_text(n)); }

const FXuint kButtonOptions = FXuint(ICON_BEFORE_TEXT) | FRAME_RAISED | FRAME_THICK;

// Adds one row to the two-column matrix: the label must be created before the field, since
// children fill the cells in creation order. A help of 0 sets no topic.
FXTextField* field(FXMatrix* matrix, int label, FXuint opts, FXint help) {
  new FXLabel(matrix, msg(label), nullptr, ICON_BEFORE_TEXT, 0, 0, 0, 0, 2, 2, 2, 2);
  auto* f = new FXTextField(matrix, 0, nullptr, 0, opts, 0, 0, 0, 0, 2, 2, 2, 2);
  if (help) f->setHelpTopic(help);
  return f;
}

void wipeField(FXTextField* f) {
  // Optional fields may be absent, so null is accepted.
  if (!f) return;
  // The field's own text, overwritten in place before it is emptied.
  fxqWipe(const_cast<FXWString&>(f->getText()));
  // Comes after the overwriting: emptying first could release the buffer with the characters still
  // in it.
  f->setText(FXWString());
}

}  // namespace

FXQPasswordDialog::FXQPasswordDialog(FXWindow* owner, const FXWString& title,
                                     const FXWString& text, FXuint opts)
    : FXDialogBox(owner, title, opts, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4) {
  FXIcon* picture = nullptr;
  // Only this application class offers createIcon(); under another one the picture stays null and
  // the label is built without an icon.
  if (auto* app = dynamic_cast<FXQuorvaneApp*>(getApp()))
    picture = app->createIcon(fxqPasswordPicture.data, 0, 0xFF000000, false, fxqPasswordPicture.size);
  new FXLabel(this, FXWString(), picture, ICON_BEFORE_TEXT, 0, 0, 0, 0, 0, 0, 0, 0);
  auto* column = new FXVerticalFrame(this, LAYOUT_FILL, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  new FXLabel(column, text, nullptr,
              FXuint(ICON_BEFORE_TEXT) | JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_RESERVED_2, 0, 0, 0,
              0, 2, 2, 2, 2);
  auto* matrix = new FXMatrix(column, 2, FXuint(MATRIX_BY_COLUMNS) | LAYOUT_FILL_X, 0, 0, 0, 0, 4,
                              4, 4, 4, 4, 4);
  const FXuint plain = FXuint(FRAME_SUNKEN) | LAYOUT_FILL_X | LAYOUT_FILL_COLUMN;
  const FXuint hidden = plain | TEXTFIELD_PASSWD;
  // The PASSWORD_ bits travel in the same word as the window options, which also goes to the base
  // class.
  if (opts & PASSWORD_USERNAME) userField = field(matrix, 1434, plain, 0);
  // Both branches set passwordField, so other methods use it without a null test. With
  // PASSWORD_CONFIRM it is the first of three fields, and the new password is read through
  // getNewPassword().
  if (opts & PASSWORD_CONFIRM) {
    passwordField = field(matrix, 945, hidden, 1012);
    newField = field(matrix, 930, hidden, 1013);
    confirmField = field(matrix, 1227, hidden, 1014);
  } else {
    passwordField = field(matrix, 1041, hidden, 1015);
  }
  auto* buttons =
      new FXHorizontalFrame(column, FXuint(PACK_UNIFORM_WIDTH) | LAYOUT_RIGHT | LAYOUT_BOTTOM, 0, 0,
                            0, 0, 4, 4, 4, 4, 4, 4);
  auto* ok = new FXButton(buttons, msg(102), nullptr, this, FXDialogBox::ID_ACCEPT,
                          kButtonOptions | BUTTON_DEFAULT, 0, 0, 0, 0, 20, 20, 2, 2);
  ok->setHelpTopic(1000);
  auto* cancel = new FXButton(buttons, msg(77), nullptr, this, FXDialogBox::ID_CANCEL,
                              kButtonOptions, 0, 0, 0, 0, 20, 20, 2, 2);
  cancel->setHelpTopic(1001);
  (userField ? userField : passwordField)->setFocus();
}

// Runs before the base class destructors, while the child fields still exist.
FXQPasswordDialog::~FXQPasswordDialog() { wipePasswords(); }

FXWString FXQPasswordDialog::getUserName() const {
  return userField ? userField->getText() : FXWString();
}

void FXQPasswordDialog::setUserName(const FXWString& name) {
  if (!userField) return;
  userField->setText(name);
  // With a name already filled in, the focus moves on to the password; an empty name leaves it
  // where it was.
  if (!name.isEmpty()) passwordField->handle(this, FXSEL(SEL_FOCUS_SELF, 0), nullptr);
}

// Call it before wipePasswords() or the destructor, as both empty the field.
FXWString FXQPasswordDialog::getPassword() const { return passwordField->getText(); }

FXWString FXQPasswordDialog::getNewPassword() const {
  return newField ? newField->getText() : FXWString();
}

// Can be called repeatedly. The user name is left as it is.
void FXQPasswordDialog::wipePasswords() {
  wipeField(passwordField);
  wipeField(newField);
  wipeField(confirmField);
}

long FXQPasswordDialog::onCmdAccept(FXObject* sender, FXSelector sel, void* ptr) {
  // Compared exactly: case and every character count.
  if (newField && confirmField && newField->getText() != confirmField->getText()) {
    FXQMessageBoxRequest request;
    request.owner = this;
    request.kind = 0;
    request.text = msg(929);
    showMessageBox(request);
    // Reports the message as handled without calling the base class, so the dialog is not accepted
    // and the typed texts stay for correction.
    return 1;
  }
  return FXDialogBox::onCmdAccept(sender, sel, ptr);
}
