#include "toolkit/FXMDIMenu.h"

#include <array>

#include "toolkit/FXIcon.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXMDIButton.h"
#include "toolkit/FXMDIClient.h"
#include "toolkit/FXMenuCommand.h"

FXIMPLEMENT(FXMDIMenu, FXMenuPane, nullptr, 0)

namespace {
const FXint kW = 15, kH = 14;

// The four 15 x 14 pictures, '#' black, anything else the background (grey C0C0C0 with
// alpha 0, so that both the alpha and the colour key make it transparent).
const char* const kClose[kH] = {
    "               ", "               ", "   ##     ##   ", "    ##   ##    ",
    "     ## ##     ", "      ###      ", "       #       ", "      ###      ",
    "     ## ##     ", "    ##   ##    ", "   ##     ##   ", "               ",
    "               ", "               "};
const char* const kMaximize[kH] = {
    "               ", "  ###########  ", "  ###########  ", "  #         #  ",
    "  #         #  ", "  #         #  ", "  #         #  ", "  #         #  ",
    "  #         #  ", "  #         #  ", "  #         #  ", "  ###########  ",
    "               ", "               "};
const char* const kMinimize[kH] = {
    "               ", "               ", "               ", "               ",
    "               ", "               ", "               ", "               ",
    "               ", "               ", "   #######     ", "   #######     ",
    "               ", "               "};
const char* const kRestore[kH] = {
    "               ", "     ########  ", "     ########  ", "     #      #  ",
    "  ########  #  ", "  ########  #  ", "  #      #  #  ", "  #      ####  ",
    "  #      #     ", "  #      #     ", "  ########     ", "               ",
    "               ", "               "};

typedef std::array<FXuchar, kW * kH * 4> Picture;

const Picture& picture(const char* const* rows, Picture& store) {
  for (FXint y = 0; y < kH; ++y)
    for (FXint x = 0; x < kW; ++x) {
      FXuchar* p = &store[static_cast<size_t>((y * kW + x) * 4)];
      const bool ink = rows[y][x] == '#';
      p[0] = p[1] = p[2] = ink ? 0 : 0xC0;
      p[3] = ink ? 0xFF : 0;
    }
  return store;
}

FXIcon* makeIcon(FXApp* a, const char* const* rows) {
  static Picture stores[4];
  static int next = 0;
  Picture& s = stores[next++ % 4];
  return new FXIcon(a, picture(rows, s).data(), 0xFFC0C0C0, IMAGE_ALPHA | IMAGE_KEEP, kW, kH);
}

void entry(FXMenuPane* pane, FXint text, FXIcon* icon, FXMDIClient* client, FXSelector sel) {
  const FXWString& label = fxgetMDIText(text);
  if (label.isEmpty() && !icon) return;
  new FXMenuCommand(pane, label, icon, client, sel);
}
}  // namespace

FXMDIMenu::FXMDIMenu(FXWindow* own, FXMDIClient* client) : FXMenuPane(own) {
  closeicon = makeIcon(getApp(), kClose);
  maximizeicon = makeIcon(getApp(), kMaximize);
  minimizeicon = makeIcon(getApp(), kMinimize);
  restoreicon = makeIcon(getApp(), kRestore);
  entry(this, MDITEXT_NEXT, nullptr, client, FXWindow::ID_MDI_NEXT);
  entry(this, MDITEXT_PREVIOUS, nullptr, client, FXWindow::ID_MDI_PREV);
  entry(this, MDITEXT_RESTORE, restoreicon, client, FXWindow::ID_MDI_RESTORE);
  entry(this, MDITEXT_MINIMIZE, minimizeicon, client, FXWindow::ID_MDI_MINIMIZE);
  entry(this, MDITEXT_MAXIMIZE, maximizeicon, client, FXWindow::ID_MDI_MAXIMIZE);
  entry(this, MDITEXT_CLOSE, closeicon, client, FXWindow::ID_MDI_CLOSE);
}

FXMDIMenu::~FXMDIMenu() {
  // The entries go first: they draw the icons.
  while (FXWindow* c = getFirst()) delete c;
  delete closeicon;
  delete maximizeicon;
  delete minimizeicon;
  delete restoreicon;
}
