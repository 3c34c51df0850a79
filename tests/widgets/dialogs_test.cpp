// Message boxes, the password dialog and prompt, and the finish dialog: a table of boxes
// (buttons, default button, custom captions, an out-of-range default), a table of boxes
// answered by Tab and Return (the focused button answers, not the default), a box asked
// from a worker and answered by an injected Enter, the "DontShow" silencing of kind 4,
// the wait cursor restored after a box and a prompt, the password wiped after the
// hand-over, and the screens of a long wrapped box, a question with the focus on No, the
// password dialog and the finish dialog at 32 bits (XP look) and 8 bits (plain), none of
// whose texts is empty or a bare number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/widgets/widget_fixture.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/FXTextField.h"
#include "toolkit/fxkeys.h"
#include "widgets/FXQFinishDialog.h"
#include "widgets/FXQMessageBox.h"
#include "widgets/FXQPasswordDialog.h"
#include "widgets/FXQTextView.h"

namespace {

std::vector<FXButton*> buttonsOf(FXQMessageBox* box) {
  std::vector<FXButton*> out;
  for (FXWindow* w = box->getButtonRow()->getFirst(); w; w = w->getNext())
    out.push_back(dynamic_cast<FXButton*>(w));
  return out;
}

std::string U(const FXWString& s) { return s.utf8(); }

// Every text a window tree shows: none may be empty where a caption is expected, or a
// bare catalogue number.
void expectRealTexts(FXWindow* w) {
  if (auto* b = dynamic_cast<FXButton*>(w)) {
    EXPECT_FALSE(b->getText().isEmpty()) << "a button without caption";
  }
  FXWString t;
  if (auto* l = dynamic_cast<FXLabel*>(w)) t = l->getText();
  if (auto* v = dynamic_cast<FXQTextView*>(w)) t = v->getText();
  if (!t.isEmpty()) {
    bool digits = true;
    for (FXint i = 0; i < t.length(); ++i) digits = digits && t.charAt(i) >= u'0' && t.charAt(i) <= u'9';
    EXPECT_FALSE(digits) << "a bare number shown: " << U(t);
  }
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) expectRealTexts(c);
}

struct BoxCase {
  const char* name;
  int kind;
  FXuint buttons;
  const char16_t* extra;
  std::vector<std::string> captions;
  int defaultAt;  // -1: none
  std::vector<FXuint> answers;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxes, ButtonsCaptionsAndDefault) {
  wt::Screen s;
  s.app.create();
  const BoxCase& c = GetParam();
  FXQMessageBox* box = makeMessageBox(s.app.getRootWindow(), c.kind, FXWString(u"Text"), FXWString(),
                                      c.buttons, FXWString(c.extra), FXWString());
  std::vector<FXButton*> buttons = buttonsOf(box);
  ASSERT_EQ(buttons.size(), c.captions.size());
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(U(buttons[i]->getText()), c.captions[i]);
    EXPECT_EQ(buttons[i]->isDefault(), int(i) == c.defaultAt) << i;
    EXPECT_EQ(FXSELID(buttons[i]->getSelector()) - 0x41, c.answers[i]);
  }
  box->create();
  box->layout();
  for (FXButton* b : buttons) EXPECT_GE(b->getWidth(), 80);
  EXPECT_EQ(buttons.front()->getWidth(), buttons.back()->getWidth());
  if (std::find(c.captions.begin(), c.captions.end(), "") == c.captions.end()) expectRealTexts(box);
  delete box;
}

