/*
 * Answers a request for a message box with the value of the pressed button. showMessageBox first
 * looks for a stored answer, then hands the request to runMessageBoxRequest, which has
 * makeMessageBox fill in the kind's defaults, runs the box modally, stores the silencing and
 * deletes the box. A button's message ID is its bit plus 0x41, so onCmdButton gets the answer back
 * by subtraction and passes it to stopModal, which ends execute with it.
 */
#include "widgets/FXQMessageBox.h"

#include <cstdint>

#include "resources/catalog.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXRootWindow.h"
#include "widgets/FXQImages.h"
#include "widgets/FXQTextView.h"
#include "widgets/FXQuorvaneApp.h"

// clang-format off
FXDEFMAP(FXQMessageBox) FXQMessageBoxMap[] = {
  //________Message_Type______ID____________________________________________________Message_Handler________
  FXMAPFUNC(SEL_COMMAND,  FXQMessageBox::ID_DONTSHOW,                               FXQMessageBox::onCmdDontShow),
  FXMAPFUNC(SEL_COMMAND,  FXDialogBox::ID_CANCEL,                                   FXQMessageBox::onCmdButton),
  FXMAPFUNCS(SEL_COMMAND, FXQMessageBox::ID_BUTTON_FIRST, FXQMessageBox::ID_BUTTON_LAST, FXQMessageBox::onCmdButton),
};
// clang-format on

FXIMPLEMENT(FXQMessageBox, FXDialogBox, FXQMessageBoxMap, ARRAYNUMBER(FXQMessageBoxMap))

namespace {

FXWString msg(int n) { return FXWString(message_text(n)); }

const FXuint kOptions = DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER;
// The window-menu button, for boxes over the root (the top window's frame reads the MDI bits).
const FXuint kMenuButton = MDI_MENUBOX;
// The parts of the box.
const FXuint kIconOptions = FXuint(ICON_BEFORE_TEXT) | LAYOUT_CENTER_Y;
const FXuint kTextOptions =
    FXuint(TEXTVIEW_BASECOLOR) | VSCROLLER_NEVER | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
const FXuint kCheckOptions = FXuint(ICON_BEFORE_TEXT) | LAYOUT_CENTER_X | LAYOUT_CENTER_Y;
const FXuint kButtonRowOptions = FXuint(PACK_UNIFORM_WIDTH) | PACK_UNIFORM_HEIGHT |
                                 LAYOUT_CENTER_X | LAYOUT_BOTTOM | LAYOUT_FILL_Y;
const FXuint kButtonOptions =
    FXuint(ICON_BEFORE_TEXT) | FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH;

struct ButtonKind {
  FXuint bit;
  int caption;  // catalogue message; -1..-4: field 0..3 of extra
};
// The order here is the order on screen and the one the default position counts in, so moving an
// entry changes which button a position means. MBOX_YES | MBOX_NO with MBOX_DEFAULT(1) makes No
// the default: Yes is button 0, No is button 1.
const ButtonKind kButtons[] = {
    {MBOX_OK, 102},        {MBOX_YES, 123},        {MBOX_ABORT, 107},   {MBOX_RETRY, 108},
    {MBOX_TRY_AGAIN, 110}, {MBOX_IGNORE, 95},      {MBOX_IGNORE_ALL, 96}, {MBOX_NO, 100},
    {MBOX_CANCEL, 77},     {MBOX_CUSTOM_1, -1},    {MBOX_CUSTOM_2, -2}, {MBOX_CUSTOM_3, -3},
    {MBOX_CUSTOM_4, -4},
};

struct KindInfo {
  int icon;   // index into fxqMessageIcons
  int title;  // catalogue message
  FXuint buttons;
};
// Indexed by the request's kind, so the order is fixed; makeMessageBox checks for 0 to 4 first.
// Kinds 3 and 4 have equal entries and differ in the check box and the stored answer.
const KindInfo kKinds[] = {
    {0, 874, MBOX_OK}, {1, 875, MBOX_OK}, {2, 873, MBOX_YES | MBOX_NO}, {3, 876, MBOX_OK}, {3, 876, MBOX_OK},
};

// The request's owner, or the first shown window up its chain of owners, else the root.
FXWindow* shownOwner(FXWindow* w) {
  for (FXWindow* o = w; o; o = o->getOwner())
    if (o->shown()) return o;
  return w ? w->getApp()->getRootWindow() : nullptr;
}

int runMessageBoxRequest(const FXQMessageBoxRequest& r) {
  FXWindow* owner = shownOwner(r.owner);
  FXApp* app = owner->getApp();
  FXQMessageBox* box = makeMessageBox(owner, r.kind, r.text, r.title, r.buttons, r.extra, r.key);
  // The user must see an arrow over the box; the caller's wait cursor comes back after it.
  const FXuint waiting = app->getWaitCount();
  app->endWaitCursor(true);
  const int result = box->execute(PLACEMENT_SCREEN);
  // The tick counts only together with the answer 1, MBOX_OK; a box that was ticked and then
  // cancelled will be shown again. isSilenced has to be read before the delete.
  if (result == 1 && box->isSilenced() && !r.key.isEmpty())
    app->reg().writeIntEntry(FXWString(u"DontShow"), r.key, 1);
  delete box;
  // Starts from the present count, so only the missing levels are put back: with 2 before and 0
  // now, beginWaitCursor runs twice.
  for (FXuint i = app->getWaitCount(); i < waiting; ++i) app->beginWaitCursor();
  return result;
}

}  // namespace

