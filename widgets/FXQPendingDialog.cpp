/*
 * Shows how far a long run has come, estimates the time left and lets the user cancel. A setter
 * packs its value into a pointer and calls post, which takes the GUI lock and runs the matching
 * handler at once. A total position also feeds the estimate, which rests on three shared fields:
 * estimateStart, lastRewrite and lastEstimate. resetTimer sets them, and a pauseEstimate and
 * resumeEstimate pair moves the start past a wait. A cancel request goes through a question box to
 * onCmdCancelAnswer, where just a Yes reaches cancel().
 */
#include "widgets/FXQPendingDialog.h"

#include <algorithm>

#include <unicode/fmtable.h>

#include "graphics/gui_lock.h"
#include "resources/catalog.h"
#include "resources/format.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXDisplayPort.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXProgressBar.h"
#include "toolkit/FXSwitcher.h"
#include "widgets/FXQMessageBox.h"
#include "widgets/FXQTextView.h"

namespace {
// Keys for message_text, the source of this dialog's fixed texts. They must agree with the
// catalogue's numbering, so both change together.
enum : FXint {
  kMsgCancelQuestion = 150,
  kMsgCancelTitle = 151,
  kMsgMoreThanADay = 1042,
  kMsgHoursMinutes = 1043,
  kMsgMinutesSeconds = 1045,
  kMsgSeconds = 1048,
  kMsgStepLabel = 1067,
  kMsgStatus = 1068,
  kMsgTimeCaption = 1069,
  kMsgEstimating = 1070,
  kMsgSecondStepLabel = 1071,
  kMsgCancel = 1487
};
// A rising estimate is shown again only after this many seconds.
const FXlong kRewriteInterval = 10;
// The first estimate comes this many seconds after a reset.
const FXlong kFirstEstimate = 2;
// The size without a banner: getDefaultWidth adds the banner column to the 370, while
// getDefaultHeight drops the 400 and goes by the column.
const FXint kDefaultWidth = 370, kDefaultHeight = 400;
const FXuint kSingleLineEllipsis = LABELSTYLE_SINGLELINE | LABELSTYLE_ELLIPSIS;
// A line of text over the width; a progress bar.
const FXuint kLineOptions = FXuint(JUSTIFY_LEFT) | LAYOUT_FILL_X;
const FXuint kBarOptions = FXuint(FRAME_SUNKEN) | FRAME_THICK;

FXWString msg(FXint n) { return FXWString(message_text(n)); }

// Fills numbers into message n. args has two slots, so a call must not pass a third value. Values
// are narrowed to 32 bits; the callers below pass parts of less than a day, which fit. A failed
// format gives an empty string.
FXWString formatted(FXint n, std::initializer_list<FXlong> values) {
  icu::Formattable args[2];
  int32_t count = 0;
  for (FXlong v : values) args[count++] = icu::Formattable(static_cast<int32_t>(v));
  icu::UnicodeString out;
  UErrorCode status = U_ZERO_ERROR;
  format_message(icu::UnicodeString(message_text(n)), args, count, out, status);
  return U_SUCCESS(status) ? FXWString(out) : FXWString();
}
}  // namespace

// Whole seconds decide the unit, so that exactly a minute reads "1 min 0 s" and never
// "0 s".
FXWString fxqRemainingTimeText(FXlong t) {
  // The limits are tested from the largest down, so a later line can rely on t being below the
  // limit before it. Exactly 86400 s already takes the day text; zero and negative values fall
  // through to the empty string.
  if (t >= 86400) return msg(kMsgMoreThanADay);
  // The minutes are those beyond the whole hours: 7325 s gives 7325 / 3600 = 2 h and 122 - 120 = 2
  // min, and the odd 5 s are dropped.
  if (t >= 3600) return formatted(kMsgHoursMinutes, {t / 3600, t / 60 - (t / 3600) * 60});
  if (t >= 60) return formatted(kMsgMinutesSeconds, {(t / 60) % 60, t % 60});
  if (t > 0) return formatted(kMsgSeconds, {t % 60});
  return FXWString();
}

