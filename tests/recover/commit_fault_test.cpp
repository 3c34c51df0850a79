// The whole wizard in this process, so that its disk can fail: the recovery application
// on the memory screen, whose local computer holds one image behind the engine's
// fault-injecting disk. A driver that watches the event loop (whichever thread turns it)
// goes through the automatic restore, and answers the write error of the commit; another
// types bursts of keys at the commit's pending dialog and its boxes, with fixed seeds.
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diskapp/FXQVoxPendingDialog.h"
#include "engine/computer.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "recover/recover_app.h"
#include "recover/recover_wizard.h"
#include "tests/diskapp/restore_plan.h"
#include "tests/engine/table_helpers.h"
#include "tests/widgets/widget_fixture.h"
#include "toolkit/FXButton.h"
#include "toolkit/fxkeys.h"
#include "widgets/FXQFinishDialog.h"
#include "widgets/FXQMessageBox.h"
#include "widgets/FXQTextView.h"

namespace {

enum : int { MSG_RETRY = 110, MSG_CANCEL = 77, MSG_NO = 100 };

using diskapp_test::utf8;

void collect_buttons(FXWindow* w, std::vector<FXButton*>& out) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    if (auto* b = dynamic_cast<FXButton*>(c)) out.push_back(b);
    collect_buttons(c, out);
  }
}

FXQTextView* find_text_view(FXWindow* w) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    if (auto* v = dynamic_cast<FXQTextView*>(c)) return v;
    if (FXQTextView* v = find_text_view(c)) return v;
  }
  return nullptr;
}

void collect_texts(FXWindow* w, std::vector<std::string>& out) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    if (auto* v = dynamic_cast<FXQTextView*>(c); v && c->shown()) out.push_back(utf8(v->getText()));
    collect_texts(c, out);
  }
}

bool press_caption(FXWindow* box, int message) {
  std::vector<FXButton*> buttons;
  collect_buttons(box, buttons);
  for (FXButton* b : buttons)
    if (utf8(b->getText()) == diskapp_test::message(message)) {
      b->getTarget()->handle(b, FXSEL(SEL_COMMAND, b->getSelector()), nullptr);
      return true;
    }
  return false;
}

