#include "recover/script_player.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "graphics/event.h"
#include "graphics/platform_emu.h"
#include "recover/FXQDeletedPartitionList.h"
#include "recover/recover_wizard.h"
#include "resources/catalog.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXDisplayPort.h"
#include "toolkit/FXTopWindow.h"
#include "toolkit/fxkeys.h"

namespace {

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string narrow(const FXWString& s) {
  std::string out;
  for (FXint i = 0; i < s.length(); ++i) {
    char16_t c = s.getBuffer()[i];
    out += c < 0x80 ? char(c) : '?';
  }
  return out;
}

bool keysymOf(std::string name, FXuint& keysym, FXuint& state) {
  state = 0;
  if (name.rfind("alt-", 0) == 0) {
    state = ALTMASK;
    name = name.substr(4);
  }
  static const struct { const char* name; FXuint sym; } named[] = {
      {"Return", KEY_Return}, {"Escape", KEY_Escape}, {"Tab", KEY_Tab}, {"space", KEY_space},
      {"Left", KEY_Left},     {"Right", KEY_Right},   {"Up", KEY_Up},   {"Down", KEY_Down},
  };
  for (const auto& n : named)
    if (name == n.name) {
      keysym = n.sym;
      return true;
    }
  if (name.size() == 1) {
    keysym = FXuint(static_cast<unsigned char>(name[0]));
    return true;
  }
  return false;
}

// The found-partition list's rows as " disk/start/state": the state is the catalogue
// message its state column shows (0 when it shows none of the three).
std::string rowsOf(FXQDeletedPartitionList* list) {
  std::string out;
  for (FXint i = 0; i < list->getNumRows(); ++i) {
    FXQDeletedPartitionListItem* row = list->getFindRow(i);
    if (!row) continue;
    FXWString text;
    row->getColumnText(PCOL_FIND_STATE, text, 0);
    int shown = 0;
    for (int m : {1033, 1034, 1035})
      if (text == FXWString(message_text(m))) shown = m;
    out += " " + std::to_string(row->diskNumber) + "/" + std::to_string(row->start) + "/" + std::to_string(shown);
  }
  return out;
}

}  // namespace

FXDEFMAP(recover_script) recover_scriptMap[] = {
  FXMAPFUNC(SEL_TIMEOUT, recover_script::ID_TICK, recover_script::onTick),
};

FXIMPLEMENT(recover_script, FXObject, recover_scriptMap, ARRAYNUMBER(recover_scriptMap))

recover_script* recover_script::fromEnvironment(FXApp* app) {
  const char* script = std::getenv("QV_SCRIPT");
  const char* state = std::getenv("QV_STATE_LOG");
  if (!script && !state) return nullptr;
  auto* s = new recover_script();
  s->app = app;
  if (script) {
    std::ifstream in(script);
    if (!in) {
      std::fprintf(stderr, "recover: cannot read the script %s\n", script);
      std::exit(3);
    }
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty() && line[0] != '#') s->lines.push_back(line);
    }
  }
  if (const char* t = std::getenv("QV_SCRIPT_TIMEOUT")) s->timeoutMs = std::atoll(t) * 1000;
  if (state) s->log = std::fopen(state, "a");
  return s;
}

recover_script::~recover_script() {
  if (app) app->removeTimeout(this, FXSEL(SEL_TIMEOUT, ID_TICK));
  if (log) std::fclose(log);
}

void recover_script::attach(recover_wizard* w) {
  wizard = w;
  waitStarted = nowMs();
  schedule();
}

void recover_script::schedule() { app->addTimeout(2, this, FXSEL(SEL_TIMEOUT, ID_TICK)); }

void recover_script::fail(const std::string& why) {
  std::fprintf(stderr, "recover: script line %zu (%s): %s; state: %s\n", next + 1,
               next < lines.size() ? lines[next].c_str() : "end", why.c_str(), lastState.c_str());
  std::fflush(stderr);
  ::_exit(3);
}

void recover_script::logState() {
  std::ostringstream s;
  FXWindow* modal = app->getModalWindow();
  s << "page " << (wizard ? wizard->getCurrentPage() : -1) << " next "
    << (wizard && wizard->getNextButton() && wizard->getNextButton()->isEnabled() ? 1 : 0)
    << " busy " << (wizard && wizard->searchBusy() ? 1 : 0);
  if (FXQDeletedPartitionList* list = wizard ? wizard->foundList() : nullptr) s << " rows" << rowsOf(list);
  s << " modal " << (modal ? modal->getClassName() : "none");
  if (auto* top = dynamic_cast<FXTopWindow*>(modal)) s << " title " << narrow(top->getTitle());
  // The window the keys go to in the wizard, by class.
  FXWindow* focused = wizard ? wizard->getFocusedWindow() : nullptr;
  s << " focus " << (focused ? focused->getClassName() : "none");
  if (s.str() == lastState) return;
  lastState = s.str();
  if (log) {
    std::fprintf(log, "%s\n", lastState.c_str());
    std::fflush(log);
  }
}

bool recover_script::conditionHolds(const std::string& line) {
  std::istringstream in(line);
  std::string verb, what, arg;
  in >> verb >> what;
  std::getline(in, arg);
  if (!arg.empty() && arg[0] == ' ') arg.erase(0, 1);
  FXWindow* modal = app->getModalWindow();
  if (what == "page")
    return wizard && modal == wizard && wizard->getCurrentPage() == std::atoi(arg.c_str()) &&
           wizard->shown();
  if (what == "next") {
    updateNext();
    bool on = wizard && wizard->getNextButton() && wizard->getNextButton()->isEnabled();
    return modal == wizard && (arg == "on") == on;
  }
  if (what == "idle") return wizard && !wizard->searchBusy();
  if (what == "rows") {
    FXQDeletedPartitionList* list = wizard ? wizard->foundList() : nullptr;
    return list && list->getNumRows() >= std::atoi(arg.c_str());
  }
  if (what == "modal") {
    if (!modal) return false;
    if (arg == modal->getClassName()) return modal->shown();
    auto* top = dynamic_cast<FXTopWindow*>(modal);
    return top && top->shown() && narrow(top->getTitle()).find(arg) != std::string::npos;
  }
  fail("unknown wait");
}

