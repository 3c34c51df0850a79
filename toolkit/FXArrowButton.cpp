#include "toolkit/FXArrowButton.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXPNGImage.h"
#include "toolkit/FXTheme.h"
#include "toolkit/FXThemeXP.h"
#include "toolkit/fxkeys.h"
#include "toolkit/fxthemeimages.h"

void fxdrawArrowGlyph(FXDC& dc, FXint x, FXint y, FXint base, FXint direction) {
  if (!(base & 1)) --base;
  if (base < 1) base = 1;
  const FXint tall = (base + 1) / 2;
  for (FXint i = 0; i < tall; ++i) {
    const FXint span = 2 * i + 1;
    const FXint off = base / 2 - i;
    switch (direction) {
      case ARROWGLYPH_UP: dc.fillRectangle(x + off, y + i, span, 1); break;
      case ARROWGLYPH_DOWN: dc.fillRectangle(x + off, y + tall - 1 - i, span, 1); break;
      case ARROWGLYPH_LEFT: dc.fillRectangle(x + i, y + off, 1, span); break;
      default: dc.fillRectangle(x + tall - 1 - i, y + off, 1, span); break;
    }
  }
}

FXDEFMAP(FXArrowButton) FXArrowButtonMap[] = {
    FXMAPFUNC(SEL_UPDATE, 0, FXArrowButton::onUpdate),
    FXMAPFUNC(SEL_ENTER, 0, FXArrowButton::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXArrowButton::onLeave),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXArrowButton::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXArrowButton::onLeftBtnRelease),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXArrowButton::onUngrabbed),
    FXMAPFUNC(SEL_TIMEOUT, FXArrowButton::ID_REPEAT, FXArrowButton::onRepeat),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXArrowButton::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXArrowButton::onKeyRelease),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXArrowButton::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXArrowButton::onFocusOut),
};
FXIMPLEMENT(FXArrowButton, FXFrame, FXArrowButtonMap, ARRAYNUMBER(FXArrowButtonMap))

FXArrowButton::FXArrowButton(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                             FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {
  flags |= FLAG_SHOWN;
  target = tgt;
  message = sel;
  if (app) arrowColor = app->getForeColor();
}

FXArrowButton::~FXArrowButton() { stopRepeat(); }

FXint FXArrowButton::getDefaultWidth() { return padleft + padright + 2 * border + arrowSize; }

FXint FXArrowButton::getDefaultHeight() { return padtop + padbottom + 2 * border + arrowSize; }

void FXArrowButton::setState(bool s) {
  if (s != state) {
    state = s;
    update();
  }
}

void FXArrowButton::setArrowStyle(FXuint style) {
  FXuint opts = (options & ~ARROW_MASK) | (style & ARROW_MASK);
  if (opts != options) {
    options = opts;
    update();
  }
}

void FXArrowButton::setArrowSize(FXint size) {
  size = FXMAX(size, 1);
  if (size != arrowSize) {
    arrowSize = size;
    recalc();
    update();
  }
}

void FXArrowButton::setArrowColor(FXColor c) {
  if (c != arrowColor) {
    arrowColor = c;
    update();
  }
}

FXint FXArrowButton::getDirection() const {
  if (options & ARROW_DOWN) return ARROWGLYPH_DOWN;
  if (options & ARROW_LEFT) return ARROWGLYPH_LEFT;
  if (options & ARROW_RIGHT) return ARROWGLYPH_RIGHT;
  return ARROWGLYPH_UP;
}

bool FXArrowButton::isHot() const {
  return inside || (app && app->getCursorWindow() == this);
}

bool FXArrowButton::hotTracking() const {
  return app && app->getTheme() && app->getTheme()->hasHotTracking();
}

void FXArrowButton::stopRepeat() {
  if (app) app->removeTimeout(this, ID_REPEAT);
}

void FXArrowButton::begin() {
  setState(true);
  stopRepeat();
  fired = false;
  flags |= FLAG_PRESSED;
  flags &= ~FLAG_UPDATE;
  if ((options & ARROW_REPEAT) && app)
    app->addTimeout(static_cast<FXint>(app->getScrollDelay()), this, ID_REPEAT);
}

void FXArrowButton::finish(bool click) {
  stopRepeat();
  setState(false);
  fired = false;
  keyDown = false;
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  if (click && target) target->handle(this, FXSEL(SEL_COMMAND, message), reinterpret_cast<void*>(1));
}

// A target that does not answer the update message leaves the button grey or hidden.
long FXArrowButton::onUpdate(FXObject* sender, FXSelector sel, void* ptr) {
  if (!FXFrame::onUpdate(sender, sel, ptr)) {
    if ((options & ARROW_AUTOHIDE) && shown()) {
      hide();
      recalc();
    }
    if ((options & ARROW_AUTOGRAY) && isEnabled()) disable();
  }
  return 1;
}

long FXArrowButton::onEnter(FXObject* sender, FXSelector sel, void* ptr) {
  FXFrame::onEnter(sender, sel, ptr);  // tips, help and the target hear the crossing
  inside = true;
  // Back over a held button: pressed again, and the repeat goes on.
  if (isEnabled() && (flags & FLAG_PRESSED) && !keyDown) setState(true);
  if (hotTracking() || (options & ARROW_TOOLBAR)) update();
  return 1;
}

long FXArrowButton::onLeave(FXObject* sender, FXSelector sel, void* ptr) {
  FXFrame::onLeave(sender, sel, ptr);  // tips, help and the target hear the crossing
  inside = false;
  // Off a held button: up, so the release clicks nothing and repeats pause.
  if (isEnabled() && (flags & FLAG_PRESSED) && !keyDown) setState(false);
  if (hotTracking() || (options & ARROW_TOOLBAR)) update();
  return 1;
}

long FXArrowButton::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (!grabbed()) grab();
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  inside = true;
  keyDown = false;
  begin();
  return 1;
}

