/*
 * Edits one line of UTF-16 text held in contents, with cursor and anchor as offsets into it;
 * something is selected while the two differ. Edits by key, paste or command end in replaceRange,
 * which builds the new text, checks it with acceptable, stores it and reports it through changed.
 * setText skips that check and does not tell the target. Painting and pointer hits both start from
 * textStart, whose shift makePositionVisible maintains. FLAG_CHANGED marks an edit not yet
 * reported by SEL_COMMAND, which Return or losing the focus sends.
 */
#include "toolkit/FXTextField.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unicode/utf16.h>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxdiag.h"
#include "toolkit/fxkeys.h"

// Raw events use selector id 0, while editing actions have command ids. onKeyPress sends several
// of its actions through those same ids, so a key and a menu command run one handler.
FXDEFMAP(FXTextField) FXTextFieldMap[] = {
    FXMAPFUNC(SEL_KEYPRESS, 0, FXTextField::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXTextField::onKeyRelease),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXTextField::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXTextField::onLeftBtnRelease),
    FXMAPFUNC(SEL_MIDDLEBUTTONPRESS, 0, FXTextField::onMiddleBtnPress),
    FXMAPFUNC(SEL_MIDDLEBUTTONRELEASE, 0, FXTextField::onMiddleBtnRelease),
    FXMAPFUNC(SEL_MOTION, 0, FXTextField::onMotion),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXTextField::onUngrabbed),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXTextField::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXTextField::onFocusOut),
    FXMAPFUNC(SEL_TIMEOUT, FXTextField::ID_BLINK, FXTextField::onBlink),
    FXMAPFUNC(SEL_SELECTION_LOST, 0, FXTextField::onSelectionLost),
    FXMAPFUNC(SEL_SELECTION_REQUEST, 0, FXTextField::onSelectionRequest),
    FXMAPFUNC(SEL_CLIPBOARD_LOST, 0, FXTextField::onClipboardLost),
    FXMAPFUNC(SEL_CLIPBOARD_REQUEST, 0, FXTextField::onClipboardRequest),
    FXMAPFUNC(SEL_UPDATE, FXWindow::ID_QUERY_TIP, FXTextField::onQueryTip),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXTextField::onCmdSetValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXTextField::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXTextField::onCmdGetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETREALVALUE, FXTextField::onCmdSetRealValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETREALVALUE, FXTextField::onCmdGetRealValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE, FXTextField::onCmdSetStringValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE, FXTextField::onCmdGetStringValue),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_CURSOR_HOME, FXTextField::onCmdCursorHome),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_CURSOR_END, FXTextField::onCmdCursorEnd),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_CURSOR_RIGHT, FXTextField::onCmdCursorRight),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_CURSOR_LEFT, FXTextField::onCmdCursorLeft),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_MARK, FXTextField::onCmdMark),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_EXTEND, FXTextField::onCmdExtend),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_SELECT_ALL, FXTextField::onCmdSelectAll),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_DESELECT_ALL, FXTextField::onCmdDeselectAll),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_CUT_SEL, FXTextField::onCmdCutSel),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_COPY_SEL, FXTextField::onCmdCopySel),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_PASTE_SEL, FXTextField::onCmdPasteSel),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_DELETE_SEL, FXTextField::onCmdDeleteSel),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_OVERST_STRING, FXTextField::onCmdOverstString),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_INSERT_STRING, FXTextField::onCmdInsertString),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_BACKSPACE, FXTextField::onCmdBackspace),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_DELETE, FXTextField::onCmdDelete),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_TOGGLE_EDITABLE, FXTextField::onCmdToggleEditable),
    FXMAPFUNC(SEL_COMMAND, FXTextField::ID_TOGGLE_OVERSTRIKE, FXTextField::onCmdToggleOverstrike),
};
FXIMPLEMENT(FXTextField, FXFrame, FXTextFieldMap, ARRAYNUMBER(FXTextFieldMap))

namespace {

// The bits setTextStyle may change and getTextStyle returns; justification and frame bits are
// outside and survive a style change.
const FXuint kStyleMask = TEXTFIELD_PASSWD | TEXTFIELD_INTEGER | TEXTFIELD_REAL |
                          TEXTFIELD_READONLY | TEXTFIELD_ENTER_ONLY | TEXTFIELD_LIMITED |
                          TEXTFIELD_OVERSTRIKE;
// The frame option under which the theme draws the field's frame.
const FXuint kThemedFrame = 0x00001000;
// Space and tab are missing because isDelimiter adds them itself. The underscore is not a
// delimiter, so foo_bar is one word.
const FXwchar kDefaultDelimiters[] = u"~.,/\\`'!@#$%^&*()-=+{}|[]\":;<>?";
const FXwchar kHidden = u'*';

bool isDigit(FXwchar c) { return c >= u'0' && c <= u'9'; }

// A whole or partly typed integer: an optional sign and digits.
bool partialInteger(const FXWString& s) {
  // The empty text and a lone sign pass, or typing -5 would be refused at its first key. A text
  // such as 12a fails at the letter.
  FXint i = 0, n = s.length();
  if (i < n && (s.charAt(i) == u'-' || s.charAt(i) == u'+')) i++;
  for (; i < n; ++i)
    if (!isDigit(s.charAt(i))) return false;
  return true;
}

// A whole or partly typed real number: sign, digits, a point, digits, then an exponent
// letter with its own sign and digits.
bool partialReal(const FXWString& s) {
  FXint i = 0, n = s.length();
  if (i < n && (s.charAt(i) == u'-' || s.charAt(i) == u'+')) i++;
  // Records a digit before or after the point, since an exponent needs one in front: 1.5e- passes
  // as partly typed, while e5 and .e5 are refused.
  bool digits = false;
  while (i < n && isDigit(s.charAt(i))) i++, digits = true;
  if (i < n && s.charAt(i) == u'.') {
    i++;
    while (i < n && isDigit(s.charAt(i))) i++, digits = true;
  }
  if (i < n && (s.charAt(i) == u'e' || s.charAt(i) == u'E')) {
    if (!digits) return false;
    i++;
    if (i < n && (s.charAt(i) == u'-' || s.charAt(i) == u'+')) i++;
    while (i < n && isDigit(s.charAt(i))) i++;
  }
  // Whatever is left over after the exponent, such as a second point, makes the text unacceptable.
  return i == n;
}

// The first line of a pasted text: a single-line field keeps nothing after a line break.
FXWString firstLine(const FXWString& s) {
  FXint n = s.length();
  for (FXint i = 0; i < n; ++i)
    if (s.charAt(i) == u'\n' || s.charAt(i) == u'\r') return FXWString(s.getBuffer(), i);
  return s;
}

FXWString decimal(long long v) { return FXWString::fromUtf8(std::to_string(v).c_str()); }

const FXEvent* eventOf(const void* ptr) { return static_cast<const FXEvent*>(ptr); }

}  // namespace

