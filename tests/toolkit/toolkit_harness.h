// A headless application for the toolkit's tests: the memory display with scripted input,
// a manual clock, and windows that record every message they receive.
#pragma once

#include <string>
#include <vector>

#include "toolkit/FXApp.h"
#include "toolkit/FXMemoryDisplay.h"
#include "toolkit/FXWindow.h"
#include "toolkit/FXRootWindow.h"

namespace tk {

struct Message {
  FXObject* receiver;
  FXuint type;
  FXuint id;
  std::intptr_t data;
};

// Every message any Probe receives, in order.
inline std::vector<Message>& journal() {
  static std::vector<Message> messages;
  return messages;
}

// A window that records its messages and answers with a settable result.
class Probe : public FXWindow {
  FXDECLARE(Probe)
public:
  Probe(FXWindow* parent, FXint x = 0, FXint y = 0, FXint w = 10, FXint h = 10)
      : FXWindow(parent, 0, x, y, w, h) {}
  Probe(FXApp* a, FXWindow* owner, FXint x, FXint y, FXint w, FXint h)
      : FXWindow(a, owner, 0, x, y, w, h) {}
  long onAny(FXObject*, FXSelector sel, void* ptr) {
    std::intptr_t data = reinterpret_cast<std::intptr_t>(ptr);
    if (FXSELTYPE(sel) <= SEL_MOTION || FXSELTYPE(sel) == SEL_TIMEOUT ||
        FXSELTYPE(sel) == SEL_CHORE || FXSELTYPE(sel) == SEL_UPDATE)
      data = 0;  // the event's address
    journal().push_back({this, FXSELTYPE(sel), FXSELID(sel), data});
    if (action) action(this, sel, ptr);
    return answer;
  }
  void repaint(FXint x, FXint y, FXint w, FXint h) override { painted.push_back({x, y, w, h}); }
  void update(FXint x, FXint y, FXint w, FXint h) override { marked.push_back({x, y, w, h}); }
  bool doesOverrideRedirect() const override { return overrideRedirect; }

  long answer = 1;
  bool overrideRedirect = false;
  void (*action)(Probe*, FXSelector, void*) = nullptr;
  std::vector<std::vector<FXint>> painted, marked;

protected:
  Probe() = default;
};

inline const FXMapEntry ProbeMap[] = {
    FXMAPTYPES(SEL_KEYPRESS, SEL_LAST, Probe::onAny),
};
inline FXObject* Probe::manufacture() { return new Probe; }
inline const FXMetaClass Probe::metaClass("Probe", sizeof("Probe"), Probe::manufacture,
                                          &FXWindow::metaClass, ProbeMap, ARRAYNUMBER(ProbeMap));

// An application opened on a memory display.
struct Harness {
  explicit Harness(FXuint depth = 32, int failedOpens = 0, std::vector<std::string> args = {"app"})
      : display(800, 600, depth) {
    journal().clear();
    display.setClock(&clock);
    display.failOpens(failedOpens);
    app = new FXApp(u"test", u"vendor");
    app->setDisplayPort(&display);
    app->setClock(&clock);
    for (auto& a : args) argvStorage.push_back(a);
    for (auto& a : argvStorage) argv.push_back(a.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(argvStorage.size());
    app->init(argc, argv.data());
  }
  ~Harness() { delete app; }

  // Turns the loop without ever sleeping until nothing is left to do (or a limit).
  int drain(int limit = 1000) {
    int turns = 0;
    while (turns < limit && (app->peekEvent() || display.queued() || app->choresPending())) {
      app->runOneEvent(false);
      ++turns;
    }
    return turns;
  }
  // Moves the manual clock and turns the loop once, so that due timers fire.
  void wait(FXint ms) {
    clock.advance(ms);
    app->runOneEvent(false);
  }
  // A top-level probe with its own layer window, mapped.
  Probe* shell(FXint x, FXint y, FXint w, FXint h, FXWindow* owner = nullptr) {
    Probe* p = new Probe(app, owner, x, y, w, h);
    p->setXid(display.createWindow(p, display.rootWindow(), x, y, w, h));
    display.mapWindow(p->id());
    p->show();
    return p;
  }
  Probe* child(FXWindow* parent, FXint x, FXint y, FXint w, FXint h) {
    Probe* p = new Probe(parent, x, y, w, h);
    FXint px = 0, py = 0, x2, y2;
    display.windowRect(parent->id(), px, py, x2, y2);
    p->setXid(display.createWindow(p, parent->id(), px + x, py + y, w, h));
    display.mapWindow(p->id());
    p->show();
    return p;
  }
  static std::size_t messagesOfJournal(FXObject* r, FXuint type) {
    std::size_t n = 0;
    for (const Message& m : journal())
      if (m.receiver == r && m.type == type) ++n;
    return n;
  }
  std::vector<Message> messagesOf(FXObject* r, FXuint type) const {
    std::vector<Message> out;
    for (const Message& m : journal())
      if (m.receiver == r && m.type == type) out.push_back(m);
    return out;
  }

  FXManualClock clock;
  FXMemoryDisplay display;
  FXApp* app;
  std::vector<std::string> argvStorage;
  std::vector<char*> argv;
  int argc;
};

}  // namespace tk
