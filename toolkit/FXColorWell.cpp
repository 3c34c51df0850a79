/*
 * Shows one packed colour and lets the user change it by dialog or by drag and drop. A press grabs
 * the mouse; motion may turn it into a drag, otherwise the release sends the well ID_COLORDIALOG,
 * which ends in runColorDialog. The dialog reports back to the well under ID_COLOR, and the well
 * passes this on to its own target as live or final. After construction every change of colour
 * goes through setRGBA, which applies the opaque rule, repaints and can notify. FLAG_PRESSED,
 * FLAG_TRYDRAG and FLAG_DODRAG carry the stage of the gesture between handlers.
 */
#include "toolkit/FXColorWell.h"

#include <cstdint>
#include <cstring>

#include "toolkit/FXApp.h"
#include "toolkit/FXColorDialog.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXEvent.h"
#include "toolkit/fxkeys.h"

namespace {
const FXint kWellSize = 12;     // the colour area of the default size
const FXint kFocusBorder = 2;   // room for the focus rectangle around it
const FXint kCheck = 4;         // size of a checker square behind a translucent colour

// Blends c over an opaque background in integers; adding 127 rounds to nearest. Component 255 at
// alpha 128 over 128 gives (32640 + 16256 + 127) / 255 = 192. Alpha 255 returns the colour exactly
// and alpha 0 the background.
FXColor over(FXColor c, FXColor back) {
  const FXuint a = FXALPHAVAL(c);
  auto mix = [a](FXuint f, FXuint b) { return (f * a + b * (255 - a) + 127) / 255; };
  return FXRGB(mix(FXREDVAL(c), FXREDVAL(back)), mix(FXGREENVAL(c), FXGREENVAL(back)),
               mix(FXBLUEVAL(c), FXBLUEVAL(back)));
}

// A message without an event counts as no activating key.
bool activates(const void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return false;
  const FXuint c = static_cast<FXuint>(ev->code);
  return c == KEY_space || c == KEY_KP_Space || c == KEY_Return || c == KEY_KP_Enter;
}

// The colour travels in the pointer's own bits, so the result must never be dereferenced.
void* colorData(FXColor c) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(c)); }
FXColor dataColor(const void* p) {
  return static_cast<FXColor>(reinterpret_cast<std::uintptr_t>(p));
}
}  // namespace

// ID_COLOR messages come from the dialog and are passed on to the target; ID_SETVALUE and
// ID_SETINTVALUE set the colour silently.
FXDEFMAP(FXColorWell) FXColorWellMap[] = {
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXColorWell::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXColorWell::onLeftBtnRelease),
    FXMAPFUNC(SEL_MOTION, 0, FXColorWell::onMotion),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXColorWell::onUngrabbed),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXColorWell::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXColorWell::onKeyRelease),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXColorWell::onFocusChange),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXColorWell::onFocusChange),
    FXMAPFUNC(SEL_DND_ENTER, 0, FXColorWell::onDNDEnter),
    FXMAPFUNC(SEL_DND_LEAVE, 0, FXColorWell::onDNDLeave),
    FXMAPFUNC(SEL_DND_MOTION, 0, FXColorWell::onDNDMotion),
    FXMAPFUNC(SEL_DND_DROP, 0, FXColorWell::onDNDDrop),
    FXMAPFUNC(SEL_DND_REQUEST, 0, FXColorWell::onDNDRequest),
    FXMAPFUNC(SEL_COMMAND, FXColorWell::ID_COLORDIALOG, FXColorWell::onCmdColorDialog),
    FXMAPFUNC(SEL_CHANGED, FXColorWell::ID_COLOR, FXColorWell::onChgColor),
    FXMAPFUNC(SEL_COMMAND, FXColorWell::ID_COLOR, FXColorWell::onCmdColor),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXColorWell::onCmdSetValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXColorWell::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXColorWell::onCmdGetIntValue),
    FXMAPFUNC(SEL_UPDATE, FXWindow::ID_QUERY_TIP, FXColorWell::onQueryTip),
};
FXIMPLEMENT(FXColorWell, FXFrame, FXColorWellMap, ARRAYNUMBER(FXColorWellMap))

