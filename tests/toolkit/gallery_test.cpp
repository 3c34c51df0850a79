// The gallery: one dialog holding every window class of the toolkit, rendered on the
// memory framebuffer at 8 bits (plain look), 16 and 32 bits (XP look), written as PNG files
// into the build directory (gallery-8.png, gallery-16.png, gallery-32.png) and compared
// pixel for pixel with the references in tests/toolkit/gallery/. With QV_GALLERY_UPDATE=1
// the references are rewritten from the screens instead (look at them before committing).
//
// The screens are deterministic: the program's fixed bitmap font, a manual clock that never
// moves (no timer fires), no pointer motion, and the whole update walk and every expose
// run before a screen is taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fixture/screen.h"
#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXArrowButton.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXColorSelector.h"
#include "toolkit/FXColorWell.h"
#include "toolkit/FXDialogBox.h"
#include "toolkit/FXDragCorner.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXGroupBox.h"
#include "toolkit/FXHeader.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXList.h"
#include "toolkit/FXMDIChild.h"
#include "toolkit/FXMDIClient.h"
#include "toolkit/FXMatrix.h"
#include "toolkit/FXMenuButton.h"
#include "toolkit/FXMenuCaption.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXMenuPane.h"
#include "toolkit/FXMenuSeparator.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXProgressBar.h"
#include "toolkit/FXRadioButton.h"
#include "toolkit/FXScrollWindow.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXSeparator.h"
#include "toolkit/FXSlider.h"
#include "toolkit/FXSpinner.h"
#include "toolkit/FXStream.h"
#include "toolkit/FXSwitcher.h"
#include "toolkit/FXTabBook.h"
#include "toolkit/FXTabItem.h"
#include "toolkit/FXTextField.h"
#include "toolkit/FXToolTip.h"
#include "toolkit/fxpng.h"