FXTextField::FXTextField(FXWindow* p, FXint ncols, FXObject* tgt, FXSelector sel, FXuint opts,
                         FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt,
                         FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb), delimiters(kDefaultDelimiters) {
  target = tgt;
  message = sel;
  // A negative column count becomes 0; columns is both the default width in characters and the
  // length limit of TEXTFIELD_LIMITED.
  columns = ncols < 0 ? 0 : ncols;
  // Without an application no font is taken here, which is why measuring and painting test font
  // before using it.
  if (app) {
    font = app->getNormalFont();
    backColor = app->getBackColor();
    textColor = app->getForeColor();
    selbackColor = app->getSelbackColor();
    seltextColor = app->getSelforeColor();
    cursorColor = app->getForeColor();
  }
  flags |= FLAG_ENABLED;
}

FXTextField::~FXTextField() {
  // A blink timer still pending would otherwise be delivered to a destroyed field.
  stopBlinking();
  // The clipboard copy of a cut or copy does not outlive the field.
  clipped.remove();
}

// ---- measuring ------------------------------------------------------------------------------

FXWString FXTextField::shownText() const {
  // Password mode gives one star per character, not per UTF-16 unit: a surrogate pair is stepped
  // over by nextPos and yields a single star.
  if (!isPasswordMode()) return contents;
  FXWString out;
  FXint n = contents.length();
  for (FXint i = 0; i < n; i = nextPos(i)) out.append(kHidden);
  return out;
}

// Measures the units from from up to but not including to. In password mode the width is the
// character count times one star's width, so that it matches what shownText draws.
FXint FXTextField::textWidth(FXint from, FXint to) const {
  if (!font || to <= from) return 0;
  if (isPasswordMode()) {
    FXint chars = 0;
    for (FXint i = from; i < to; i = nextPos(i)) chars++;
    return chars * font->getTextWidth(&kHidden, 1);
  }
  return font->getTextWidth(contents.getBuffer() + from, static_cast<FXuint>(to - from));
}

FXint FXTextField::textHeight() const { return font ? font->getFontHeight() : 1; }

// The window x where the text begins, scrolling included. Both justify bits together mean centred:
// with left 4, right 104 and a text 40 wide it starts at 4 + (100 - 40) / 2 = 34, plus shift.
FXint FXTextField::textStart() const {
  FXint left = border + padleft, right = width - border - padright;
  FXint tw = textWidth(0, contents.length());
  FXuint j = options & JUSTIFY_HZ_APART;
  if (j == JUSTIFY_RIGHT) return right - tw + shift;
  if (j == JUSTIFY_HZ_APART) return left + (right - left - tw) / 2 + shift;
  return left + shift;
}

FXint FXTextField::coord(FXint pos) const { return textStart() + textWidth(0, pos); }

// Walks the character boundaries from the left. With characters 8 wide from x = 4, a point at 8 is
// equally far from both sides and gives 0, and 9 gives 1. Points left of the text give 0, points
// beyond it the length.
FXint FXTextField::index(FXint x) const {
  FXint n = contents.length();
  FXint prev = 0, px = textStart();
  while (prev < n) {
    FXint next = nextPos(prev);
    FXint nx = px + textWidth(prev, next);
    // The nearer of the two boundaries around the point.
    if (x < nx) return (x - px) <= (nx - x) ? prev : next;
    prev = next;
    px = nx;
  }
  return n;
}

// Steps back one character, taking both halves of a surrogate pair together, so a cursor moved by
// it does not land between them. At 0 it stays at 0.
FXint FXTextField::prevPos(FXint pos) const {
  if (pos <= 0) return 0;
  pos--;
  if (pos > 0 && U16_IS_TRAIL(contents.charAt(pos)) && U16_IS_LEAD(contents.charAt(pos - 1)))
    pos--;
  return pos;
}

// The counterpart of prevPos; at the end it returns the length, which lets loops over the
// characters stop there.
FXint FXTextField::nextPos(FXint pos) const {
  FXint n = contents.length();
  if (pos >= n) return n;
  pos++;
  if (pos < n && U16_IS_TRAIL(contents.charAt(pos)) && U16_IS_LEAD(contents.charAt(pos - 1)))
    pos++;
  return pos;
}

bool FXTextField::isDelimiter(FXwchar c) const {
  return c == u' ' || c == u'\t' || delimiters.indexOf(c) >= 0;
}

// Passes the delimiters before pos first and then the word: in "foo bar", 7 gives 4, and 4 gives
// 0.
FXint FXTextField::wordStart(FXint pos) const {
  // In password mode the field is one word: nothing about the hidden text shows.
  if (isPasswordMode()) return 0;
  while (pos > 0 && isDelimiter(contents.charAt(pos - 1))) pos--;
  while (pos > 0 && !isDelimiter(contents.charAt(pos - 1))) pos--;
  return pos;
}

// Mirrors wordStart: in "foo bar", 0 gives 3, and 3 skips the blank and gives 7.
FXint FXTextField::wordEnd(FXint pos) const {
  FXint n = contents.length();
  if (isPasswordMode()) return n;
  while (pos < n && isDelimiter(contents.charAt(pos))) pos++;
  while (pos < n && !isDelimiter(contents.charAt(pos))) pos++;
  return pos;
}

