/*
 * Turns a menu line into an entry that can be chosen by pointer, keys, hot key or accelerator and
 * then sends a command to its target. Focus and highlight go together; releasing a button or key
 * on the entry calls activate, which closes the pane and then sends the message, while the
 * accelerator sends it directly. The hot key is registered in the popup's table and the
 * accelerator in that of the owner's shell, and both tables are remembered so that the keys can be
 * taken out again.
 */
#include "toolkit/FXMenuCommand.h"

#include <unicode/uchar.h>

#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXPopup.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxkeys.h"

FXDEFMAP(FXMenuCommand) FXMenuCommandMap[] = {
    FXMAPFUNC(SEL_ENTER, 0, FXMenuCommand::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXMenuCommand::onLeave),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXMenuCommand::onButtonPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXMenuCommand::onButtonRelease),
    FXMAPFUNC(SEL_MIDDLEBUTTONPRESS, 0, FXMenuCommand::onButtonPress),
    FXMAPFUNC(SEL_MIDDLEBUTTONRELEASE, 0, FXMenuCommand::onButtonRelease),
    FXMAPFUNC(SEL_RIGHTBUTTONPRESS, 0, FXMenuCommand::onButtonPress),
    FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, 0, FXMenuCommand::onButtonRelease),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXMenuCommand::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXMenuCommand::onKeyRelease),
    FXMAPFUNC(SEL_KEYPRESS, FXWindow::ID_HOTKEY, FXMenuCommand::onHotKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, FXWindow::ID_HOTKEY, FXMenuCommand::onHotKeyRelease),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_ACCEL, FXMenuCommand::onCmdAccel),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_CHECK, FXMenuCommand::onCheck),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UNCHECK, FXMenuCommand::onUncheck),
    // The entry's state on and off.
    FXMAPFUNC(SEL_MENU_STATE_ON, 0, FXMenuCommand::onCheck),
    FXMAPFUNC(SEL_MENU_STATE_OFF, 0, FXMenuCommand::onUncheck),
};
FXIMPLEMENT(FXMenuCommand, FXMenuCaption, FXMenuCommandMap, ARRAYNUMBER(FXMenuCommandMap))

namespace {
struct NamedKey {
  const char* name;
  FXuint keysym;
};
const NamedKey kNamedKeys[] = {
    {"del", KEY_Delete},      {"delete", KEY_Delete},   {"ins", KEY_Insert},
    {"insert", KEY_Insert},   {"esc", KEY_Escape},      {"escape", KEY_Escape},
    {"enter", KEY_Return},    {"return", KEY_Return},   {"tab", KEY_Tab},
    {"space", KEY_space},     {"backspace", KEY_BackSpace}, {"bksp", KEY_BackSpace},
    {"home", KEY_Home},       {"end", KEY_End},         {"pgup", KEY_Page_Up},
    {"pageup", KEY_Page_Up},  {"pgdn", KEY_Page_Down},  {"pagedown", KEY_Page_Down},
    {"left", KEY_Left},       {"up", KEY_Up},           {"right", KEY_Right},
    {"down", KEY_Down}};
const FXuint KEY_F1 = 0xffbe;

// Case-blind comparison of s[from, from + n) with an ASCII name.
bool sameWord(const FXWString& s, FXint from, FXint n, const char* name) {
  // Only s is lower-cased, so name must be in lower case. Both have to end together: "del" does
  // not match "delete".
  FXint i = 0;
  for (; i < n && name[i]; ++i)
    if (u_tolower(s.charAt(from + i)) != static_cast<UChar32>(name[i])) return false;
  return i == n && !name[i];
}
}  // namespace

// Takes one modifier per pass of the loop and reads the rest as the key: "Ctrl+Shift+S" gives "s"
// with CONTROLMASK and SHIFTMASK. Returns 0, which registerKeys treats as no accelerator, for an
// empty text, an unknown modifier or an unknown key name.
FXHotKey fxparseAccel(const FXWString& text) {
  FXint i = 0, n = text.length();
  while (i < n && u_isspace(text.charAt(i))) ++i;
  while (n > i && u_isspace(text.charAt(n - 1))) --n;
  FXuint mods = 0;
  // Modifiers: a word followed by '-' or '+' (a lone "-" or "+" is the key itself).
  for (;;) {
    FXint j = i;
    while (j < n && u_isalpha(text.charAt(j))) ++j;
    // Something must follow the separator, hence n - 1. In "Ctrl++" the first "+" ends the
    // modifier; the second has no letters before it, so it stops the loop and becomes the key.
    if (j == i || j >= n - 1 || (text.charAt(j) != u'-' && text.charAt(j) != u'+')) break;
    const FXint len = j - i;
    if (sameWord(text, i, len, "ctl") || sameWord(text, i, len, "ctrl") ||
        sameWord(text, i, len, "control"))
      mods |= CONTROLMASK;
    else if (sameWord(text, i, len, "shift"))
      mods |= SHIFTMASK;
    else if (sameWord(text, i, len, "alt"))
      mods |= ALTMASK;
    else if (sameWord(text, i, len, "meta"))
      mods |= METAMASK;
    else
      return 0;
    i = j + 1;
  }
  const FXint len = n - i;
  if (len <= 0) return 0;
  FXuint sym = 0;
  if (len == 1) {
    // Lower-cased so that "Ctrl+S" and "Ctrl+s" give the same code; Shift counts only when written
    // out as a modifier.
    const UChar32 c = u_tolower(text.charAt(i));
    // Latin-1 characters are their own key symbols; others need the keyboard's layout.
    if (c < 0x100)
      sym = static_cast<FXuint>(c);
    else
      return 0;
  } else if ((text.charAt(i) == u'f' || text.charAt(i) == u'F') && len <= 3) {
    // "F12" gives k = 12 and the symbol KEY_F1 + 11. A lone "F" never gets here, as it was taken
    // above as a letter.
    FXuint k = 0;
    for (FXint j = i + 1; j < n; ++j) {
      if (!u_isdigit(text.charAt(j))) return 0;
      k = k * 10 + static_cast<FXuint>(text.charAt(j) - u'0');
    }
    if (k < 1 || k > 35) return 0;
    sym = KEY_F1 + k - 1;
  } else {
    for (const NamedKey& k : kNamedKeys)
      if (sameWord(text, i, len, k.name)) sym = k.keysym;
    if (!sym) return 0;
  }
  return MKUINT(sym, mods);
}