namespace {

const FXint kWidth = 800, kHeight = 640;

FXWString W(const char16_t* s) { return FXWString(s); }

// A group box of the gallery with its title.
FXGroupBox* group(FXComposite* column, const char16_t* title) {
  return new FXGroupBox(column, W(title), FXuint(GROUPBOX_NORMAL) | FRAME_GROOVE | LAYOUT_FILL_X);
}

// Every window class, in one place: add new classes here. A menu pane is returned to be
// popped up once the dialog shows.
FXMenuPane* buildGallery(FXDialogBox* dialog) {
  auto* columns = new FXHorizontalFrame(dialog, LAYOUT_FILL_X | LAYOUT_FILL_Y);

  // Column 1: labels, buttons, check and radio buttons, frames and separators.
  auto* c1 = new FXVerticalFrame(columns, LAYOUT_FILL_Y);
  {
    FXGroupBox* g = group(c1, u"Labels and buttons");
    new FXLabel(g, W(u"Plain &label"));
    auto* off = new FXLabel(g, W(u"Disabled label"));
    off->disable();
    new FXButton(g, W(u"&Button"));
    new FXButton(g, W(u"&Default"), nullptr, nullptr, 0, FXuint(BUTTON_NORMAL) | BUTTON_DEFAULT);
    auto* grey = new FXButton(g, W(u"Disabled"));
    grey->disable();
    auto* arrows = new FXHorizontalFrame(g, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const FXuint kinds[] = {ARROW_UP, ARROW_DOWN, ARROW_LEFT, ARROW_RIGHT};
    for (FXuint k : kinds)
      new FXArrowButton(arrows, nullptr, 0, FXuint(FRAME_RAISED) | FRAME_THICK | k | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0, 0, 18, 18);
  }
  {
    FXGroupBox* g = group(c1, u"Check and radio");
    auto* on = new FXCheckButton(g, W(u"&Checked"));
    on->setCheck(TRUE);
    new FXCheckButton(g, W(u"Unchecked"));
    auto* maybe = new FXCheckButton(g, W(u"Maybe"));
    maybe->setCheck(MAYBE);
    auto* r1 = new FXRadioButton(g, W(u"&Radio one"));
    r1->setCheck(TRUE);
    new FXRadioButton(g, W(u"Radio two"));
  }
  {
    FXGroupBox* g = group(c1, u"Frames");
    auto* m = new FXMatrix(g, 3, MATRIX_BY_COLUMNS);
    const FXuint styles[] = {FRAME_SUNKEN, FRAME_RAISED, FRAME_LINE, FRAME_GROOVE, FRAME_RIDGE,
                             FXuint(FRAME_SUNKEN) | FRAME_THICK};
    for (FXuint st : styles) new FXFrame(m, st | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0, 0, 30, 16);
    new FXHorizontalSeparator(g);
    auto* row = new FXHorizontalFrame(g, 0);
    new FXLabel(row, W(u"left"));
    new FXVerticalSeparator(row);
    new FXLabel(row, W(u"right"));
  }

  // Column 2: values, lists and headers, scrolling.
  auto* c2 = new FXVerticalFrame(columns, LAYOUT_FILL_Y);
  {
    FXGroupBox* g = group(c2, u"Values");
    auto* s = new FXSlider(g, nullptr, 0, FXuint(SLIDER_NORMAL) | LAYOUT_FIX_WIDTH, 0, 0, 140, 0);
    s->setRange(0, 100);
    s->setValue(30);
    auto* p = new FXProgressBar(g, nullptr, 0, FXuint(PROGRESSBAR_NORMAL) | LAYOUT_FIX_WIDTH, 0, 0, 140, 0);
    p->setTotal(100);
    p->setProgress(50);
    auto* more = new FXHorizontalFrame(g, 0);
    auto* vs = new FXSlider(more, nullptr, 0, FXuint(SLIDER_VERTICAL) | LAYOUT_FIX_HEIGHT, 0, 0, 0, 48);
    vs->setRange(0, 10);
    vs->setValue(7);
    auto* vp = new FXProgressBar(more, nullptr, 0, FXuint(PROGRESSBAR_NORMAL) | PROGRESSBAR_VERTICAL | LAYOUT_FIX_HEIGHT, 0, 0, 0, 48);
    vp->setTotal(10);
    vp->setProgress(3);
    auto* dial = new FXProgressBar(more, nullptr, 0, FXuint(PROGRESSBAR_DIAL) | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0, 0, 48, 48);
    dial->setTotal(100);
    dial->setProgress(70);
    auto* wells = new FXHorizontalFrame(g, 0);
    new FXColorWell(wells, FXRGB(0, 128, 128));
    new FXColorWell(wells, FXRGBA(255, 0, 0, 128));
    new FXColorWell(wells, FXRGB(255, 255, 0), nullptr, 0, COLORWELL_OPAQUEONLY);
    auto* t = new FXTextField(g, 16);
    t->setText(W(u"Text field"));
    auto* pw = new FXTextField(g, 16, nullptr, 0, FXuint(TEXTFIELD_NORMAL) | TEXTFIELD_PASSWD);
    pw->setText(W(u"secret"));
    auto* sp = new FXSpinner(g, 5);
    sp->setRange(0, 100);
    sp->setValue(42);
  }
  {
    FXGroupBox* g = group(c2, u"Header and list");
    auto* h = new FXHeader(g, nullptr, 0, FXuint(HEADER_NORMAL) | HEADER_BUTTON | LAYOUT_FIX_WIDTH, 0, 0, 150, 0);
    h->appendItem(W(u"Name"), nullptr, 60);
    h->appendItem(W(u"Size"), nullptr, 50);
    h->appendItem(W(u"Type"), nullptr, 40);
    auto* frame = new FXVerticalFrame(g, FXuint(FRAME_SUNKEN) | FRAME_THICK, 0, 0, 0, 0, 0, 0, 0, 0);
    auto* l = new FXList(frame, 4, nullptr, 0, FXuint(LIST_BROWSESELECT) | LAYOUT_FIX_WIDTH, 0, 0, 146, 0);
    const char16_t* items[] = {u"First", u"Second", u"Third", u"Fourth", u"Fifth", u"Sixth"};
    for (const char16_t* t : items) l->appendItem(W(t));
    l->selectItem(1);
    l->setCurrentItem(1);
  }
  {
    FXGroupBox* g = group(c2, u"Scrolling");
    auto* row = new FXHorizontalFrame(g, 0);
    auto* v = new FXScrollbar(row, nullptr, 0, FXuint(SCROLLBAR_VERTICAL) | LAYOUT_FIX_HEIGHT, 0, 0, 0, 60);
    v->setRange(100);
    v->setPage(25);
    v->setPosition(40);
    auto* hz = new FXScrollbar(row, nullptr, 0, FXuint(SCROLLBAR_HORIZONTAL) | LAYOUT_FIX_WIDTH, 0, 0, 100, 0);
    hz->setRange(100);
    hz->setPage(50);
    // The text starts at the left, so that the view at its first position shows the
    // beginning of each line rather than the middle of centred ones.
    auto* sw = new FXScrollWindow(g, FXuint(LAYOUT_FIX_WIDTH) | LAYOUT_FIX_HEIGHT, 0, 0, 150, 60);
    new FXLabel(sw, W(u"A scroll window holds one content window bigger than its view, so "
                      u"that its bars show."), nullptr, FXuint(LABEL_NORMAL) | JUSTIFY_LEFT | LAYOUT_FIX_WIDTH, 0, 0, 240, 0);
  }

  // Column 3: containers: switcher, MDI client with a frame, and the drag corner.
  auto* c3 = new FXVerticalFrame(columns, LAYOUT_FILL_Y | LAYOUT_FILL_X);
  {
    // Children drawn into their composite's graphics-layer window.
    FXGroupBox* g = group(c3, u"Windowless children");
    auto* row = new FXHorizontalFrame(g, LAYOUT_FILL_X);
    row->setFlags(row->getFlags() | FLAG_WINDOWLESSCHILDREN);
    new FXLabel(row, W(u"Label"), nullptr, FXuint(LABEL_NORMAL) | FRAME_SUNKEN);
    new FXButton(row, W(u"Button"));
    auto* check = new FXCheckButton(row, W(u"Check"));
    check->setCheck(TRUE);
    new FXColorWell(row, FXRGB(128, 0, 128));
  }

  {
    FXGroupBox* g = group(c1, u"Switcher");
    auto* sw = new FXSwitcher(g, 0);
    new FXLabel(sw, W(u"Panel one is shown"));
    new FXLabel(sw, W(u"Panel two is hidden"));
    sw->setCurrent(0);
  }
  {
    FXGroupBox* g = group(c3, u"MDI");
    auto* client = new FXMDIClient(g, FXuint(LAYOUT_FIX_WIDTH) | LAYOUT_FIX_HEIGHT, 0, 0, 180, 110);
    auto* child = new FXMDIChild(client, W(u"Document"), nullptr, nullptr, 0, 10, 10, 140, 80);
    new FXLabel(child, W(u"MDI child"));
  }
  {
    FXGroupBox* g = group(c3, u"Tab book");
    auto* tabs = new FXTabBook(g, nullptr, 0, FXuint(TABBOOK_NORMAL) | LAYOUT_FILL_X);
    new FXTabItem(tabs, W(u"&First"));
    new FXLabel(tabs, W(u"The first tab's page"), nullptr, FXuint(LABEL_NORMAL) | FRAME_RAISED | FRAME_THICK);
    new FXTabItem(tabs, W(u"&Second"));
    new FXLabel(tabs, W(u"The second tab's page"), nullptr, FXuint(LABEL_NORMAL) | FRAME_RAISED | FRAME_THICK);
  }
  {
    FXGroupBox* g = group(c3, u"Colour selector");
    auto* sel = new FXColorSelector(g);
    sel->setRGBA(FXRGBA(0, 96, 160, 200));
  }
  // The button's pane stays down; a pane of the same entries, owned by the root, is shown
  // popped up beside the dialog.
  FXMenuPane* shown = nullptr;
  for (FXWindow* owner : {static_cast<FXWindow*>(dialog), dialog->getRoot()}) {
    auto* pane = new FXMenuPane(owner);
    new FXMenuCaption(pane, W(u"File"));
    new FXMenuCommand(pane, W(u"&Open\tCtrl+O"));
    new FXMenuCommand(pane, W(u"&Save"));
    new FXMenuSeparator(pane);
    auto* quit = new FXMenuCommand(pane, W(u"&Quit"));
    quit->disable();
    if (owner == dialog) {
      FXGroupBox* g = group(c1, u"Menu button");
      new FXMenuButton(g, W(u"&Menu"), nullptr, pane);
    } else {
      shown = pane;
    }
  }
  new FXDragCorner(dialog);
  return shown;
}

// The gallery's screen: the shared program screen at the gallery's size.
struct Screen : screenfx::ProgramScreen {
  Screen(int format, const std::string& font)
      : screenfx::ProgramScreen(format, font, kWidth, kHeight) {}
};

class Gallery : public ::testing::TestWithParam<int> {};

TEST_P(Gallery, ScreenMatchesTheReference) {
  const int depth = GetParam();
  const int format = screenfx::formatOfDepth(depth);
  const std::string font = screenfx::programFont();
  REQUIRE_PROGRAM_FONT(font);
  Screen s(format, font);
  auto* dialog = new FXDialogBox(&s.app, W(u"Gallery"), DECOR_TITLE | DECOR_BORDER, 8, 8, 0, 0);
  FXMenuPane* pane = buildGallery(dialog);
  s.app.create();
  dialog->resize(dialog->getDefaultWidth(), dialog->getDefaultHeight());
  dialog->show();
  s.settle();
  // The menu pane pops up beside the dialog, as if its button had been pressed, and a
  // tooltip shows below it.
  pane->popup(nullptr, dialog->getX() + dialog->getWidth() + 16, 40);
  auto* tip = new FXToolTip(&s.app, TOOLTIP_PERMANENT);
  tip->create();
  tip->setText(W(u"A tooltip"));
  s.settle();
  // The tip would go at the next update walk (no window under the pointer asks for it):
  // it is shown last and only painted.
  tip->handle(&s.app, FXSEL(SEL_COMMAND, FXToolTip::ID_TIP_SHOW), nullptr);
  tip->place(dialog->getX() + dialog->getWidth() + 16, 140);
  s.exposeOnly();
  EXPECT_EQ(s.dirty, "") << "windows left without a layout";
  if (std::getenv("QV_GALLERY_DUMP")) Screen::dump(s.app.getRootWindow(), 0);
  const std::vector<FXColor> px = s.pixels();

  EXPECT_TRUE(tip->shown());
  const std::string name = "gallery-" + std::to_string(depth) + ".png";
  screenfx::expectMatchesReference(name, px, kWidth, kHeight,
                                   screenfx::referenceDir("gallery", "tests/toolkit"));
  delete tip;
  delete dialog;
}

INSTANTIATE_TEST_SUITE_P(Depths, Gallery, ::testing::Values(8, 16, 32),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::to_string(i.param) + "bit";
                         });

}  // namespace