bool FXTextField::isPosVisible(FXint pos) const {
  FXint x = coord(pos);
  return border + padleft <= x && x <= width - border - padright;
}

// Adjusts shift so that pos lies inside the paddings, and repaints if it moved. With left 4, right
// 104 and a left-justified text 150 wide, the end is at 154, so shift becomes -(154 - 103) = -51.
void FXTextField::makePositionVisible(FXint pos) {
  if (pos < 0) pos = 0;
  if (pos > contents.length()) pos = contents.length();
  FXint left = border + padleft, right = width - border - padright;
  // A field not yet sized, or too narrow for its paddings, has no room to scroll in, and shift is
  // left as it is.
  if (right <= left) return;
  FXint tw = textWidth(0, contents.length());
  FXint old = shift;
  if (tw <= right - left) {
    // It all fits: no scrolling.
    shift = 0;
  } else {
    // The right limit is right - 1, which leaves a pixel for the caret behind the last character.
    FXint x = coord(pos);
    if (x < left)
      shift += left - x;
    else if (x > right - 1)
      shift -= x - (right - 1);
    // Never scroll further than the text reaches.
    FXuint j = options & JUSTIFY_HZ_APART;
    // The text's start without scrolling, by the same three cases as textStart; the two must stay
    // in step.
    FXint base = j == JUSTIFY_RIGHT ? right - tw : j == JUSTIFY_HZ_APART ? left + (right - left - tw) / 2 : left;
    // These bounds close the gap after a deletion. In the example above, a text cut from 150 to
    // 120 has minShift = 103 - 124 = -21, so the old -51 is pulled back to -21.
    FXint minShift = (right - 1) - (base + tw), maxShift = left - base;
    if (shift < minShift) shift = minShift;
    if (shift > maxShift) shift = maxShift;
  }
  if (shift != old) update(0, 0, width, height);
}

// ---- setters --------------------------------------------------------------------------------

void FXTextField::setText(const FXWString& text) {
  FXWString line = firstLine(text);
  // Done while the old text is still there, since a selection request is answered from contents.
  if (hasSelection()) releaseSelection();
  if (isPasswordMode()) contents.wipe();
  contents = line;
  if (isPasswordMode()) line.wipe();
  // The cursor goes to the end with nothing selected, and the edit mark is cleared, so leaving the
  // field afterwards does not report this text as the user's edit.
  cursor = anchor = contents.length();
  shift = 0;
  flags &= ~FLAG_CHANGED;
  makePositionVisible(cursor);
  update(0, 0, width, height);
}

void FXTextField::setEditable(bool edit) {
  FXuint opts = edit ? options & ~TEXTFIELD_READONLY : options | TEXTFIELD_READONLY;
  if (opts == options) return;
  options = opts;
  update(0, 0, width, height);
}

void FXTextField::setOverstrike(bool over) {
  FXuint opts = over ? options | TEXTFIELD_OVERSTRIKE : options & ~TEXTFIELD_OVERSTRIKE;
  if (opts == options) return;
  options = opts;
  // Overstrike changes the caret's shape alone, so repainting its strip is enough.
  updateCursor();
}

// Clamps pos and moves the cursor but not the anchor, so a call by itself can create or change a
// selection. Callers that want none set anchor = cursor afterwards.
void FXTextField::setCursorPos(FXint pos) {
  FXint n = contents.length();
  pos = pos < 0 ? 0 : pos > n ? n : pos;
  // Never inside a surrogate pair.
  if (pos > 0 && pos < n && U16_IS_TRAIL(contents.charAt(pos)) &&
      U16_IS_LEAD(contents.charAt(pos - 1)))
    pos--;
  if (pos == cursor) return;
  // Called before and after the move, because the caret must vanish from its old place and appear
  // at the new one.
  updateCursor();
  cursor = pos;
  updateCursor();
}

// Clamps like setCursorPos but repaints nothing; the callers that change the highlight do that.
void FXTextField::setAnchorPos(FXint pos) {
  FXint n = contents.length();
  pos = pos < 0 ? 0 : pos > n ? n : pos;
  if (pos > 0 && pos < n && U16_IS_TRAIL(contents.charAt(pos)) &&
      U16_IS_LEAD(contents.charAt(pos - 1)))
    pos--;
  anchor = pos;
}

void FXTextField::setNumColumns(FXint cols) {
  if (cols < 0) cols = 0;
  if (cols == columns) return;
  columns = cols;
  recalc();
  update(0, 0, width, height);
}

void FXTextField::setFont(FXFont* f) {
  if (!f) fxerror("%s::setFont: NULL font specified.\n", getClassName());
  if (f == font) return;
  font = f;
  recalc();
  update(0, 0, width, height);
}

void FXTextField::setTextColor(FXColor c) {
  if (c == textColor) return;
  textColor = c;
  update(0, 0, width, height);
}

void FXTextField::setSelBackColor(FXColor c) {
  if (c == selbackColor) return;
  selbackColor = c;
  update(0, 0, width, height);
}

void FXTextField::setSelTextColor(FXColor c) {
  if (c == seltextColor) return;
  seltextColor = c;
  update(0, 0, width, height);
}

void FXTextField::setCursorColor(FXColor c) {
  if (c == cursorColor) return;
  cursorColor = c;
  updateCursor();
}

void FXTextField::setJustify(FXuint mode) {
  FXuint opts = (options & ~JUSTIFY_HZ_APART) | (mode & JUSTIFY_HZ_APART);
  if (opts == options) return;
  options = opts;
  // The old shift was measured from the start the former justification gave, so it has no meaning
  // for the new one.
  shift = 0;
  update(0, 0, width, height);
}

