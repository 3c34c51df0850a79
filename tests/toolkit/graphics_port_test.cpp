// The display port on the real graphics layer (window tree and event source on a memory
// screen, every platform call refused): window notifications reach the owning toolkit
// windows as messages with parent-relative rectangles, exposes are painted, and the loop
// waits in the layer's next_event with the first timer's timeout.
#include <gtest/gtest.h>

#include "graphics/window.h"
#include "tests/graphics/gr_fixture.h"
#include "tests/graphics/platform_guard.h"
#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXGraphicsPort.h"

using tk::journal;
using tk::Probe;

namespace {

int closes = 0;

bool openMemoryScreen(FXuint* w, FXuint* h, FXuint* d, FXuint) {
  init_root_window();
  *w = static_cast<FXuint>(gr_screen.width);
  *h = static_cast<FXuint>(gr_screen.height);
  *d = static_cast<FXuint>(gr_screen.depth);
  return true;
}
void closeMemoryScreen() { ++closes; }

TEST(GraphicsPort, LayerEventsBecomeToolkitMessages) {
  grtest::MemScreen screen(grtest::kFormats[4], 64, 48);
  ASSERT_TRUE(screen.ok);
  FXGraphicsPort port(&openMemoryScreen, &closeMemoryScreen);
  FXManualClock clock;
  journal().clear();
  closes = 0;
  {
    FXApp app(u"t", u"v");
    app.setDisplayPort(&port);
    app.setClock(&clock);
    int argc = 1;
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    app.init(argc, argv);
    EXPECT_EQ(app.getVideoWidth(), 64u);
    EXPECT_EQ(port.ownerOf(root_window()), static_cast<FXWindow*>(app.getRootWindow()));

    Probe* top = new Probe(&app, nullptr, 10, 5, 30, 20);
    GrWindow* gtop = new GrWindow(nullptr, 10, 5, 30, 20, top);
    top->setXid(gtop);
    Probe* inner = new Probe(top, 4, 3, 8, 6);
    GrWindow* ginner = new GrWindow(gtop, 14, 8, 8, 6, inner);
    inner->setXid(ginner);

    auto conf = [&](Probe* p) {
      std::vector<tk::Message> out;
      for (auto& m : journal())
        if (m.receiver == p && (m.type == SEL_PAINT || m.type == SEL_CONFIGURE)) out.push_back(m);
      return out;
    };
    EXPECT_EQ(conf(top).size(), 2u);    // created, then configured
    EXPECT_EQ(conf(inner).size(), 2u);
    EXPECT_EQ(app.getEventPtr()->rect.x, 4);  // relative to the parent window
    EXPECT_EQ(app.getEventPtr()->rect.y, 3);
    EXPECT_EQ(app.getEventPtr()->rect.w, 8);

    gtop->map();
    ginner->map();
    EXPECT_EQ(tk::Harness::messagesOfJournal(top, SEL_MAP), 1u);
    app.repaint();  // takes every pending expose and paints it at once
    EXPECT_FALSE(top->painted.empty() && top->marked.empty());

    // No input: the loop waits in next_event for the first timer and then fires it.
    app.addTimeout(20, top, 3);
    app.runOneEvent(false);
    while (app.refreshPending()) app.runOneEvent(false);
    app.runOneEvent(true);  // waits about 20 ms in the layer
    clock.advance(20);
    app.runOneEvent(false);
    EXPECT_EQ(tk::Harness::messagesOfJournal(top, SEL_TIMEOUT), 1u);

    delete ginner;
    EXPECT_EQ(tk::Harness::messagesOfJournal(inner, SEL_DESTROY), 1u);
    delete gtop;
    top->setXid(nullptr);
    inner->setXid(nullptr);
  }
  EXPECT_EQ(closes, 1);
}

}  // namespace
