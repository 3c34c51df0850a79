/*
 * Keeps a label's text, hot key and icon, works out where the text and icon go, and paints them.
 * Text is stripped of its "&" marks and handed to storeLabel(), which also chooses between wrapped
 * and single-line text. A new text, font, icon or justification calls recalc(), which sets
 * FLAG_RECALC; place() then runs from layout() or, at the latest, from paintLabel(). It leaves the
 * positions in ix, iy, tx and ty and the length of the kept text in shownLength. drawText() relies
 * on those results, so place() has to come before it.
 */
#include "toolkit/FXLabel.h"

#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/fxdiag.h"

FXDEFMAP(FXLabel) FXLabelMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE, FXLabel::onCmdSetStringValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE, FXLabel::onCmdGetStringValue),
    FXMAPFUNC(SEL_UPDATE, FXWindow::ID_QUERY_TIP, FXLabel::onQueryTip),
    FXMAPFUNC(SEL_KEYPRESS, FXWindow::ID_HOTKEY, FXLabel::onHotKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, FXWindow::ID_HOTKEY, FXLabel::onHotKeyRelease),
};
FXIMPLEMENT(FXLabel, FXFrame, FXLabelMap, ARRAYNUMBER(FXLabelMap))

namespace {
// The length 3 is written out where layoutText() and drawText() measure and draw this string, so
// those places change together with it.
const FXwchar kDots[] = u"...";
}

// The offset counts characters of the output, so ampersands dropped or folded earlier are already
// allowed for: "A && B &C" gives "A & B C" with offset 6. Only the first marked character counts,
// and a lone "&" at the very end is dropped without marking anything.
FXWString fxstripHotKey(const FXWString& text, FXint* hotoff) {
  FXWString out;
  FXint off = -1;
  const FXwchar* s = text.getBuffer();
  FXint n = text.length();
  for (FXint i = 0; i < n; i++) {
    if (s[i] == u'&') {
      if (i + 1 < n && s[i + 1] == u'&') {
        out.append(u'&');
        i++;
        continue;
      }
      // A single "&": the next character is the hot key.
      if (off < 0 && i + 1 < n) off = out.length();
      continue;
    }
    out.append(s[i]);
  }
  if (hotoff) *hotoff = off;
  return out;
}

FXLabel::FXLabel(FXWindow* p, const FXWString& text, FXIcon* ic, FXuint opts, FXint x, FXint y,
                 FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb), icon(ic) {
  // The word layout measures through this back pointer, so it is set before any layout can be
  // built.
  measure.label = this;
  // Tabs part the argument into label, tip and help text. Only the first field is searched for a
  // hot key.
  FXWString field = text.section(0, u'\t');
  hotkey = fxparseHotKey(field.getTerminatedBuffer());
  storeLabel(fxstripHotKey(field, &hotoff));
  tip = text.section(1, u'\t');
  help = text.section(2, u'\t');
  if (app) {
    font = app->getNormalFont();
    textColor = app->getForeColor();
  }
  flags |= FLAG_ENABLED | FLAG_RECALC;
  // The hot key reaches the label (or the button built on it) from anywhere in its shell.
  registeredHotKey = hotkey;
  addHotKey(registeredHotKey);
}

// The accelerator entry is removed under the key it was registered with. The word layout belongs
// to the label; the icon and font are not deleted here.
FXLabel::~FXLabel() {
  remHotKey(registeredHotKey);
  delete words;
}

// A line break in the text forces wrapping even under the single-line styles, since the
// single-line path in layoutText() has no notion of lines. A word layout that exists already gets
// the new text; otherwise wordLayout() picks it up when first asked.
void FXLabel::storeLabel(const FXWString& shown) {
  label = shown;
  bool breaks = label.indexOf(u'\n') >= 0;
  if ((labelStyle & (LABELSTYLE_SINGLELINE | LABELSTYLE_ELLIPSIS)) && !breaks)
    state &= ~LABELSTATE_WRAPPING;
  else
    state |= LABELSTATE_WRAPPING;
  if (words) words->setText(label);
}

