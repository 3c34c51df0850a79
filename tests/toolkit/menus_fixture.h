// Menus, menu buttons and tooltips on the graphics layer's memory screen: an application
// with the test font, created windows, and pointer and key events handed to the event
// loop's dispatch as the graphics layer reports them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "graphics/window.h"
#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXShell.h"
#include "toolkit/fxkeys.h"

namespace menus {

// Letters are their own key symbols on this keyboard (the hot keys of labels need one).
inline FXuint asciiKeysym(FXwchar c) { return c < 0x80 ? c : 0; }

// One command or update a target heard.
struct Heard {
  FXObject* sender;
  FXuint type;
  FXuint id;
};

// A target that records commands and answers updates as told: ids in `disable` are
// disabled, those in `checked` checked, all others enabled and unchecked; ids in `silent`
// get no answer.
class Target : public FXObject {
  FXDECLARE(Target)
public:
  long onCommand(FXObject* sender, FXSelector sel, void*) {
    heard.push_back({sender, FXSELTYPE(sel), FXSELID(sel)});
    return 1;
  }
  long onUpdate(FXObject* sender, FXSelector sel, void*) {
    FXuint id = FXSELID(sel);
    auto has = [](const std::vector<FXuint>& v, FXuint x) {
      for (FXuint y : v)
        if (y == x) return true;
      return false;
    };
    if (has(silent, id)) return 0;
    sender->handle(this, FXSEL(SEL_COMMAND, has(disable, id) ? FXWindow::ID_DISABLE : FXWindow::ID_ENABLE),
                   nullptr);
    sender->handle(this, FXSEL(SEL_COMMAND, has(checked, id) ? FXWindow::ID_CHECK : FXWindow::ID_UNCHECK),
                   nullptr);
    return 1;
  }
  std::vector<FXuint> commandIds() const {
    std::vector<FXuint> out;
    for (const Heard& h : heard)
      if (h.type == SEL_COMMAND) out.push_back(h.id);
    return out;
  }
  std::vector<Heard> heard;
  std::vector<FXuint> disable, checked, silent;
};
inline const FXMapEntry TargetMap[] = {FXMAPTYPE(SEL_COMMAND, Target::onCommand),
                                       FXMAPTYPE(SEL_UPDATE, Target::onUpdate)};
inline FXObject* Target::manufacture() { return new Target; }
inline const FXMetaClass Target::metaClass("MenusTarget", sizeof("MenusTarget"),
                                           Target::manufacture, &FXObject::metaClass, TargetMap,
                                           ARRAYNUMBER(TargetMap));

// A top-level shell of a fixed default size that owns menus; it carries an accelerator
// table as top windows do.
class Owner : public FXShell {
public:
  Owner(FXApp* a, FXint w, FXint h) : FXShell(a, nullptr, 0, 0, 0, w, h) {
    setAccelTable(new FXAccelTable);
    flags |= FLAG_SHOWN;
  }
  ~Owner() override {
    while (first) delete first;
    delete accelTable;
    accelTable = nullptr;
  }
};

// The XP tests' memory screen (8 bits keeps the plain look) with a keyboard on which
// letters are their own key symbols.
struct Screen : xpt::Screen {
  explicit Screen(int format = 4, int w = 320, int h = 240, const std::string& font = {})
      : xpt::Screen(format, w, h, font) {
    fxsetKeysymLookup(&asciiKeysym);
  }
  ~Screen() { fxsetKeysymLookup(nullptr); }

  // Pointer and key events as the graphics layer reports them; pointer events name the
  // layer window under the point.
  void pointer(FXuint type, FXint x, FXint y, FXuint state = 0) {
    FXRawEvent ev;
    ev.type = type;
    ev.x = x;
    ev.y = y;
    ev.state = state;
    ev.window = window_at(x, y, false);
    app.dispatchEvent(&ev);
  }
  void motion(FXint x, FXint y) { pointer(GR_MOTION, x, y); }
  void click(FXint x, FXint y) {
    pointer(GR_LEFT_PRESS, x, y);
    pointer(GR_LEFT_RELEASE, x, y);
  }
  void key(FXuint type, FXuint keysym, FXuint state = 0) {
    FXRawEvent ev;
    ev.type = type;
    ev.keysym = keysym;
    ev.state = state;
    app.dispatchEvent(&ev);
  }
  void stroke(FXuint keysym, FXuint state = 0) {
    key(GR_KEY_PRESS, keysym, state);
    key(GR_KEY_RELEASE, keysym, state);
  }
  // Runs the update walk and paints what is damaged.
  void settle() { app.repaint(); }
};

}  // namespace menus