void recover_script::updateNext() {
  if (FXButton* b = wizard ? wizard->getNextButton() : nullptr)
    if (b->getTarget()) b->getTarget()->handle(b, FXSEL(SEL_UPDATE, b->getSelector()), nullptr);
}

void recover_script::perform(const std::string& line) {
  std::istringstream in(line);
  std::string verb, what;
  in >> verb >> what;
  // A key or a press meets the page as it stands once the update walk has come round:
  // the views of a page just shown hold their blocks, and Next is on or off as the key
  // before left it.
  app->repaint();
  updateNext();
  if (verb == "key") {
    FXuint sym = 0, state = 0;
    if (!keysymOf(what, sym, state)) fail("unknown key");
    FXRawEvent ev;
    ev.type = GR_KEY_PRESS;
    ev.keysym = sym;
    ev.state = state;
    if (sym < 0x80) {
      ev.textlen = 1;
      ev.text[0] = sym;
    }
    app->dispatchEvent(&ev);
    ev.type = GR_KEY_RELEASE;
    app->dispatchEvent(&ev);
    return;
  }
  if (verb == "press" && what != "button") {
    FXButton* b = !wizard ? nullptr : what == "next" ? wizard->getNextButton()
                                    : what == "back" ? wizard->getBackButton()
                                                     : wizard->getCancelButton();
    if (!b || !b->isEnabled()) fail("the button is not there or disabled");
    if (b->getTarget()) b->getTarget()->handle(b, FXSEL(SEL_COMMAND, b->getSelector()), nullptr);
    return;
  }
  if (verb == "press" && what == "button") {
    // The n-th button of the modal window, counted from 1 in the order made.
    int n = 0;
    in >> n;
    std::vector<FXButton*> buttons;
    std::vector<FXWindow*> todo{app->getModalWindow()};
    while (!todo.empty()) {
      FXWindow* w = todo.back();
      todo.pop_back();
      if (!w) continue;
      if (auto* b = dynamic_cast<FXButton*>(w); b && b->shown()) buttons.push_back(b);
      std::vector<FXWindow*> children;
      for (FXWindow* c = w->getFirst(); c; c = c->getNext()) children.push_back(c);
      todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    if (n < 1 || n > int(buttons.size())) fail("no such button");
    FXButton* b = buttons[size_t(n - 1)];
    if (b->getTarget()) b->getTarget()->handle(b, FXSEL(SEL_COMMAND, b->getSelector()), nullptr);
    return;
  }
  if (verb == "pause") {
    // Time passes with the event loop turning: what must not happen meanwhile is judged
    // from the state lines logged.
    pauseUntil = nowMs() + std::atoll(what.c_str());
    return;
  }
  if (verb == "shot") {
    // The emulated screen as it stands once everything pending is painted.
    GrMemFramebuffer* fb = gr_memory_framebuffer();
    if (!fb) fail("no emulated screen");
    app->forceRefresh();
    app->repaint();
    if (!fb->dumpPpm(what.c_str())) fail("cannot write the picture");
    return;
  }
  if (verb == "select" || verb == "deselect") {
    FXQDeletedPartitionList* list = wizard ? wizard->foundList() : nullptr;
    const FXint row = std::atoi(what.c_str()) - 1;
    if (!list || row < 0 || row >= list->getNumRows()) fail("no such row");
    // The next line's tick is due at once: a choice right after this one lands while
    // this one is still re-applied behind its busy box, as quick clicks do.
    app->removeTimeout(this, FXSEL(SEL_TIMEOUT, ID_TICK));
    app->addTimeout(0, this, FXSEL(SEL_TIMEOUT, ID_TICK));
    if (verb == "select")
      list->selectRow(row, true);
    else
      list->deselectRow(row, true);
    return;
  }
  fail("unknown command");
}

long recover_script::onTick(FXObject*, FXSelector, void*) {
  // The next tick first: a key may open a modal loop that runs until a later key ends it.
  schedule();
  logState();
  if (nowMs() < pauseUntil) {
    waitStarted = nowMs();
    return 1;
  }
  // A tick inside the handling of the last key (a handler that lets the loop run, as the
  // busy box of a choice does) waits for that handling to end: the next key would reach
  // a widget still in the middle of the last one. A modal loop the key opened is no such
  // handling: its keys come from the loop.
  if (performing && app->getModalWindow() == performingIn) return 1;
  if (next < lines.size()) {
    const std::string& line = lines[next];
    if (line.rfind("wait ", 0) == 0) {
      if (conditionHolds(line)) {
        ++next;
        waitStarted = nowMs();
      } else if (nowMs() - waitStarted > timeoutMs) {
        fail("timed out");
      }
    } else {
      ++next;
      waitStarted = nowMs();
      const bool outer = performing;
      FXWindow* outerIn = performingIn;
      performing = true;
      performingIn = app->getModalWindow();
      perform(line);
      performing = outer;
      performingIn = outerIn;
    }
  } else if (!lines.empty() && nowMs() - waitStarted > timeoutMs) {
    fail("the script has ended but the program has not");
  }
  return 1;
}