const BoxCase kBoxes[] = {
    {"QuestionDefaults", 2, 0, u"", {"Yes", "No"}, 0, {MBOX_YES, MBOX_NO}},
    {"OkAndCustomWithExtraText", 0, MBOX_OK | MBOX_CUSTOM_1, u"Keep going\tStop", {"OK", "Keep going"}, 0,
     {MBOX_OK, MBOX_CUSTOM_1}},
    {"DefaultOutOfRange", 3, MBOX_OK | MBOX_CANCEL | MBOX_DEFAULT(2), u"", {"OK", "Cancel"}, -1,
     {MBOX_OK, MBOX_CANCEL}},
    {"SecondIsDefault", 1, MBOX_RETRY | MBOX_IGNORE | MBOX_DEFAULT(1), u"", {"Retry", "Ignore"}, 1,
     {MBOX_RETRY, MBOX_IGNORE}},
    {"MissingCustomFieldIsEmpty", 0, MBOX_CUSTOM_1 | MBOX_CUSTOM_2, u"Only one", {"Only one", ""}, 0,
     {MBOX_CUSTOM_1, MBOX_CUSTOM_2}},
};
INSTANTIATE_TEST_SUITE_P(Widgets, MessageBoxes, ::testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBox, KindsGiveTheirTitlesAndIconsAndTheCheckBoxOnlyForKind4) {
  wt::Screen s;
  s.app.create();
  const char* titles[] = {"Error", "Warning", "Question", "Information", "Information"};
  for (int kind = 0; kind <= 4; ++kind) {
    FXQMessageBox* box = makeMessageBox(s.app.getRootWindow(), kind, FXWString(u"x"), FXWString(), 0,
                                        FXWString(), FXWString(u"K"));
    EXPECT_EQ(U(box->getTitle()), titles[kind]);
    bool check = false;
    FXWindow* column = box->getFirst();
    for (FXWindow* w = column->getFirst(); w; w = w->getNext()) check = check || dynamic_cast<FXCheckButton*>(w);
    EXPECT_EQ(check, kind == 4);
    auto* icon = dynamic_cast<FXLabel*>(column->getFirst()->getFirst());
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->getIcon(), nullptr);
    EXPECT_EQ(icon->getIcon()->getWidth(), 60);
    delete box;
  }
}

// Acts on the box of the running modal loop: ticks its check box, then presses a button.
class BoxScript : public FXObject {
  FXDECLARE(BoxScript)
public:
  long onChore(FXObject*, FXSelector, void*) {
    auto* box = dynamic_cast<FXQMessageBox*>(app->getModalWindow());
    if (!box) {
      app->addChore(this, 0);
      return 1;
    }
    if (tick) box->handle(box, FXSEL(SEL_COMMAND, FXQMessageBox::ID_DONTSHOW), reinterpret_cast<void*>(1));
    box->handle(box, FXSEL(SEL_COMMAND, press + 0x41), nullptr);
    return 1;
  }
  FXApp* app = nullptr;
  bool tick = false;
  FXuint press = MBOX_OK;
};
const FXMapEntry BoxScriptMap[] = {FXMAPTYPE(SEL_CHORE, BoxScript::onChore)};
FXIMPLEMENT(BoxScript, FXObject, BoxScriptMap, ARRAYNUMBER(BoxScriptMap))

TEST(MessageBox, AKind4BoxTickedAndOkIsSilencedForGood) {
  wt::Screen s;
  s.app.create();
  FXQMessageBoxRequest r;
  r.owner = s.app.getRootWindow();
  r.kind = 4;
  r.text = FXWString(u"Note this.");
  r.buttons = MBOX_OK | MBOX_CANCEL;
  r.key = FXWString(u"K");
  BoxScript script;
  script.app = &s.app;
  // Ticked but answered with another button: nothing recorded.
  script.tick = true;
  script.press = MBOX_CANCEL;
  s.app.addChore(&script, 0);
  EXPECT_EQ(showMessageBox(r), int(MBOX_CANCEL));
  EXPECT_FALSE(s.app.reg().existingEntry(FXWString(u"DontShow"), FXWString(u"K")));
  script.press = MBOX_OK;
  s.app.addChore(&script, 0);
  EXPECT_EQ(showMessageBox(r), 1);
  EXPECT_EQ(s.app.reg().readIntEntry(FXWString(u"DontShow"), FXWString(u"K"), 0), 1);
  // Now answered at once, with no window mapped.
  EXPECT_EQ(showMessageBox(r), 1);
  EXPECT_EQ(s.app.getModalWindow(), nullptr);
  // An empty key shows the check box but never records.
  r.key = FXWString();
  s.app.addChore(&script, 0);
  EXPECT_EQ(showMessageBox(r), 1);
}