FXMenuCommand::FXMenuCommand(FXComposite* p, const FXWString& text, FXIcon* ic, FXObject* tgt,
                             FXSelector sel, FXuint opts)
    : FXMenuCaption(p, text, ic, opts) {
  flags |= FLAG_ENABLED;
  target = tgt;
  message = sel;
  accel = text.section(1, u'\t');
  acckey = fxparseAccel(accel);
  // Comes last, since it needs acckey and the hotkey parsed by the base constructor.
  registerKeys();
}

FXMenuCommand::~FXMenuCommand() { unregisterKeys(); }

FXAccelTable* FXMenuCommand::paneTable() const {
  FXWindow* shell = getShell();
  if (!shell || !shell->isMemberOf(&FXPopup::metaClass)) return nullptr;
  return static_cast<FXPopup*>(shell)->getHotKeys();
}

FXAccelTable* FXMenuCommand::ownerTable() const {
  FXWindow* shell = getShell();
  FXWindow* own = shell ? shell->getOwner() : nullptr;
  // The owner may have gone before its popup: only a window still in the tree is asked.
  if (!own || own == shell || !fxwindowInTree(getRoot(), own)) return nullptr;
  FXWindow* os = own->getShell();
  return os ? os->getAccelTable() : nullptr;
}

void FXMenuCommand::registerKeys() {
  if (hotkey && (hotkeyIn = paneTable())) hotkeyIn->addAccel(hotkey, this);
  // The accelerator works while the menu is down: it sits in the owner's shell.
  if (acckey && (accelIn = ownerTable()))
    accelIn->addAccel(acckey, this, FXSEL(SEL_COMMAND, ID_ACCEL), 0);
}

void FXMenuCommand::unregisterKeys() {
  // The stored pointer is compared with a fresh lookup before it is used, so a table that can no
  // longer be reached from this entry is not touched. The target check leaves the key alone if
  // another entry now holds it.
  if (hotkeyIn && hotkeyIn == paneTable() && hotkeyIn->targetOfAccel(hotkey) == this)
    hotkeyIn->removeAccel(hotkey);
  if (accelIn && accelIn == ownerTable() && accelIn->targetOfAccel(acckey) == this)
    accelIn->removeAccel(acckey);
  hotkeyIn = accelIn = nullptr;
}

void FXMenuCommand::setAccelText(const FXWString& text) {
  if (text == accel) return;
  // Must run before acckey changes, because the old code is what finds this entry in the table.
  // The hot key is taken out and put back along the way.
  unregisterKeys();
  accel = text;
  acckey = fxparseAccel(accel);
  registerKeys();
  recalc();
  update();
}

void FXMenuCommand::check() {
  if (checked) return;
  checked = true;
  update();
}

void FXMenuCommand::uncheck() {
  if (!checked) return;
  checked = false;
  update();
}

void FXMenuCommand::checkRadio() {
  if (radio) return;
  radio = true;
  update();
}

void FXMenuCommand::uncheckRadio() {
  if (!radio) return;
  radio = false;
  update();
}

void FXMenuCommand::setFocus() {
  FXMenuCaption::setFocus();
  flags |= FLAG_ACTIVE;
  update();
}

void FXMenuCommand::killFocus() {
  FXMenuCaption::killFocus();
  if (flags & FLAG_ACTIVE) {
    flags &= ~FLAG_ACTIVE;
    update();
  }
}

FXint FXMenuCommand::getDefaultWidth() {
  const FXint tw = textWidth(label);
  FXint aw = textWidth(accel);
  // The 5 pixels keep label and accelerator apart when both exist. Without an icon, a label of 60
  // and an accelerator of 40 give 22 + 60 + 45 + 16 = 143; paint then starts the accelerator at
  // 143 - 16 - 40 = 87, 5 past the label's end at 82.
  if (aw && tw) aw += 5;
  return iconSpace() + tw + aw + TRAILSPACE;
}

