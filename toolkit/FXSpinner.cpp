/*
 * Keeps one integer in step with a text field and two arrows. The children send their messages
 * back to the spinner, whose map routes arrow commands through step() and typed text through
 * onChgEntry() and onCmdEntry(); the arrow keys and the wheel reach step() as well. step()
 * notifies the target only when the value changed, while setValue() and the message setters stay
 * silent. pos holds the value and the field shows it in decimal, though the two may differ while
 * the user types. The range is read together with the SPIN_ bits in options, through clampValue()
 * and canStep().
 */
#include "toolkit/FXSpinner.h"

#include <climits>
#include <cstdint>
#include <string>

#include "toolkit/FXApp.h"
#include "toolkit/FXArrowButton.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXTextField.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxdiag.h"
#include "toolkit/fxkeys.h"

// The spinner's arrows: they step the value but never take the focus from the field.
class FXSpinnerArrow : public FXArrowButton {
  FXDECLARE(FXSpinnerArrow)
public:
  FXSpinnerArrow(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts)
      : FXArrowButton(p, tgt, sel, opts, 0, 0, 0, 0, 0, 0, 0, 0) {}
  bool canFocus() const override { return false; }

protected:
  FXSpinnerArrow() = default;
};
FXIMPLEMENT(FXSpinnerArrow, FXArrowButton, nullptr, 0)

FXDEFMAP(FXSpinner) FXSpinnerMap[] = {
    FXMAPFUNC(SEL_UPDATE, FXSpinner::ID_INCREMENT, FXSpinner::onUpdIncrement),
    FXMAPFUNC(SEL_COMMAND, FXSpinner::ID_INCREMENT, FXSpinner::onCmdIncrement),
    FXMAPFUNC(SEL_UPDATE, FXSpinner::ID_DECREMENT, FXSpinner::onUpdDecrement),
    FXMAPFUNC(SEL_COMMAND, FXSpinner::ID_DECREMENT, FXSpinner::onCmdDecrement),
    FXMAPFUNC(SEL_COMMAND, FXSpinner::ID_ENTRY, FXSpinner::onCmdEntry),
    FXMAPFUNC(SEL_CHANGED, FXSpinner::ID_ENTRY, FXSpinner::onChgEntry),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXSpinner::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXSpinner::onKeyRelease),
    FXMAPFUNC(SEL_MOUSEWHEEL, 0, FXSpinner::onMouseWheel),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXSpinner::onCmdSetValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXSpinner::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXSpinner::onCmdGetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTRANGE, FXSpinner::onCmdSetIntRange),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTRANGE, FXSpinner::onCmdGetIntRange),
};
FXIMPLEMENT(FXSpinner, FXPacker, FXSpinnerMap, ARRAYNUMBER(FXSpinnerMap))

namespace {

// setSpinnerStyle() replaces only these bits, so the frame and layout bits in options survive it.
const FXuint kStyleMask = SPIN_CYCLIC | SPIN_NOTEXT | SPIN_NOMAX | SPIN_NOMIN;
const FXuint kArrowStyle = FRAME_RAISED | FRAME_THICK | ARROW_REPEAT;
// The arrows' triangles are smaller than a lone arrow button's.
const FXint kArrowSize = 7;

FXWString decimal(FXint v) { return FXWString::fromUtf8(std::to_string(v).c_str()); }

// The whole text as a decimal integer (sign and at least one digit), else false.
bool parseInteger(const FXWString& s, FXlong& out) {
  // Spaces are trimmed at the ends only: " -12 " gives -12, while "- 5" fails at the inner space.
  FXint i = 0, n = s.length();
  while (i < n && s.charAt(i) == u' ') i++;
  while (n > i && s.charAt(n - 1) == u' ') n--;
  bool negative = false;
  if (i < n && (s.charAt(i) == u'-' || s.charAt(i) == u'+')) negative = s.charAt(i++) == u'-';
  // Empty text or a lone sign ends here, before out is written.
  if (i >= n) return false;
  FXlong v = 0;
  // Characters are still checked after the value stops growing, so a very long number with a stray
  // letter is refused.
  for (; i < n; ++i) {
    FXwchar c = s.charAt(i);
    if (c < u'0' || c > u'9') return false;
    // Far beyond any 32-bit range: stays there.
    if (v < (1LL << 40)) v = v * 10 + (c - u'0');
  }
  out = negative ? -v : v;
  return true;
}

}  // namespace