void FXTextField::setTextStyle(FXuint style) {
  FXuint opts = (options & ~kStyleMask) | (style & kStyleMask);
  if (opts == options) return;
  options = opts;
  if (isPasswordMode()) {
    // What was offered before the text was hidden is withdrawn.
    if (hasSelection()) releaseSelection();
    // The clipboard copy is dropped as well, because onClipboardRequest refuses in password mode
    // and could not serve it.
    if (hasClipboard()) releaseClipboard();
    clipped.remove();
  }
  recalc();
  update(0, 0, width, height);
}

FXuint FXTextField::getTextStyle() const { return options & kStyleMask; }

FXint FXTextField::getDefaultWidth() {
  // A column is as wide as the digit 8: with 10 columns of 7 pixels, paddings of 2 and a border of
  // 2 the width is 70 + 4 + 4 = 78.
  FXint cw = font ? font->getTextWidth(u"8", 1) : 1;
  return columns * cw + padleft + padright + 2 * border;
}

FXint FXTextField::getDefaultHeight() { return textHeight() + padtop + padbottom + 2 * border; }

void FXTextField::layout() {
  // The width may have changed, and with it the room for the text, so the scrolling is worked out
  // anew.
  makePositionVisible(cursor);
  flags &= ~FLAG_DIRTY;
}

void FXTextField::enable() {
  if (isEnabled()) return;
  FXFrame::enable();
  update(0, 0, width, height);
}

void FXTextField::disable() {
  if (!isEnabled()) return;
  FXFrame::disable();
  update(0, 0, width, height);
}

// ---- selection ------------------------------------------------------------------------------

bool FXTextField::isPosSelected(FXint pos) const {
  // The range is half open: with anchor 2 and cursor 5, positions 2, 3 and 4 are selected.
  return FXMIN(anchor, cursor) <= pos && pos < FXMAX(anchor, cursor);
}

FXWString FXTextField::getSelectedText() const {
  // Password mode gives an empty text even when a range is highlighted, so a caller can't tell the
  // two cases apart by the result.
  if (isPasswordMode() || anchor == cursor) return FXWString();
  FXint a = FXMIN(anchor, cursor), b = FXMAX(anchor, cursor);
  return FXWString(contents.getBuffer() + a, b - a);
}

// Offers the selected text to other programs. An owner need not claim again when the range
// changes, as onSelectionRequest reads the range when asked. Before the window is created there is
// nothing to claim with.
void FXTextField::claimSelection() {
  if (isPasswordMode() || anchor == cursor || !isCreated() || !textType) return;
  if (!hasSelection()) acquireSelection(&textType, 1);
}

bool FXTextField::selectAll() {
  setAnchorPos(0);
  setCursorPos(contents.length());
  claimSelection();
  makePositionVisible(cursor);
  update(0, 0, width, height);
  return true;
}

// A negative len selects backwards: pos 5 and len -2 put the anchor at 5 and the cursor at 3. Both
// ends are clamped to the text.
bool FXTextField::setSelection(FXint pos, FXint len) {
  setAnchorPos(pos);
  setCursorPos(pos + len);
  claimSelection();
  update(0, 0, width, height);
  return true;
}

// Moves the cursor end of the range and keeps the anchor, which is what Shift with a key, a click
// or a drag needs.
bool FXTextField::extendSelection(FXint pos) {
  setCursorPos(pos);
  claimSelection();
  update(0, 0, width, height);
  return true;
}

bool FXTextField::killSelection() {
  // Ownership is given up even if the range is already empty. The result tells whether a highlight
  // was removed.
  if (hasSelection()) releaseSelection();
  if (anchor == cursor) return false;
  anchor = cursor;
  update(0, 0, width, height);
  return true;
}

// The path shared by the cursor keys and the cursor commands: it extends the selection or drops
// it, then scrolls the cursor into view.
void FXTextField::moveCursor(FXint pos, bool extend) {
  if (extend) {
    extendSelection(pos);
  } else {
    killSelection();
    setCursorPos(pos);
    // setCursorPos left the anchor behind; without this line a plain move would select what it
    // passed over.
    anchor = cursor;
  }
  makePositionVisible(cursor);
}

// ---- editing --------------------------------------------------------------------------------

bool FXTextField::acceptable(const FXWString& text) const {
  if ((options & TEXTFIELD_INTEGER) && !partialInteger(text)) return false;
  if ((options & TEXTFIELD_REAL) && !partialReal(text)) return false;
  // The length counts UTF-16 units, so a character made of a surrogate pair uses two of the
  // columns.
  if ((options & TEXTFIELD_LIMITED) && text.length() > columns) return false;
  return true;
}

void FXTextField::changed(bool notify) {
  // Until the edit is complete the target's update does not overwrite it.
  flags |= FLAG_CHANGED;
  // FLAG_UPDATE stays off until Return, the loss of focus or the end of a pointer press sets it
  // again. With TEXTFIELD_ENTER_ONLY the single changes are not sent, but SEL_COMMAND still is.
  flags &= ~FLAG_UPDATE;
  if (notify && target && !(options & TEXTFIELD_ENTER_ONLY))
    target->handle(this, FXSEL(SEL_CHANGED, message), &contents);
}

// Replaces start up to end, an empty range being an insertion and an empty replacement a deletion.
// "abcd" with 1, 3 and "X" becomes "aXd" with the cursor at 2. It returns false and leaves text,
// cursor and selection as they were if the field is read-only or the result is not acceptable.
bool FXTextField::replaceRange(FXint start, FXint end, const FXWString& replacement,
                               bool notify) {
  if (!isEditable()) return false;
  FXint n = contents.length();
  // start is clamped to the text first and end then to start or beyond, so the length passed to
  // replace is not negative.
  start = start < 0 ? 0 : start > n ? n : start;
  end = end < start ? start : end > n ? n : end;
  FXWString next = contents;
  next.replace(start, end - start, replacement);
  // Hidden text: every copy that goes away is overwritten first.
  const bool secret = isPasswordMode();
  if (!acceptable(next)) {
    if (secret) next.wipe();
    return false;
  }
  // The selected text is gone: nothing is offered any longer.
  if (hasSelection()) releaseSelection();
  if (secret) contents.wipe();
  contents = next;
  if (secret) next.wipe();
  // Must follow the new contents, since the offset counts in the new text; the target is told last
  // and finds cursor and scrolling already settled.
  cursor = anchor = start + replacement.length();
  makePositionVisible(cursor);
  update(0, 0, width, height);
  changed(notify);
  return true;
}