long FXArrowButton::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  ungrab();
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) return 1;
  if (!(flags & FLAG_PRESSED) || keyDown) return 1;
  finish(state && !fired);
  return 1;
}

long FXArrowButton::onUngrabbed(FXObject*, FXSelector, void*) {
  if ((flags & FLAG_PRESSED) && !keyDown) finish(false);
  return 1;
}

long FXArrowButton::onRepeat(FXObject*, FXSelector, void*) {
  if (!(flags & FLAG_PRESSED)) return 1;  // a timer outliving its press
  if (state) {
    fired = true;
    if (target) target->handle(this, FXSEL(SEL_COMMAND, message), reinterpret_cast<void*>(1));
  }
  if (app) app->addTimeout(static_cast<FXint>(app->getScrollSpeed()), this, ID_REPEAT);
  return 1;
}

namespace {
bool clickKey(const void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return false;
  FXuint c = static_cast<FXuint>(ev->code);
  return c == KEY_space || c == KEY_KP_Space || c == KEY_Return || c == KEY_KP_Enter;
}
}  // namespace

long FXArrowButton::onKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  if (!clickKey(ptr)) return 0;
  if (flags & FLAG_PRESSED) return 1;  // the key's auto-repeat
  keyDown = true;
  begin();
  return 1;
}

long FXArrowButton::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  if (!clickKey(ptr)) return 0;
  if (!(flags & FLAG_PRESSED) || !keyDown) return 1;
  finish(!fired);
  return 1;
}

long FXArrowButton::onFocusIn(FXObject*, FXSelector, void*) {
  if (hotTracking()) update();
  return 1;
}

long FXArrowButton::onFocusOut(FXObject*, FXSelector, void*) {
  // A key held down while the focus leaves is let go without a click.
  if ((flags & FLAG_PRESSED) && keyDown) finish(false);
  if (hotTracking()) update();
  return 1;
}

// ---- the stock look ------------------------------------------------------------------

void FXArrowButton::paint(FXDC& dc, FXint, FXint, FXint, FXint) {
  const FXFrameColors c = frameColors();
  dc.setForeground(backColor);
  dc.fillRectangle(0, 0, width, height);
  if (options & (FRAME_RAISED | FRAME_SUNKEN)) {
    if (options & ARROW_TOOLBAR) {
      // Flat until the pointer is over it; raised then, sunken while held.
      if (isEnabled() && state)
        fxdrawSunkenRectangle(dc, c, 0, 0, width, height);
      else if (isEnabled() && isHot())
        fxdrawRaisedRectangle(dc, c, 0, 0, width, height);
    } else if (state) {
      fxdrawDoubleSunkenRectangle(dc, c, 0, 0, width, height);
    } else {
      drawFrame(dc, 0, 0, width, height);
    }
  }
  // The largest triangle the inside holds, at most the arrow size, centred; one pixel
  // right and down while pressed.
  const FXint dir = getDirection();
  const bool vertical = dir == ARROWGLYPH_UP || dir == ARROWGLYPH_DOWN;
  const FXint ww = width - padleft - padright - 2 * border;
  const FXint hh = height - padtop - padbottom - 2 * border;
  FXint base = vertical ? FXMIN(ww, 2 * hh - 1) : FXMIN(hh, 2 * ww - 1);
  base = FXMIN(base, arrowSize);
  if (!(base & 1)) --base;
  if (base < 1) return;
  const FXint tall = (base + 1) / 2;
  const FXint bw = vertical ? base : tall;
  const FXint bh = vertical ? tall : base;
  FXint x = (width - bw) / 2;
  FXint y = (height - bh) / 2;
  if (state) {
    ++x;
    ++y;
  }
  dc.setForeground(isEnabled() ? arrowColor : shadowColor);
  fxdrawArrowGlyph(dc, x, y, base, dir);
}