void FXLabel::setText(const FXWString& text) {
  FXint off;
  FXWString shown = fxstripHotKey(text, &off);
  // The offset is compared too, because "&Open" and "O&pen" show the same text but differ in key
  // and underline.
  if (shown == label && off == hotoff) return;
  hotkey = fxparseHotKey(text.section(0, u'\t').getTerminatedBuffer());
  hotoff = off;
  // The old entry has to go under the old key, so registeredHotKey is replaced only after
  // remHotKey().
  if (hotkey != registeredHotKey) {
    remHotKey(registeredHotKey);
    registeredHotKey = hotkey;
    addHotKey(registeredHotKey);
  }
  storeLabel(shown);
  recalc();
  update(0, 0, width, height);
}

void FXLabel::setFont(FXFont* f) {
  if (!f) fxerror("%s::setFont: NULL font specified.\n", getClassName());
  if (f == font) return;
  // The layout was measured with the old font. wordLayout() builds a new one when the next
  // placement needs it.
  delete words;
  words = nullptr;
  font = f;
  recalc();
  update(0, 0, width, height);
}

void FXLabel::create() {
  FXFrame::create();
  if (icon) icon->create();
}

void FXLabel::setIcon(FXIcon* i) {
  if (i == icon) return;
  icon = i;
  // create() has already run for a live label, so a late icon has to be created here.
  if (icon && isCreated()) icon->create();
  recalc();
  update(0, 0, width, height);
}

void FXLabel::setJustify(FXuint mode) {
  const FXuint kMask = JUSTIFY_HZ_APART | JUSTIFY_VT_APART;
  FXuint opts = (options & ~kMask) | (mode & kMask);
  if (opts != options) {
    options = opts;
    recalc();
  }
}

void FXLabel::setIconPosition(FXuint mode) {
  const FXuint kMask = ICON_AFTER_TEXT | ICON_BEFORE_TEXT | ICON_ABOVE_TEXT | ICON_BELOW_TEXT;
  FXuint opts = (options & ~kMask) | (mode & kMask);
  if (opts != options) {
    options = opts;
    recalc();
  }
}

FXuint FXLabel::getIconPosition() const {
  return options & (ICON_AFTER_TEXT | ICON_BEFORE_TEXT | ICON_ABOVE_TEXT | ICON_BELOW_TEXT);
}

// Without a font, or for an empty run, the width is 0, so callers may pass a length of 0 freely.
FXint FXLabel::measureText(const FXwchar* text, FXint n) const {
  return font && n > 0 ? font->getTextWidth(text, static_cast<FXuint>(n)) : 0;
}

FXint FXLabel::fontHeight() const { return font ? font->getFontHeight() : 1; }

FXint FXLabel::fontAscent() const { return font ? font->getFontAscent() : 1; }

// Built on first use, so labels that stay on a single line never carry a word layout.
FXWordLayout* FXLabel::wordLayout() {
  if (!words) {
    words = new FXWordLayout(app, &measure);
    words->setText(label);
  }
  return words;
}

FXint FXLabel::getIconWidth() { return icon ? icon->getWidth() : 0; }

FXint FXLabel::getIconHeight() { return icon ? icon->getStateHeight() : 0; }

FXint FXLabel::iconWidth() { return icon ? icon->getWidth() : 0; }

// A negative width stands for the label's present one. Only an icon beside the text takes room
// from it: width 100, padding 2 on both sides, border 1 and a 16 pixel icon leave 100 - 4 - 2 - 20
// = 74.
FXint FXLabel::availableTextWidth(FXint w) {
  if (w < 0) w = width;
  FXint a = w - padleft - padright - 2 * border;
  if (options & (ICON_BEFORE_TEXT | ICON_AFTER_TEXT)) {
    FXint i = getIconWidth();
    if (i) a -= i + 4;
  }
  return a;
}