bool FXTextField::insertText(const FXWString& text, bool notify) {
  FXWString line = firstLine(text);
  // A selection is replaced by the text; otherwise the empty range at the cursor makes it an
  // insertion.
  const bool done = anchor != cursor
                        ? replaceRange(FXMIN(anchor, cursor), FXMAX(anchor, cursor), line, notify)
                        : replaceRange(cursor, cursor, line, notify);
  if (isPasswordMode()) line.wipe();
  return done;
}

bool FXTextField::overstrikeText(const FXWString& text, bool notify) {
  FXWString line = firstLine(text);
  // As many characters as are typed are replaced.
  FXint start = FXMIN(anchor, cursor), end = FXMAX(anchor, cursor);
  // With a selection just that range is replaced, whatever the length typed.
  if (anchor == cursor) {
    for (FXint i = 0; i < line.length(); ++i) {
      // The second half of a surrogate pair is not counted, so one typed character replaces one.
      // "XY" typed at 1 in "abcd" gives "aXYd"; at the end nextPos stays put and the text is
      // appended.
      if (U16_IS_TRAIL(line.charAt(i)) && i > 0 && U16_IS_LEAD(line.charAt(i - 1))) continue;
      end = nextPos(end);
    }
  }
  const bool done = replaceRange(start, end, line, notify);
  if (isPasswordMode()) line.wipe();
  return done;
}

bool FXTextField::deleteSelection(bool notify) {
  if (anchor == cursor) return false;
  return replaceRange(FXMIN(anchor, cursor), FXMAX(anchor, cursor), FXWString(), notify);
}

bool FXTextField::copySelection() {
  // Hidden text never leaves the field.
  if (isPasswordMode() || anchor == cursor) return false;
  // A copy is kept because the clipboard outlasts the selection: later edits do not change what is
  // pasted elsewhere.
  clipped = getSelectedText();
  if (!isCreated() || !textType) return false;
  // A field that already owns the clipboard need not claim it again, as the next request is served
  // from the new copy.
  if (!hasClipboard()) return acquireClipboard(&textType, 1);
  return true;
}

bool FXTextField::cutSelection() {
  if (isPasswordMode() || anchor == cursor || !isEditable()) return false;
  // The text is deleted just when the copy succeeded, so a failed clipboard claim does not lose
  // it.
  if (!copySelection()) return false;
  return deleteSelection(true);
}

bool FXTextField::pasteClipboard() {
  if (!isEditable() || !isCreated() || !textType) return false;
  FXWString text;
  if (!getDNDData(FROM_CLIPBOARD, textType, text)) return false;
  // insertText keeps the first line, replaces a selection and may still refuse the text by the
  // field's style; the result tells.
  return insertText(text, true);
}

bool FXTextField::pasteSelection() {
  if (!isEditable() || !isCreated() || !textType) return false;
  // A field does not paste its own selection into itself.
  if (hasSelection()) return false;
  FXWString text;
  if (!getDNDData(FROM_SELECTION, textType, text)) return false;
  return insertText(text, true);
}

// ---- cursor ---------------------------------------------------------------------------------

void FXTextField::updateCursor() {
  FXint x = coord(cursor);
  // Five pixels from x - 2 cover both caret shapes: the serifs reach from x - 1 to x + 1, the
  // overstrike bar from x to x + 1.
  update(x - 2, 0, 5, height);
}

void FXTextField::showCaret(bool on) {
  FXuint f = on ? flags | FLAG_CARET : flags & ~FLAG_CARET;
  // An unchanged state costs no repaint, which matters since each key press calls this.
  if (f == flags) return;
  flags = f;
  updateCursor();
}

void FXTextField::stopBlinking() {
  if (app) app->removeTimeout(this, FXSEL(SEL_TIMEOUT, ID_BLINK));
}

// ---- painting -------------------------------------------------------------------------------

void FXTextField::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  bool enabled = isEnabled();
  dc.setForeground(enabled ? backColor : baseColor);
  dc.fillRectangle(x, y, w, h);
  FXTheme* theme = app ? app->getTheme() : nullptr;
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  // A theme draws into windows, so the dynamic_cast excludes other drawing contexts; those, a
  // missing theme and a theme that declines all end in the field's own frame.
  if (!((options & kThemedFrame) && theme && wdc &&
        theme->drawTextField(*wdc, 0, 0, width, height, this)))
    drawFrame(dc, 0, 0, width, height);
  FXint left = border + padleft, right = width - border - padright;
  FXint top = border + padtop, bottom = height - border - padbottom;
  // Text, selection and cursor stay inside the paddings and the dirty area.
  FXint cx1 = FXMAX(left, x), cy1 = FXMAX(border, y);
  FXint cx2 = FXMIN(right, x + w), cy2 = FXMIN(height - border, y + h);
  // Nothing of the text area needs drawing; this also happens before the clip is changed, so there
  // is none to put back.
  if (cx1 >= cx2 || cy1 >= cy2 || !font) return;
  dc.setClipRectangle(cx1, cy1, cx2 - cx1, cy2 - cy1);
  dc.setTextFont(font);
  FXint th = textHeight();
  FXint ty = top + (bottom - top - th) / 2;
  FXint base = ty + font->getFontAscent();
  FXWString shown = shownText();
  // The shown text has one unit per character in password mode; positions map through
  // the character count.
  auto shownIndex = [&](FXint pos) {
    if (!isPasswordMode()) return pos;
    FXint chars = 0;
    // A surrogate pair at the front takes two units in contents but one star, so position 2 maps
    // to 1.
    for (FXint i = 0; i < pos; i = nextPos(i)) chars++;
    return chars;
  };
  const FXwchar* s = shown.getBuffer();
  FXint n = shown.length();
  FXint start = textStart();
  FXint a = shownIndex(FXMIN(anchor, cursor)), b = shownIndex(FXMAX(anchor, cursor));
  dc.setForeground(enabled ? textColor : shadowColor);
  if (n) dc.drawText(start, base, s, static_cast<FXuint>(n));
  // The selected part is drawn a second time over its background, on top of the whole text drawn
  // above. A disabled field shows no highlight.
  if (a < b && enabled) {
    FXint sx = start + font->getTextWidth(s, static_cast<FXuint>(a));
    FXint sw = font->getTextWidth(s + a, static_cast<FXuint>(b - a));
    dc.setForeground(selbackColor);
    dc.fillRectangle(sx, ty, sw, th);
    dc.setForeground(seltextColor);
    dc.drawText(sx, base, s + a, static_cast<FXuint>(b - a));
  }
  if ((flags & FLAG_CARET) && hasFocus() && enabled) {
    FXint px = start + font->getTextWidth(s, static_cast<FXuint>(shownIndex(cursor)));
    dc.setForeground(cursorColor);
    // Insert: a thin bar with serifs; overstrike: a bar two pixels wide.
    if (isOverstrike()) {
      dc.fillRectangle(px, ty, 2, th);
    } else {
      dc.fillRectangle(px, ty, 1, th);
      dc.fillRectangle(px - 1, ty, 3, 1);
      dc.fillRectangle(px - 1, ty + th - 1, 3, 1);
    }
  }
  // The clip is set back to the dirty area for whatever is drawn after the text.
  dc.setClipRectangle(x, y, w, h);
}

