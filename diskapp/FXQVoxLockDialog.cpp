/*
 * Builds a modal question from a table of choices and turns the pressed button into the number
 * that ends the modal run. The constructor's option word serves twice: the base dialog takes it as
 * window options, and each table row tests it for its own bit. Link clicks in the text leave the
 * dialog open and go on to its target.
 */
#include "diskapp/FXQVoxLockDialog.h"

#include "diskapp/diskapp_images.h"
#include "resources/catalog.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXPacker.h"
#include "widgets/FXQTextView.h"
#include "widgets/FXQuorvaneApp.h"

FXDEFMAP(FXQVoxLockDialog) FXQVoxLockDialogMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXQVoxLockDialog::ID_TEXT, FXQVoxLockDialog::onCmdText),
    FXMAPFUNCS(SEL_COMMAND, FXQVoxLockDialog::ID_CANCEL_BUTTON, FXQVoxLockDialog::ID_LAST,
               FXQVoxLockDialog::onCmdChoice),
};
FXIMPLEMENT(FXQVoxLockDialog, FXDialogBox, FXQVoxLockDialogMap, ARRAYNUMBER(FXQVoxLockDialogMap))

namespace {

constexpr FXuint MSG_TITLE = 772, MSG_TEXT = 771;
constexpr FXint MAX_WIDTH = 400;

struct choice {
  FXuint option;
  int caption;
  int icon;  // 1-based picture
  FXSelector id;
};
// Buttons appear in this order. The two ID_ALTERNATIVE rows give the same answer, so a caller that
// sets both bits cannot tell which was pressed.
constexpr choice choices[] = {
    {FXQVoxLockDialog::LOCK_CLOSE_PROGRAMS, 770, 1, FXQVoxLockDialog::ID_CLOSE_PROGRAMS},
    {FXQVoxLockDialog::LOCK_RETRY, 767, 2, FXQVoxLockDialog::ID_RETRY},
    {FXQVoxLockDialog::LOCK_AT_NEXT_START, 769, 3, FXQVoxLockDialog::ID_ALTERNATIVE},
    {FXQVoxLockDialog::LOCK_CONTINUE, 768, 3, FXQVoxLockDialog::ID_ALTERNATIVE},
    {DECOR_CLOSE, 766, 4, FXQVoxLockDialog::ID_CANCEL_BUTTON},
};

FXIcon* lock_icon(FXApp* app, int n) {
  // Picture numbers start at 1, so n must lie in 1..LOCK_ICON_COUNT.
  const diskapp_image& d = lock_icons[n - 1];
  // Three states stacked; shared through the application's cache.
  FXIcon* icon = app->createIcon(d.data, ICON_STATES, 0xff000000, false, d.size);
  if (icon) icon->create();
  return icon;
}

}  // namespace

FXQVoxLockDialog::FXQVoxLockDialog(FXWindow* owner, FXuint opts)
    : FXDialogBox(owner, FXWString(message_text(MSG_TITLE)), opts, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4) {
  auto* row = new FXHorizontalFrame(this, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  const FXuint textOptions =
      FXuint(TEXTVIEW_BASECOLOR) | VSCROLLER_NEVER | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
  auto* text = new FXQTextView(row, this, ID_TEXT, textOptions);
  text->setText(FXWString(message_text(MSG_TEXT)));
  auto* column = new FXVerticalFrame(this, FXuint(PACK_UNIFORM_HEIGHT) | LAYOUT_FILL, 0, 0, 0, 0, 0,
                                     0, 0, 0, 4, 4);
  const FXuint button =
      FXuint(BUTTON_TOOLBAR) | ICON_BEFORE_TEXT | JUSTIFY_LEFT | FRAME_RAISED | LAYOUT_FILL_X;
  for (const choice& c : choices)
    if (opts & c.option)
      new FXButton(column, FXWString(message_text(c.caption)), lock_icon(getApp(), c.icon), this,
                   c.id, button, 0, 0, 0, 0, 2, 2, 2, 2);
}

FXint FXQVoxLockDialog::getDefaultWidth() { return FXMIN(FXDialogBox::getDefaultWidth(), MAX_WIDTH); }

long FXQVoxLockDialog::onCmdText(FXObject*, FXSelector, void*) {
  // The dialog passes itself as sender and drops the link's data; without a target the click
  // counts as unhandled.
  return target ? target->handle(this, FXSEL(SEL_COMMAND, message), nullptr) : 0;
}

long FXQVoxLockDialog::onCmdChoice(FXObject*, FXSelector sel, void*) {
  // The answer is the distance from ID_CANCEL_BUTTON, for example ID_RETRY gives 2, so reordering
  // the IDs in the header changes what callers receive.
  getApp()->stopModal(this, FXSELID(sel) - ID_CANCEL_BUTTON);
  hide();
  return 1;
}
