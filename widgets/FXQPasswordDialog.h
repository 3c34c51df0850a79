// The password dialog: a picture, a text, a password (optionally after a user name), or,
// in its confirmation form, a password and a new one typed twice. Password fields hide
// their text and never hand it to the selection, the clipboard or a drag; wipePasswords
// overwrites what they hold once the caller has taken it.
#pragma once

#include "toolkit/FXDialogBox.h"

class FXTextField;

enum : FXuint {
  PASSWORD_USERNAME = 0x10000000,  // a user-name field first
  PASSWORD_CONFIRM = 0x20000000,   // password, new password and its confirmation
};

// Overwrites a string's characters (in every copy that shares them once each copy is
// wiped) and empties it.
void fxqWipe(FXWString& s);

class FXQPasswordDialog : public FXDialogBox {
  FXDECLARE(FXQPasswordDialog)
public:
  FXQPasswordDialog(FXWindow* owner, const FXWString& title, const FXWString& text,
                    FXuint opts = DECOR_TITLE | DECOR_BORDER);
  ~FXQPasswordDialog() override;

  FXWString getUserName() const;
  // Puts a name into the user-name field; a non-empty one moves the focus to the password.
  void setUserName(const FXWString& name);
  FXWString getPassword() const;
  FXWString getNewPassword() const;
  // Overwrites and empties every password field.
  void wipePasswords();

  FXTextField* getUserNameField() const { return userField; }
  FXTextField* getPasswordField() const { return passwordField; }
  FXTextField* getNewPasswordField() const { return newField; }
  FXTextField* getConfirmField() const { return confirmField; }

  long onCmdAccept(FXObject*, FXSelector, void*);

protected:
  FXQPasswordDialog() = default;

private:
  FXTextField* userField = nullptr;
  FXTextField* passwordField = nullptr;
  FXTextField* newField = nullptr;
  FXTextField* confirmField = nullptr;
};