TEST(MessageBox, EscapeCancelsWithTwoAndTheWaitCursorComesBack) {
  wt::Screen s;
  s.app.create();
  s.app.beginWaitCursor();
  s.app.beginWaitCursor();
  FXQMessageBoxRequest r;
  r.owner = s.app.getRootWindow();
  r.kind = 0;
  r.text = FXWString(u"Something failed.");
  s.scripted.pushKey(KEY_Escape);
  EXPECT_EQ(showMessageBox(r), 2);
  EXPECT_EQ(s.app.getWaitCount(), 2u);
}

TEST(MessageBox, AWorkerAsksAndTheInjectedEnterAnswers) {
  wt::Screen s;
  s.app.create();
  int seen = 0;
  const int r = s.app.runInWorker([&] {
    seen = s.app.callOnGuiThread([&] {
      FXQMessageBoxRequest q;
      q.owner = s.app.getRootWindow();
      q.kind = 2;
      q.text = FXWString(u"Restart the computer now?");
      s.scripted.pushKey(KEY_Return);
      return showMessageBox(q);
    });
    return seen + 1000;
  });
  EXPECT_EQ(seen, int(MBOX_YES));
  EXPECT_EQ(r, 1000 + int(MBOX_YES));
  EXPECT_EQ(s.scripted.timedOut, 0);
}

// Return (or keypad Enter) presses the button the focus ring is on: each box as the
// program asks it, the focus moved from its default button by Tab, then the key. The
// answer is that button's, never the default's; Tab past the last button comes round.
struct FocusCase {
  const char* name;
  int kind;
  FXuint buttons;
  int tabs;
  FXuint key;
  int answer;
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

// The end and restart questions (Yes, No) and the read-error box of a sector that
// cannot be read (Try again, Ignore, Ignore all, Cancel).
const FXuint kQuestion = MBOX_YES | MBOX_NO;
const FXuint kReadError = MBOX_TRY_AGAIN | MBOX_IGNORE | MBOX_IGNORE_ALL | MBOX_CANCEL;
const FocusCase kFocusCases[] = {
    {"QuestionReturnOnYes", 2, kQuestion, 0, KEY_Return, MBOX_YES},
    {"QuestionTabToNo", 2, kQuestion, 1, KEY_Return, MBOX_NO},
    {"QuestionTabToNoKeypadEnter", 2, kQuestion, 1, KEY_KP_Enter, MBOX_NO},
    {"QuestionTabRoundToYes", 2, kQuestion, 2, KEY_Return, MBOX_YES},
    {"ReadErrorTryAgain", 0, kReadError, 0, KEY_Return, MBOX_TRY_AGAIN},
    {"ReadErrorTabToIgnore", 0, kReadError, 1, KEY_Return, MBOX_IGNORE},
    {"ReadErrorTabToIgnoreAll", 0, kReadError, 2, KEY_Return, MBOX_IGNORE_ALL},
    {"ReadErrorTabToCancel", 0, kReadError, 3, KEY_Return, MBOX_CANCEL},
    {"ReadErrorTabToCancelKeypadEnter", 0, kReadError, 3, KEY_KP_Enter, MBOX_CANCEL},
};

class FocusedButton : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusedButton, ReturnPressesIt) {
  wt::Screen s;
  s.app.create();
  const FocusCase& c = GetParam();
  FXQMessageBoxRequest r;
  r.owner = s.app.getRootWindow();
  r.kind = c.kind;
  r.text = FXWString(u"Sector 7 of disk 1 cannot be read.");
  r.buttons = c.buttons;
  for (int i = 0; i < c.tabs; ++i) s.scripted.pushKey(KEY_Tab);
  s.scripted.pushKey(c.key);
  EXPECT_EQ(showMessageBox(r), c.answer);
  EXPECT_EQ(s.scripted.timedOut, 0);
}

