// The archive password prompt: the file layer's password call-back, asked through the
// password dialog. One dialog serves the prompts of a nesting and goes when the outermost
// ends. Nothing that was typed outlives the hand-over: the copies handed to the file
// object, the strings read from the dialog and the dialog's fields are overwritten.
#include <cstring>
#include <vector>

#include "resources/catalog.h"
#include "resources/format.h"
#include "widgets/FXQPasswordDialog.h"
#include "widgets/FXQuorvaneApp.h"

namespace {

int promptDepth = 0;
FXQPasswordDialog* promptDialog = nullptr;

// A NUL-terminated copy that the caller wipes.
std::vector<char16_t> terminated(const FXWString& s) {
  std::vector<char16_t> out(static_cast<std::size_t>(s.length()) + 1, 0);
  s.extract(0, s.length(), out.data());
  return out;
}

void wipe(std::vector<char16_t>& v) {
  volatile char16_t* p = v.data();
  for (std::size_t i = 0; i < v.size(); ++i) p[i] = 0;
}

}  // namespace

bool FXQuorvaneApp::askPassword(file_object* file, const char16_t* name) {
  if (promptDepth++ == 0) suspend();
  // The wait cursor goes completely while the user types; its count comes back after.
  const FXuint waiting = getWaitCount();
  endWaitCursor(true);

  bool confirmed = false;
  auto* archive = dynamic_cast<i_dir*>(file);
  i_dir::iterator* entry = archive ? archive->self() : nullptr;
  i_dir* parent = entry ? archive->open_dir(u"..") : nullptr;
  i_dir::iterator* parentEntry = parent ? parent->self() : nullptr;
  if (parentEntry) {
    FXWString location(parentEntry->display_name());
    location.toTitle(nullptr);
    if (!promptDialog) {
      icu::Formattable args[2] = {icu::Formattable(icu::UnicodeString(entry->display_name())),
                                  icu::Formattable(location)};
      icu::UnicodeString text;
      UErrorCode status = U_ZERO_ERROR;
      format_message(icu::UnicodeString(message_text(196)), args, 2, text, status);
      promptDialog = new FXQPasswordDialog(
          getOwnerWindow(), FXWString(message_text(197)), FXWString(text),
          FXuint(PASSWORD_USERNAME) | DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER);
    }
    promptDialog->setUserName(name ? FXWString(name) : FXWString());
    // A nested request while the dialog is on screen is not shown.
    if (!promptDialog->id()) confirmed = promptDialog->execute(PLACEMENT_OWNER) != 0;
    if (confirmed) {
      FXWString user = promptDialog->getUserName();
      FXWString password = promptDialog->getPassword();
      std::vector<char16_t> userCopy = terminated(user), passwordCopy = terminated(password);
      password_request request;
      request.user = userCopy.data();
      request.password = passwordCopy.data();
      file->control(&request);
      wipe(userCopy);
      wipe(passwordCopy);
      fxqWipe(user);
      fxqWipe(password);
    }
    promptDialog->wipePasswords();
  }
  delete parentEntry;
  delete parent;
  delete entry;

  for (FXuint i = getWaitCount(); i < waiting; ++i) beginWaitCursor();
  if (--promptDepth == 0) {
    if (promptDialog) {
      promptDialog->destroy();
      delete promptDialog;
      promptDialog = nullptr;
    }
    resume();
  }
  return confirmed;
}
