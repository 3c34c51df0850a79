// Text fields: one line of editable UTF-16 text in a sunken frame, with a blinking cursor,
// a selection made by the pointer or Shift with the motion keys, insert and overstrike
// typing, BackSpace and Delete, and cut, copy and paste through the application's
// clipboard and primary selection. Each edit sends SEL_CHANGED to the target; Return, and
// leaving the field after an edit, send SEL_COMMAND (both with a pointer to the text as an
// FXWString). A Return the target does not take goes on to the shell's default button.
//
// TEXTFIELD_PASSWD hides the text: it is drawn as one '*' per character and never leaves
// the field through the selection, the clipboard or a cut; only getText and the value
// messages give it to the program.
#pragma once

#include "toolkit/FXFrame.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXWString.h"

class FXFont;
struct FXEvent;

enum : FXuint {
  TEXTFIELD_PASSWD = 0x00800000,
  TEXTFIELD_INTEGER = 0x01000000,
  TEXTFIELD_REAL = 0x02000000,
  TEXTFIELD_READONLY = 0x04000000,
  TEXTFIELD_ENTER_ONLY = 0x08000000,
  TEXTFIELD_LIMITED = 0x10000000,
  TEXTFIELD_OVERSTRIKE = 0x20000000,
  TEXTFIELD_NORMAL = FRAME_SUNKEN | FRAME_THICK
};

class FXTextField : public FXFrame {
  FXDECLARE(FXTextField)
public:
  enum {
    ID_CURSOR_HOME = FXFrame::ID_LAST,
    ID_CURSOR_END,
    ID_CURSOR_RIGHT,
    ID_CURSOR_LEFT,
    ID_MARK,
    ID_EXTEND,
    ID_SELECT_ALL,
    ID_DESELECT_ALL,
    ID_CUT_SEL,
    ID_COPY_SEL,
    ID_PASTE_SEL,
    ID_DELETE_SEL,
    ID_OVERST_STRING,
    ID_INSERT_STRING,
    ID_BACKSPACE,
    ID_DELETE,
    ID_TOGGLE_EDITABLE,
    ID_TOGGLE_OVERSTRIKE,
    ID_BLINK,
    ID_LAST
  };

  FXTextField(FXWindow* parent, FXint ncols, FXObject* target = nullptr, FXSelector sel = 0,
              FXuint opts = TEXTFIELD_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0,
              FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD,
              FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);
  ~FXTextField() override;

  // The text; setting it puts the cursor at the end, drops the selection and tells nobody.
  void setText(const FXWString& text);
  const FXWString& getText() const { return contents; }
  void setEditable(bool edit = true);
  bool isEditable() const { return !(options & TEXTFIELD_READONLY); }
  void setOverstrike(bool over = true);
  bool isOverstrike() const { return (options & TEXTFIELD_OVERSTRIKE) != 0; }
  // Positions are UTF-16 indexes, kept on character boundaries.
  void setCursorPos(FXint pos);
  FXint getCursorPos() const { return cursor; }
  void setAnchorPos(FXint pos);
  FXint getAnchorPos() const { return anchor; }
  void setNumColumns(FXint cols);
  FXint getNumColumns() const { return columns; }
  void setFont(FXFont* f);
  FXFont* getFont() const { return font; }
  void setTextColor(FXColor c);
  FXColor getTextColor() const { return textColor; }
  void setSelBackColor(FXColor c);
  FXColor getSelBackColor() const { return selbackColor; }
  void setSelTextColor(FXColor c);
  FXColor getSelTextColor() const { return seltextColor; }
  void setCursorColor(FXColor c);
  FXColor getCursorColor() const { return cursorColor; }
  // JUSTIFY_LEFT (also when neither is given), JUSTIFY_RIGHT, or both for centred.
  void setJustify(FXuint mode);
  FXuint getJustify() const { return options & JUSTIFY_HZ_APART; }
  // The TEXTFIELD_* bits; turning on TEXTFIELD_PASSWD gives up the selection and clipboard.
  void setTextStyle(FXuint style);
  FXuint getTextStyle() const;
  void setHelpText(const FXWString& text) { help = text; }
  const FXWString& getHelpText() const { return help; }
  void setTipText(const FXWString& text) { tip = text; }
  const FXWString& getTipText() const { return tip; }
  bool isPasswordMode() const { return (options & TEXTFIELD_PASSWD) != 0; }

