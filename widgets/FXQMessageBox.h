// Message boxes: every question and notice of the program. showMessageBox takes a request,
// may answer at once from the settings' "DontShow" section, and otherwise builds the box
// under the GUI lock, runs it modally and returns the value of the pressed button. Any
// thread may ask: on another thread the box runs there while that thread holds the lock.
//
// A silenced kind-4 box answers 1 without being shown: no kind-4 box may guard a step that
// changes a disk.
#pragma once

#include "toolkit/FXDialogBox.h"

class FXHorizontalFrame;
class FXIcon;
class FXQTextView;

struct FXQMessageBoxRequest {
  FXWindow* owner = nullptr;  // must not be null: its application runs the box
  int kind = 0;               // 0 error, 1 warning, 2 question, 3 information, 4 silenceable
  FXWString text;             // marked-up; put data into it escaped (FXQTextView::escape)
  FXWString title;            // empty: the kind's title
  FXuint buttons = 0;         // button bits; bits 28-31 the default button's position
  FXWString extra;            // captions of the custom buttons, separated by tabs
  FXWString key;              // kind 4: key in "DontShow"; empty: never silenced
};

// Buttons (their answers) in the order they are made, left to right.
enum : FXuint {
  MBOX_OK = 0x1,
  MBOX_YES = 0x4,
  MBOX_ABORT = 0x10,
  MBOX_RETRY = 0x20,
  MBOX_TRY_AGAIN = 0x40,
  MBOX_IGNORE = 0x80,
  MBOX_IGNORE_ALL = 0x100,
  MBOX_NO = 0x8,
  MBOX_CANCEL = 0x2,
  MBOX_CUSTOM_1 = 0x200,
  MBOX_CUSTOM_2 = 0x400,
  MBOX_CUSTOM_3 = 0x800,
  MBOX_CUSTOM_4 = 0x1000,
};
// The default button's position (from 0) in the bits of a request.
inline FXuint MBOX_DEFAULT(FXuint position) { return position << 28; }

// The pressed button's value, 2 for cancel, or 1 at once for a silenced kind-4 box.
int showMessageBox(const FXQMessageBoxRequest& request);

class FXQMessageBox;
FXQMessageBox* makeMessageBox(FXWindow* owner, int kind, const FXWString& text,
                              const FXWString& title, FXuint buttons, const FXWString& extra,
                              const FXWString& key);

class FXQMessageBox : public FXDialogBox {
  FXDECLARE(FXQMessageBox)
public:
  enum { ID_DONTSHOW = FXDialogBox::ID_LAST, ID_BUTTON_FIRST = 0x42, ID_BUTTON_LAST = 0x1041 };
  static constexpr FXint WRAP_WIDTH = 450;

  FXQMessageBox(FXWindow* owner, const FXWString& title, const FXWString& text, FXuint buttons,
                FXIcon* icon, FXuint opts, const FXWString& extra, bool withCheckBox,
                const FXWString& key);

  // Every button as wide as the widest (at least 80).
  virtual void equalizeButtons();
  void layout() override;
  FXint getDefaultWidth() override;

  FXHorizontalFrame* getButtonRow() const { return buttonRow; }
  bool isSilenced() const { return dontShow; }

  long onCmdDontShow(FXObject*, FXSelector, void*);
  long onCmdButton(FXObject*, FXSelector, void*);

protected:
  FXQMessageBox() = default;

private:
  FXHorizontalFrame* buttonRow = nullptr;
  bool dontShow = false;
  FXQTextView* textView = nullptr;
};
