// A six-page test wizard on the memory screen: 0 an exterior welcome page, 1 a page of two
// radios on `mode` (rebuilt each time it is shown), 2 a kept page with a check box on
// `thorough` that Back may pass over, 3 another page Back may pass over, 4 a back-stop
// and the last interior page, 5 an exterior end page. acceptPage answers from `verdicts`;
// mayClose counts the close questions and answers `allowClose`.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/fixture/screen.h"
#include "tests/toolkit/menus_fixture.h"
#include "tests/widgets/widget_fixture.h"
#include "toolkit/FXButton.h"
#include "widgets/FXQWizardChoose.h"
#include "widgets/FXQWizardDialog.h"

namespace wzfx {

class TestWizard : public FXQWizardDialog {
public:
  TestWizard(FXApp* a, FXint x, FXint y)
      : FXQWizardDialog(a, FXWString(u"Test wizard"), nullptr, nullptr, nullptr, FXWString(),
                        FXWString(), 0,
                        DECOR_TITLE | DECOR_BORDER | DECOR_CLOSE | WIZARD_BACK | WIZARD_NEXT |
                            WIZARD_CANCEL,
                        x, y, 600, 440) {
    const FXuint flags[6] = {FXQ_PAGE_EXTERIOR, 0, FXQ_PAGE_SKIPBACK | FXQ_PAGE_KEEP,
                             FXQ_PAGE_SKIPBACK, FXQ_PAGE_BACKSTOP | FXQ_PAGE_LAST,
                             FXQ_PAGE_EXTERIOR};
    const char16_t* titles[6] = {u"", u"Search mode", u"Thoroughness", u"Disks", u"Schedule", u""};
    for (FXint i = 0; i < 6; ++i) {
      FXQWizardPageDescriptor d;
      d.id = i;
      d.flags = flags[i];
      d.title = FXWString(titles[i]);
      d.subtitle = FXWString(u"Page ") + FXStringVal(i) + FXWString(u" of the test wizard.");
      d.headerColor = (d.flags & FXQ_PAGE_EXTERIOR) ? 0xFF7F3F3F : 0xFFFFFFFF;
      d.items = itemsOf(i);
      appendPage(d);
    }
  }
  FXQWizardBaseItem* itemsOf(FXint page) {
    if (page == 0 || page == 5) {
      auto* item = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
      item->appendSubitem(new FXQWizardTextView(
          page == 0 ? FXWString(u"<b>Welcome</b>\nThis wizard shows its pages in turn.")
                    : FXWString(u"<b>Done</b>\nThe wizard has ended."),
          0x100400));
      return item;
    }
    if (page == 1) {
      auto* item = new FXQWizardChooseItem(nullptr, &mode, FXWString(u"How should it search?"));
      item->appendSubitem(new FXQWizardRadio(14, FXWString(u"&Automatic")));
      item->appendSubitem(new FXQWizardRadio(15, FXWString(u"&Manual")));
      return item;
    }
    auto* item = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
    item->appendSubitem(new FXQWizardCheck(1, FXWString(u"&Thorough"), 0, &thorough));
    return item;
  }
  FXint getNextPage(FXint page) override { return page < 5 ? page + 1 : -1; }
  FXint acceptPage(FXint page) override {
    auto it = verdicts.find(page);
    return it == verdicts.end() ? 1 : it->second;
  }
  bool onGoBack(FXint) override { return !refuseBack; }
  void onFinish() override { ++finished; }
  bool mayClose() override {
    ++closeQuestions;
    return allowClose;
  }
  // The pages of the history, newest first.
  std::vector<FXint> history() const {
    std::vector<FXint> out;
    for (const FXQWizardPageDescriptor& r : navigation().history()) out.push_back(r.runtimeId);
    return out;
  }
  FXint mode = 15;
  FXint thorough = 0;
  std::map<FXint, FXint> verdicts;
  bool refuseBack = false;
  bool allowClose = false;
  int closeQuestions = 0;
  int finished = 0;
};

// The wizard on a 640 x 480 screen with the program's font and catalogue.
struct Stage : menus::Screen {
  explicit Stage(int format = 4) : menus::Screen(format, 640, 480, screenfx::programFont()) {
    wt::prepareProcess();
    wizard = new TestWizard(&app, 20, 30);
    app.create();
    wizard->show();
    screenfx::settle(app, port);
  }
  ~Stage() { delete wizard; }
  void press(FXWindow* w) {
    FXint x = 0, y = 0;
    app.getRootWindow()->translateCoordinatesFrom(x, y, w, w->getWidth() / 2, w->getHeight() / 2);
    click(x, y);
    screenfx::settle(app, port);
  }
  std::u16string nextCaption() const {
    const FXWString& t = wizard->getNextButton()->getText();
    return std::u16string(t.getBuffer(), static_cast<size_t>(t.length()));
  }
  TestWizard* wizard;
};

}  // namespace wzfx
