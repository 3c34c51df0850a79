// The disk application on the memory screen: an FXQVoxApp whose engine start-up opens
// no computer (the machine's own disks are never looked at), with scripted input that
// both the GUI thread and a worker's modal loop read, and a watcher that reads every
// message box the application shows and answers it with a chosen button.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "diskapp/FXQVoxApp.h"
#include "diskapp/FXQVoxPendingDialog.h"
#include "tests/diskapp/diskapp_fixture.h"
#include "tests/widgets/widget_fixture.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXCheckButton.h"
#include "widgets/FXQMessageBox.h"
#include "widgets/FXQProgressDialog.h"
#include "widgets/FXQTextView.h"

namespace diskapp_test {

class vox_test_app : public FXQVoxApp {
public:
  vox_test_app(const FXWString& name, const FXWString& vendor) : FXQVoxApp(name, vendor, FXWString(u"TEST")) {}
  FXuint getEngineOptions() override { return options; }
  FXuint getFinishDuration() override { return finishDuration; }
  FXQVoxPendingDialog* createPendingDialog() override {
    return noDialog ? nullptr : FXQVoxApp::createPendingDialog();
  }
  // The commit's worker runs `execute` instead of the engine's commit when it is set.
  int executeOperations() override { return execute ? execute() : FXQVoxApp::executeOperations(); }
  // Runs after the application's own handling of each notice.
  void onEngineNotify(int32_t code) override {
    FXQVoxApp::onEngineNotify(code);
    if (afterNotice) afterNotice(code);
  }

  FXuint options = START_NO_LOCAL_COMPUTER;
  FXuint finishDuration = 0;
  bool noDialog = false;
  std::function<void(int32_t)> afterNotice;
  std::function<int()> execute;
};

// The application on a 640 x 480 memory screen, not yet created; the engine's devices are
// only the image files given to use_images.
struct vox_screen : screenfx::BasicProgramScreen<vox_test_app, wt::ScriptedPort> {
  vox_screen()
      : screenfx::BasicProgramScreen<vox_test_app, wt::ScriptedPort>((wt::prepareProcess(), 4),
                                                                    wt::programFont(), 640, 480),
        scripted(port) {
    app.reg().setPath(FXWString());
    use_images({});
    lock_gui();
  }
  ~vox_screen() {
    unlock_gui(false);
    journal_clear();
    engine_reset();
    delete_computers(nullptr);
    clear_direct_devices();
  }
  static void use_images(const std::vector<std::string>& images) { diskapp_test::use_image_disks(images); }
  wt::ScriptedPort& scripted;
};

inline void collect_buttons(FXWindow* w, std::vector<FXButton*>& out) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    if (auto* b = dynamic_cast<FXButton*>(c)) out.push_back(b);
    collect_buttons(c, out);
  }
}

// Whether a box could be silenced: it carries the "do not show again" check box.
inline bool has_check_button(FXWindow* w) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext())
    if (dynamic_cast<FXCheckButton*>(c) || has_check_button(c)) return true;
  return false;
}

inline FXQTextView* find_text_view(FXWindow* w) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    if (auto* v = dynamic_cast<FXQTextView*>(c)) return v;
    if (FXQTextView* v = find_text_view(c)) return v;
  }
  return nullptr;
}

// Watches the event loop (whichever thread turns it) for a shown question (a message box
// or the lock dialog; not the pending dialog or the splash): records its text and presses the button
// with the caption of catalogue message `press` (0: closes it as Escape does).
class box_answerer : public FXObject {
  FXDECLARE(box_answerer)
public:
  box_answerer() = default;
  box_answerer(FXApp* a, int press_message) : app(a), press(press_message) { app->addChore(this, 0); }
  ~box_answerer() override {
    if (app) app->removeChore(this, 0);
  }
  long onChore(FXObject*, FXSelector, void*) {
    auto* box = dynamic_cast<FXDialogBox*>(app->getModalWindow());
    if (box && box->shown() && !dynamic_cast<FXQPendingDialog*>(box) &&
        !dynamic_cast<FXQProgressDialog*>(box)) {
      FXQTextView* view = find_text_view(box);
      texts.push_back(view ? utf8(view->getText()) : std::string());
      titles.push_back(utf8(box->getTitle()));
      if (has_check_button(box)) ++silenceable;
      if (onShown) onShown(box);
      answer(box);
    }
    app->addChore(this, 0);
    return 1;
  }
  void answer(FXDialogBox* box) {
    if (press) {
      std::vector<FXButton*> buttons;
      collect_buttons(box, buttons);
      for (FXButton* b : buttons)
        if (utf8(b->getText()) == message(press)) {
          b->getTarget()->handle(b, FXSEL(SEL_COMMAND, b->getSelector()), nullptr);
          return;
        }
    }
    box->handle(box, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  }

  FXApp* app = nullptr;
  int press = 0;
  std::vector<std::string> texts, titles;
  int silenceable = 0;  // boxes shown that a setting could have answered unseen
  // Called with each question before it is answered (to take its picture).
  std::function<void(FXDialogBox*)> onShown;
};

}  // namespace diskapp_test

// clang-format off
FXDEFMAP(diskapp_test::box_answerer) box_answerer_map[] = {
  FXMAPFUNC(SEL_CHORE, 0, diskapp_test::box_answerer::onChore),
};
// clang-format on
FXIMPLEMENT(diskapp_test::box_answerer, FXObject, box_answerer_map, ARRAYNUMBER(box_answerer_map))