// ---- the themed look -----------------------------------------------------------------

namespace {

// The private strips (see fxthemeimages.h), made on first use and kept until the program
// ends; each is created with the options the table gives it.
FXImage* arrowStrip(FXApp* app, FXint which) {
  static FXImage* strips[FXARROW_IMAGES] = {};
  if (!strips[which] && app && app->isDisplayOpen()) {
    const FXThemeImageData& d = fxarrowImages[which];
    strips[which] = new FXPNGImage(app, d.data, d.size, d.options | IMAGE_KEEP);
    strips[which]->create();
  }
  return strips[which];
}

FXRectangle rowOf(FXint which, FXint row) {
  const FXThemeImageData& d = fxarrowImages[which];
  const FXint rh = d.height / d.rows;
  return {0, static_cast<FXshort>(row * rh), static_cast<FXshort>(d.width),
          static_cast<FXshort>(rh)};
}

}  // namespace

// Backgrounds 0, 2, 4, 6 (down, up, left, right) and, for toolbar buttons pointing left or
// right, 8 and 9; the glyph rows of strips 1, 3, 5, 7 in the same order, or of strip 10
// (the theme's arrow glyphs) for toolbar buttons. Row: 2 pressed, 3 disabled, 1 hot, 0.
void FXArrowButton::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXDCWindow* wdc = dynamic_cast<FXDCWindow*>(&dc);
  if (!wdc || !app || !app->isDisplayOpen()) {
    paint(dc, x, y, w, h);
    return;
  }
  // A frameless button shows its stock look where the background is transparent.
  if (!(options & (FRAME_RAISED | FRAME_SUNKEN))) paint(dc, x, y, w, h);
  const FXint row = state ? 2 : !isEnabled() ? 3 : isHot() ? 1 : 0;
  const FXint dir = getDirection();
  const bool toolbar = (options & ARROW_TOOLBAR) != 0;
  static const FXint kBack[4] = {FXARROW_UP_BACK, FXARROW_DOWN_BACK, FXARROW_LEFT_BACK,
                                 FXARROW_RIGHT_BACK};
  static const FXint kGlyph[4] = {FXARROW_UP_GLYPH, FXARROW_DOWN_GLYPH, FXARROW_LEFT_GLYPH,
                                  FXARROW_RIGHT_GLYPH};
  FXint back = kBack[dir];
  if (toolbar && dir == ARROWGLYPH_LEFT) back = FXARROW_TOOLBAR_LEFT_BACK;
  if (toolbar && dir == ARROWGLYPH_RIGHT) back = FXARROW_TOOLBAR_RIGHT_BACK;
  wdc->setBackground(backColor);
  if (FXImage* img = arrowStrip(app, back)) {
    const FXRectangle dst{0, 0, static_cast<FXshort>(width), static_cast<FXshort>(height)};
    // Toolbar faces are transparent where flat: a windowed button shows its back colour
    // there (a windowless one its parent, painted below it).
    if (!(img->getOptions() & IMAGE_OPAQUE) && !isWindowless() &&
        (options & (FRAME_RAISED | FRAME_SUNKEN))) {
      wdc->setForeground(backColor);
      wdc->fillRectangle(x, y, w, h);
    }
    fxdrawSkinFace(*wdc, dst, img, rowOf(back, row));
  }
  FXint glyph = kGlyph[dir];
  FXint glyphRow = row;
  if (toolbar) {
    glyph = FXARROW_GLYPHS;
    glyphRow = 4 * dir + row;  // strip rows: up, down, left, right, four states each
  }
  if (FXImage* img = arrowStrip(app, glyph)) {
    FXRectangle src = rowOf(glyph, glyphRow);
    FXRectangle at{static_cast<FXshort>((width - src.w) / 2),
                   static_cast<FXshort>((height - src.h) / 2), src.w, src.h};
    wdc->drawImage(at, img, src.x, src.y);
  }
}
