// Colour wells: the colour set with and without notice, value messages, the colour dialog
// opened by a click, Space or Return (its live changes told as SEL_CHANGED, OK as
// SEL_COMMAND, Cancel putting the old colour back), colours dragged from one well onto
// another, and the paint with the colour's alpha shown over checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXColorDialog.h"
#include "toolkit/FXColorSelector.h"
#include "toolkit/FXColorWell.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXTopWindow.h"
#include "toolkit/fxkeys.h"

namespace {

struct Told {
  FXuint type;
  FXColor color;
};

// The wells' target; its timer plays the user inside the colour dialog's modal loop.
class Recorder : public FXObject {
  FXDECLARE(Recorder)
public:
  long onWell(FXObject*, FXSelector sel, void* ptr) {
    told.push_back({FXSELTYPE(sel), static_cast<FXColor>(reinterpret_cast<std::uintptr_t>(ptr))});
    return 1;
  }
  long onTimer(FXObject*, FXSelector, void*) {
    auto* dialog = dynamic_cast<FXColorDialog*>(FXApp::instance()->getModalWindow());
    if (!dialog) return 1;
    dialogs++;
    startColor = dialog->getRGBA();
    for (auto& [channel, value] : moves) dialog->selector()->setChannel(channel, value);
    dialog->handle(this, FXSEL(SEL_COMMAND, accept ? FXDialogBox::ID_ACCEPT : FXDialogBox::ID_CANCEL),
                   nullptr);
    return 1;
  }
  std::vector<Told> told;
  std::vector<std::pair<FXColorSelector::Channel, FXint>> moves;
  bool accept = true;
  int dialogs = 0;
  FXColor startColor = 0;
};
const FXMapEntry RecorderMap[] = {
    FXMAPFUNC(SEL_TIMEOUT, 1, Recorder::onTimer),
    FXMAPTYPES(SEL_COMMAND, SEL_CHANGED, Recorder::onWell),
};
FXIMPLEMENT(Recorder, FXObject, RecorderMap, ARRAYNUMBER(RecorderMap))

struct Screen : xpt::Screen {
  Screen() : xpt::Screen(4, 800, 600) {}
  // A well alone in a shell at (x, y).
  FXColorWell* well(FXint x, FXint y, FXColor c, FXuint opts = 0) {
    auto* shell = new FXTopWindow(&app, FXWString(u"w"), DECOR_NONE, x, y, 60, 40);
    shells.push_back(shell);
    auto* w = new FXColorWell(shell, c, &rec, 7, opts | LAYOUT_FILL_X | LAYOUT_FILL_Y);
    shell->create();
    shell->layout();
    shell->show();
    settle();
    return w;
  }
  // One whole update walk: windows are mapped after their first layout.
  void settle() {
    app.refresh();
    for (int i = 0; i < 10000 && app.idleUpdate(); ++i) {
    }
  }
  FXEvent* event(FXint rootx, FXint rooty, FXuint code = 0, bool moved = false) {
    FXEvent* ev = app.getEventPtr();
    ev->root_x = rootx;
    ev->root_y = rooty;
    ev->code = static_cast<FXint>(code);
    ev->moved = moved;
    return ev;
  }
  ~Screen() {
    for (FXWindow* s : shells) delete s;
  }
  Recorder rec;
  std::vector<FXWindow*> shells;
};

const FXColor kTeal = FXRGBA(0, 128, 128, 255), kHalfRed = FXRGBA(255, 0, 0, 128);

TEST(GalleryColorWell, SetWithAndWithoutNoticeAndValueMessages) {
  Screen s;
  FXColorWell* w = s.well(10, 10, kTeal);
  EXPECT_EQ(w->getRGBA(), kTeal);
  w->setRGBA(kHalfRed);
  EXPECT_EQ(w->getRGBA(), kHalfRed);
  EXPECT_TRUE(s.rec.told.empty());
  w->setRGBA(kTeal, true);
  ASSERT_EQ(s.rec.told.size(), 1u);
  EXPECT_EQ(s.rec.told[0].type, static_cast<FXuint>(SEL_COMMAND));
  EXPECT_EQ(s.rec.told[0].color, kTeal);
  w->setRGBA(kTeal, true);  // unchanged: nothing to tell
  EXPECT_EQ(s.rec.told.size(), 1u);

  FXint v = static_cast<FXint>(kHalfRed);
  w->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
  FXint back = 0;
  w->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &back);
  EXPECT_EQ(static_cast<FXColor>(back), kHalfRed);
  EXPECT_EQ(s.rec.told.size(), 1u);

  // An opaque-only well keeps alpha at 255.
  w->setOpaqueOnly(true);
  EXPECT_EQ(w->getRGBA(), FXRGBA(255, 0, 0, 255));
  w->setRGBA(FXRGBA(1, 2, 3, 4));
  EXPECT_EQ(w->getRGBA(), FXRGBA(1, 2, 3, 255));
  EXPECT_TRUE(w->canFocus());
  EXPECT_TRUE(w->getFlags() & FLAG_KEEPSRETURN);
}

