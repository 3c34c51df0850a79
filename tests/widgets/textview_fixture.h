// Text views on the memory screen with the program's own fixed font (misc-fixed 6x13:
// every character of the normal and the bold face advances 6 pixels, lines are 13 high),
// so that layout positions can be worked out by hand: with the margins of 4, a segment
// at the line start lies at x = 4 and each character adds 6.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/fixture/screen.h"
#include "toolkit/FXComposite.h"
#include "widgets/FXQTextView.h"

namespace tvfx {

// A created application on a 32-bit screen with a plain shell holding one text view.
struct ViewStage {
  ViewStage(const std::string& font, FXint shellW = 400, FXint shellH = 300)
      : screen(screenfx::formatOfDepth(32), font, 480, 360) {
    screen.app.create();
    shell = std::make_unique<FXComposite>(&screen.app, nullptr, 0, 0, 0, shellW, shellH);
    shell->create();
  }
  // A created view with the text, placed at (0, 0) in a w x h box and laid out.
  FXQTextView* view(const char16_t* marked, FXint w, FXint h = 200, FXuint opts = 0) {
    auto* v = new FXQTextView(shell.get(), nullptr, 0, opts);
    v->create();
    EXPECT_TRUE(v->setText(FXWString(marked)));
    v->position(0, 0, w, h);
    v->layout();
    return v;
  }
  screenfx::ProgramScreen screen;
  std::unique_ptr<FXComposite> shell;
};

// Every segment's x, in order.
inline std::vector<FXint> xs(const FXQTextView* v) {
  std::vector<FXint> out;
  for (const FXQTextSegment& s : v->model().segments()) out.push_back(s.x);
  return out;
}

// The lines as "first-last" pairs.
inline std::string linesOf(const FXQTextView* v) {
  std::string out;
  for (const FXQTextLine& l : v->model().lines()) {
    if (!out.empty()) out += ' ';
    out += std::to_string(l.first) + "-" + std::to_string(l.last);
  }
  return out;
}

}  // namespace tvfx

// Skips the test when the program's font was not built (xfonts-base missing).
#define TVFX_NEED_FONT(var)                                                      \
  const std::string var = screenfx::programFont();                               \
  REQUIRE_PROGRAM_FONT(var)