// clang-format off
const FXMapEntry FXQPendingDialogMap[] = {
  FXMAPFUNC(SEL_COMMAND,  FXDialogBox::ID_CANCEL,                FXQPendingDialog::onCmdCancel),
  FXMAPFUNC(SEL_KEYPRESS, 0,                                     FXQPendingDialog::onKeyPress),
  FXMAPFUNC(SEL_COMMAND,  FXQPendingDialog::ID_TEXT,             FXQPendingDialog::onCmdText),
  FXMAPFUNC(SEL_COMMAND,  FXQPendingDialog::ID_STEP_POSITION,    FXQPendingDialog::onCmdStepPosition),
  FXMAPFUNC(SEL_COMMAND,  FXQPendingDialog::ID_STEP_TOTAL,       FXQPendingDialog::onCmdStepTotal),
  FXMAPFUNC(SEL_COMMAND,  FXQPendingDialog::ID_STATUS,           FXQPendingDialog::onCmdStatus),
  FXMAPFUNC(SEL_COMMAND,  FXQPendingDialog::ID_STEP_PANEL,       FXQPendingDialog::onCmdStepPanel),
  FXMAPFUNC(SEL_COMMAND,  FXQPendingDialog::ID_TOTAL_POSITION,   FXQPendingDialog::onCmdTotalPosition),
  FXMAPFUNC(SEL_COMMAND,  FXQPendingDialog::ID_TOTAL,            FXQPendingDialog::onCmdTotal),
  FXMAPFUNC(SEL_COMMAND,  FXQPendingDialog::ID_CANCEL_ANSWER,    FXQPendingDialog::onCmdCancelAnswer),
};
// clang-format on
FXIMPLEMENT(FXQPendingDialog, FXDialogBox, FXQPendingDialogMap, ARRAYNUMBER(FXQPendingDialogMap))