TEST(GalleryColorWell, ClickSpaceAndReturnOpenTheDialog) {
  struct Case {
    const char* how;
    bool accept;
  } cases[] = {{"click", true}, {"space", true}, {"return", false}, {"click", false}};
  for (const Case& c : cases) {
    Screen s;
    FXColorWell* w = s.well(10, 10, kTeal);
    s.rec.accept = c.accept;
    s.rec.moves = {{FXColorSelector::RED, 200}, {FXColorSelector::ALPHA, 100}};
    s.app.addTimeout(0, &s.rec, FXSEL(SEL_TIMEOUT, 1));
    const std::string how = c.how;
    if (how == "click") {
      w->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(20, 20));
      w->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(20, 20));
    } else {
      const FXuint key = how == "space" ? KEY_space : KEY_Return;
      w->handle(&s.app, FXSEL(SEL_KEYPRESS, 0), s.event(0, 0, key));
      w->handle(&s.app, FXSEL(SEL_KEYRELEASE, 0), s.event(0, 0, key));
    }
    SCOPED_TRACE(how + (c.accept ? " accept" : " cancel"));
    EXPECT_EQ(s.rec.dialogs, 1);
    EXPECT_EQ(s.rec.startColor, kTeal);  // the dialog starts at the well's colour
    const FXColor chosen = FXRGBA(200, 128, 128, 100);
    ASSERT_GE(s.rec.told.size(), 3u);
    EXPECT_EQ(s.rec.told[0].type, static_cast<FXuint>(SEL_CHANGED));
    EXPECT_EQ(s.rec.told[0].color, FXRGBA(200, 128, 128, 255));
    EXPECT_EQ(s.rec.told[1].type, static_cast<FXuint>(SEL_CHANGED));
    EXPECT_EQ(s.rec.told[1].color, chosen);
    EXPECT_EQ(s.rec.told.back().type, static_cast<FXuint>(SEL_COMMAND));
    EXPECT_EQ(s.rec.told.back().color, c.accept ? chosen : kTeal);
    EXPECT_EQ(w->getRGBA(), c.accept ? chosen : kTeal);
    EXPECT_EQ(s.app.getModalWindow(), nullptr);
  }
}

TEST(GalleryColorWell, ColoursDragFromOneWellOntoAnother) {
  Screen s;
  FXColorWell* from = s.well(10, 10, kHalfRed);
  FXColorWell* to = s.well(200, 10, kTeal);
  FXColorWell* sourceOnly = s.well(400, 10, kTeal, COLORWELL_SOURCEONLY);
  // A dialog would mean the drag was taken for a click: the timer would close it.
  s.rec.accept = false;
  s.app.addTimeout(0, &s.rec, FXSEL(SEL_TIMEOUT, 1));

  auto drag = [&](FXColorWell* src, FXint x, FXint y) {
    src->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(20, 20));
    src->handle(&s.app, FXSEL(SEL_MOTION, 0), s.event(22, 21));  // within the drag delta
    EXPECT_FALSE(src->isDragging());
    src->handle(&s.app, FXSEL(SEL_MOTION, 0), s.event(x - 20, y, 0, true));
    EXPECT_TRUE(src->isDragging());
    src->handle(&s.app, FXSEL(SEL_MOTION, 0), s.event(x, y, 0, true));
    src->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(x, y));
    EXPECT_FALSE(src->isDragging());
  };
  drag(from, 220, 20);
  EXPECT_EQ(to->getRGBA(), kHalfRed);  // alpha travels too
  ASSERT_EQ(s.rec.told.size(), 1u);
  EXPECT_EQ(s.rec.told[0].type, static_cast<FXuint>(SEL_COMMAND));
  EXPECT_EQ(s.rec.told[0].color, kHalfRed);

  drag(to, 420, 20);  // a source-only well takes no drops
  EXPECT_EQ(sourceOnly->getRGBA(), kTeal);
  EXPECT_EQ(s.rec.told.size(), 1u);
  EXPECT_EQ(s.rec.dialogs, 0);

  // Drag data: four 16-bit values; three are a colour without alpha, fewer none.
  FXuchar data[8];
  FXColorWell::colorToDragData(FXRGBA(1, 2, 3, 4), data);
  bool ok = false;
  EXPECT_EQ(FXColorWell::dragDataToColor(data, 8, &ok), FXRGBA(1, 2, 3, 4));
  EXPECT_TRUE(ok);
  EXPECT_EQ(FXColorWell::dragDataToColor(data, 6, &ok), FXRGBA(1, 2, 3, 255));
  FXColorWell::dragDataToColor(data, 4, &ok);
  EXPECT_FALSE(ok);
}

TEST(GalleryColorWell, PaintShowsTheColourAndItsAlphaOverChecks) {
  Screen s;
  FXColorWell* w = s.well(10, 10, kHalfRed);
  FXImage image(&s.app, nullptr, IMAGE_OWNED | IMAGE_KEEP, 60, 40);
  image.create();
  {
    FXDCWindow dc(&image);
    w->paint(dc, 0, 0, w->getWidth(), w->getHeight());
  }
  auto px = tkd::pixels_of(image);
  auto at = [&](FXint x, FXint y) { return px[size_t(y) * 60 + x]; };
  // The colour area starts inside border, focus room and padding.
  const FXint left = 2 + 2 + 2;
  const FXint cw = w->getWidth() - 2 * left;
  EXPECT_EQ(at(left + 1, 20), 0x0000ffu);  // opaque half: red (as RGB in memory order)
  const FXColor a = at(left + cw / 2 + 1, left + 1), b = at(left + cw / 2 + 5, left + 1);
  EXPECT_NE(a, b);                         // two kinds of check
  EXPECT_NE(a, 0x0000ffu);
  EXPECT_EQ(w->getDefaultWidth(), 12 + 4 + 4 + 4);
}

}  // namespace