  // Selection: the text between the anchor and the cursor.
  bool selectAll();
  bool setSelection(FXint pos, FXint len);
  bool extendSelection(FXint pos);
  bool killSelection();
  bool hasSelectedText() const { return anchor != cursor; }
  bool isPosSelected(FXint pos) const;
  // The selected text; empty in password mode.
  FXWString getSelectedText() const;
  bool isPosVisible(FXint pos) const;
  void makePositionVisible(FXint pos);
  // The character boundary nearest to a point of the field (x in field coordinates).
  FXint index(FXint x) const;
  // The x of a text position in field coordinates.
  FXint coord(FXint pos) const;
  // The text as drawn: the contents, or one '*' per character in password mode.
  FXWString shownText() const;
  // The text is where it goes: edits made by the user, or the program replaying them.
  // Each answers false (and changes nothing) when the field is not editable or the result
  // is refused by the integer, real or column limit.
  bool insertText(const FXWString& text, bool notify = true);
  bool overstrikeText(const FXWString& text, bool notify = true);
  bool deleteSelection(bool notify = true);
  // Clipboard and selection; copy and cut do nothing in password mode.
  bool cutSelection();
  bool copySelection();
  bool pasteClipboard();
  bool pasteSelection();

  bool canFocus() const override { return true; }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  void enable() override;
  void disable() override;
  // The stock look; with option 0x1000 the theme's drawTextField draws the frame first.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onMiddleBtnPress(FXObject*, FXSelector, void*);
  long onMiddleBtnRelease(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onBlink(FXObject*, FXSelector, void*);
  long onSelectionLost(FXObject*, FXSelector, void*);
  long onSelectionRequest(FXObject*, FXSelector, void*);
  long onClipboardLost(FXObject*, FXSelector, void*);
  long onClipboardRequest(FXObject*, FXSelector, void*);
  long onQueryTip(FXObject*, FXSelector, void*);
  long onCmdSetValue(FXObject*, FXSelector, void*);
  long onCmdSetIntValue(FXObject*, FXSelector, void*);
  long onCmdGetIntValue(FXObject*, FXSelector, void*);
  long onCmdSetRealValue(FXObject*, FXSelector, void*);
  long onCmdGetRealValue(FXObject*, FXSelector, void*);
  long onCmdSetStringValue(FXObject*, FXSelector, void*);
  long onCmdGetStringValue(FXObject*, FXSelector, void*);
  long onCmdCursorHome(FXObject*, FXSelector, void*);
  long onCmdCursorEnd(FXObject*, FXSelector, void*);
  long onCmdCursorRight(FXObject*, FXSelector, void*);
  long onCmdCursorLeft(FXObject*, FXSelector, void*);
  long onCmdMark(FXObject*, FXSelector, void*);
  long onCmdExtend(FXObject*, FXSelector, void*);
  long onCmdSelectAll(FXObject*, FXSelector, void*);
  long onCmdDeselectAll(FXObject*, FXSelector, void*);
  long onCmdCutSel(FXObject*, FXSelector, void*);
  long onCmdCopySel(FXObject*, FXSelector, void*);
  long onCmdPasteSel(FXObject*, FXSelector, void*);
  long onCmdDeleteSel(FXObject*, FXSelector, void*);
  long onCmdOverstString(FXObject*, FXSelector, void*);
  long onCmdInsertString(FXObject*, FXSelector, void*);
  long onCmdBackspace(FXObject*, FXSelector, void*);
  long onCmdDelete(FXObject*, FXSelector, void*);
  long onCmdToggleEditable(FXObject*, FXSelector, void*);
  long onCmdToggleOverstrike(FXObject*, FXSelector, void*);

protected:
  FXTextField() = default;
  // Measures of the shown text.
  FXint textWidth(FXint from, FXint to) const;
  FXint textHeight() const;
  // The first x of the text (border, padding, justification and scrolling applied).
  FXint textStart() const;
  // Character boundaries before and after a position (surrogate pairs stay whole).
  FXint prevPos(FXint pos) const;
  FXint nextPos(FXint pos) const;
  FXint wordStart(FXint pos) const;
  FXint wordEnd(FXint pos) const;
  bool isDelimiter(FXwchar c) const;
  // Whether a key press is one the field acts on (its release is then the field's too).
  bool handlesKey(const FXEvent* ev) const;
  // Whether a whole text would be accepted by the integer, real and column limits.
  bool acceptable(const FXWString& text) const;
  // Puts replacement in place of the text from start to end.
  bool replaceRange(FXint start, FXint end, const FXWString& replacement, bool notify);
  void changed(bool notify);
  void moveCursor(FXint pos, bool extend);
  // Owns the primary selection while text is selected (never in password mode).
  void claimSelection();
  void showCaret(bool on);
  // The area of the cursor, for repainting it.
  void updateCursor();
  void stopBlinking();

  FXWString contents;
  FXWString delimiters;
  FXWString clipped;  // what the clipboard holds while this field owns it
  FXFont* font = nullptr;
  FXColor textColor = 0xff000000;
  FXColor selbackColor = 0xff800000;
  FXColor seltextColor = 0xffffffff;
  FXColor cursorColor = 0xff000000;
  FXint cursor = 0;
  FXint anchor = 0;
  FXint columns = 0;
  FXint shift = 0;
  FXWString help, tip;
};
