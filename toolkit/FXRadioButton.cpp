/*
 * Draws the round box of a radio button pixel row by pixel row, keeps a group exclusive and moves
 * the choice with the arrow keys. A change goes out through changed(), to the parent first and
 * then along the inherited path; the parent's answer reaches the other radios as
 * SEL_UNCHECK_RADIO. An arrow key makes neighbour() search the parent's children, then focuses and
 * presses the radio found.
 */
#include "toolkit/FXRadioButton.h"

#include <vector>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXEvent.h"
#include "toolkit/fxkeys.h"

FXDEFMAP(FXRadioButton) FXRadioButtonMap[] = {
    FXMAPFUNC(SEL_UNCHECK_RADIO, 0, FXRadioButton::onUncheckRadio),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXRadioButton::onKeyPress),
};
FXIMPLEMENT(FXRadioButton, FXCheckBox, FXRadioButtonMap, ARRAYNUMBER(FXRadioButtonMap))

namespace {

// The stock 12-pixel ring: the outer ring in the shadow colour on the upper left and the
// hilite colour on the lower right, the inner ring in the border and base colours, the
// disk ('D') inside; '.' is left alone.
const char* const kRing[12] = {
    "....SSSS....",
    "..SSKKKKSS..",
    ".SKKDDDDKBH.",
    ".SKDDDDDDBH.",
    "SKDDDDDDDDBH",
    "SKDDDDDDDDBH",
    "SKDDDDDDDDBH",
    "SKDDDDDDDDBH",
    ".SKDDDDDDBH.",
    ".SBBDDDDBBH.",
    "..HHBBBBHH..",
    "....HHHH....",
};

}  // namespace

FXRadioButton::FXRadioButton(FXWindow* p, const FXWString& text, FXObject* tgt, FXSelector sel,
                             FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl,
                             FXint pr, FXint pt, FXint pb)
    : FXCheckBox(p, text, tgt, sel, opts, 0, x, y, w, h, pl, pr, pt, pb) {
  // Without an application the dot keeps the default colour from the class.
  if (app) radioColor = app->getForeColor();
}

void FXRadioButton::setRadioColor(FXColor c) {
  if (c == radioColor) return;
  radioColor = c;
  update(0, 0, width, height);
}

void FXRadioButton::setDiskColor(FXColor c) {
  if (c == boxColor) return;
  boxColor = c;
  update(0, 0, width, height);
}

// The parent hears of the change before the inherited code runs, so a group box can clear the
// other radios before the target is told.
void FXRadioButton::changed() {
  if (parent) parent->handle(this, FXSEL(SEL_UNCHECK_OTHER, 0), nullptr);
  FXCheckBox::changed();
}

long FXRadioButton::onUncheckRadio(FXObject*, FXSelector, void*) {
  setCheck(FALSE);
  return 1;
}

FXRadioButton* FXRadioButton::neighbour(FXint step) const {
  if (!parent) return nullptr;
  std::vector<FXRadioButton*> group;
  size_t here = 0;
  for (FXWindow* c = parent->getFirst(); c; c = c->getNext()) {
    auto* r = dynamic_cast<FXRadioButton*>(c);
    if (r == this) here = group.size();
    // This radio joins the list even when hidden or disabled, because its index is the starting
    // point for the step.
    if (r && (r == this || (r->shown() && r->isEnabled()))) group.push_back(r);
  }
  if (group.size() < 2) return nullptr;
  // A step of -1 wraps to a huge size_t, and adding the group size first brings the sum back into
  // range. With three radios and here = 0, it gives (0 + 3 - 1) % 3 = 2, the last one.
  return group[(here + group.size() + size_t(step)) % group.size()];
}

long FXRadioButton::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  FXint step = 0;
  if (ev) switch (ev->code) {
      case KEY_Down: case KEY_KP_Down: case KEY_Right: case KEY_KP_Right: step = 1; break;
      case KEY_Up: case KEY_KP_Up: case KEY_Left: case KEY_KP_Left: step = -1; break;
      default: break;
    }
  // Other keys, and all keys while disabled, take the inherited path.
  if (!step || !isEnabled()) return FXCheckBox::onKeyPress(sender, sel, ptr);
  flags &= ~FLAG_TIP;
  // The target sees the arrow first; a nonzero answer uses it up and the choice stays put.
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  FXRadioButton* next = neighbour(step);
  // A radio alone leaves the arrow to the shell, which moves the focus on.
  if (!next) return 0;
  next->setFocus();
  next->press(false);
  next->release();
  return 1;
}

void FXRadioButton::drawBox(FXDC& dc, FXint x, FXint y) {
  bool plain = isEnabled() && check != MAYBE;
  for (FXint row = 0; row < 12; ++row) {
    // Runs of one colour along the row.
    const char* s = kRing[row];
    FXint col = 0;
    // Each run costs one fill: "..SSKKKKSS.." takes three, at columns 2-3, 4-7 and 8-9, and the
    // dots are skipped.
    while (col < 12) {
      char c = s[col];
      FXint end = col + 1;
      while (end < 12 && s[end] == c) ++end;
      if (c != '.') {
        dc.setForeground(c == 'S'   ? shadowColor
                         : c == 'H' ? hiliteColor
                         : c == 'K' ? borderColor
                         : c == 'B' ? baseColor
                         : plain    ? boxColor
                                    : baseColor);
        dc.fillRectangle(x + col, y + row, end - col, 1);
      }
      col = end;
    }
  }
  // Only FALSE leaves the disk bare; MAYBE gets the dot too, in the shadow colour.
  if (check == FALSE) return;
  // The dot: a 4-pixel disk in the middle.
  dc.setForeground(plain ? radioColor : shadowColor);
  // The three fills cover rows 4 to 7 and at most columns 4 to 7, which centres the dot in the
  // 12-pixel box.
  dc.fillRectangle(x + 5, y + 4, 2, 1);
  dc.fillRectangle(x + 4, y + 5, 4, 2);
  dc.fillRectangle(x + 5, y + 7, 2, 1);
}