// Sets tw, th and shownLength for the given label width and returns the text height. Wrapped text
// is aligned within its own widest line; place() later positions that block as a whole.
FXint FXLabel::layoutText(FXint w) {
  FXint a = availableTextWidth(w);
  state &= ~LABELSTATE_TRUNCATED;
  if (state & LABELSTATE_WRAPPING) {
    FXWordLayout* l = wordLayout();
    l->wrap(a);
    tw = static_cast<FXshort>(l->getWidestLine());
    th = static_cast<FXshort>(l->getWrappedHeight());
    FXuint j = options & JUSTIFY_HZ_APART;
    l->align(tw, j == JUSTIFY_RIGHT ? 2 : j == JUSTIFY_LEFT ? 0 : 1);
    shownLength = label.length();
    return th;
  }
  const FXwchar* s = label.getBuffer();
  FXint n = label.length();
  FXint full = measureText(s, n);
  th = static_cast<FXshort>(fontHeight());
  if (a >= full) {
    tw = static_cast<FXshort>(full);
    shownLength = n;
    return th;
  }
  bool ellipsis = (labelStyle & LABELSTYLE_ELLIPSIS) != 0;
  FXint dots = measureText(kDots, 3);
  FXint limit = ellipsis ? a - dots : a;
  // The longest prefix strictly narrower than the limit (possibly none).
  FXint lo = 0, hi = n;
  // Binary search in which the prefix of length lo always fits. Rounding mid up makes each step
  // progress when hi is lo + 1. With characters 10 wide, six of them, 45 available and dots 15
  // wide, the limit is 30: mid 3 measures 30 and fails, 1 and 2 fit, so two characters stay and tw
  // is 35.
  while (hi > lo) {
    FXint mid = (lo + hi + 1) / 2;
    if (measureText(s, mid) >= limit)
      hi = mid - 1;
    else
      lo = mid;
  }
  shownLength = lo;
  FXint kept = measureText(s, lo);
  // The truncated state is set only with the ellipsis, as it tells drawText() to add the dots; a
  // plain cut shows in shownLength alone.
  if (ellipsis) {
    tw = static_cast<FXshort>(kept + dots);
    state |= LABELSTATE_TRUNCATED;
  } else {
    tw = static_cast<FXshort>(kept);
  }
  return th;
}

void FXLabel::place(FXint w) {
  if (w < 0) w = width;
  if (label.length())
    layoutText(w);
  else
    tw = th = 0, shownLength = 0;
  iw = static_cast<FXshort>(getIconWidth());
  ih = static_cast<FXshort>(getIconHeight());
  // The gap exists only when both icon and text take up width, so either one alone is placed
  // without a stray offset.
  FXint s = (iw && tw) ? 4 : 0;
  FXint l = border + padleft, r = w - padright - border;
  FXuint hz = options & JUSTIFY_HZ_APART;
  bool before = options & ICON_BEFORE_TEXT, after = options & ICON_AFTER_TEXT;
  FXint x1, x2;  // icon, text
  // Each branch fixes one part first and derives the other from it, so the order of the
  // assignments matters. Centred, with l 3, r 97, text 40, icon 16 and gap 4, the icon goes to 3 +
  // (94 - 60) / 2 = 20 and the text to 40. With neither side bit set, the two are placed
  // independently and may overlap.
  if (hz == JUSTIFY_HZ_APART) {
    if (before) x1 = l, x2 = r - tw;
    else if (after) x2 = l, x1 = r - iw;
    else x1 = x2 = l;
  } else if (hz == JUSTIFY_LEFT) {
    if (before) x1 = l, x2 = x1 + iw + s;
    else if (after) x2 = l, x1 = x2 + tw + s;
    else x1 = x2 = l;
  } else if (hz == JUSTIFY_RIGHT) {
    if (before) x2 = r - tw, x1 = x2 - iw - s;
    else if (after) x1 = r - iw, x2 = x1 - tw - s;
    else x1 = r - iw, x2 = r - tw;
  } else {
    if (before) x1 = l + (r - l - tw - iw - s) / 2, x2 = x1 + iw + s;
    else if (after) x2 = l + (r - l - tw - iw - s) / 2, x1 = x2 + tw + s;
    else x1 = l + (r - l - iw) / 2, x2 = l + (r - l - tw) / 2;
  }
  FXint t = border + padtop, b = height - padbottom - border;
  FXuint vt = options & JUSTIFY_VT_APART;
  bool above = options & ICON_ABOVE_TEXT, below = options & ICON_BELOW_TEXT;
  FXint sv = (ih && th) ? 4 : 0;
  FXint y1, y2;
  if (vt == JUSTIFY_VT_APART) {
    if (above) y1 = t, y2 = b - th;
    else if (below) y2 = t, y1 = b - ih;
    else y1 = y2 = t;
  } else if (vt == JUSTIFY_TOP) {
    if (above) y1 = t, y2 = y1 + ih + sv;
    else if (below) y2 = t, y1 = y2 + th + sv;
    else y1 = y2 = t;
  } else if (vt == JUSTIFY_BOTTOM) {
    if (above) y2 = b - th, y1 = y2 - ih - sv;
    else if (below) y1 = b - ih, y2 = y1 - th - sv;
    else y1 = b - ih, y2 = b - th;
  } else {
    if (above) y1 = t + (b - t - th - ih - sv) / 2, y2 = y1 + ih + sv;
    else if (below) y2 = t + (b - t - th - ih - sv) / 2, y1 = y2 + th + sv;
    else y1 = t + (b - t - ih) / 2, y2 = t + (b - t - th) / 2;
  }
  ix = static_cast<FXshort>(x1);
  tx = static_cast<FXshort>(x2);
  iy = static_cast<FXshort>(y1);
  ty = static_cast<FXshort>(y2);
  flags &= ~FLAG_RECALC;
}