// ---- messages -------------------------------------------------------------------------------

long FXTextField::onFocusIn(FXObject*, FXSelector, void*) {
  // Starts the blinking; onBlink asks for each next timeout itself, so the chain ends once the
  // field has lost the focus.
  if (app) app->addTimeout(static_cast<FXint>(app->getBlinkSpeed()), this, FXSEL(SEL_TIMEOUT, ID_BLINK));
  showCaret(true);
  update(0, 0, width, height);
  return 1;
}

long FXTextField::onFocusOut(FXObject*, FXSelector, void*) {
  stopBlinking();
  flags |= FLAG_UPDATE;
  showCaret(false);
  update(0, 0, width, height);
  // Leaving after an edit completes it.
  if (flags & FLAG_CHANGED) {
    // Cleared before the target is called, so that a focus change made by the target does not
    // report the same edit twice.
    flags &= ~FLAG_CHANGED;
    if (target) target->handle(this, FXSEL(SEL_COMMAND, message), &contents);
  }
  return 1;
}

long FXTextField::onBlink(FXObject*, FXSelector, void*) {
  // Flips the caret first and then asks for the next timeout, if the focus is still here.
  showCaret(!(flags & FLAG_CARET));
  if (app && hasFocus())
    app->addTimeout(static_cast<FXint>(app->getBlinkSpeed()), this, FXSEL(SEL_TIMEOUT, ID_BLINK));
  return 1;
}

long FXTextField::onSelectionLost(FXObject*, FXSelector, void*) {
  // Another program took the selection; anchor and cursor stay, so the range remains highlighted
  // here.
  update(0, 0, width, height);
  return 1;
}

long FXTextField::onSelectionRequest(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = eventOf(ptr);
  // Hidden text is never handed out, whoever asks.
  if (isPasswordMode() || !ev || ev->target != textType || !textType) return 0;
  setDNDData(FROM_SELECTION, textType, getSelectedText());
  return 1;
}

long FXTextField::onClipboardLost(FXObject*, FXSelector, void*) {
  clipped.remove();
  return 1;
}

long FXTextField::onClipboardRequest(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = eventOf(ptr);
  if (isPasswordMode() || !ev || ev->target != textType || !textType) return 0;
  // Served from the copy made at cut or copy time, not from the present selection.
  setDNDData(FROM_CLIPBOARD, textType, clipped);
  return 1;
}

long FXTextField::onQueryTip(FXObject* sender, FXSelector, void*) {
  return answerTextQuery(sender, tip, FLAG_TIP);
}

long FXTextField::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  setFocus();
  grab();
  // The target sees the press before the field does. If it takes it, FLAG_PRESSED stays off and
  // the following motions do not select.
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  const FXEvent* ev = eventOf(ptr);
  if (!ev) return 1;
  // While the button is down the target's update must not replace the text being selected; the
  // release or onUngrabbed sets the flag again.
  flags &= ~FLAG_UPDATE;
  flags |= FLAG_PRESSED;
  FXint at = index(ev->win_x);
  // A double click selects from the word's start to its end, a third click the whole text. Shift
  // keeps the anchor, and a plain click drops the selection and starts a new one at the pointer
  // for onMotion to extend.
  if (ev->click_count == 2) {
    setAnchorPos(wordStart(at));
    extendSelection(wordEnd(at));
  } else if (ev->click_count >= 3) {
    selectAll();
  } else if (ev->state & SHIFTMASK) {
    extendSelection(at);
  } else {
    killSelection();
    setCursorPos(at);
    anchor = cursor;
  }
  makePositionVisible(cursor);
  return 1;
}

long FXTextField::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  // Comes before the test, because onLeftBtnPress grabs the pointer even when the target then
  // takes the press.
  ungrab();
  if (!(flags & FLAG_PRESSED)) return 0;
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) return 1;
  return 1;
}

long FXTextField::onMiddleBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  setFocus();
  if (target && target->handle(this, FXSEL(SEL_MIDDLEBUTTONPRESS, message), ptr)) return 1;
  const FXEvent* ev = eventOf(ptr);
  if (!ev) return 1;
  // The primary selection goes in where the pointer is.
  if (isEditable() && !hasSelection()) {
    // The old range is dropped and the cursor placed before pasting, so the text is inserted at
    // the pointer and replaces nothing.
    killSelection();
    setCursorPos(index(ev->win_x));
    anchor = cursor;
    pasteSelection();
  } else if (!isEditable() && app && app->isDisplayOpen()) {
    app->beep();
  }
  return 1;
}

