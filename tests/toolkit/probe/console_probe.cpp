// A small toolkit program linked as the recovery program is (the start-up object, the
// empty built-in Unicode data, static), run by the tests as a child process on the
// emulated machine (QV_GR_PLATFORM=emulated). It opens the toolkit on the screen device,
// formats a number and a catalogue message, shows them in a dialog and exits 0. With
// "--until-key" the dialog runs modally until a key closes it (Escape cancels).
//
// It reports one "key: value" line each on standard output. A fault before main, a
// screen that cannot be taken or a missing font ends it otherwise.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "resources/catalog.h"
#include "resources/format.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXDialogBox.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXWString.h"

namespace {

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The catalogue's "About {0}".
constexpr int kAboutMessage = 192;

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool untilKey = argc > 1 && std::strcmp(argv[1], "--until-key") == 0;

  FXGraphicsPort port;
  FXApp app(u"console_probe", u"Quorvane");
  app.setDisplayPort(&port);
  app.init(argc, argv);
  app.create();
  std::printf("screen: %ux%ux%u\n", app.getVideoWidth(), app.getVideoHeight(), app.getVideoDepth());

  FXWString number = FXStringVal(1234567);
  std::printf("number: %s\n", utf8(number).c_str());
  FXFormattable args[] = {FXWString(u"Quorvane Recover")};
  UErrorCode status = U_ZERO_ERROR;
  FXWString about;
  format_message(icu::UnicodeString(message_text(kAboutMessage)), args, 1, about, status);
  std::printf("message: %s\n", U_SUCCESS(status) ? utf8(about).c_str() : u_errorName(status));

  // The root window owns the dialog; the screen closes with it still drawn.
  FXDialogBox* box = new FXDialogBox(&app, about);
  new FXLabel(box, about);
  new FXLabel(box, number);
  if (untilKey) {
    // A key that never comes must not hang the test run.
    ::alarm(30);
    std::printf("ready\n");
    std::fflush(stdout);
    FXint result = box->execute(PLACEMENT_SCREEN);
    std::printf("closed: %d\n", result);
  } else {
    box->create();
    box->show(PLACEMENT_SCREEN);
    app.repaint();
  }
  std::fflush(stdout);
  return 0;
}