// Presses Next on every wizard page once Next is on and no search runs; answers the write
// error with Cancel, or clears the fault and answers Retry; any other question gets No
// (or is closed); the finish dialog is closed.
class wizard_driver : public FXObject {
  FXDECLARE(wizard_driver)
public:
  wizard_driver() = default;
  wizard_driver(FXApp* a, recover_wizard* w, faulty_disk* d, bool retry)
      : app(a), wizard(w), disk(d), retryAfterClearing(retry) {
    app->addChore(this, 0);
  }
  ~wizard_driver() override {
    if (app) app->removeChore(this, 0);
  }
  long onChore(FXObject*, FXSelector, void*) {
    // Again first: the press below may run the commit's loops, which must see the driver.
    app->addChore(this, 0);
    FXWindow* modal = app->getModalWindow();
    if (!modal || !modal->shown()) return 1;
    if (modal == wizard) {
      FXButton* next = wizard->getNextButton();
      if (next && next->isEnabled() && !wizard->searchBusy()) {
        pages.push_back(wizard->getCurrentPage());
        if (wizard->getCurrentPage() == 5) collect_texts(wizard, pageTexts);
        next->getTarget()->handle(next, FXSEL(SEL_COMMAND, next->getSelector()), nullptr);
      }
    } else if (auto* box = dynamic_cast<FXQMessageBox*>(modal)) {
      FXQTextView* view = find_text_view(box);
      const std::string text = view ? utf8(view->getText()) : std::string();
      texts.push_back(text);
      if (text.find("cannot be written") != std::string::npos) {
        if (retryAfterClearing) disk->clear_faults();
        if (!press_caption(box, retryAfterClearing ? MSG_RETRY : MSG_CANCEL)) texts.back() += " [no button]";
      } else if (!press_caption(box, MSG_NO)) {
        box->handle(box, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
      }
    } else if (auto* finish = dynamic_cast<FXQFinishDialog*>(modal)) {
      ++finishDialogs;
      finish->handle(finish, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    }
    return 1;
  }

  FXApp* app = nullptr;
  recover_wizard* wizard = nullptr;
  faulty_disk* disk = nullptr;
  bool retryAfterClearing = false;
  std::vector<int> pages;
  std::vector<std::string> texts, pageTexts;
  int finishDialogs = 0;
};

// The program's own application (its name from the catalogue), as the screen builds it.
// It records the pending dialog's text after each of the engine's notices.
struct screen_recover_app : recover_app {
  screen_recover_app(const FXWString&, const FXWString&) {}
  void onEngineNotify(int32_t code) override {
    recover_app::onEngineNotify(code);
    if (FXQVoxPendingDialog* d = getPendingDialog()) pendingTexts.push_back(utf8(d->getTextView()->getText()));
  }
  std::vector<std::string> pendingTexts;
};

// The recovery application on a 640 x 480 memory screen, created; its local computer
// holds no disk of the machine, only the one the test attaches. The catalogue is the
// disk application's test environment's, loaded once before the first test: loading it
// again here would lose the first block of texts.
struct recover_screen : screenfx::BasicProgramScreen<screen_recover_app, wt::ScriptedPort> {
  recover_screen()
      : screenfx::BasicProgramScreen<screen_recover_app, wt::ScriptedPort>(4, wt::programFont(), 640, 480) {
    app.reg().setPath(FXWString());
    setenv("QV_NO_DEVICE_SCAN", "1", 1);
    unsetenv("QV_SYSROOT");
    unsetenv("QV_DISKS");
    reload_platform_settings();
    install_computers();
    set_direct_devices({});
    lock_gui();
  }
  ~recover_screen() {
    unlock_gui(false);
    journal_clear();
    engine_reset();
    delete_computers(nullptr);
    clear_direct_devices();
  }
};

class CommitFault : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"sfdisk", "mkfs.vfat"})
      REQUIRE_TOOL(tool);
    path = dir.file("disk.img");
    diskapp_test::make_deleted(path, partitions());
    deleted = fixture::sfdisk_dump(path);
    s.app.create();
    disk = new faulty_disk;
    ASSERT_TRUE(table_test::attach(open_local_computer(), disk, path, true, 254));
    // The table is written at the commit's end: its first write fails until cleared.
    disk->add_fault({DISK_OP_WRITE, 0, 0, 0});
  }
  // The automatic restore through the wizard; the pages left by Next, in order.
  wizard_driver& run(bool retry) {
    wizard = new recover_wizard(&s.app);
    driver = std::make_unique<wizard_driver>(&s.app, wizard, disk, retry);
    wizard->execute(PLACEMENT_SCREEN);
    halts = wizard->haltRequests();
    delete wizard;
    return *driver;
  }

  virtual std::vector<diskapp_test::deleted_partition> partitions() { return {diskapp_test::two_partitions()[0]}; }

  recover_screen s;
  fixture::temp_dir dir;
  std::string path, deleted;
  faulty_disk* disk = nullptr;
  recover_wizard* wizard = nullptr;
  std::unique_ptr<wizard_driver> driver;
  int halts = -1;
};

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += "[" + t + "]\n";
  return all;
}

}  // namespace

FXDEFMAP(wizard_driver) wizard_driver_map[] = {
  FXMAPFUNC(SEL_CHORE, 0, wizard_driver::onChore),
};
FXIMPLEMENT(wizard_driver, FXObject, wizard_driver_map, ARRAYNUMBER(wizard_driver_map))

TEST_F(CommitFault, CancelOnTheWriteErrorIsToldAndEndsWithoutTheFinishDialog) {
  wizard_driver& d = run(false);
  EXPECT_EQ(d.pages, (std::vector<int>{0, 2, 3, 4, 5})) << joined(d.texts);
  ASSERT_GE(d.texts.size(), 2u) << joined(d.texts);
  // The question names the sector and the disk by its place (the engine may ask again as
  // it puts the old table back over the same sector).
  for (size_t i = 0; i + 1 < d.texts.size(); ++i)
    EXPECT_EQ(d.texts[i], "Sector 0 of disk 1 cannot be written.") << joined(d.texts);
  // Then the failure, in words, and no success.
  EXPECT_EQ(d.texts.back().find("cannot be written"), std::string::npos) << joined(d.texts);
  EXPECT_EQ(d.texts.back(), "A file-system operation failed; the commit has stopped.\nSector 0 of disk 1 could "
                            "not be written, and the work was cancelled there.") << joined(d.texts);
  EXPECT_EQ(d.finishDialogs, 0) << joined(d.texts);
  EXPECT_EQ(halts, 0);
  EXPECT_EQ(fixture::sfdisk_dump(path), deleted) << "the table was written although its write failed";
}