void FXLabel::setLabelStyle(FXuint style) {
  if (style == labelStyle) return;
  // Compared before labelStyle is overwritten, since the difference is needed. storeLabel() then
  // settles the wrapping state again for the unchanged text.
  if ((style ^ labelStyle) & LABELSTYLE_ELLIPSIS) recalc();
  labelStyle = style;
  storeLabel(label);
}

// The width that shows the text without wrapping. Icon and text add up when side by side;
// otherwise the wider one decides.
FXint FXLabel::getDefaultWidth() {
  FXint t = 0;
  if (label.length()) {
    if (state & LABELSTATE_WRAPPING)
      t = wordLayout()->getWidth();
    else
      t = measureText(label.getBuffer(), label.length());
  }
  FXint i = getIconWidth();
  FXint w;
  if (options & (ICON_BEFORE_TEXT | ICON_AFTER_TEXT))
    w = i + t + ((i && t) ? 4 : 0);
  else
    w = FXMAX(i, t);
  w += padleft + padright + 2 * border;
  return FXMIN(w, getMaxWidth());
}

FXint FXLabel::getHeightForWidth(FXint w) {
  FXint t = 0;
  if (label.length()) {
    if (state & LABELSTATE_WRAPPING) {
      FXWordLayout* l = wordLayout();
      FXint a = availableTextWidth(w);
      // Text that fits keeps its natural height; wrapping is computed only for a narrower width.
      t = a < l->getWidth() ? l->getHeightForWidth(a) : l->getHeight();
    } else {
      t = fontHeight();
    }
  }
  FXint i = getIconHeight();
  FXint h;
  if (options & (ICON_ABOVE_TEXT | ICON_BELOW_TEXT))
    h = i + t + ((i && t) ? 4 : 0);
  else
    h = FXMAX(i, t);
  return h + padtop + padbottom + 2 * border;
}

void FXLabel::position(FXint x, FXint y, FXint w, FXint h) {
  // The stored positions are relative to the label's own corner, so a pure move keeps them valid.
  if (w != width || h != height) flags |= FLAG_RECALC;
  FXFrame::position(x, y, w, h);
}

void FXLabel::recalc() {
  FXFrame::recalc();
  flags |= FLAG_RECALC;
}

void FXLabel::layout() {
  FXFrame::layout();
  place(width);
  flags &= ~FLAG_DIRTY;
}

void FXLabel::enable() {
  if (!isEnabled()) {
    FXFrame::enable();
    update(0, 0, width, height);
  }
}

void FXLabel::disable() {
  if (isEnabled()) {
    FXFrame::disable();
    update(0, 0, width, height);
  }
}

void FXLabel::drawEtchedText(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // drawText() takes its position from tx and ty, not from its arguments, so the lit copy is made
  // by shifting these members, which must be put back. The shadow copy comes second to lie on top.
  tx++, ty++;
  dc.setForeground(hiliteColor);
  drawText(dc, x, y, w, h, true);
  tx--, ty--;
  dc.setForeground(shadowColor);
  drawText(dc, x, y, w, h, true);
}