FXColorWell::FXColorWell(FXWindow* p, FXColor clr, FXObject* tgt, FXSelector sel, FXuint opts,
                         FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt,
                         FXint pb)
    : FXFrame(p, opts | FRAME_SUNKEN | FRAME_THICK, x, y, w, h, pl, pr, pt, pb) {
  target = tgt;
  message = sel;
  // A Return the focused well takes opens its dialog and is not the shell's as well.
  flags |= FLAG_KEEPSRETURN | FLAG_SHOWN;
  // A source-only well does not register for drops at all; setSourceOnly keeps the option and the
  // registration in step later.
  if (!isSourceOnly()) dropEnable();
  rgba = isOpaqueOnly() ? (clr | 0xff000000u) : clr;
}

// With pads and border of 2 this is 12 + 4 + 4 + 4 = 24. paint takes the same amounts off again,
// so the colour area comes out at 12.
FXint FXColorWell::getDefaultWidth() {
  return kWellSize + 2 * kFocusBorder + padleft + padright + 2 * border;
}

FXint FXColorWell::getDefaultHeight() {
  return kWellSize + 2 * kFocusBorder + padtop + padbottom + 2 * border;
}

// The alpha is forced before the comparison, so a translucent version of the colour an opaque well
// already shows counts as no change. An unchanged colour neither repaints nor notifies, even with
// notify set.
void FXColorWell::setRGBA(FXColor clr, bool notify) {
  if (isOpaqueOnly()) clr |= 0xff000000u;
  if (clr == rgba) return;
  rgba = clr;
  update();
  if (notify && target) target->handle(this, FXSEL(SEL_COMMAND, message), colorData(rgba));
}

// Forces the alpha without telling the target. Switching the option off leaves it at 255.
void FXColorWell::setOpaqueOnly(bool on) {
  if (on) {
    options |= COLORWELL_OPAQUEONLY;
    setRGBA(rgba | 0xff000000u);
  } else {
    options &= ~COLORWELL_OPAQUEONLY;
  }
}

void FXColorWell::setSourceOnly(bool on) {
  if (on) {
    options |= COLORWELL_SOURCEONLY;
    dropDisable();
  } else {
    options &= ~COLORWELL_SOURCEONLY;
    dropEnable();
  }
}

// Works inwards: background, frame, focus rectangle, colour. With width 24 and border and pads of
// 2, iw is 20, cx is 6 and cw is 12; the opaque half takes 6 pixels and the checks start at offset
// 6.
void FXColorWell::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  drawFrame(dc, 0, 0, width, height);
  const FXint ix = border, iy = border, iw = width - 2 * border, ih = height - 2 * border;
  // A well too small for its frame or padding stops early, before any negative size reaches the
  // fills.
  if (iw <= 0 || ih <= 0) return;
  if (hasFocus()) dc.drawFocusRectangle(ix, iy, iw, ih);
  const FXint cx = ix + kFocusBorder + padleft, cy = iy + kFocusBorder + padtop;
  const FXint cw = iw - 2 * kFocusBorder - padleft - padright;
  const FXint ch = ih - 2 * kFocusBorder - padtop - padbottom;
  if (cw <= 0 || ch <= 0) return;
  // Left half the colour as it would be opaque, right half over white and grey checks.
  const FXint left = cw / 2;
  dc.setForeground(rgba | 0xff000000u);
  dc.fillRectangle(cx, cy, left, ch);
  const FXColor light = over(rgba, FXRGB(255, 255, 255)), dark = over(rgba, FXRGB(128, 128, 128));
  for (FXint yy = 0; yy < ch; yy += kCheck)
    for (FXint xx = left; xx < cw; xx += kCheck) {
      // Row and column numbers are added so that neighbours alternate; the top left check is a
      // light one.
      const bool odd = (((xx - left) / kCheck) + (yy / kCheck)) & 1;
      dc.setForeground(odd ? dark : light);
      // The last row and column are cut to fit: with cw 12 the squares at 6 and 10 are 4 and 2
      // wide.
      dc.fillRectangle(cx + xx, cy + yy, FXMIN(kCheck, cw - xx), FXMIN(kCheck, ch - yy));
    }
}

long FXColorWell::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (canFocus()) setFocus();
  // The target is asked first; if it handles the press, there is no grab and no click or drag
  // follows.
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  grab();
  flags |= FLAG_PRESSED | FLAG_TRYDRAG;
  // Cleared for the length of the press; onLeftBtnRelease and onUngrabbed set it again.
  flags &= ~FLAG_UPDATE;
  return 1;
}