TEST_F(CommitFault, RetryAfterTheFaultIsClearedWritesTheTable) {
  wizard_driver& d = run(true);
  EXPECT_EQ(d.pages, (std::vector<int>{0, 2, 3, 4, 5})) << joined(d.texts);
  ASSERT_GE(d.texts.size(), 1u) << joined(d.texts);
  EXPECT_EQ(d.texts, std::vector<std::string>{"Sector 0 of disk 1 cannot be written."});
  EXPECT_EQ(d.finishDialogs, 1) << joined(d.texts);
  EXPECT_EQ(halts, 0);
  const std::string dump = fixture::sfdisk_dump(path);
  EXPECT_NE(dump.find("start=          63, size=       48132, type="), std::string::npos) << dump;
}

// Two finds restored at once: the schedule page lists both, and the pending dialog shows
// each line in turn, then that everything was written.
class TwoRestores : public CommitFault {
protected:
  std::vector<diskapp_test::deleted_partition> partitions() override { return diskapp_test::two_partitions(); }
};

TEST_F(TwoRestores, TheScheduleAndThePendingDialogShowBothLines) {
  if (disk) disk->clear_faults();
  wizard_driver& d = run(false);
  EXPECT_EQ(d.pages, (std::vector<int>{0, 2, 3, 4, 5})) << joined(d.texts);
  std::string schedule;
  for (const std::string& t : d.pageTexts)
    if (t.find("Restore the ") != std::string::npos) schedule = t;
  EXPECT_EQ(schedule,
            "1/2: Restore the FAT16 partition \u201cONE\u201d of 23.5 MB on disk 1\n"
            "2/2: Restore the FAT16 partition \u201cTWO\u201d of 15.69 MB on disk 1")
      << joined(d.pageTexts);
  EXPECT_EQ(schedule.find("%"), std::string::npos);
  std::istringstream lines(schedule);
  std::vector<std::string> want;
  for (std::string l; std::getline(lines, l);) want.push_back(l);
  want.push_back(diskapp_test::message(982));
  // Each line once, in order, then the closing text.
  std::vector<std::string> seen;
  for (const std::string& t : s.app.pendingTexts)
    if (seen.empty() || seen.back() != t) seen.push_back(t);
  EXPECT_EQ(seen, want) << joined(s.app.pendingTexts);
  EXPECT_EQ(d.finishDialogs, 1) << joined(d.texts);
  EXPECT_EQ(halts, 0);
}