void FXMenuCommand::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  const bool enabled = (flags & FLAG_ENABLED) != 0;
  const bool active = enabled && isActive();
  dc.setForeground(active ? selbackColor : backColor);
  dc.fillRectangle(x, y, w, h);
  const FXColor ink = active ? seltextColor : textColor;
  // An icon takes the place of the mark, so a checked entry with an icon shows no check. With both
  // states set, the check wins over the dot.
  if (icon) {
    const FXint iy = (height - icon->getHeight()) / 2;
    if (enabled)
      dc.drawIcon(icon, 3, iy);
    else
      dc.drawIconShaded(icon, 3, iy);
  } else if (checked || radio) {
    dc.setForeground(enabled ? ink : shadowColor);
    if (checked) {
      // A check mark of seven 3-pixel columns.
      static const FXint rise[7] = {2, 3, 4, 3, 2, 1, 0};
      // With LEADSPACE 22 the mark starts at x = 7. The column tops go down from 2 to 4 and then
      // up to 0, so the mark covers 7 rows.
      const FXint cx = (LEADSPACE - 7) / 2, cy = (height - 7) / 2;
      for (FXint i = 0; i < 7; ++i) dc.fillRectangle(cx + i, cy + rise[i], 1, 3);
    } else {
      // A round dot of 5 by 5 pixels.
      const FXint cx = (LEADSPACE - 5) / 2, cy = (height - 5) / 2;
      dc.fillRectangle(cx + 1, cy, 3, 1);
      dc.fillRectangle(cx, cy + 1, 5, 3);
      dc.fillRectangle(cx + 1, cy + 4, 3, 1);
    }
  }
  const FXint aw = textWidth(accel);
  drawLabel(dc, iconSpace(), accel, width - TRAILSPACE - aw, ink);
}

void FXMenuCommand::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* theme = app ? app->getTheme() : nullptr;
  // The theme draws only through a window's context. With another kind of context, no theme, or a
  // drawMenuItem that returns false, the plain paint is used.
  if (auto* wdc = dynamic_cast<FXDCWindow*>(&dc))
    if (theme && theme->drawMenuItem(*wdc, this)) return;
  paint(dc, x, y, w, h);
}

void FXMenuCommand::activate() {
  // The pane closes before the target runs: a command may open a dialog of its own.
  if (FXWindow* pane = getParent()) pane->handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
  if (target) target->handle(this, FXSEL(SEL_COMMAND, message), reinterpret_cast<void*>(1));
}

long FXMenuCommand::onEnter(FXObject*, FXSelector, void*) {
  if (isEnabled() && canFocus()) setFocus();
  return 1;
}

long FXMenuCommand::onLeave(FXObject*, FXSelector, void*) {
  if (hasFocus()) killFocus();
  return 1;
}

// The press is claimed but not acted on; the choice falls on release, and only if the entry is
// highlighted then.
long FXMenuCommand::onButtonPress(FXObject*, FXSelector, void*) { return isEnabled() ? 1 : 0; }

long FXMenuCommand::onButtonRelease(FXObject*, FXSelector, void*) {
  if (!isEnabled()) return 0;
  if (isActive()) activate();
  return 1;
}

namespace {
bool chooses(const void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return false;
  const FXuint c = static_cast<FXuint>(ev->code);
  return c == KEY_Return || c == KEY_KP_Enter || c == KEY_space || c == KEY_KP_Space;
}
}  // namespace

long FXMenuCommand::onKeyPress(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled() || !chooses(ptr)) return 0;
  // Arms the entry: onKeyRelease ignores a release without this flag, such as that of a key
  // pressed before the entry had the focus.
  flags |= FLAG_PRESSED;
  return 1;
}

long FXMenuCommand::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled() || !chooses(ptr) || !(flags & FLAG_PRESSED)) return 0;
  flags &= ~FLAG_PRESSED;
  activate();
  return 1;
}

long FXMenuCommand::onHotKeyPress(FXObject*, FXSelector, void*) {
  if (!isEnabled()) return 0;
  // The key itself is not tested here, unlike in onKeyPress, because the hot-key table has already
  // matched it.
  setFocus();
  flags |= FLAG_PRESSED;
  return 1;
}

long FXMenuCommand::onHotKeyRelease(FXObject*, FXSelector, void*) {
  if (!isEnabled() || !(flags & FLAG_PRESSED)) return 0;
  flags &= ~FLAG_PRESSED;
  activate();
  return 1;
}

long FXMenuCommand::onCmdAccel(FXObject*, FXSelector, void*) {
  if (!isEnabled()) return 0;
  // Unlike activate, this unposts nothing: the accelerator arrives through the owner's shell and
  // works while the pane is down.
  if (target) target->handle(this, FXSEL(SEL_COMMAND, message), reinterpret_cast<void*>(1));
  return 1;
}

long FXMenuCommand::onCheck(FXObject*, FXSelector, void*) {
  check();
  return 1;
}

long FXMenuCommand::onUncheck(FXObject*, FXSelector, void*) {
  uncheck();
  return 1;
}