void FXLabel::drawText(FXDC& dc, FXint, FXint dy, FXint, FXint dh, bool transparent) {
  const FXwchar* s = label.getBuffer();
  FXint asc = fontAscent();
  FXint fh = fontHeight();
  auto put = [&](FXint x, FXint y, const FXwchar* t, FXint n) {
    if (n <= 0) return;
    if (transparent)
      dc.drawText(x, y, t, static_cast<FXuint>(n));
    else
      dc.drawImageText(x, y, t, static_cast<FXuint>(n));
  };
  auto underline = [&](FXint x, FXint base, FXint start, FXint n) {
    // An offset of -1 fails the first test, so text without a hot key gets no line; neither does a
    // key cut off with the tail.
    if (hotoff < start || hotoff >= start + n) return;
    FXint x1 = x + measureText(s + start, hotoff - start);
    FXint x2 = x1 + measureText(s + hotoff, 1);
    dc.drawLine(x1, base + 1, x2 - 1, base + 1);
  };
  if (state & LABELSTATE_WRAPPING) {
    if (!words) return;
    FXint i = 0;
    for (const FXLineRecord& l : words->getLines()) {
      FXint y = ty + i * fh;
      // Lines starting below the dirty rectangle end the loop; lines above it are still drawn.
      if (y + asc >= dy + dh + asc) break;
      FXint x = tx + l.offset;
      if (!transparent) {
        FXColor fg = dc.getForeground();
        dc.setForeground(dc.getBackground());
        // Image text paints only behind its characters, so the strips left and right of a line
        // shorter than tw are filled separately.
        if (l.offset > 0) dc.fillRectangle(tx, y, l.offset, fh);
        FXint right = l.offset + l.width;
        if (right < tw) dc.fillRectangle(tx + right, y, tw - right, fh);
        dc.setForeground(fg);
      }
      put(x, y + asc, s + l.start, l.end - l.start);
      underline(x, y + asc, l.start, l.end - l.start);
      i++;
    }
    return;
  }
  put(tx, ty + asc, s, shownLength);
  underline(tx, ty + asc, 0, shownLength);
  // tw includes the dots, so this lands right after the kept prefix.
  if (state & LABELSTATE_TRUNCATED) put(tx + tw - measureText(kDots, 3), ty + asc, kDots, 3);
}

long FXLabel::onCmdSetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setText(*static_cast<FXWString*>(ptr));
  return 1;
}

long FXLabel::onCmdGetStringValue(FXObject*, FXSelector, void* ptr) {
  // The answer is the shown text without hot-key marks: after setting "&Open" it is "Open".
  if (ptr) *static_cast<FXWString*>(ptr) = label;
  return 1;
}

long FXLabel::onQueryTip(FXObject* sender, FXSelector, void*) {
  return answerTextQuery(sender, tip, FLAG_TIP);
}

void FXLabel::paintLabel(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // Catches changes made since the last layout, so that drawing never uses outdated positions.
  if (flags & FLAG_RECALC) place(width);
  bool windowless = isWindowless();
  // The background goes first, so nothing drawn afterwards (the etched text's lit copy
  // one pixel right of and below the text included) is painted over again.
  if (!windowless) {
    dc.setForeground(backColor);
    dc.fillRectangle(x, y, w, h);
  }
  dc.setBackground(backColor);
  if (icon) {
    if (isEnabled())
      dc.drawIcon(icon, ix, iy);
    else
      dc.drawIconShaded(icon, ix, iy);
  }
  if (label.length()) {
    if (font) dc.setTextFont(font);
    if (isEnabled()) {
      dc.setForeground(textColor);
      drawText(dc, x, y, w, h, true);
    } else {
      drawEtchedText(dc, x, y, w, h);
    }
  }
  dc.setForeground(textColor);
  drawFrame(dc, 0, 0, width, height);
}

// A plain label cannot take the focus: its hot key hands it to the window after it, the way
// "&Name:" leads to the field beside it.
long FXLabel::onHotKeyPress(FXObject*, FXSelector, void*) {
  if (!isEnabled()) return 0;
  for (FXWindow* c = getNext(); c; c = c->getNext())
    if (fxfocusInto(c, true)) return 1;
  // The key counts as handled even when no later sibling accepts the focus.
  return 1;
}

long FXLabel::onHotKeyRelease(FXObject*, FXSelector, void*) { return 1; }