long FXColorWell::onMotion(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  if (flags & FLAG_DODRAG) {
    handleDrag(ev->root_x, ev->root_y, DRAG_COPY);
    return 1;
  }
  // Far enough from the press, a click becomes a drag of the colour.
  if ((flags & FLAG_TRYDRAG) && ev->moved) {
    // Cleared before the attempt, so a drag that cannot begin is not tried again on each motion.
    // FLAG_PRESSED stays set, so the release then still counts as a click.
    flags &= ~FLAG_TRYDRAG;
    if (isCreated() && beginDrag(&colorType, 1)) {
      flags |= FLAG_DODRAG;
      handleDrag(ev->root_x, ev->root_y, DRAG_COPY);
    }
    return 1;
  }
  return 0;
}

// Asks the base class for a drop only if the place under the pointer accepted one. The qualified
// call is needed because this method hides the base one.
void FXColorWell::endDrag(bool drop) {
  flags &= ~FLAG_DODRAG;
  FXWindow::endDrag(drop && didAccept() != DRAG_REJECT);
}

long FXColorWell::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  // Both states are read before the flags change, as the choice between drag and click comes only
  // after the ungrab and the target's turn.
  const bool pressed = (flags & FLAG_PRESSED) != 0;
  const bool dragging = (flags & FLAG_DODRAG) != 0;
  flags &= ~(FLAG_PRESSED | FLAG_TRYDRAG);
  flags |= FLAG_UPDATE;
  if (grabbed()) ungrab();
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) return 1;
  if (dragging) {
    endDrag(true);
    return 1;
  }
  // A release without a press of this well opens nothing.
  if (!pressed) return 0;
  // Sent as a message rather than called, so a derived class can answer it in its own map.
  handle(this, FXSEL(SEL_COMMAND, ID_COLORDIALOG), nullptr);
  return 1;
}

long FXColorWell::onUngrabbed(FXObject*, FXSelector, void*) {
  // A lost grab ends the press and any drag without a drop.
  if (flags & FLAG_DODRAG) endDrag(false);
  // With the press forgotten, a button release that still arrives opens no dialog.
  flags &= ~(FLAG_PRESSED | FLAG_TRYDRAG);
  flags |= FLAG_UPDATE;
  return 1;
}

// The key only arms the well; the dialog opens on release. Auto-repeat presses merely set the flag
// again.
long FXColorWell::onKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  if (!activates(ptr)) return 0;
  flags |= FLAG_PRESSED;
  return 1;
}

long FXColorWell::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  // A key pressed elsewhere and released here does nothing, since this well never saw the press.
  if (!activates(ptr) || !(flags & FLAG_PRESSED)) return 0;
  flags &= ~FLAG_PRESSED;
  handle(this, FXSEL(SEL_COMMAND, ID_COLORDIALOG), nullptr);
  return 1;
}

// paint draws the focus rectangle only while focused, so gaining or losing focus needs a repaint.
long FXColorWell::onFocusChange(FXObject*, FXSelector, void*) {
  update();
  return 1;
}

long FXColorWell::onDNDEnter(FXObject* sender, FXSelector sel, void* ptr) {
  return FXWindow::onDNDEnter(sender, sel, ptr) ? 1 : 0;
}

long FXColorWell::onDNDLeave(FXObject* sender, FXSelector sel, void* ptr) {
  return FXWindow::onDNDLeave(sender, sel, ptr) ? 1 : 0;
}

// The base class goes first; the well accepts only when colours are among the types offered.
long FXColorWell::onDNDMotion(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXWindow::onDNDMotion(sender, sel, ptr)) return 1;
  if (isSourceOnly() || !isEnabled()) return 0;
  if (offeredDNDType(FROM_DRAGNDROP, colorType)) {
    acceptDrop(DRAG_ACCEPT);
    return 1;
  }
  return 0;
}

long FXColorWell::onDNDDrop(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXWindow::onDNDDrop(sender, sel, ptr)) return 1;
  if (isSourceOnly() || !isEnabled()) return 0;
  FXuchar* data = nullptr;
  FXuint size = 0;
  if (!getDNDData(FROM_DRAGNDROP, colorType, data, size)) return 0;
  bool ok = false;
  FXColor c = dragDataToColor(data, size, &ok);
  // The fetched buffer belongs to this handler and is freed before the result is checked, so both
  // outcomes release it.
  fxfree(data);
  if (!ok) return 0;
  // Notifies as a final change, though dropping the colour already shown tells the target nothing.
  setRGBA(c, true);
  return 1;
}