int showMessageBox(const FXQMessageBoxRequest& request) {
  if (!request.owner) return 2;
  FXApp* app = request.owner->getApp();
  // A stored 1 answers as if OK had been pressed, before any box is built. Other kinds skip the
  // lookup even when they carry a key.
  if (request.kind == 4 && !request.key.isEmpty() &&
      app->reg().readIntEntry(FXWString(u"DontShow"), request.key, 0) == 1)
    return 1;
  if (auto* qapp = dynamic_cast<FXQuorvaneApp*>(app))
    return qapp->callOnGuiThread([&] { return runMessageBoxRequest(request); });
  return runMessageBoxRequest(request);
}

FXQMessageBox* makeMessageBox(FXWindow* owner, int kind, const FXWString& text,
                              const FXWString& title, FXuint buttons, const FXWString& extra,
                              const FXWString& key) {
  FXIcon* icon = nullptr;
  FXWString caption(title);
  // A kind outside 0 to 4 gets no icon and no defaults; its title and buttons stay as passed.
  if (kind >= 0 && kind <= 4) {
    const KindInfo& k = kKinds[kind];
    const FXQImageData& pic = fxqMessageIcons[k.icon];
    if (auto* app = dynamic_cast<FXQuorvaneApp*>(owner->getApp()))
      icon = app->createIcon(pic.data, 0, 0xFF000000, false, pic.size);
    if (caption.isEmpty()) caption = msg(k.title);
    // Only exactly 0 takes the kind's buttons. A default position alone already makes the value
    // non-zero, so pass it together with button bits.
    if (buttons == 0) buttons = k.buttons;
  }
  return new FXQMessageBox(owner, caption, text, buttons, icon, kOptions, extra, kind == 4, key);
}

