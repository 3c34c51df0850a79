// The question put when a volume cannot be taken for exclusive use: an explanatory
// marked-up text beside a column of large buttons, each one way to go on. Option bits
// choose the buttons; the modal run answers the pressed button's index (0 for the close
// button, Escape and the close box).
#pragma once

#include "toolkit/FXDialogBox.h"

class FXQVoxLockDialog : public FXDialogBox {
  FXDECLARE(FXQVoxLockDialog)
public:
  // Option bits of the buttons (besides the window decorations; the close decoration
  // DECOR_CLOSE also gives the Cancel button).
  enum : FXuint {
    LOCK_CLOSE_PROGRAMS = 0x10000000,  // message 770, answers 1
    LOCK_RETRY = 0x08000000,           // message 767, answers 2
    LOCK_AT_NEXT_START = 0x20000000,   // message 769, answers 3
    LOCK_CONTINUE = 0x40000000,        // message 768, answers 3
  };
  enum {
    ID_TEXT = FXDialogBox::ID_LAST,  // a link in the text, passed on to the target
    ID_CANCEL_BUTTON,
    ID_CLOSE_PROGRAMS,
    ID_RETRY,
    ID_ALTERNATIVE,
    ID_LAST = ID_ALTERNATIVE + 3,
  };

  FXQVoxLockDialog(FXWindow* owner, FXuint opts);

  FXint getDefaultWidth() override;

  long onCmdText(FXObject*, FXSelector, void*);
  long onCmdChoice(FXObject*, FXSelector, void*);

protected:
  FXQVoxLockDialog() = default;
};