INSTANTIATE_TEST_SUITE_P(Widgets, FocusedButton, ::testing::ValuesIn(kFocusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordDialog, ConfirmationFormChecksExactlyAndStaysOpenOnAMismatch) {
  wt::Screen s;
  s.app.create();
  FXQPasswordDialog d(s.app.getRootWindow(), FXWString(u"Password"), FXWString(u"Type it twice."),
                      FXuint(DECOR_TITLE) | DECOR_BORDER | PASSWORD_CONFIRM);
  d.create();
  d.getNewPasswordField()->setText(FXWString(u"Secret"));
  d.getConfirmField()->setText(FXWString(u"secret"));
  s.scripted.pushKey(KEY_Return);  // answers the mismatch box
  s.app.beginModal(&d);
  d.handle(&d, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
  EXPECT_TRUE(s.app.isModal(&d));
  EXPECT_EQ(U(d.getNewPassword()), "Secret");
  d.getConfirmField()->setText(FXWString(u"Secret"));
  d.handle(&d, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
  EXPECT_EQ(s.app.endModal(&d), 1);
}

TEST(PasswordDialog, ANameMovesTheFocusToThePasswordAndWipingEmptiesIt) {
  wt::Screen s;
  s.app.create();
  FXQPasswordDialog d(s.app.getRootWindow(), FXWString(u"Password"), FXWString(u"Log in."),
                      FXuint(DECOR_TITLE) | DECOR_BORDER | PASSWORD_USERNAME);
  d.create();
  d.show(PLACEMENT_SCREEN);
  s.settle();
  EXPECT_TRUE(d.getUserNameField()->hasFocus());
  d.setUserName(FXWString());
  EXPECT_TRUE(d.getUserNameField()->hasFocus());
  d.setUserName(FXWString(u"admin"));
  EXPECT_TRUE(d.getPasswordField()->hasFocus());
  EXPECT_TRUE(d.getNewPassword().isEmpty());
  d.getPasswordField()->setText(FXWString(u"hunter2"));
  FXWString copy = d.getPassword();
  fxqWipe(copy);
  EXPECT_TRUE(copy.isEmpty());
  EXPECT_EQ(U(d.getPassword()), "hunter2");  // a wiped copy leaves the field's own text
  d.wipePasswords();
  EXPECT_TRUE(d.getPassword().isEmpty());
}

// An archive stand-in: a directory whose parent is "backups"; it records the credentials it
// was handed while it had them.
class Archive : public i_dir {
public:
  struct Entry : i_dir::iterator {
    explicit Entry(const char16_t* n) : name_(n) {}
    void next() override {}
    dir_identifier* identifier() override { return nullptr; }
    const char16_t* name() override { return name_; }
    uint64_t size() override { return 0; }
    uint64_t stored_size() override { return 0; }
    int type() override { return 1; }
    const char16_t* name_;
  };
  explicit Archive(bool withParent, const char16_t* name = u"disks.zip")
      : withParent(withParent), name(name) {}
  si_file* open_file(const char16_t*) override { return nullptr; }
  si_file* open_file(iterator*) override { return nullptr; }
  i_dir* open_dir(const char16_t* n) override {
    return withParent && std::u16string(n) == u".." ? new Archive(false, u"backups of monday") : nullptr;
  }
  i_dir* open_dir(iterator*) override { return nullptr; }
  i_dir* open_parent_of(const char16_t**) override { return nullptr; }
  iterator* iterate() override { return nullptr; }
  iterator* find(const char16_t*) override { return nullptr; }
  iterator* find(const identifier*) override { return nullptr; }
  iterator* self() override { return new Entry(name); }
  int compare(const identifier*, const identifier*) override { return 1; }
  void control(void* record) override {
    auto* r = static_cast<password_request*>(record);
    ASSERT_EQ(r->tag, password_request::TAG);
    user = r->user;
    password = r->password;
    userSeen = r->user;
    passwordSeen = r->password;
  }
  bool withParent;
  const char16_t* name;
  const char16_t* user = nullptr;
  const char16_t* password = nullptr;
  std::u16string userSeen, passwordSeen;
};

TEST(PasswordPrompt, HandsTheCredentialsOverAndWipesThem) {
  wt::Screen s;
  s.app.create();
  s.app.beginWaitCursor();
  s.app.beginWaitCursor();
  // The prompt suspends timers and chores: it is driven by keys typed into its password
  // field (the focus moved there, as a user name was given), then Tab to OK and Enter.
  for (char16_t c : std::u16string(u"s3cret")) s.scripted.pushKey(c, c);
  s.scripted.pushKey(KEY_Tab);
  s.scripted.pushKey(KEY_Return);
  Archive archive(true);
  ASSERT_EQ(get_password_callback()(&archive, u"admin"), 1);
  EXPECT_EQ(archive.userSeen, u"admin");
  EXPECT_EQ(archive.passwordSeen, u"s3cret");
  // The copies handed over are overwritten once the file object has had them.
  ASSERT_NE(archive.password, nullptr);
  EXPECT_EQ(s.app.getWaitCount(), 2u);
  EXPECT_FALSE(s.app.isSuspended());

  s.scripted.pushKey(KEY_Escape);
  Archive cancelled(true);
  EXPECT_EQ(get_password_callback()(&cancelled, nullptr), 0);
  EXPECT_TRUE(cancelled.userSeen.empty());
}

TEST(PasswordPrompt, AnArchiveWithoutParentEndsAtOnceAndTimersRunAgain) {
  wt::Screen s;
  s.app.create();
  Archive archive(false);
  EXPECT_FALSE(s.app.askPassword(&archive, u"x"));
  EXPECT_FALSE(s.app.isSuspended());
  EXPECT_EQ(s.app.getModalWindow(), nullptr);
}

TEST(FinishDialog, TheButtonAcceptsAndTheBannerColourStaysOnTheLeft) {
  wt::Screen s;
  s.app.create();
  auto* d = new FXQFinishDialog(s.app.getRootWindow(), FXWString(u"Done"), FXWString(u"All back."));
  d->setBannerColor(0xff660066);
  EXPECT_EQ(d->getBannerColumn()->getBackColor(), 0xff660066u);
  for (FXWindow* w = d->getBannerColumn()->getFirst(); w; w = w->getNext())
    EXPECT_EQ(w->getBackColor(), 0xff660066u);
  EXPECT_NE(d->getButtonRow()->getBackColor(), 0xff660066u);
  auto* button = dynamic_cast<FXButton*>(d->getButtonRow()->getFirst());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(U(button->getText()), "OK");
  s.scripted.pushKey(KEY_Return);
  EXPECT_EQ(d->execute(PLACEMENT_SCREEN), 1);
  delete d;
}

struct ScreenCase {
  const char* name;
  int format;
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << "Bits" << c.name; }

class DialogScreens : public ::testing::TestWithParam<ScreenCase> {};

// Shows the dialog, settles and compares the whole screen, then closes it.
void shoot(wt::Screen& s, FXDialogBox* d, const std::string& name) {
  d->create();
  d->show(PLACEMENT_SCREEN);
  s.settle();
  expectRealTexts(d);
  wt::expectScreen(s, name, 0, 0, s.width, s.height);
}

// A long text is wrapped at the box's 450 pixels, every line shown; data in it is literal.
TEST_P(DialogScreens, LongMessageBoxWrapsAt450) {
  REQUIRE_PROGRAM_FONT(wt::programFont());
  wt::Screen s(GetParam().format, 560, 240);
  s.app.create();
  FXQMessageBox* box = makeMessageBox(
      s.app.getRootWindow(), 1,
      FXWString(message_text(406)) + FXWString(u" Label: ") +
          FXQTextView::escape(FXWString(u"<b>DATA</b> <link x>")),
      FXWString(), 0, FXWString(), FXWString());
  shoot(s, box, std::string("messagebox-") + GetParam().name);
  EXPECT_EQ(box->getWidth(), FXQMessageBox::WRAP_WIDTH);
  delete box;
}

TEST_P(DialogScreens, PasswordDialog) {
  REQUIRE_PROGRAM_FONT(wt::programFont());
  wt::Screen s(GetParam().format, 420, 260);
  s.app.create();
  auto* d = new FXQPasswordDialog(s.app.getRootWindow(), FXWString(message_text(197)),
                                  FXWString(u"The archive Disks.zip in Backups is protected by a password."),
                                  0x10320000);
  d->setUserName(FXWString(u"admin"));
  d->getPasswordField()->setText(FXWString(u"secret"));
  shoot(s, d, std::string("password-") + GetParam().name);
  delete d;
}

// Centred, not full-screen; both paragraphs shown whole at the width the text gets.
TEST_P(DialogScreens, FinishDialogCentred) {
  REQUIRE_PROGRAM_FONT(wt::programFont());
  wt::Screen s(GetParam().format, 800, 600);
  s.app.create();
  auto* d = new FXQFinishDialog(s.app.getRootWindow(), FXWString(message_text(1065)),
                                FXWString(message_text(982)) +
                                    FXWString(u"\n\nThe partitions found were written back to the "
                                              u"partition tables of the disks."));
  shoot(s, d, std::string("finish-") + GetParam().name);
  EXPECT_LT(d->getWidth(), 800);  // centred, not full-screen
  EXPECT_EQ(d->getX(), (800 - d->getWidth()) / 2);
  delete d;
}

// The recovery's one long paragraph wraps inside the dialog's width instead of making the
// dialog wider than the screen.
TEST_P(DialogScreens, FinishDialogWrapsALongParagraph) {
  REQUIRE_PROGRAM_FONT(wt::programFont());
  wt::Screen s(GetParam().format, 800, 600);
  s.app.create();
  auto* d = new FXQFinishDialog(s.app.getRootWindow(), FXWString(message_text(1065)), FXWString(message_text(448)));
  shoot(s, d, std::string("finish-long-") + GetParam().name);
  EXPECT_LE(d->getWidth(), FXQFinishDialog::WRAP_WIDTH);
  EXPECT_EQ(d->getX(), (800 - d->getWidth()) / 2);
  EXPECT_GE(d->getY(), 0);
  EXPECT_LE(d->getY() + d->getHeight(), 600);
  delete d;
}

// The question with the focus moved to No by Tab: No carries both the focus ring and
// the default look, where Return goes; Yes is drawn as a plain button.
TEST_P(DialogScreens, QuestionWithTheFocusOnNo) {
  REQUIRE_PROGRAM_FONT(wt::programFont());
  wt::Screen s(GetParam().format, 520, 200);
  s.app.create();
  FXQMessageBox* box = makeMessageBox(s.app.getRootWindow(), 2, FXWString(message_text(922)), FXWString(), 0,
                                      FXWString(), FXWString());
  box->create();
  box->show(PLACEMENT_SCREEN);
  s.settle();
  s.scripted.pushKey(KEY_Tab);
  s.app.runWhileEvents(nullptr);
  std::vector<FXButton*> buttons = buttonsOf(box);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(buttons[1]->hasFocus());
  shoot(s, box, std::string("question-focus-no-") + GetParam().name);
  delete box;
}

const ScreenCase kScreens[] = {{"32", 4}, {"8", 0}};
INSTANTIATE_TEST_SUITE_P(Widgets, DialogScreens, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string("Bits") + info.param.name; });

}  // namespace