long FXTextField::onMiddleBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_MIDDLEBUTTONRELEASE, message), ptr)) return 1;
  return 1;
}

long FXTextField::onMotion(FXObject*, FXSelector, void* ptr) {
  if (!(flags & FLAG_PRESSED)) return 0;
  const FXEvent* ev = eventOf(ptr);
  if (!ev) return 1;
  FXint at = index(ev->win_x);
  // Motion within the same character position causes no repaint.
  if (at != cursor) extendSelection(at);
  makePositionVisible(cursor);
  return 1;
}

long FXTextField::onUngrabbed(FXObject*, FXSelector, void*) {
  // The grab can end without a release; this stops the drag, so later motions no longer extend the
  // selection.
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  return 1;
}

// Offers the key to the target, then tries cursor and editing keys, Control shortcuts and at last
// plain text. A result of 0 hands the key on to others. handlesKey repeats these choices for
// releases, so a key added here belongs there too.
long FXTextField::onKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  const FXEvent* ev = eventOf(ptr);
  if (!ev) return 0;
  bool shiftKey = (ev->state & SHIFTMASK) != 0;
  bool control = (ev->state & CONTROLMASK) != 0;
  auto cmd = [&](FXuint id, void* data = nullptr) {
    // Goes through handle and not straight to the method, so the message map decides who acts. The
    // key counts as taken even if the command changed nothing.
    handle(this, FXSEL(SEL_COMMAND, id), data);
    return 1L;
  };
  // The caret shows steadily while keys are typed.
  if (hasFocus()) {
    // The pending timer is removed before a new one is added, so the caret stays on for a full
    // interval after the last key.
    stopBlinking();
    showCaret(true);
    if (app) app->addTimeout(static_cast<FXint>(app->getBlinkSpeed()), this, FXSEL(SEL_TIMEOUT, ID_BLINK));
  }
  switch (static_cast<FXuint>(ev->code)) {
    case KEY_Right:
    case KEY_KP_Right:
      // Control moves by words, and Shift keeps the anchor and extends the selection.
      moveCursor(control ? wordEnd(cursor) : nextPos(cursor), shiftKey);
      return 1;
    case KEY_Left:
    case KEY_KP_Left:
      moveCursor(control ? wordStart(cursor) : prevPos(cursor), shiftKey);
      return 1;
    case KEY_Home:
    case KEY_KP_Home:
      moveCursor(0, shiftKey);
      return 1;
    case KEY_End:
    case KEY_KP_End:
      moveCursor(contents.length(), shiftKey);
      return 1;
    case KEY_Insert:
    case KEY_KP_Insert:
      if (shiftKey) return cmd(ID_PASTE_SEL);
      if (control) return cmd(ID_COPY_SEL);
      return cmd(ID_TOGGLE_OVERSTRIKE);
    case KEY_Delete:
    case KEY_KP_Delete:
      if (shiftKey) return cmd(ID_CUT_SEL);
      return cmd(ID_DELETE);
    case KEY_BackSpace:
      return cmd(ID_BACKSPACE);
    case KEY_Return:
    case KEY_KP_Enter: {
      // The text is complete; a target that does not take it lets the shell's default
      // button have the Return.
      flags &= ~FLAG_CHANGED;
      flags |= FLAG_UPDATE;
      // The edit mark is already cleared, so losing the focus as a result of this command does not
      // send it again.
      if (target && target->handle(this, FXSEL(SEL_COMMAND, message), &contents)) return 1;
      return 0;
    }
    // Left unhandled so that they can serve the dialog or the focus movement around the field.
    case KEY_Tab:
    case KEY_ISO_Left_Tab:
    case KEY_Escape:
    case KEY_Up:
    case KEY_Down:
    case KEY_KP_Up:
    case KEY_KP_Down:
      return 0;
  }
  // An unknown Control combination ends here with 0 and is not typed as text. Control with Alt
  // goes past this block and is refused just below.
  if (control && !(ev->state & ALTMASK)) {
    switch (ev->code) {
      case KEY_a:
        return cmd(ID_SELECT_ALL);
      case KEY_c:
        return cmd(ID_COPY_SEL);
      case KEY_x:
        return cmd(ID_CUT_SEL);
      case KEY_v:
        return cmd(ID_PASTE_SEL);
    }
    return 0;
  }
  if ((ev->state & (ALTMASK | METAMASK)) || ev->text.length() == 0) return 0;
  FXwchar first = ev->text.charAt(0);
  // Control characters, 0x00 to 0x1f and 0x7f, are not text to insert.
  if (first < 0x20 || first == 0x7f) return 0;
  if (!isEditable()) {
    if (app && app->isDisplayOpen()) app->beep();
    // A read-only field still takes the key, after a beep.
    return 1;
  }
  FXWString typed = ev->text;
  // False means the result would not fit the field's style, for example a letter in an integer
  // field; the text is then unchanged and the beep says so.
  bool done = isOverstrike() ? overstrikeText(typed, true) : insertText(typed, true);
  if (isPasswordMode()) {
    // The keystroke's text, here and in the application's event, is not left behind.
    typed.wipe();
    const_cast<FXEvent*>(ev)->text.wipe();
  }
  if (!done && app && app->isDisplayOpen()) app->beep();
  flags &= ~FLAG_UPDATE;
  return 1;
}

long FXTextField::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  // Only the releases of the keys the field acts on are the field's: the others (a hot
  // key's, Return, Tab) go on to the shell like their presses.
  return handlesKey(eventOf(ptr)) ? 1 : 0;
}

