// The volume-lock question on a memory screen: the option bits choose the buttons and
// their order, a pressed button answers its index, Escape answers as the Cancel button
// does, and a long text wraps instead of widening the dialog past 400 pixels.
#include <gtest/gtest.h>

#include "diskapp/FXQVoxLockDialog.h"
#include "resources/catalog.h"
#include "tests/diskapp/diskapp_fixture.h"
#include "tests/widgets/widget_fixture.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXIcon.h"
#include "toolkit/fxkeys.h"

// Presses a button from inside the dialog's modal loop: on its chore it sends the
// button's target what a click sends.
class presser : public FXObject {
  FXDECLARE(presser)
public:
  explicit presser(FXButton* b = nullptr) : button(b) {}
  long onChore(FXObject*, FXSelector, void*) {
    return button->getTarget()->handle(button, FXSEL(SEL_COMMAND, button->getSelector()), nullptr);
  }
  FXButton* button;
};
FXDEFMAP(presser) presserMap[] = {FXMAPFUNC(SEL_CHORE, 0, presser::onChore)};
FXIMPLEMENT(presser, FXObject, presserMap, ARRAYNUMBER(presserMap))

namespace {

using diskapp_test::message;
using diskapp_test::utf8;

std::vector<FXButton*> buttons_of(FXWindow* w) {
  std::vector<FXButton*> out;
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    if (auto* b = dynamic_cast<FXButton*>(c)) out.push_back(b);
    auto inner = buttons_of(c);
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return out;
}

TEST(LockDialog, OptionsChooseTheButtonsInTheirOrder) {
  wt::Screen s;
  s.app.create();
  struct row {
    FXuint options;
    std::vector<int> captions;
  };
  for (const row& r : {row{0x10320000 | FXQVoxLockDialog::LOCK_AT_NEXT_START, {770, 769, 766}},
                       row{0x10320000 | FXQVoxLockDialog::LOCK_RETRY | FXQVoxLockDialog::LOCK_CONTINUE,
                           {770, 767, 768, 766}},
                       row{0x00220000, {}}}) {
    FXQVoxLockDialog dialog(s.app.getRootWindow(), r.options);
    std::vector<int> got;
    for (FXButton* b : buttons_of(&dialog)) {
      for (int m : {766, 767, 768, 769, 770})
        if (utf8(b->getText()) == message(m)) got.push_back(m);
      EXPECT_NE(b->getIcon(), nullptr);
      if (b->getIcon()) {
        EXPECT_EQ(b->getIcon()->getWidth(), 24);
        EXPECT_EQ(b->getIcon()->getHeight(), 72);
        EXPECT_EQ(b->getIcon()->getStateHeight(), 24);
      }
    }
    EXPECT_EQ(got, r.captions) << std::hex << r.options;
  }
}

TEST(LockDialog, AButtonAnswersItsIndexAndEscapeAnswersZero) {
  wt::Screen s;
  s.app.create();
  {
    FXQVoxLockDialog dialog(s.app.getRootWindow(), 0x10320000 | FXQVoxLockDialog::LOCK_AT_NEXT_START);
    s.scripted.pushKey(KEY_Escape);
    EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 0);
  }
  struct row {
    size_t button;
    FXint want;
  };
  for (row r : {row{0, 1}, row{1, 3}, row{2, 0}}) {
    FXQVoxLockDialog dialog(s.app.getRootWindow(), 0x10320000 | FXQVoxLockDialog::LOCK_AT_NEXT_START);
    auto b = buttons_of(&dialog);
    ASSERT_EQ(b.size(), 3u);
    // What a click on the button sends its target.
    presser press(b[r.button]);
    s.app.addChore(&press, 0);
    EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), r.want) << r.button;
  }
  {
    FXQVoxLockDialog dialog(s.app.getRootWindow(), 0x18320000);
    auto b = buttons_of(&dialog);
    ASSERT_EQ(b.size(), 3u);
    presser press(b[1]);
    s.app.addChore(&press, 0);
    EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 2);  // retry
  }
  EXPECT_EQ(s.scripted.timedOut, 0);
}

TEST(LockDialog, ALongTextWrapsWithinFourHundredPixels) {
  wt::Screen s;
  s.app.create();
  FXQVoxLockDialog dialog(s.app.getRootWindow(), 0x10320000);
  dialog.create();
  EXPECT_LE(dialog.getDefaultWidth(), 400);
  EXPECT_GT(dialog.getDefaultWidth(), 100);
}

}  // namespace
