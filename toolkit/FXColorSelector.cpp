/*
 * Keeps one colour in two forms, packed rgba and float hue, saturation and value, and shows it in
 * a well, sliders and text fields. A slider or field edit goes through setChannel, which works out
 * the other form from the one edited; a colour from the well goes through setRGBA, which works out
 * the float form. Both refresh the controls with showColor, and for a user's change changedByUser
 * then tells the target. A direct call of setRGBA refreshes the controls but tells the target
 * nothing.
 */
#include "toolkit/FXColorSelector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "toolkit/FXApp.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXColorWell.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXMatrix.h"
#include "toolkit/FXSlider.h"
#include "toolkit/FXTextField.h"

// The largest component picks the 120 degree sector and the difference of the other two gives the
// offset in it. For r 1, g 0.5, b 0 the spread d is 1, so h is 0.5 * 60 = 30.
void fxrgb_to_hsv(FXfloat& h, FXfloat& s, FXfloat& v, FXfloat r, FXfloat g, FXfloat b) {
  const FXfloat mx = FXMAX(r, FXMAX(g, b)), mn = FXMIN(r, FXMIN(g, b)), d = mx - mn;
  v = mx;
  // Black has mx 0; the test avoids dividing by it and gives saturation 0.
  s = mx > 0.0f ? d / mx : 0.0f;
  h = 0.0f;
  if (d <= 0.0f) return;  // grey: the hue stays 0
  if (r == mx)
    h = (g - b) / d;
  else if (g == mx)
    h = 2.0f + (b - r) / d;
  else
    h = 4.0f + (r - g) / d;
  h *= 60.0f;
  // The red branch goes negative when blue exceeds green: r 1, g 0, b 0.5 gives -30, which becomes
  // 330.
  if (h < 0.0f) h += 360.0f;
}

// Splits the hue circle into six sectors of 60 degrees and blends inside one. For h 210, s 0.5, v
// 0.8 the sector is 3 with f 0.5, so p is 0.4 and q 0.6, giving r 0.4, g 0.6, b 0.8. Without
// saturation the hue does not matter and all three equal v.
void fxhsv_to_rgb(FXfloat& r, FXfloat& g, FXfloat& b, FXfloat h, FXfloat s, FXfloat v) {
  if (s <= 0.0f) {
    r = g = b = v;
    return;
  }
  // fmod keeps the sign of its input, so -30 stays -30 and needs the 360 added below; 750 becomes
  // 30.
  h = std::fmod(h, 360.0f);
  if (h < 0.0f) h += 360.0f;
  h /= 60.0f;
  const int i = static_cast<int>(h);
  const FXfloat f = h - static_cast<FXfloat>(i);
  const FXfloat p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
}

namespace {
// The dialog's own well: colours are dragged out of it and dropped into it, but it takes
// no focus and opens no dialog of its own.
class DialogWell : public FXColorWell {
public:
  using FXColorWell::FXColorWell;
  // This also makes the press handler of the base class skip setFocus.
  bool canFocus() const override { return false; }

protected:
  // The base class calls this virtual for a click, so the empty body is enough to stop a dialog
  // opening from within the dialog.
  void runColorDialog() override {}
};

// Rounds instead of truncating, so 0.5 (127.5) becomes 128, and clamps results outside 0 to 255.
FXuint channel255(FXfloat x) {
  const FXint v = static_cast<FXint>(std::lround(x * 255.0f));
  return static_cast<FXuint>(std::clamp(v, 0, 255));
}
}  // namespace

// Sliders and fields each own a run of CHANNELS consecutive IDs, so a handler gets the channel by
// subtracting the base ID. Live and final messages of the well and sliders share one handler.
FXDEFMAP(FXColorSelector) FXColorSelectorMap[] = {
    FXMAPFUNC(SEL_CHANGED, FXColorSelector::ID_WELL, FXColorSelector::onWellChanged),
    FXMAPFUNC(SEL_COMMAND, FXColorSelector::ID_WELL, FXColorSelector::onWellChanged),
    FXMAPFUNCS(SEL_CHANGED, FXColorSelector::ID_SLIDER,
               FXColorSelector::ID_SLIDER + FXColorSelector::CHANNELS - 1,
               FXColorSelector::onChgSlider),
    FXMAPFUNCS(SEL_COMMAND, FXColorSelector::ID_SLIDER,
               FXColorSelector::ID_SLIDER + FXColorSelector::CHANNELS - 1,
               FXColorSelector::onChgSlider),
    FXMAPFUNCS(SEL_COMMAND, FXColorSelector::ID_TEXT,
               FXColorSelector::ID_TEXT + FXColorSelector::CHANNELS - 1,
               FXColorSelector::onCmdText),
};
FXIMPLEMENT(FXColorSelector, FXPacker, FXColorSelectorMap, ARRAYNUMBER(FXColorSelectorMap))