// Tells whether a release belongs to a key that onKeyPress acts on. Return is listed as false
// although a press of it sends the command, so that its release goes on.
bool FXTextField::handlesKey(const FXEvent* ev) const {
  if (!ev) return false;
  switch (static_cast<FXuint>(ev->code)) {
    case KEY_Right:
    case KEY_KP_Right:
    case KEY_Left:
    case KEY_KP_Left:
    case KEY_Home:
    case KEY_KP_Home:
    case KEY_End:
    case KEY_KP_End:
    case KEY_Insert:
    case KEY_KP_Insert:
    case KEY_Delete:
    case KEY_KP_Delete:
    case KEY_BackSpace:
      return true;
    case KEY_Return:
    case KEY_KP_Enter:
    case KEY_Tab:
    case KEY_ISO_Left_Tab:
    case KEY_Escape:
    case KEY_Up:
    case KEY_Down:
    case KEY_KP_Up:
    case KEY_KP_Down:
      return false;
  }
  // Mirrors the four Control shortcuts of onKeyPress.
  if ((ev->state & CONTROLMASK) && !(ev->state & ALTMASK))
    return ev->code == KEY_a || ev->code == KEY_c || ev->code == KEY_x || ev->code == KEY_v;
  if ((ev->state & (ALTMASK | METAMASK)) || ev->text.length() == 0) return false;
  FXwchar first = ev->text.charAt(0);
  return first >= 0x20 && first != 0x7f;
}

long FXTextField::onCmdSetValue(FXObject*, FXSelector, void* ptr) {
  setText(FXWString(static_cast<const FXwchar*>(ptr)));
  return 1;
}

long FXTextField::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
  // A null pointer changes nothing, yet the message still counts as handled; the other value
  // commands that test ptr do the same.
  if (ptr) setText(decimal(*static_cast<FXint*>(ptr)));
  return 1;
}

long FXTextField::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXint*>(ptr) = FXIntVal(contents);
  return 1;
}

long FXTextField::onCmdSetRealValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) {
    char buf[64];
    // Fifteen significant digits keep 0.1 as 0.1 instead of showing binary rounding; %g changes to
    // exponent form for very large or small values, which fits the buffer easily.
    std::snprintf(buf, sizeof(buf), "%.*g", 15, *static_cast<FXdouble*>(ptr));
    setText(FXWString::fromUtf8(buf));
  }
  return 1;
}

long FXTextField::onCmdGetRealValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXdouble*>(ptr) = FXDoubleVal(contents);
  return 1;
}

long FXTextField::onCmdSetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setText(*static_cast<FXWString*>(ptr));
  return 1;
}

long FXTextField::onCmdGetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXWString*>(ptr) = contents;
  return 1;
}

long FXTextField::onCmdCursorHome(FXObject*, FXSelector, void*) {
  moveCursor(0, false);
  return 1;
}

long FXTextField::onCmdCursorEnd(FXObject*, FXSelector, void*) {
  moveCursor(contents.length(), false);
  return 1;
}

long FXTextField::onCmdCursorRight(FXObject*, FXSelector, void*) {
  moveCursor(nextPos(cursor), false);
  return 1;
}

long FXTextField::onCmdCursorLeft(FXObject*, FXSelector, void*) {
  moveCursor(prevPos(cursor), false);
  return 1;
}

long FXTextField::onCmdMark(FXObject*, FXSelector, void*) {
  // Drops the range by moving the anchor to the cursor, ready to be extended from there.
  setAnchorPos(cursor);
  return 1;
}

long FXTextField::onCmdExtend(FXObject*, FXSelector, void*) {
  // Keeps the cursor where it is and claims the selection for the range that reaches back to the
  // anchor.
  extendSelection(cursor);
  return 1;
}

long FXTextField::onCmdSelectAll(FXObject*, FXSelector, void*) {
  selectAll();
  return 1;
}

long FXTextField::onCmdDeselectAll(FXObject*, FXSelector, void*) {
  killSelection();
  return 1;
}

long FXTextField::onCmdCutSel(FXObject*, FXSelector, void*) {
  // The result is ignored: with nothing selected, or in a read-only field, the command is handled
  // without effect.
  cutSelection();
  return 1;
}

long FXTextField::onCmdCopySel(FXObject*, FXSelector, void*) {
  copySelection();
  return 1;
}

long FXTextField::onCmdPasteSel(FXObject*, FXSelector, void*) {
  pasteClipboard();
  return 1;
}

long FXTextField::onCmdDeleteSel(FXObject*, FXSelector, void*) {
  deleteSelection(true);
  return 1;
}

long FXTextField::onCmdOverstString(FXObject*, FXSelector, void* ptr) {
  // Commands notify the target like typing does, unlike the value commands, which go through
  // setText.
  if (ptr) overstrikeText(*static_cast<FXWString*>(ptr), true);
  return 1;
}

long FXTextField::onCmdInsertString(FXObject*, FXSelector, void* ptr) {
  if (ptr) insertText(*static_cast<FXWString*>(ptr), true);
  return 1;
}

long FXTextField::onCmdBackspace(FXObject*, FXSelector, void*) {
  // A selection goes as a whole. Otherwise prevPos finds the start of the character before the
  // cursor, so both halves of a surrogate pair are removed; at 0 nothing happens and the target is
  // not told.
  if (anchor != cursor) {
    deleteSelection(true);
  } else if (cursor > 0) {
    replaceRange(prevPos(cursor), cursor, FXWString(), true);
  }
  return 1;
}

long FXTextField::onCmdDelete(FXObject*, FXSelector, void*) {
  // Same as backspace but forwards: the cursor stays and the character after it goes, and at the
  // end of the text nothing happens.
  if (anchor != cursor) {
    deleteSelection(true);
  } else if (cursor < contents.length()) {
    replaceRange(cursor, nextPos(cursor), FXWString(), true);
  }
  return 1;
}

long FXTextField::onCmdToggleEditable(FXObject*, FXSelector, void*) {
  // Flips the read-only bit, which replaceRange, cutting and pasting test before they change the
  // text.
  setEditable(!isEditable());
  return 1;
}

long FXTextField::onCmdToggleOverstrike(FXObject*, FXSelector, void*) {
  setOverstrike(!isOverstrike());
  return 1;
}