FXQMessageBox::FXQMessageBox(FXWindow* owner, const FXWString& title, const FXWString& text,
                             FXuint buttons, FXIcon* icon, FXuint opts, const FXWString& extra,
                             bool withCheckBox, const FXWString& /*key*/)
    : FXDialogBox(owner, title,
                  opts | (owner == owner->getApp()->getRootWindow() ? kMenuButton : 0u), 0, 0, 0,
                  0, 10, 10, 10, 10, 4, 4) {
  // Makes the next getDefaultWidth call equalize the buttons, which are created with
  // LAYOUT_FIX_WIDTH and a width of 0.
  flags |= FLAG_RECALC;
  auto* column = new FXVerticalFrame(this, LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  auto* row = new FXHorizontalFrame(column, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  new FXLabel(row, FXWString(), icon, kIconOptions, 0, 0, 0, 0, 2, 2, 2, 2);
  textView = new FXQTextView(row, nullptr, 0, kTextOptions);
  textView->setText(text);
  if (withCheckBox)
    new FXCheckButton(column, msg(877), this, ID_DONTSHOW, kCheckOptions, 0, 0, 0, 0, 2, 2, 2, 2);
  buttonRow = new FXHorizontalFrame(column, kButtonRowOptions, 0, 0, 0, 0, 20, 20, 0, 0, 20, 4);
  FXuint position = 0;
  const FXuint wanted = buttons >> 28;
  for (const ButtonKind& b : kButtons) {
    if (!(buttons & b.bit)) continue;
    const bool custom = b.caption < 0;
    // The field goes with the bit, not with the place on screen: MBOX_CUSTOM_3 has caption -3 and
    // takes field 2 of extra even when the first two custom buttons are absent.
    const FXWString label = custom ? extra.section(-b.caption - 1, u'\t') : msg(b.caption);
    const FXint pad = custom ? 0 : 5;
    // MBOX_OK gives 0x42 and MBOX_CUSTOM_4 gives 0x1041, the two ends of the range in the message
    // map; a higher button bit would need a larger ID_BUTTON_LAST.
    auto* button = new FXButton(buttonRow, label, nullptr, this, b.bit + 0x41, kButtonOptions, 0, 0,
                                0, 0, pad, pad, 2, 2);
    if (position == wanted) {
      button->setDefault();
      button->setInitial();
    }
    ++position;
  }
}

// Default widths of 60 and 70 give 80, while 60 and 95 give 95. Clearing FLAG_RECALC spares
// getDefaultWidth the measuring until the flag is set again.
void FXQMessageBox::equalizeButtons() {
  FXint w = 80;
  for (FXWindow* b = buttonRow->getFirst(); b; b = b->getNext())
    if (b->getDefaultWidth() > w) w = b->getDefaultWidth();
  for (FXWindow* b = buttonRow->getFirst(); b; b = b->getNext())
    if (b->getWidth() != w) b->resize(w, b->getHeight());
  flags &= ~FLAG_RECALC;
}

// With a default width of 700, a button row of 300 gives 450, since 300 + 10 + 10 is less; a row
// of 480 gives 500.
FXint FXQMessageBox::getDefaultWidth() {
  if (flags & FLAG_RECALC) equalizeButtons();
  const FXint w = FXDialogBox::getDefaultWidth();
  if (w <= WRAP_WIDTH) return w;
  // A long text wraps: the box stays 450 pixels wide unless its buttons need more.
  const FXint buttons = buttonRow->getDefaultWidth() + getPadLeft() + getPadRight();
  return buttons > WRAP_WIDTH ? buttons : WRAP_WIDTH;
}

void FXQMessageBox::layout() {
  // Has to precede the base layout, which then places the buttons at their final widths.
  equalizeButtons();
  FXDialogBox::layout();
  flags &= ~FLAG_DIRTY;
}

long FXQMessageBox::onCmdDontShow(FXObject*, FXSelector, void* ptr) {
  // The check button sends its state as a number in the pointer.
  dontShow = reinterpret_cast<std::uintptr_t>(ptr) != 0;
  return 0;
}

long FXQMessageBox::onCmdButton(FXObject*, FXSelector sel, void*) {
  const FXuint id = FXSELID(sel);
  // ID_CANCEL answers 2, the value of MBOX_CANCEL, even when the box has no such button. For
  // Retry, 0x61 - 0x41 is 0x20, its bit.
  const std::uintptr_t r = id == FXDialogBox::ID_CANCEL ? 2 : id - 0x41;
  // A target may keep the box open by answering for the pressed button.
  if (target && target->handle(this, FXSEL(SEL_COMMAND, message), reinterpret_cast<void*>(r)))
    return 1;
  // The box must outlive this handler: runMessageBoxRequest still reads isSilenced before deleting
  // it.
  getApp()->stopModal(this, static_cast<FXint>(r));
  hide();
  return 1;
}