FXSpinner::FXSpinner(FXComposite* p, FXint cols, FXObject* tgt, FXSelector sel, FXuint opts,
                     FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXPacker(p, opts, x, y, w, h, 0, 0, 0, 0, 0, 0) {
  target = tgt;
  message = sel;
  flags |= FLAG_ENABLED;
  if (app) backColor = app->getBackColor();
  // The spinner is both parent and target of its children, so their messages come back through the
  // map under ID_ENTRY, ID_INCREMENT and ID_DECREMENT.
  textField = new FXTextField(this, cols, this, ID_ENTRY,
                              FXuint(TEXTFIELD_INTEGER) | JUSTIFY_RIGHT, 0, 0, 0, 0, pl, pr, pt,
                              pb);
  upButton = new FXSpinnerArrow(this, this, ID_INCREMENT, kArrowStyle | ARROW_UP);
  downButton = new FXSpinnerArrow(this, this, ID_DECREMENT, kArrowStyle | ARROW_DOWN);
  upButton->setArrowSize(kArrowSize);
  downButton->setArrowSize(kArrowSize);
  if (opts & SPIN_NOTEXT) textField->hide();
  textField->setText(decimal(pos));
}

// Takes 64 bits so that callers can add the increment first without overflow. With SPIN_NOMAX,
// 2147483640 plus 10 is cut to INT_MAX; an open end ignores its range entry but still stops at the
// limit of FXint.
FXint FXSpinner::clampValue(FXlong value) const {
  FXlong lo = (options & SPIN_NOMIN) ? INT_MIN : range[0];
  FXlong hi = (options & SPIN_NOMAX) ? INT_MAX : range[1];
  return static_cast<FXint>(value < lo ? lo : value > hi ? hi : value);
}

void FXSpinner::setValue(FXint value) {
  value = clampValue(value);
  FXWString text = decimal(value);
  // The text is compared too, since typing can leave it different from pos: with pos 5 and "abc"
  // in the field, setValue(5) must still rewrite it.
  if (value == pos && textField->getText() == text) return;
  pos = value;
  textField->setText(text);
}

bool FXSpinner::canStep(bool up) const {
  // A range of a single value allows no step, even when cyclic, unless the end in that direction
  // is open.
  if (range[0] >= range[1] && !(options & (up ? SPIN_NOMAX : SPIN_NOMIN))) return false;
  if (isCyclic()) return true;
  if (up) return (options & SPIN_NOMAX) || pos < range[1];
  return (options & SPIN_NOMIN) || pos > range[0];
}

void FXSpinner::increment() {
  if (!canStep(true)) return;
  if (isCyclic() && !(options & SPIN_NOMAX)) {
    FXlong n = static_cast<FXlong>(range[1]) - range[0] + 1;
    // Offsets count from the low end. For 0 to 9, value 8 and increment 3, 11 % 10 = 1, so the
    // value wraps to 1.
    FXlong off = (static_cast<FXlong>(pos) - range[0] + incr) % n;
    setValue(static_cast<FXint>(range[0] + off));
  } else {
    // A plain step stops at the limit: 98 plus 5 in 0 to 100 gives 100. An open top comes here
    // even when cyclic.
    setValue(clampValue(static_cast<FXlong>(pos) + incr));
  }
}

void FXSpinner::decrement() {
  if (!canStep(false)) return;
  if (isCyclic() && !(options & SPIN_NOMIN)) {
    FXlong n = static_cast<FXlong>(range[1]) - range[0] + 1;
    // In C++ the remainder of a negative number is not positive, so n is added before a second %.
    // For 0 to 9, value 0 and increment 3, -3 + 10 = 7.
    FXlong off = ((static_cast<FXlong>(pos) - range[0] - incr) % n + n) % n;
    setValue(static_cast<FXint>(range[0] + off));
  } else {
    setValue(clampValue(static_cast<FXlong>(pos) - incr));
  }
}

void FXSpinner::setCyclic(bool cyclic) {
  if (cyclic)
    options |= SPIN_CYCLIC;
  else
    options &= ~SPIN_CYCLIC;
}

bool FXSpinner::isTextVisible() const { return textField->shown(); }

void FXSpinner::setTextVisible(bool shown) {
  FXuint opts = shown ? options & ~SPIN_NOTEXT : options | SPIN_NOTEXT;
  if (opts == options) return;
  options = opts;
  if (shown)
    textField->show();
  else
    textField->hide();
  recalc();
}

void FXSpinner::setRange(FXint lo, FXint hi) {
  // The wrap arithmetic relies on range[0] <= range[1], which keeps its count n at 1 or more.
  if (lo > hi) {
    fxwarning("%s::setRange: trying to set a reversed range.\n", getClassName());
    FXint t = lo;
    lo = hi;
    hi = t;
  }
  range[0] = lo;
  range[1] = hi;
  // Cuts the current value to the new range: 80 becomes 50 under 0 to 50.
  setValue(pos);
}

void FXSpinner::setIncrement(FXint inc) {
  // Zero would stall the arrows and a negative increment would reverse them.
  if (inc < 1) inc = 1;
  incr = inc;
}

void FXSpinner::setFont(FXFont* f) { textField->setFont(f); }
FXFont* FXSpinner::getFont() const { return textField->getFont(); }
void FXSpinner::setHelpText(const FXWString& text) { textField->setHelpText(text); }
const FXWString& FXSpinner::getHelpText() const { return textField->getHelpText(); }
void FXSpinner::setTipText(const FXWString& text) { textField->setTipText(text); }
const FXWString& FXSpinner::getTipText() const { return textField->getTipText(); }

void FXSpinner::setSpinnerStyle(FXuint style) {
  FXuint old = options;
  options = (options & ~kStyleMask) | (style & kStyleMask);
  if ((old ^ options) & SPIN_NOTEXT) {
    if (options & SPIN_NOTEXT)
      textField->hide();
    else
      textField->show();
    recalc();
  }
  // Closing an open end can leave the value outside: 250 under SPIN_NOMAX becomes 100 when the bit
  // goes and the range is 0 to 100.
  setValue(pos);
}

FXuint FXSpinner::getSpinnerStyle() const { return options & kStyleMask; }

void FXSpinner::setEditable(bool edit) { textField->setEditable(edit); }
bool FXSpinner::isEditable() const { return textField->isEditable(); }

FXint FXSpinner::getDefaultWidth() {
  FXint w = upButton->getDefaultWidth();
  if (!(options & SPIN_NOTEXT)) w += textField->getDefaultWidth();
  return w + padleft + padright + 2 * border;
}

FXint FXSpinner::getDefaultHeight() {
  // Room for two stacked arrows: 2 * (7 / 2 + 3) = 12 in integer division.
  FXint h = 2 * (kArrowSize / 2 + 3);
  if (!(options & SPIN_NOTEXT)) h = FXMAX(h, textField->getDefaultHeight());
  return h + padtop + padbottom + 2 * border;
}

void FXSpinner::layout() {
  FXint x = border + padleft, y = border + padtop;
  FXint w = width - 2 * border - padleft - padright, h = height - 2 * border - padtop - padbottom;
  // Without text the arrows take the whole width; otherwise the field gets what they leave.
  FXint bw = (options & SPIN_NOTEXT) ? w : FXMIN(upButton->getDefaultWidth(), w);
  FXint tw = w - bw;
  FXint uh = h / 2;
  if (!(options & SPIN_NOTEXT)) textField->position(x, y, tw, h);
  upButton->position(x + tw, y, bw, uh);
  // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
  downButton->position(x + tw, y + uh, bw, h - uh);
  flags &= ~FLAG_DIRTY;
}

void FXSpinner::enable() {
  if (isEnabled()) return;
  FXPacker::enable();
  textField->enable();
  // An arrow at its limit is disabled again by its next update message.
  upButton->enable();
  downButton->enable();
  update();
}

void FXSpinner::disable() {
  if (!isEnabled()) return;
  FXPacker::disable();
  textField->disable();
  upButton->disable();
  downButton->disable();
  update();
}

void FXSpinner::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  fxdrawFrame(dc, options, FXFrameColors{baseColor, hiliteColor, shadowColor, borderColor}, 0, 0,
              width, height, app ? app->getTheme() : nullptr);
}