FXQPendingDialog::FXQPendingDialog(FXWindow* own, const FXWString& title, FXuint opts, FXint x,
                                   FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt,
                                   FXint pb, FXint hs, FXint vs)
    : FXDialogBox(own, title, opts, x, y, w, h, pl, pr, pt, pb, hs, vs) {
  auto* top = new FXHorizontalFrame(this, LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  // Without an application or a banner picture no column is built and bannerColumn stays null,
  // which the size methods and setBannerColor test for.
  if (app) bannerIcon = app->createIcon("banner.png", 0, 0, true);
  if (bannerIcon) {
    logoIcon = app->createIcon("quorvane.png", 0, 0, true);
    const FXuint column = FXuint(FRAME_LINE) | LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH;
    const FXuint picture = FXuint(JUSTIFY_LEFT) | LAYOUT_CENTER_X | LAYOUT_FILL_Y;
    // The column holds both pictures whole inside its line: as wide as the wider, and
    // the logo at its own height under the banner, which takes what height is left.
    const FXint pictures = std::max(bannerIcon->getWidth(), logoIcon ? logoIcon->getWidth() : 0);
    // The 2 extra pixels are for the line frame, one on each side: pictures 120 and 90 wide give a
    // column of 122.
    bannerColumn = new FXVerticalFrame(top, column, 0, 0, pictures + 2, 0, 0, 0, 0, 0, 0, 0);
    new FXLabel(bannerColumn, FXWString(), bannerIcon, picture, 0, 0, 0, 0, 0, 0, 0, 0);
    new FXLabel(bannerColumn, FXWString(), logoIcon, FXuint(JUSTIFY_LEFT) | LAYOUT_CENTER_X, 0, 0, 0, 0, 0, 0, 0,
                0);
  }
  auto* main = new FXVerticalFrame(top, LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const FXuint textFrameOptions =
      FXuint(FRAME_LINE) | LAYOUT_FILL | LAYOUT_FILL_COLUMN | LAYOUT_FILL_ROW;
  auto* textFrame = new FXVerticalFrame(main, textFrameOptions, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  if (app) textFrame->setBackColor(app->getBackColor());
  textView = new FXQTextView(textFrame, nullptr, 0, LAYOUT_FILL);
  auto* lower = new FXVerticalFrame(main, LAYOUT_FILL_X | LAYOUT_FILL_COLUMN | LAYOUT_FILL_ROW, 0,
                                    0, 0, 0, 0, 0, 4, 4, 4, 4);
  statusLabel = new FXLabel(lower, msg(kMsgStatus), nullptr, kLineOptions, 0, 0, 0, 0, 2, 2, 2, 2);
  statusLabel->setLabelStyle(kSingleLineEllipsis);
  // The switcher addresses its children by the order in which they are made: 0 is the bar, 1 the
  // first label, 2 the second. The show methods send these indices, so a child added between them
  // would shift what they show.
  stepSwitcher = new FXSwitcher(lower, LAYOUT_FILL | LAYOUT_FIX_HEIGHT, 0, 0, 0, 30, 0, 0, 0, 0);
  stepBar = new FXProgressBar(stepSwitcher, nullptr, 0, kBarOptions | LAYOUT_FILL, 0, 0, 0, 0, 2, 2,
                              2, 2);
  firstStepLabel =
      new FXLabel(stepSwitcher, msg(kMsgStepLabel), nullptr, kLineOptions, 0, 0, 0, 0, 2, 2, 2, 2);
  secondStepLabel = new FXLabel(stepSwitcher, msg(kMsgSecondStepLabel), nullptr, kLineOptions, 0, 0,
                                0, 0, 2, 2, 2, 2);
  auto* timeRow = new FXHorizontalFrame(lower, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  timeCaption =
      new FXLabel(timeRow, msg(kMsgTimeCaption), nullptr,
                  FXuint(JUSTIFY_LEFT) | JUSTIFY_BOTTOM | LAYOUT_FILL_Y, 0, 0, 0, 0, 2, 2, 2, 2);
  remainingLabel =
      new FXLabel(timeRow, msg(kMsgEstimating), nullptr,
                  FXuint(JUSTIFY_RIGHT) | JUSTIFY_BOTTOM | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
  overallBar = new FXProgressBar(lower, nullptr, 0, kBarOptions | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
                                 0, 0, 0, 30, 2, 2, 2, 2);
  // Without this option cancelButton stays null, which enableCancel and onCmdCancel check. The
  // button sends ID_CANCEL to the dialog itself, and the message map leads that to onCmdCancel, so
  // a press asks first.
  if (opts & PENDING_CANCEL) {
    auto* buttons = new FXHorizontalFrame(main, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4);
    cancelButton = new FXButton(buttons, msg(kMsgCancel), nullptr, this, FXDialogBox::ID_CANCEL,
                                FXuint(ICON_BEFORE_TEXT) | FRAME_RAISED | FRAME_THICK |
                                    LAYOUT_RIGHT | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
                                0, 0, 80, 25, 0, 0, 0, 0);
  }
  // The estimate counts from construction. If the work begins later, resetTimer has to be called
  // again, or the idle time counts as work.
  resetTimer();
}

FXQPendingDialog::~FXQPendingDialog() {
  if (app) {
    // The pictures came from the application's createIcon, so they go back through releaseImage
    // instead of being deleted here.
    if (logoIcon) app->releaseImage(logoIcon);
    if (bannerIcon) app->releaseImage(bannerIcon);
  }
  if (question) {
    // endQuestion calls the virtual closeSubWindow, which resolves to this class's version here
    // because the derived part of the object is already gone.
    endQuestion();
    if (app)
      app->deleteWhenDone(question);
    else
      delete question;
    question = nullptr;
  }
}

void FXQPendingDialog::create() {
  FXDialogBox::create();
  if (bannerIcon) bannerIcon->create();
  if (logoIcon) logoIcon->create();
}

// The column comes on top so that the text side keeps its 370: a column of 122 makes the dialog
// 492 wide.
FXint FXQPendingDialog::getDefaultWidth() {
  return kDefaultWidth + (bannerColumn ? bannerColumn->getWidth() : 0);
}

// With a banner, as high as the banner column at the width inside the paddings.
FXint FXQPendingDialog::getDefaultHeight() {
  if (!bannerColumn) return kDefaultHeight;
  return padtop + padbottom +
         bannerColumn->getHeightForWidth(getDefaultWidth() - padleft - padright);
}

// Without an application or a clock the time stands at 0, and while that lasts no estimate is
// written: resetTimer puts lastRewrite at -9, and a gap of 9 does not exceed the interval of 10.
FXlong FXQPendingDialog::nowMs() const {
  return app && app->getClock() ? app->getClock()->milliseconds() : 0;
}

// The handler has finished when post returns, so data may point to a local of the caller, as in
// setText and setStatus. It runs on the calling thread with the lock held, so a handler reached
// this way must not wait for the GUI thread.
void FXQPendingDialog::post(FXint id, void* data) {
  lock_gui();
  handle(this, FXSEL(SEL_COMMAND, id), data);
  unlock_gui(true);
}

void FXQPendingDialog::setText(const FXWString& text) {
  // The message carries a plain void*, to which the address of a const string does not convert.
  // The copy lives until the handler is done.
  FXWString copy = text;
  post(ID_TEXT, &copy);
}
void FXQPendingDialog::setStepProgress(FXint p) { post(ID_STEP_POSITION, fxintToData(p)); }
void FXQPendingDialog::setStepTotal(FXint t) { post(ID_STEP_TOTAL, fxintToData(t)); }
void FXQPendingDialog::setStatus(const FXWString& text) {
  FXWString copy = text;
  post(ID_STATUS, &copy);
}
void FXQPendingDialog::showStepBar() { post(ID_STEP_PANEL, fxintToData(0)); }
void FXQPendingDialog::showStepLabel() { post(ID_STEP_PANEL, fxintToData(1)); }
void FXQPendingDialog::showSecondStepLabel() { post(ID_STEP_PANEL, fxintToData(2)); }
void FXQPendingDialog::setTotalProgress(FXint p) { post(ID_TOTAL_POSITION, fxintToData(p)); }
void FXQPendingDialog::setTotal(FXint t) { post(ID_TOTAL, fxintToData(t)); }

// Works on the button directly under the lock, without a message. Disabling also blocks an
// ID_CANCEL that comes from elsewhere, since onCmdCancel checks the button's state.
void FXQPendingDialog::enableCancel(bool enable) {
  lock_gui();
  if (cancelButton) {
    if (enable)
      cancelButton->enable();
    else
      cancelButton->disable();
  }
  unlock_gui(true);
}

// A reset at 100 s puts lastRewrite at 91: at 101 s the gap is 10 and not yet over the interval,
// at 102 s it is 11 and an estimate can appear. With lastEstimate at 0 the rule for falling
// estimates cannot fire before that.
void FXQPendingDialog::resetTimer() {
  const FXlong now = nowSeconds();
  estimateStart = now;
  // Nine seconds back: the first estimate is written once two seconds have passed.
  lastRewrite = now - (kRewriteInterval + 1 - kFirstEstimate);
  lastEstimate = 0.0;
}

// Call it once per pause: a second call overwrites the start, and the time before it would count
// as work.
void FXQPendingDialog::pauseEstimate() { pauseStart = nowMs(); }

// Moves the start times on by the length of the pause, so that waiting does not count as work. A
// pause of 4500 ms adds 4500 to stepStart, kept in milliseconds, and 4 to estimateStart, kept in
// whole seconds. lastRewrite stays, so the pause does count towards the rewrite interval. Without
// a pause begun nothing changes.
void FXQPendingDialog::resumeEstimate() {
  if (!pauseStart) return;
  const FXlong d = nowMs() - pauseStart;
  pauseStart = 0;
  stepStart += d;
  estimateStart += d / 1000;
}

void FXQPendingDialog::setBannerColor(FXColor c) {
  if (!bannerColumn) return;
  bannerColumn->setBackColor(c);
  // The labels have a background colour of their own, so colouring the column alone would leave
  // them standing out.
  for (FXWindow* w = bannerColumn->getFirst(); w; w = w->getNext()) w->setBackColor(c);
}

// The bars themselves hold these values; the getters read them without taking the lock.
FXint FXQPendingDialog::getStepProgress() const { return static_cast<FXint>(stepBar->getProgress()); }
FXint FXQPendingDialog::getStepTotal() const { return static_cast<FXint>(stepBar->getTotal()); }
FXint FXQPendingDialog::getTotalProgress() const { return static_cast<FXint>(overallBar->getProgress()); }
FXint FXQPendingDialog::getTotal() const { return static_cast<FXint>(overallBar->getTotal()); }

long FXQPendingDialog::onCmdText(FXObject*, FXSelector, void* ptr) {
  if (ptr) textView->setText(*static_cast<const FXWString*>(ptr));
  return 1;
}
// The number is unpacked from the pointer and read as unsigned from here on, so a position must
// not be negative.
long FXQPendingDialog::onCmdStepPosition(FXObject*, FXSelector, void* ptr) {
  stepBar->setProgress(static_cast<FXuint>(fxdataToInt(ptr)));
  return 1;
}
long FXQPendingDialog::onCmdStepTotal(FXObject*, FXSelector, void* ptr) {
  stepBar->setTotal(static_cast<FXuint>(fxdataToInt(ptr)));
  return 1;
}
long FXQPendingDialog::onCmdStatus(FXObject*, FXSelector, void* ptr) {
  if (ptr) statusLabel->setText(*static_cast<const FXWString*>(ptr));
  return 1;
}
long FXQPendingDialog::onCmdStepPanel(FXObject*, FXSelector, void* ptr) {
  // Switching the panel puts the standard status text back, so a status of the caller's own has to
  // be set after the switch.
  statusLabel->setText(msg(kMsgStatus));
  stepSwitcher->setCurrent(fxdataToInt(ptr), false);
  return 1;
}
long FXQPendingDialog::onCmdTotal(FXObject*, FXSelector, void* ptr) {
  overallBar->setTotal(static_cast<FXuint>(fxdataToInt(ptr)));
  return 1;
}

// The remaining time from the share done so far: a falling estimate is shown at once, a
// rising one at most every 11 seconds.
long FXQPendingDialog::onCmdTotalPosition(FXObject*, FXSelector, void* ptr) {
  const FXuint p = static_cast<FXuint>(fxdataToInt(ptr));
  const FXuint total = overallBar->getTotal();
  // At 0 the share would divide by zero, and from the total on nothing remains. The upper limit
  // also keeps the unsigned total - p from wrapping. Outside these limits the label keeps its text
  // and just the bar moves.
  if (p != 0 && p < total) {
    const FXlong now = nowSeconds();
    // The time used, scaled by the ratio of what is left to what is done: 10 s for 25 of 100 gives
    // 10 * 75 / 25 = 30 s.
    const double estimate =
        static_cast<double>(now - estimateStart) * (static_cast<double>(total - p) / p);
    // The comparison is with the estimate last shown, not the last computed. After 30 s was shown,
    // 29 appears immediately, while 35 has to wait until the gap since that showing exceeds the
    // interval.
    if (estimate < lastEstimate || now - lastRewrite > kRewriteInterval) {
      remainingLabel->setText(fxqRemainingTimeText(static_cast<FXlong>(estimate)));
      lastRewrite = now;
      lastEstimate = estimate;
    }
  }
  overallBar->setProgress(p);
  return 1;
}

long FXQPendingDialog::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  // Without the cancel option the key counts as unhandled and the base dialog's key handling is
  // not reached.
  if (!(options & PENDING_CANCEL)) return 0;
  return FXDialogBox::onKeyPress(sender, sel, ptr);
}

// A question box with the kind's own buttons (Yes, the default, and No): Yes answers 4.
FXTopWindow* FXQPendingDialog::createQuestion() {
  return makeMessageBox(this, 2, msg(kMsgCancelQuestion), msg(kMsgCancelTitle), 0, FXWString(),
                        FXWString());
}

// The question stays on the screen while the worker goes on: it is begun as modal without
// a loop of its own, so the caller is not blocked.
long FXQPendingDialog::onCmdCancel(FXObject*, FXSelector, void*) {
  // ID_CANCEL need not come from the button, so a missing, disabled or hidden button stops the
  // request here.
  if (!cancelButton || !cancelButton->isEnabled() || !cancelButton->shown()) return 0;
  // endQuestion destroys the box but does not delete it, so one left from an earlier No is found
  // here without its window and is replaced by a new one.
  if (question && !question->isCreated()) {
    // The last answer may still be on its way out of the old box (a Cancel typed while
    // the key that answered it is being handled): the toolkit deletes it once it is.
    if (app)
      app->deleteWhenDone(question);
    else
      delete question;
    question = nullptr;
  }
  if (!question) {
    question = createQuestion();
    if (!question) return 0;
    question->create();
    // Target and selector are set before the box is shown, so that its answer reaches
    // onCmdCancelAnswer.
    question->setTarget(this);
    question->setSelector(ID_CANCEL_ANSWER);
    if (app) app->runWhileEvents(nullptr);
  }
  // A second request while the question is on the screen changes nothing. A box that
  // closeSubWindow merely hid still has its window and is shown again.
  if (!question->shown()) {
    question->show(PLACEMENT_OWNER);
    if (app) {
      app->beginModal(question);
      app->runWhileEvents(nullptr);
    }
  }
  return 0;
}

// Ends the question's invocation only while it is begun (the answer may have ended it
// before the destructor runs), then takes it off the display.
void FXQPendingDialog::endQuestion() {
  if (!question) return;
  // The modal state has to end while the window still exists, so this comes before destroy. The
  // object stays for onCmdCancel or the destructor to delete, since this can run inside the box's
  // own message.
  closeSubWindow();
  question->destroy();
}

void FXQPendingDialog::closeSubWindow() {
  if (!question || !app) return;
  if (app->isModal(question)) app->endModal(question);
  if (question->shown()) question->hide();
}

long FXQPendingDialog::onCmdCancelAnswer(FXObject*, FXSelector, void* ptr) {
  if (question) endQuestion();
  if (app) app->runWhileEvents(nullptr);
  // Just the value 4 cancels; another answer takes the question away and lets the run go on. The
  // box is already off the display when the virtual cancel() runs.
  if (fxdataToInt(ptr) == CANCEL_ANSWER_YES) cancel();
  return 1;
}