namespace {

// On the welcome page: opens the About box from the system menu, asks for it again while
// it is open, takes the screen's picture, closes it, then ends the wizard.
class about_probe : public FXObject {
  FXDECLARE(about_probe)
public:
  about_probe() = default;
  about_probe(recover_screen* screen, recover_wizard* w) : s(screen), wizard(w) { s->app.addChore(this, 0); }
  ~about_probe() override {
    if (s) s->app.removeChore(this, 0);
  }
  long onChore(FXObject*, FXSelector, void*) {
    s->app.addChore(this, 0);
    FXWindow* modal = s->app.getModalWindow();
    if (!modal || !modal->shown()) return 1;
    if (modal == wizard && !opened) {
      opened = true;
      wizard->onSystemMenu();
      s->app.stopModal(wizard, 0);
    } else if (auto* box = dynamic_cast<FXQMessageBox*>(modal)) {
      if (box != seen) {
        seen = box;
        ++boxes;
        title = utf8(box->getTitle());
        FXQTextView* view = find_text_view(box);
        text = view ? utf8(view->getText()) : std::string();
        // Asked again while it is open: nothing more is shown.
        wizard->onSystemMenu();
        return 1;
      }
      s->settle();
      // The box alone: the page behind it is the wizard's own picture.
      pictureWidth = box->getWidth();
      pictureHeight = box->getHeight();
      picture = screenfx::pixelsOf(s->screen, box->getX(), box->getY(), pictureWidth, pictureHeight);
      box->handle(box, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    }
    return 1;
  }

  recover_screen* s = nullptr;
  recover_wizard* wizard = nullptr;
  bool opened = false;
  FXWindow* seen = nullptr;
  int boxes = 0;
  std::string title, text;
  std::vector<FXColor> picture;
  FXint pictureWidth = 0, pictureHeight = 0;
};

}  // namespace

FXDEFMAP(about_probe) about_probe_map[] = {
  FXMAPFUNC(SEL_CHORE, 0, about_probe::onChore),
};
FXIMPLEMENT(about_probe, FXObject, about_probe_map, ARRAYNUMBER(about_probe_map))

// The About entry of the wizard's system menu: the product's box, once.
TEST_F(CommitFault, TheSystemMenuShowsTheAboutBoxOnce) {
  auto* w = new recover_wizard(&s.app);
  about_probe probe(&s, w);
  w->execute(PLACEMENT_SCREEN);
  delete w;
  EXPECT_EQ(probe.boxes, 1);
  EXPECT_FALSE(probe.title.empty());
  EXPECT_NE(probe.text.find("132"), std::string::npos) << probe.text;
  ASSERT_FALSE(probe.picture.empty());
  const char* src = std::getenv("QV_TEST_SOURCE_DIR");
  screenfx::expectMatchesReference("about-box.png", probe.picture, probe.pictureWidth, probe.pictureHeight,
                                   std::string(src ? src : QV_TEST_SOURCE_TREE) + "/screens");
}

namespace {

// Keys typed at any moment of the commit: while the pending dialog, its cancel question
// or the write-error box is the modal window, bursts of one to four keys drawn from
// Return, keypad Enter, Tab, Escape and Space go into the keyboard's queue, a random
// number of loop turns apart, so that keys arrive while earlier ones are still handled
// (a Return answering the question, the next on the dialog's Cancel). The wizard's pages
// are passed by Next; once the bursts are spent, a box left open is answered Try again
// or No, and the finish dialog is closed.
class burst_driver : public FXObject {
  FXDECLARE(burst_driver)
public:
  burst_driver() = default;
  burst_driver(FXApp* a, wt::ScriptedPort* p, recover_wizard* w, unsigned seed, int n)
      : app(a), port(p), wizard(w), rng(seed), bursts(n) {
    app->addChore(this, 0);
  }
  ~burst_driver() override {
    if (app) app->removeChore(this, 0);
  }
  long onChore(FXObject*, FXSelector, void*) {
    app->addChore(this, 0);
    FXWindow* modal = app->getModalWindow();
    if (!modal || !modal->shown() || !port->queue.empty()) return 1;
    if (modal == wizard) {
      FXButton* next = wizard->getNextButton();
      if (next && next->isEnabled() && !wizard->searchBusy()) {
        pages.push_back(wizard->getCurrentPage());
        next->getTarget()->handle(next, FXSEL(SEL_COMMAND, next->getSelector()), nullptr);
      }
      return 1;
    }
    if (auto* finish = dynamic_cast<FXQFinishDialog*>(modal)) {
      ++finishDialogs;
      finish->handle(finish, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
      return 1;
    }
    if (bursts > 0) {
      if (gap > 0) {
        --gap;
        return 1;
      }
      static const FXuint keys[] = {KEY_Return, KEY_KP_Enter, KEY_Tab, KEY_Escape, KEY_space};
      const int n = 1 + int(rng() % 4);
      for (int i = 0; i < n; ++i) {
        const FXuint k = keys[rng() % 5];
        port->pushKey(k, k == KEY_space ? FXwchar(' ') : FXwchar(0));
        typed += k == KEY_Return ? "R" : k == KEY_KP_Enter ? "E" : k == KEY_Tab ? "T" : k == KEY_Escape ? "X" : "S";
      }
      typed += " ";
      gap = int(rng() % 40);
      --bursts;
      return 1;
    }
    if (auto* box = dynamic_cast<FXQMessageBox*>(modal)) {
      FXQTextView* view = find_text_view(box);
      const std::string text = view ? utf8(view->getText()) : std::string();
      const int answer = text.find("cannot be written") != std::string::npos ? int(MSG_TRY_AGAIN) : int(MSG_NO);
      if (!press_caption(box, answer))
        box->handle(box, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
    }
    return 1;
  }

  enum : int { MSG_TRY_AGAIN = 110 };
  FXApp* app = nullptr;
  wt::ScriptedPort* port = nullptr;
  recover_wizard* wizard = nullptr;
  std::minstd_rand rng;
  int bursts = 0;
  int gap = 0;
  std::vector<int> pages;
  std::string typed;
  int finishDialogs = 0;
};

class KeyBursts : public CommitFault, public ::testing::WithParamInterface<unsigned> {};

}  // namespace

FXDEFMAP(burst_driver) burst_driver_map[] = {
  FXMAPFUNC(SEL_CHORE, 0, burst_driver::onChore),
};
FXIMPLEMENT(burst_driver, FXObject, burst_driver_map, ARRAYNUMBER(burst_driver_map))

// Whatever the keys answered, the commit ends (the wizard returns, nothing stays modal),
// and the table is either the deleted one (cancelled, or the write given up) or the
// restored one (finished), never anything else; a restored one is shown by the finish
// dialog. The write of the table fails three times first, so the write-error box gets
// keys too. In the sanitizer tree a window freed while its handler runs stops the test.
TEST_P(KeyBursts, TheCommitEndsAsTheAnswersSay) {
  disk->clear_faults();
  disk->add_fault({DISK_OP_WRITE, 0, 0, 3});
  wizard = new recover_wizard(&s.app);
  burst_driver d(&s.app, &s.port, wizard, GetParam(), 24);
  wizard->execute(PLACEMENT_SCREEN);
  delete wizard;
  wizard = nullptr;
  EXPECT_EQ(s.app.getModalWindow(), nullptr) << d.typed;
  EXPECT_EQ(d.pages, (std::vector<int>{0, 2, 3, 4, 5})) << d.typed;
  const std::string dump = fixture::sfdisk_dump(path);
  const bool restored = dump.find("start=          63, size=       48132, type=") != std::string::npos;
  EXPECT_TRUE(restored || dump == deleted) << d.typed << "\n" << dump;
  if (d.finishDialogs) {
    EXPECT_TRUE(restored) << d.typed << "\n" << dump;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyBursts, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u),
                         [](const ::testing::TestParamInfo<unsigned>& i) { return "Seed" + std::to_string(i.param); });

namespace {

// The search meets a sector it cannot read: the read-error box is answered Ignore all,
// and a Back is asked for from the loop that turns right after the box, still inside the
// search's step. The move must wait: a page left there would stop and clear the search
// under the step that is using it.
class step_probe : public FXObject {
  FXDECLARE(step_probe)
public:
  enum { ID_BACK = 1 };
  step_probe() = default;
  step_probe(FXApp* a, recover_wizard* w) : app(a), wizard(w) { app->addChore(this, 0); }
  ~step_probe() override {
    if (app) {
      app->removeChore(this, 0);
      app->removeTimeout(this, FXSEL(SEL_TIMEOUT, ID_BACK));
    }
  }
  long onChore(FXObject*, FXSelector, void*) {
    app->addChore(this, 0);
    FXWindow* modal = app->getModalWindow();
    if (!modal || !modal->shown()) return 1;
    if (modal == wizard) {
      FXButton* next = wizard->getNextButton();
      if (next && next->isEnabled() && !wizard->searchBusy()) {
        pages.push_back(wizard->getCurrentPage());
        next->getTarget()->handle(next, FXSEL(SEL_COMMAND, next->getSelector()), nullptr);
      }
    } else if (auto* box = dynamic_cast<FXQMessageBox*>(modal)) {
      FXQTextView* view = find_text_view(box);
      const std::string text = view ? utf8(view->getText()) : std::string();
      texts.push_back(text);
      if (text.find("cannot be read") != std::string::npos && wizard->searchBusy()) {
        app->addTimeout(0, this, FXSEL(SEL_TIMEOUT, ID_BACK));
        press_caption(box, MSG_IGNORE_ALL);
      } else if (!press_caption(box, MSG_NO)) {
        box->handle(box, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
      }
    } else if (auto* finish = dynamic_cast<FXQFinishDialog*>(modal)) {
      finish->handle(finish, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    }
    return 1;
  }
  long onBack(FXObject*, FXSelector, void*) {
    FXButton* back = wizard->getBackButton();
    pageBeforeBack = wizard->getCurrentPage();
    if (back && back->isEnabled()) back->getTarget()->handle(back, FXSEL(SEL_COMMAND, back->getSelector()), nullptr);
    pageAfterBack = wizard->getCurrentPage();
    return 1;
  }

  enum : int { MSG_IGNORE_ALL = 96 };
  FXApp* app = nullptr;
  recover_wizard* wizard = nullptr;
  std::vector<int> pages;
  std::vector<std::string> texts;
  int pageBeforeBack = -2, pageAfterBack = -2;
};

}  // namespace

FXDEFMAP(step_probe) step_probe_map[] = {
  FXMAPFUNC(SEL_CHORE, 0, step_probe::onChore),
  FXMAPFUNC(SEL_TIMEOUT, step_probe::ID_BACK, step_probe::onBack),
};
FXIMPLEMENT(step_probe, FXObject, step_probe_map, ARRAYNUMBER(step_probe_map))

TEST_F(TwoRestores, NoPageIsLeftFromInsideTheSearchsStep) {
  disk->clear_faults();
  // The second volume's boot sector cannot be read.
  disk->bad_sectors.insert(48195);
  wizard = new recover_wizard(&s.app);
  step_probe probe(&s.app, wizard);
  wizard->execute(PLACEMENT_SCREEN);
  delete wizard;
  wizard = nullptr;
  ASSERT_EQ(probe.pageBeforeBack, 3) << joined(probe.texts);
  EXPECT_EQ(probe.pageAfterBack, 3) << "Back left the search page from inside its step";
  EXPECT_EQ(probe.pages, (std::vector<int>{0, 2, 3, 4, 5})) << joined(probe.texts);
}