FXColorSelector::FXColorSelector(FXWindow* p, FXObject* tgt, FXSelector sel, FXuint opts,
                                 FXint x, FXint y, FXint w, FXint h)
    : FXPacker(p, opts, x, y, w, h) {
  target = tgt;
  message = sel;
  flags |= FLAG_SHOWN;
  auto* buttons = new FXHorizontalFrame(this, FXuint(LAYOUT_SIDE_BOTTOM) | LAYOUT_FILL_X | PACK_UNIFORM_WIDTH,
                                        0, 0, 0, 0, 0, 0, 0, 0);
  buttons->show();
  cancel = new FXButton(buttons, FXWString(u"&Cancel"), nullptr, nullptr, 0,
                        FXuint(BUTTON_NORMAL) | LAYOUT_RIGHT, 0, 0, 0, 0, 16, 16, 2, 2);
  accept = new FXButton(buttons, FXWString(u"&OK"), nullptr, nullptr, 0,
                        BUTTON_NORMAL | BUTTON_DEFAULT | BUTTON_INITIAL | LAYOUT_RIGHT, 0, 0, 0,
                        0, 16, 16, 2, 2);
  cancel->show();
  accept->show();
  // The well reports to this selector under ID_WELL, so a colour dropped on it arrives in
  // onWellChanged.
  wellWindow = new DialogWell(this, rgba, this, ID_WELL,
                              FXuint(LAYOUT_SIDE_LEFT) | LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH, 0, 0,
                              48, 0);
  // Indexed by Channel, so the order must match that enum.
  static const char16_t* const names[CHANNELS] = {u"&Hue",  u"&Saturation", u"&Value", u"&Red",
                                                  u"&Green", u"&Blue",      u"&Alpha"};
  auto* rows = new FXMatrix(this, 3, FXuint(MATRIX_BY_COLUMNS) | LAYOUT_FILL_X | LAYOUT_FILL_Y,
                            0, 0, 0, 0, 4, 0, 0, 0, 4, 2);
  // Each pass adds label, slider and field, which fill one row of the three-column matrix; another
  // child here would shift all later rows.
  for (FXint c = 0; c < CHANNELS; ++c) {
    labels[c] = new FXLabel(rows, FXWString(names[c]), nullptr,
                            FXuint(JUSTIFY_LEFT) | LAYOUT_FILL_X | LAYOUT_CENTER_Y);
    sliders[c] = new FXSlider(rows, this, static_cast<FXSelector>(ID_SLIDER + c),
                              FXuint(SLIDER_NORMAL) | LAYOUT_FIX_WIDTH | LAYOUT_CENTER_Y |
                                  LAYOUT_FILL_COLUMN,
                              0, 0, 128, 0);
    // The same limit that setChannel clamps to, so slider and field cover the same values.
    sliders[c]->setRange(0, channelMax(static_cast<Channel>(c)));
    fields[c] = new FXTextField(rows, 4, this, static_cast<FXSelector>(ID_TEXT + c),
                                FXuint(TEXTFIELD_NORMAL) | TEXTFIELD_INTEGER | LAYOUT_CENTER_Y);
  }
  showColor();
}

// Hue stops at 359 because 360 is the same hue as 0.
FXint FXColorSelector::channelMax(Channel c) {
  switch (c) {
    case HUE: return 359;
    case SATURATION:
    case VALUE: return 100;
    default: return 255;
  }
}

FXint FXColorSelector::channelValue(Channel c) const {
  switch (c) {
    // A hue of 359.7 rounds to 360, which the remainder turns into 0 to stay within the slider's
    // range.
    case HUE: return static_cast<FXint>(std::lround(hsv[0])) % 360;
    case SATURATION: return static_cast<FXint>(std::lround(hsv[1] * 100.0f));
    case VALUE: return static_cast<FXint>(std::lround(hsv[2] * 100.0f));
    case RED: return FXREDVAL(rgba);
    case GREEN: return FXGREENVAL(rgba);
    case BLUE: return FXBLUEVAL(rgba);
    case ALPHA: return FXALPHAVAL(rgba);
    default: return 0;
  }
}

// Replaces the whole colour without telling the target. Hue, saturation and value are derived
// afresh, so a hue kept for a grey by setChannel is lost here and becomes 0.
void FXColorSelector::setRGBA(FXColor clr) {
  if (opaqueOnly) clr |= 0xff000000u;
  rgba = clr;
  fxrgb_to_hsv(hsv[0], hsv[1], hsv[2], FXREDVAL(clr) / 255.0f, FXGREENVAL(clr) / 255.0f,
               FXBLUEVAL(clr) / 255.0f);
  showColor();
}

// Switching on forces the current alpha to 255 through setRGBA; switching off does not bring the
// earlier alpha back.
void FXColorSelector::setOpaqueOnly(bool on) {
  opaqueOnly = on;
  if (on) setRGBA(rgba);
  // Alpha cannot be chosen then.
  for (FXWindow* w : {static_cast<FXWindow*>(sliders[ALPHA]), static_cast<FXWindow*>(fields[ALPHA]),
                      static_cast<FXWindow*>(labels[ALPHA])}) {
    // The controls are null in an object made by the default constructor.
    if (!w) continue;
    if (on)
      w->disable();
    else
      w->enable();
  }
  showColor();
}