void FXSpinner::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* theme = app ? app->getTheme() : nullptr;
  // drawSpinner() needs a window context, so drawing into another kind of FXDC falls back to
  // paint().
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  if (theme && wdc && theme->drawSpinner(*wdc, this)) return;
  paint(dc, x, y, w, h);
}

void FXSpinner::notify(FXuint type) {
  if (target)
    target->handle(this, FXSEL(type, message), fxintToData(pos));
}

long FXSpinner::step(bool up) {
  FXint before = pos;
  if (up)
    increment();
  else
    decrement();
  // At a limit nothing is sent, yet the result is still 1, so the key or wheel event counts as
  // handled.
  if (pos != before) notify(SEL_COMMAND);
  return 1;
}

long FXSpinner::onUpdIncrement(FXObject* sender, FXSelector, void*) {
  // Worked out afresh at each update, so code that changes the range, style or value need not
  // touch the arrows.
  bool on = isEnabled() && canStep(true);
  if (sender) sender->handle(this, FXSEL(SEL_COMMAND, on ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXSpinner::onUpdDecrement(FXObject* sender, FXSelector, void*) {
  bool on = isEnabled() && canStep(false);
  if (sender) sender->handle(this, FXSEL(SEL_COMMAND, on ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXSpinner::onCmdIncrement(FXObject*, FXSelector, void*) {
  // A field that is not editable blocks the arrows too; increment() itself does not check this.
  if (!isEnabled() || !isEditable()) return 0;
  return step(true);
}

long FXSpinner::onCmdDecrement(FXObject*, FXSelector, void*) {
  if (!isEnabled() || !isEditable()) return 0;
  return step(false);
}

long FXSpinner::onChgEntry(FXObject*, FXSelector, void*) {
  FXlong v;
  // Only a number within the range is a value; anything else waits for more typing.
  if (!parseInteger(textField->getText(), v) || clampValue(v) != v) return 1;
  // pos is set directly because setValue() would rewrite the text during typing, turning "007"
  // into "7". In 0 to 100, typing 150 passes through 1 and 15 and leaves pos at 15.
  pos = static_cast<FXint>(v);
  notify(SEL_CHANGED);
  return 1;
}

long FXSpinner::onCmdEntry(FXObject*, FXSelector, void*) {
  FXlong v;
  // Text that is no number brings back the last value; a number out of range is cut, so 150
  // becomes 100 in 0 to 100.
  FXint value = parseInteger(textField->getText(), v) ? clampValue(v) : pos;
  pos = value;
  textField->setText(decimal(value));
  // A Return no target takes goes on to the shell's default button.
  return target && target->handle(this, FXSEL(SEL_COMMAND, message), fxintToData(pos)) ? 1 : 0;
}

long FXSpinner::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  if (!isEnabled()) return 0;
  // The target sees the key first and can consume it before a step is taken.
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (ev && isEditable()) {
    FXuint k = static_cast<FXuint>(ev->code);
    if (k == KEY_Up || k == KEY_KP_Up) return step(true);
    if (k == KEY_Down || k == KEY_KP_Down) return step(false);
  }
  // Everything else is the field's.
  return focus && focus->handle(sender, sel, ptr);
}

long FXSpinner::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (ev) {
    FXuint k = static_cast<FXuint>(ev->code);
    // The field gets no release for a press that stepped the value.
    if (k == KEY_Up || k == KEY_KP_Up || k == KEY_Down || k == KEY_KP_Down) return 1;
  }
  return focus && focus->handle(sender, sel, ptr);
}

long FXSpinner::onMouseWheel(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled() || !isEditable()) return 0;
  if (target && target->handle(this, FXSEL(SEL_MOUSEWHEEL, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev || !ev->code) return 0;
  // Only the sign of the code counts, so a larger turn in one event is still one step.
  return step(ev->code > 0);
}

long FXSpinner::onCmdSetValue(FXObject*, FXSelector, void* ptr) {
  // Here the value travels in the pointer itself; ID_SETINTVALUE passes the address of an FXint
  // instead.
  setValue(fxdataToInt(ptr));
  return 1;
}

long FXSpinner::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setValue(*static_cast<FXint*>(ptr));
  return 1;
}

long FXSpinner::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXint*>(ptr) = pos;
  return 1;
}

long FXSpinner::onCmdSetIntRange(FXObject*, FXSelector, void* ptr) {
  // ptr is read as the address of two adjacent FXints, low end first.
  if (ptr) setRange(static_cast<FXint*>(ptr)[0], static_cast<FXint*>(ptr)[1]);
  return 1;
}

long FXSpinner::onCmdGetIntRange(FXObject*, FXSelector, void* ptr) {
  if (ptr) getRange(static_cast<FXint*>(ptr)[0], static_cast<FXint*>(ptr)[1]);
  return 1;
}
