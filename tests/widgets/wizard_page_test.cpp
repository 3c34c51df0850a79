// The choose page: it builds its items' controls into the page frame with control ids
// that carry the item and subitem, gives automatic subitem ids and refuses ids a control
// id cannot carry, loads the controls from their variables on entering, and on a change
// reads the control into its variable before the dialog hears of it, re-synchronising
// every item unless the dialog refuses. Radios share one variable, check boxes, spinners
// and sliders move theirs through the value messages, and choose items share their
// spacing out by the number of subitems.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/menus_fixture.h"
#include "tests/fixture/screen.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXColorWell.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXRadioButton.h"
#include "toolkit/FXSlider.h"
#include "toolkit/FXSpinner.h"
#include "toolkit/FXTopWindow.h"
#include "widgets/FXQTextView.h"
#include "widgets/FXQWizardChoose.h"
#include "widgets/FXQWizardNavigation.h"
#include "widgets/FXQWizardPage.h"

namespace {

// The dialog's side of the page messages: what it heard, with the variable's value at
// that moment.
class Dialog : public FXObject {
  FXDECLARE(Dialog)
public:
  struct Heard {
    FXuint type;
    FXint id;
    FXint value;
  };
  long onPage(FXObject*, FXSelector sel, void*) {
    heard.push_back({FXSELTYPE(sel), FXSELID(sel), watched ? *watched : 0});
    return FXSELTYPE(sel) == SEL_COMMAND ? commandAnswer : 1;
  }
  std::vector<Heard> heard;
  FXint* watched = nullptr;
  long commandAnswer = 1;
};
const FXMapEntry DialogMap[] = {FXMAPTYPES(SEL_COMMAND, SEL_LAST, Dialog::onPage)};
FXIMPLEMENT(Dialog, FXObject, DialogMap, ARRAYNUMBER(DialogMap))

// A page frame in a top window, the page made through its metaclass as the dialog does.
struct PageStage : menus::Screen {
  PageStage() : menus::Screen(4, 400, 300) {
    top = new FXTopWindow(&app, FXWString(u"page"), DECOR_NONE, 0, 0, 400, 300, 0, 0, 0, 0, 0, 0);
    frame = new FXPacker(top, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  }
  ~PageStage() {
    if (page) {
      page->handle(&dialog, FXSEL(SEL_COMMAND, FXQWizardPage::ID_LEAVE), nullptr);
      page->handle(&dialog, FXSEL(SEL_COMMAND, FXQWizardPage::ID_DESTROY), nullptr);
    }
    delete top;
    delete page;
    // The dialog owns the items in the program.
    while (items) {
      FXQWizardBaseItem* n = items->getNext();
      delete items;
      items = n;
    }
  }
  // Builds and enters the page; whether it was accepted.
  bool build(FXQWizardBaseItem* first, FXuint flags = 0) {
    items = first;
    page = static_cast<FXQWizardPage*>(FXQWizardChoosePage::metaClass.makeInstance());
    page->setItems(first);
    FXQWizardPageCreateInfo info{3, frame, &dialog, FXQ_PAGE_MESSAGE_BASE + 3, flags, 0};
    if (!page->handle(&dialog, FXSEL(SEL_COMMAND, FXQWizardPage::ID_CREATE), &info)) return false;
    app.create();
    top->show();
    screenfx::settle(app, port);
    page->handle(&dialog, FXSEL(SEL_COMMAND, FXQWizardPage::ID_ENTER), nullptr);
    screenfx::settle(app, port);
    return true;
  }
  void clickOn(FXWindow* w) {
    FXint x = 0, y = 0;
    app.getRootWindow()->translateCoordinatesFrom(x, y, w, w->getWidth() / 2, w->getHeight() / 2);
    click(x, y);
    screenfx::settle(app, port);
  }
  FXTopWindow* top;
  FXPacker* frame;
  Dialog dialog;
  FXQWizardPage* page = nullptr;
  FXQWizardBaseItem* items = nullptr;
};

TEST(WizardChoosePage, RadiosShareTheirItemsVariable) {
  PageStage s;
  FXint mode = 15, other = 0;
  // Item 0 and 1 are plain vertical items; item 2 holds the radios.
  auto* a = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
  auto* b = new FXQWizardVerticalItem(a, nullptr, FXWString());
  auto* radios = new FXQWizardChooseItem(b, &mode, FXWString(u"&Mode"));
  auto* first = new FXQWizardRadio(14, FXWString(u"Automatic"));
  auto* second = new FXQWizardRadio(15, FXWString(u"Manual"), 0, nullptr,
                                    FXWString(u"<b>Manual</b> lists every find."));
  radios->appendSubitem(first);
  radios->appendSubitem(second);
  b->appendSubitem(new FXQWizardCheck(3, FXWString(u"Other"), 0, &other));
  // The description follows the radios.
  auto* described = new FXQWizardVerticalItem(radios, nullptr, FXWString(u"What it does"));
  auto* description = new FXQWizardDescription(radios, &mode, 0);
  described->appendSubitem(description);
  first->setInitialFocus();
  s.dialog.watched = &mode;
  ASSERT_TRUE(s.build(a));
  auto* text = static_cast<FXQTextView*>(description->getControl());
  EXPECT_EQ(text->getText(), FXWString(u"<b>Manual</b> lists every find."));
  // A caption with a hot key is a label, one without a marked-up view.
  EXPECT_NE(dynamic_cast<FXLabel*>(radios->getCaptionWindow()), nullptr);
  EXPECT_NE(dynamic_cast<FXQTextView*>(described->getCaptionWindow()), nullptr);
  auto* r14 = static_cast<FXRadioButton*>(first->getControl());
  auto* r15 = static_cast<FXRadioButton*>(second->getControl());
  EXPECT_EQ(r15->getSelector(), 13842);  // 10000 + 15 * 256 + 2
  EXPECT_EQ(r14->getSelector(), 10000 + 14 * 256 + 2);
  EXPECT_EQ(first->getVariable(), &mode);
  EXPECT_FALSE(r14->getCheck());
  EXPECT_TRUE(r15->getCheck());
  s.dialog.heard.clear();
  s.clickOn(r14);
  EXPECT_EQ(mode, 14);
  EXPECT_TRUE(r14->getCheck());
  EXPECT_FALSE(r15->getCheck());
  EXPECT_TRUE(r14->getFlags() & FLAG_INITIAL);
  EXPECT_EQ(text->getText(), FXWString()) << "the first radio has no text to describe it";
  // The dialog heard the change with the variable already holding the new value.
  ASSERT_FALSE(s.dialog.heard.empty());
  EXPECT_EQ(s.dialog.heard.front().type, SEL_CHANGED);
  EXPECT_EQ(s.dialog.heard.front().id, FXQ_PAGE_MESSAGE_BASE + 3);
  EXPECT_EQ(s.dialog.heard.front().value, 14);
  // A value no radio has leaves them all unchecked.
  mode = 99;
  s.page->handle(&s.dialog, FXSEL(SEL_CHANGED, 0), nullptr);
  EXPECT_FALSE(r14->getCheck());
  EXPECT_FALSE(r15->getCheck());
}

TEST(WizardChoosePage, ARefusedCommandKeepsTheValueButDoesNotResync) {
  PageStage s;
  FXint mode = 15;
  auto* radios = new FXQWizardChooseItem(nullptr, &mode, FXWString(u"&Mode"));
  auto* first = new FXQWizardRadio(14, FXWString(u"Automatic"));
  auto* second = new FXQWizardRadio(15, FXWString(u"Manual"));
  radios->appendSubitem(first);
  radios->appendSubitem(second);
  s.dialog.commandAnswer = 0;
  ASSERT_TRUE(s.build(radios));
  s.clickOn(first->getControl());
  EXPECT_EQ(mode, 14);
  EXPECT_TRUE(static_cast<FXRadioButton*>(second->getControl())->getCheck());
}

TEST(WizardChoosePage, ValueMessagesRoundTrip) {
  PageStage s;
  FXint checked = 1, count = 7, level = 3;
  auto* item = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
  auto* check = new FXQWizardCheck(1, FXWString(u"Thorough"), 0, &checked);
  auto* spin = new FXQWizardSpinner(2, FXWString(u"Count"), 0, &count);
  spin->minimum = 0;
  spin->maximum = 20;
  spin->increment = 4;
  auto* slide = new FXQWizardSlider(3, FXWString(), 0, &level);
  slide->minimum = 1;
  slide->maximum = 5;
  slide->increment = 1;
  item->appendSubitem(check);
  item->appendSubitem(spin);
  item->appendSubitem(slide);
  ASSERT_TRUE(s.build(item));
  auto* cb = static_cast<FXCheckButton*>(check->getControl());
  auto* sp = static_cast<FXSpinner*>(spin->getControl());
  auto* sl = static_cast<FXSlider*>(slide->getControl());
  EXPECT_TRUE(cb->getCheck());
  EXPECT_EQ(sp->getValue(), 7);
  EXPECT_EQ(sl->getValue(), 3);
  // The slider shows its values 1-5 under it.
  EXPECT_EQ(sl->getParent()->numChildren(), 2);
  EXPECT_EQ(sl->getParent()->childAtIndex(1)->numChildren(), 5);
  // The controls changed: the page reads them back on their messages.
  cb->setCheck(FALSE);
  sp->setValue(12);
  sl->setValue(5);
  EXPECT_TRUE(item->onControlChanged(1, nullptr));
  EXPECT_TRUE(item->onControlChanged(2, nullptr));
  EXPECT_TRUE(item->onControlChanged(3, nullptr));
  EXPECT_FALSE(item->onControlChanged(3, nullptr)) << "no change the second time";
  EXPECT_FALSE(item->onControlChanged(42, nullptr)) << "no such subitem";
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(level, 5);
  // The other way: variables into the controls.
  checked = 1;
  count = 3;
  s.page->handle(&s.dialog, FXSEL(SEL_CHANGED, 0), nullptr);
  EXPECT_TRUE(cb->getCheck());
  EXPECT_EQ(sp->getValue(), 3);
}

TEST(WizardChoosePage, AutomaticIdsAndTheirLimit) {
  {
    PageStage s;
    auto* item = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
    std::vector<FXQWizardBaseSubitem*> subs;
    for (int i = 0; i < 3; ++i) {
      subs.push_back(new FXQWizardCheck(-1, FXWString(u"x")));
      item->appendSubitem(subs.back());
    }
    ASSERT_TRUE(s.build(item));
    EXPECT_EQ(subs[0]->getId(), 49);
    EXPECT_EQ(subs[1]->getId(), 48);
    EXPECT_EQ(subs[2]->getId(), 47);
  }
  {
    PageStage s;
    auto* item = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
    auto* extra = new FXQWizardCheck(-1, FXWString(u"x"));
    item->appendSubitem(new FXQWizardCheck(14, FXWString(u"a")));
    item->appendSubitem(new FXQWizardCheck(15, FXWString(u"b")));
    item->appendSubitem(extra);
    ASSERT_TRUE(s.build(item));
    EXPECT_EQ(extra->getId(), 34);
  }
  {
    // Id 117 would carry past the page's control ids: the page is refused.
    PageStage s;
    auto* item = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
    item->appendSubitem(new FXQWizardCheck(117, FXWString(u"a")));
    EXPECT_FALSE(s.build(item));
    delete s.page;
    s.page = nullptr;
  }
}

TEST(WizardChoosePage, ChooseItemsShareTheirSpacing) {
  for (int n : {0, 2, 4}) {
    PageStage s;
    FXint v = 0;
    auto* item = new FXQWizardChooseItem(nullptr, &v, FXWString());
    for (int i = 0; i < n; ++i) item->appendSubitem(new FXQWizardRadio(i, FXWString(u"r")));
    ASSERT_TRUE(s.build(item));
    auto* box = dynamic_cast<FXPacker*>(item->getContainer());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getVSpacing(), 45 / (n + 1)) << n << " radios";
    EXPECT_EQ(box->getPadLeft(), 30);
  }
}

TEST(WizardChoosePage, ColourWellsStoreInTheirVariableOrTheSettings) {
  PageStage s;
  FXColor logical = 0xFFFFAAAA;
  auto* item = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
  auto* primary = new FXQWizardSetColor(nullptr, FXWString(u"COLOR_PRIMARY"), 0xFF00FFFF,
                                        FXWString(u"Primary"), 0x8102);
  auto* bound = new FXQWizardSetColor(&logical, FXWString(u"COLOR_LOGICAL"), 0, FXWString(), 0);
  item->appendSubitem(primary);
  item->appendSubitem(bound);
  ASSERT_TRUE(s.build(item));
  FXRegistry& reg = s.app.reg();
  auto* well = static_cast<FXColorWell*>(primary->getControl());
  EXPECT_EQ(well->getRGBA(), 0xFF00FFFFu) << "no entry yet: the default";
  EXPECT_FALSE(item->onControlChanged(primary->getId(), nullptr)) << "the same colour: no change";
  EXPECT_FALSE(reg.existingEntry(u"SETTINGS", u"COLOR_PRIMARY"));
  well->setRGBA(0xFF0000FF);
  EXPECT_TRUE(item->onControlChanged(primary->getId(), nullptr));
  EXPECT_EQ(reg.readIntEntry(u"SETTINGS", u"COLOR_PRIMARY", 0), static_cast<FXint>(0xFF0000FF));
  // A bound well never touches the settings.
  static_cast<FXColorWell*>(bound->getControl())->setRGBA(0xFF123456);
  EXPECT_TRUE(item->onControlChanged(bound->getId(), nullptr));
  EXPECT_EQ(logical, 0xFF123456u);
  EXPECT_FALSE(reg.existingEntry(u"SETTINGS", u"COLOR_LOGICAL"));
}

TEST(WizardChoosePage, TextViewSubitemsKeepTheirTextAndFrame) {
  PageStage s;
  auto* item = new FXQWizardVerticalItem(nullptr, nullptr, FXWString());
  auto* plain = new FXQWizardTextView(FXWString(u"First <b>text</b>"), 0x100400);
  auto* framed = new FXQWizardTextView(FXWString(u"Framed"), 0x1000);
  item->appendSubitem(plain);
  item->appendSubitem(framed);
  ASSERT_TRUE(s.build(item));
  EXPECT_EQ(plain->getControl()->getParent(), item->getContainer());
  FXWindow* frame = framed->getControl()->getParent();
  EXPECT_NE(frame, item->getContainer());
  EXPECT_EQ(frame->getParent(), item->getContainer());
  EXPECT_FALSE(framed->getControl()->getLayoutHints() & 0x1000);
  plain->setText(FXWString(u"Second"));
  EXPECT_EQ(static_cast<FXQTextView*>(plain->getControl())->getText(), FXWString(u"Second"));
}

TEST(WizardChoosePage, VerticalPagesAndMatrixPagesHaveTheirPaddings) {
  for (FXuint flags : {0u, static_cast<FXuint>(FXQ_PAGE_VERTICAL)}) {
    PageStage s;
    ASSERT_TRUE(s.build(new FXQWizardVerticalItem(nullptr, nullptr, FXWString()), flags));
    auto* container = dynamic_cast<FXPacker*>(s.frame->getFirst());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getPadLeft(), flags ? 5 : 10);
    EXPECT_EQ(container->getPadTop(), flags ? 0 : 4);
  }
}

}  // namespace