// Clamps first, so 999 typed for red becomes 255. The target is told even when the colour ends up
// the same.
void FXColorSelector::setChannel(Channel c, FXint value) {
  value = std::clamp(value, 0, channelMax(c));
  FXuint r = FXREDVAL(rgba), g = FXGREENVAL(rgba), b = FXBLUEVAL(rgba), a = FXALPHAVAL(rgba);
  switch (c) {
    // Hue 120, saturation 100 and value 50 give green 0.5, stored as 128. That reads back as
    // 0.502, so the floats are not recomputed from the rounded bytes.
    case HUE:
    case SATURATION:
    case VALUE: {
      // The colour follows hue, saturation and value; those keep the user's values even
      // where the colour cannot tell them (the hue of a grey).
      if (c == HUE) hsv[0] = static_cast<FXfloat>(value);
      if (c == SATURATION) hsv[1] = static_cast<FXfloat>(value) / 100.0f;
      if (c == VALUE) hsv[2] = static_cast<FXfloat>(value) / 100.0f;
      FXfloat fr, fg, fb;
      fxhsv_to_rgb(fr, fg, fb, hsv[0], hsv[1], hsv[2]);
      rgba = FXRGBA(channel255(fr), channel255(fg), channel255(fb), a);
      break;
    }
    case ALPHA:
      // With opaque only set the alpha stays, and showColor puts the old number back into the
      // controls.
      if (!opaqueOnly) rgba = FXRGBA(r, g, b, static_cast<FXuint>(value));
      break;
    default:
      if (c == RED) r = static_cast<FXuint>(value);
      if (c == GREEN) g = static_cast<FXuint>(value);
      if (c == BLUE) b = static_cast<FXuint>(value);
      rgba = FXRGBA(r, g, b, a);
      fxrgb_to_hsv(hsv[0], hsv[1], hsv[2], r / 255.0f, g / 255.0f, b / 255.0f);
      break;
  }
  showColor();
  changedByUser();
}

// The colour is packed into the pointer value itself; a receiver must cast it back, not
// dereference it.
void FXColorSelector::changedByUser() {
  if (target)
    target->handle(this, FXSEL(SEL_CHANGED, message),
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(rgba)));
}

// Sets the well without notify, so the refresh does not come back through onWellChanged as a
// user's change.
void FXColorSelector::showColor() {
  if (wellWindow) wellWindow->setRGBA(rgba);
  for (FXint c = 0; c < CHANNELS; ++c) {
    const FXint v = channelValue(static_cast<Channel>(c));
    if (sliders[c]) sliders[c]->setValue(v);
    if (fields[c]) {
      std::u16string digits;
      for (char ch : std::to_string(v)) digits.push_back(static_cast<char16_t>(ch));
      const FXWString text(digits.c_str());
      // A field keeps its cursor while it already shows the value.
      if (fields[c]->getText() != text) fields[c]->setText(text);
    }
  }
}

// Takes the value from the slider itself, not from the message data. ID_SLIDER + 4, for example,
// is GREEN.
long FXColorSelector::onChgSlider(FXObject*, FXSelector sel, void*) {
  const FXint c = static_cast<FXint>(FXSELID(sel)) - ID_SLIDER;
  if (c < 0 || c >= CHANNELS || !sliders[c]) return 0;
  setChannel(static_cast<Channel>(c), sliders[c]->getValue());
  return 1;
}

long FXColorSelector::onCmdText(FXObject*, FXSelector sel, void*) {
  const FXint c = static_cast<FXint>(FXSELID(sel)) - ID_TEXT;
  if (c < 0 || c >= CHANNELS || !fields[c]) return 0;
  // Digits only (the field takes integers); anything else leaves the channel as it is.
  const FXWString& text = fields[c]->getText();
  FXint v = 0;
  bool any = false;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t u = text.charAt(i);
    // Spaces are skipped anywhere, so "1 2" reads as 12.
    if (u == u' ') continue;
    if (u < u'0' || u > u'9') {
      // Rewrites the field from the current colour; the target hears nothing.
      showColor();
      return 1;
    }
    any = true;
    // The cap keeps a long run of digits from overflowing: the largest intermediate is 1000009.
    // setChannel then clamps to the channel's own limit.
    v = FXMIN(v * 10 + (u - u'0'), 100000);
  }
  // An empty or blank field is not taken as 0; the old value is shown again.
  if (!any) {
    showColor();
    return 1;
  }
  setChannel(static_cast<Channel>(c), v);
  return 1;
}

// Sends on rgba rather than the received data, since setRGBA may have forced the alpha to 255.
long FXColorSelector::onWellChanged(FXObject*, FXSelector, void* ptr) {
  setRGBA(static_cast<FXColor>(reinterpret_cast<std::uintptr_t>(ptr)));
  changedByUser();
  return 1;
}
