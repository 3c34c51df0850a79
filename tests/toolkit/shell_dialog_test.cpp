// Dialog boxes on the memory screen: execute runs the modal loop until accept (1) or
// cancel (0); Escape and closing the window cancel, a target may refuse the close, and a
// Return reaches the default button, which accepts. The top window packs its children by
// the packer's rules.
#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXDialogBox.h"
#include "toolkit/FXEvent.h"
#include "toolkit/fxkeys.h"

using tk::Harness;

namespace {

FXDialogBox* dialog = nullptr;
void (*step)(FXDialogBox*) = nullptr;

// Runs the step from a timer, inside the dialog's loop.
class Stepper : public FXObject {
  FXDECLARE(Stepper)
public:
  long onTimeout(FXObject*, FXSelector, void*) {
    step(dialog);
    return 1;
  }
};
const FXMapEntry StepperMap[] = {FXMAPTYPE(SEL_TIMEOUT, Stepper::onTimeout)};
FXIMPLEMENT(Stepper, FXObject, StepperMap, ARRAYNUMBER(StepperMap))

// Refuses to close.
class Keeper : public FXObject {
  FXDECLARE(Keeper)
public:
  long onClose(FXObject*, FXSelector, void*) { return 1; }
};
const FXMapEntry KeeperMap[] = {FXMAPTYPE(SEL_CLOSE, Keeper::onClose)};
FXIMPLEMENT(Keeper, FXObject, KeeperMap, ARRAYNUMBER(KeeperMap))

void key(FXDialogBox* d, FXuint type, FXuint code) {
  FXEvent ev;
  ev.code = static_cast<FXint>(code);
  d->handle(d->getApp(), FXSEL(type, 0), &ev);
}

struct Case {
  const char* name;
  void (*action)(FXDialogBox*);
  FXint result;
};

TEST(Dialog, ExecuteEndsByAcceptCancelEscapeAndClose) {
  const Case cases[] = {
      {"accept",
       [](FXDialogBox* d) { d->handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr); },
       1},
      {"cancel",
       [](FXDialogBox* d) { d->handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr); },
       0},
      {"escape",
       [](FXDialogBox* d) {
         key(d, SEL_KEYPRESS, KEY_Escape);
         key(d, SEL_KEYRELEASE, KEY_Escape);
       },
       0},
      {"close", [](FXDialogBox* d) { d->handle(nullptr, FXSEL(SEL_CLOSE, 0), nullptr); }, 0},
      // The default button takes the Return and accepts.
      {"return",
       [](FXDialogBox* d) {
         key(d, SEL_KEYPRESS, KEY_Return);
         key(d, SEL_KEYRELEASE, KEY_Return);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Stepper stepper;
    dialog = new FXDialogBox(h.app, u"Question");
    auto* ok = new FXButton(dialog, u"OK", nullptr, dialog, FXDialogBox::ID_ACCEPT,
                            BUTTON_NORMAL | BUTTON_INITIAL | BUTTON_DEFAULT);
    ok->show();
    step = c.action;
    h.app->addTimeout(5, &stepper, 0);
    EXPECT_EQ(dialog->execute(), c.result);
    EXPECT_FALSE(dialog->shown());
    delete dialog;
  }
}

TEST(Dialog, TargetMayRefuseTheClose) {
  Harness h;
  Keeper keeper;
  FXDialogBox d(h.app, u"Busy");
  d.setTarget(&keeper);
  d.show();
  d.handle(nullptr, FXSEL(SEL_CLOSE, 0), nullptr);
  EXPECT_TRUE(d.shown());
}

TEST(Dialog, TopWindowPacksItsChildren) {
  Harness h;
  FXTopWindow top(h.app, u"Top", DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER, 0, 0, 0, 0, 3, 3, 3,
                  3, 2, 2);
  EXPECT_EQ(top.getDecorations(), 0x320000u);
  auto* bar = new FXHorizontalFrame(&top, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0,
                                    0, 0);
  auto* body = new FXVerticalFrame(&top, LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0);
  auto* a = new FXButton(bar, u"", nullptr, nullptr, 0, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
  a->position(0, 0, 30, 12);
  for (FXWindow* w : {static_cast<FXWindow*>(bar), static_cast<FXWindow*>(body),
                      static_cast<FXWindow*>(a)})
    w->show();
  EXPECT_EQ(top.getDefaultWidth(), 36);
  EXPECT_EQ(top.getDefaultHeight(), 3 + 12 + 2 + 0 + 3);  // the empty body asks for 0
  top.position(0, 0, 100, 60);
  top.layout();
  EXPECT_EQ(bar->getY(), 60 - 3 - 12);
  EXPECT_EQ(bar->getWidth(), 94);
  EXPECT_EQ(body->getHeight(), 60 - 3 - 3 - 12 - 2);
}

}  // namespace