// Supplies the dragged colour when the receiving side asks for it; requests for other types are
// refused. The buffer is handed to setDNDData and not freed here.
long FXColorWell::onDNDRequest(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXWindow::onDNDRequest(sender, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev || ev->target != colorType) return 0;
  FXuchar* data = static_cast<FXuchar*>(fxmalloc(8));
  if (!data) return 0;
  colorToDragData(rgba, data);
  setDNDData(FROM_DRAGNDROP, colorType, data, 8);
  return 1;
}

// Multiplying by 257 spreads 0 to 255 over the full 16 bits: 255 becomes 65535 and 128 becomes
// 32896. memcpy writes the values in native byte order and needs no alignment of data.
void FXColorWell::colorToDragData(FXColor c, FXuchar data[8]) {
  const FXuint parts[4] = {FXREDVAL(c), FXGREENVAL(c), FXBLUEVAL(c), FXALPHAVAL(c)};
  for (int i = 0; i < 4; ++i) {
    const FXushort v = static_cast<FXushort>(parts[i] * 257);
    std::memcpy(data + 2 * i, &v, 2);
  }
}

// Dividing by 257 undoes colorToDragData exactly: 32896 gives 128. Six or seven bytes hold three
// full values and leave alpha at 255; bytes past the eighth are ignored. Failure returns 0, which
// is also a valid colour, so callers must look at ok.
FXColor FXColorWell::dragDataToColor(const FXuchar* data, FXuint size, bool* ok) {
  // Three values (no alpha) or four; anything shorter is not a colour.
  if (ok) *ok = data && size >= 6;
  if (!data || size < 6) return 0;
  FXuint parts[4] = {0, 0, 0, 255};
  for (FXuint i = 0; i < 4 && 2 * i + 2 <= size; ++i) {
    FXushort v;
    std::memcpy(&v, data + 2 * i, 2);
    parts[i] = v / 257;
  }
  return FXRGBA(parts[0], parts[1], parts[2], parts[3]);
}

void FXColorWell::runColorDialog() {
  FXColorDialog dialog(this, FXWString(u"Color Dialog"));
  // Kept because live changes from the dialog overwrite rgba while it runs.
  const FXColor old = rgba;
  dialog.setTarget(this);
  // Routes the dialog's live changes to onChgColor and its final colour to onCmdColor.
  dialog.setSelector(ID_COLOR);
  dialog.setRGBA(old);
  dialog.setOpaqueOnly(isOpaqueOnly());
  dialog.create();
  // The dialog tells its changes as they happen; a cancel puts the old colour back.
  if (!dialog.execute()) setRGBA(old, true);
}

long FXColorWell::onCmdColorDialog(FXObject*, FXSelector, void*) {
  runColorDialog();
  return 1;
}

// Sets the colour without notify and then sends SEL_CHANGED itself, so the target can tell a live
// change from a final one. It sends rgba, which may differ from the data in its alpha.
long FXColorWell::onChgColor(FXObject*, FXSelector, void* ptr) {
  setRGBA(dataColor(ptr));
  if (target) target->handle(this, FXSEL(SEL_CHANGED, message), colorData(rgba));
  return 1;
}

// The target gets one SEL_COMMAND either way: from setRGBA if the colour changes, otherwise from
// the test below. After live changes to red, OK with red takes the second path.
long FXColorWell::onCmdColor(FXObject*, FXSelector, void* ptr) {
  const FXColor before = rgba;
  setRGBA(dataColor(ptr), true);
  // A final colour equal to the live one is still told as final.
  if (rgba == before && target) target->handle(this, FXSEL(SEL_COMMAND, message), colorData(rgba));
  return 1;
}

long FXColorWell::onCmdSetValue(FXObject*, FXSelector, void* ptr) {
  setRGBA(dataColor(ptr));
  return 1;
}

// Here ptr is the address of an FXint, unlike onCmdSetValue, where the pointer value is the
// colour. Null is ignored.
long FXColorWell::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setRGBA(static_cast<FXColor>(*static_cast<FXint*>(ptr)));
  return 1;
}

// An opaque colour has its top bit set and so reads as a negative number; the casts keep the bits
// both ways.
long FXColorWell::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXint*>(ptr) = static_cast<FXint>(rgba);
  return 1;
}

// Answers only while FLAG_TIP is set, which a button or key press clears. The sender gets the
// address of a copy, so it cannot alter the well's own text.
long FXColorWell::onQueryTip(FXObject* sender, FXSelector, void*) {
  if (tip.isEmpty() || !sender || !(flags & FLAG_TIP)) return 0;
  FXWString t = tip;
  sender->handle(this, FXSEL(SEL_COMMAND, ID_SETSTRINGVALUE), &t);
  return 1;
}
