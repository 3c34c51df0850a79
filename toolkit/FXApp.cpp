// Application object: construction, options, display, theme choice, create/destroy and
// the smaller services. The loop itself is in FXAppLoop.cpp.
#include "toolkit/FXApp.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/coll.h>

#include "resources/icu_data.h"
#include "resources/resource.h"
#include "toolkit/FXCursor.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXPNGCursor.h"
#include "toolkit/FXPNGIcon.h"
#include "toolkit/FXPNGImage.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXStream.h"
#include "toolkit/FXTheme.h"
#include "toolkit/FXThemeXP.h"
#include "toolkit/FXVisual.h"
#include "toolkit/FXWindow.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/fxcolors.h"
#include "toolkit/fxdiag.h"
#include "toolkit/fxthemeimages.h"

// Command messages sent to the application itself end up here: ID_QUIT stops the loop with code 0,
// and ID_DUMP prints the window tree.
FXDEFMAP(FXApp) FXAppMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXApp::ID_QUIT, FXApp::onCmdQuit),
    FXMAPFUNC(SEL_COMMAND, FXApp::ID_DUMP, FXApp::onCmdDump),
};
FXIMPLEMENT(FXApp, FXObject, FXAppMap, ARRAYNUMBER(FXAppMap))

FXApp* FXApp::app = nullptr;
FXApp::ThemeFactory FXApp::themedFactory = nullptr;

namespace {

// These all-ones pointers mean "not tried yet". Null can't serve for that, because it records a
// creation that failed and must not be repeated. A marker must never be dereferenced or deleted,
// so the destructor compares with it before each delete.
icu::BreakIterator* const kNotMade = reinterpret_cast<icu::BreakIterator*>(~std::uintptr_t(0));
icu::Collator* const kNoCollator = reinterpret_cast<icu::Collator*>(~std::uintptr_t(0));

// Process-wide drag-type names: index 0 the empty name, 1 the string type.
std::vector<FXWString>& dragTypes() {
  // A type's number is its position in this vector, and entries are only ever appended, so a
  // number once handed out stays valid for the life of the process. The two built-in names must
  // keep their places at the front.
  static std::vector<FXWString> types{FXWString(u""), FXWString(u"*** STRING ***")};
  return types;
}

// The registry section shared by init, which reads the settings, and by the setters at the end,
// which write them back.
const char16_t kSettings[] = u"SETTINGS";

// The default cursors by index: a PNG cursor (its picture, or the stock shape where none
// can be shown) or a bitmap cursor drawn from a stock picture, with size and hot spot.
struct DefaultCursor {
  // Picks the kind of cursor: true draws a stock picture using all the other fields, while false
  // makes a PNG cursor, which takes only the shape and the hot spot.
  bool bitmap;
  // Shape 0 in a non-bitmap entry is a special case: the constructor then makes a plain
  // CURSOR_TRBL cursor and ignores the sizes and hot spot. Only index 11 uses it.
  FXint shape, w, h, hx, hy;
};
// The position in this table is the index taken by getDefaultCursor and setDefaultCursor, and it
// also selects the PNG picture, so entries can't be reordered or inserted without shifting the
// pictures too. Index 0 doubles as the fallback that endWaitCursor shows.
const DefaultCursor kDefaultCursors[FXApp::DEF_CURSORS] = {
    {false, CURSOR_ARROW, 15, 22, 0, 0},      {false, CURSOR_RARROW, 26, 30, 6, 2},
    {false, CURSOR_IBEAM, 10, 25, 3, 10},     {false, CURSOR_LEFTRIGHT, 29, 25, 13, 12},
    {true, CURSOR_UPDOWN, 32, 32, 11, 11},    {true, CURSOR_MOVE, 32, 32, 11, 11},
    {true, CURSOR_CROSS, 32, 32, 5, 5},       {false, CURSOR_MOVE, 23, 26, 10, 10},
    {false, CURSOR_UPDOWN, 16, 23, 6, 11},    {false, CURSOR_LEFTRIGHT, 26, 15, 12, 8},
    {false, CURSOR_TLBR, 21, 19, 9, 9},       {false, 0, 14, 14, 6, 6},
    {false, CURSOR_NOTALLOWED, 21, 19, 8, 8}, {true, CURSOR_RARROW, 32, 32, 3, 2},
    {true, CURSOR_RARROW, 32, 32, 3, 2},      {true, CURSOR_RARROW, 32, 32, 3, 2},
    {true, CURSOR_CROSS, 32, 32, 15, 15},     {true, CURSOR_TRBL, 16, 16, 12, 3},
    {true, CURSOR_TLBR, 16, 16, 3, 3},        {true, CURSOR_TLBR, 16, 16, 12, 12},
    {true, CURSOR_TRBL, 16, 16, 3, 12},       {true, CURSOR_RARROW, 32, 32, 9, 9},
};

}  // namespace

// Builds the objects the application owns but makes no display resources; those wait for create.
// Fonts, cursors, visuals and the root window therefore exist before init, which lets init change
// the normal font's description and lets openDisplay place the root.
FXApp::FXApp(const FXWString& name, const FXWString& vendor)
    : clock(nullptr), ownClock(new FXMonotonicClock), wordBreaker(kNotMade),
      lineBreaker(kNotMade), charBreaker(kNotMade), collator(kNoCollator), appName(name),
      vendorName(vendor) {
  if (app) fxerror("Warning: Trying to construct multiple application objects.\n");
  // The built-in clock is in use until setClock replaces it, so clock is never null after this
  // point.
  clock = ownClock;
  // Highlight and shadow are derived from the default base colour here. Later a theme or the
  // registry may replace each of them separately; a new base colour doesn't recompute them.
  hiliteColor = makeHiliteColor(baseColor);
  shadowColor = makeShadowColor(baseColor);
  monoVisual = new FXVisual(this, 1, 32);
  defaultVisual = new FXVisual(this, 0, 32);
  app = this;
  FXObject::setDestructionHook(&FXApp::objectGone);
  // PNG cursors show their compiled-in picture, or their stock shape on the 16-colour
  // screen.
  waitCursor = new FXPNGCursor(this, fxcursorImages[0].data, fxcursorImages[0].size,
                               CURSOR_WATCH, 6, 12);
  // Picture 0 belongs to the wait cursor, so default cursor i takes picture i + 1: cursor 2, the
  // text beam, uses picture 3. Bitmap entries and the shape 0 entry skip their picture, but the
  // numbering still counts them.
  for (FXint i = 0; i < DEF_CURSORS; ++i) {
    const DefaultCursor& d = kDefaultCursors[i];
    if (d.bitmap)
      cursor[i] = FXCursor::fromStockPicture(this, d.shape, d.w, d.h, d.hx, d.hy);
    else if (d.shape == 0)
      cursor[i] = new FXCursor(this, CURSOR_TRBL);
    else
      cursor[i] = new FXPNGCursor(this, fxcursorImages[i + 1].data, fxcursorImages[i + 1].size,
                                  static_cast<FXStockCursor>(d.shape), d.hx, d.hy);
  }
  normalFont = new FXFont(this, FXWString(u"helvetica"), 11, FONTWEIGHT_NORMAL);
  boldFont = new FXFont(this, FXWString(u"helvetica"), 11, FONTWEIGHT_BOLD);
  root = new FXRootWindow(this, defaultVisual);
  // Until setMainWindow names another window, the root stands in as main window, and
  // getOwnerWindow returns it.
  mainWindow = root;
}

// Tears down in dependency order: waiting objects first, then display resources, then the objects
// that held them, and the screen after that. The port isn't deleted, since it belongs to the
// caller, but closeDisplay still uses it here.
FXApp::~FXApp() {
  // Nothing is delivered any more: what waited for its deliveries goes first.
  while (!retired.empty()) {
    FXObject* o = retired.back();
    // The entry leaves the list before the delete, so code run by that object's destructor finds
    // no pointer to it in retired.
    retired.pop_back();
    delete o;
  }
  // Called from a destructor, this runs FXApp's own destroy even if a derived class overrides it.
  // A derived class that needs its version must call it earlier. It has to come before the deletes
  // below because it uses those objects.
  destroy();
  FXObject::setDestructionHook(nullptr);
  delete root;
  root = nullptr;
  mainWindow = nullptr;
  delete monoVisual;
  delete defaultVisual;
  monoVisual = defaultVisual = nullptr;
  delete normalFont;
  delete boldFont;
  normalFont = boldFont = nullptr;
  delete waitCursor;
  waitCursor = nullptr;
  for (FXCursor*& c : cursor) {
    delete c;
    c = nullptr;
  }
  // Installed handlers are removed while the array still exists, because removeSignal works on its
  // entries; the array may be freed only afterwards.
  for (FXint s = 0; signals && s < 64; ++s)
    if (signals[s].handlerset) removeSignal(s);
  delete[] signals;
  signals = nullptr;
  // Only records made by beginModal live on the heap and are freed here. The walk stops at the
  // first record that isn't, since such a record belongs to a running loop's stack frame.
  while (invocation && invocation->heap) {
    FXInvocation* inv = invocation;
    invocation = inv->upper;
    delete inv;
  }
  freeLists();
  fxfree(ddeData);
  for (FXDragType* list : typeList) fxfree(list);
  closeDisplay();
  if (wordBreaker != kNotMade) delete wordBreaker;
  if (lineBreaker != kNotMade) delete lineBreaker;
  if (charBreaker != kNotMade) delete charBreaker;
  if (collator != kNoCollator) delete collator;
  delete theme;
  delete ownClock;
  app = nullptr;
}

// Passing null returns to the built-in clock. A clock given here stays the caller's: the
// destructor deletes only ownClock, so the caller's clock must stay alive while it is set. Timer
// due times are in its milliseconds, so switching clocks with timers pending changes when they
// fire.
void FXApp::setClock(FXClock* c) { clock = c ? c : ownClock; }

// Writes eight timings and then ten colours with no tags or count, so load must read the same
// fields in the same order and widths. Typing speed, scroll delay and wheel lines aren't part of
// the stream; they are kept only in the registry.
void FXApp::save(FXStream& store) const {
  store << clickSpeed << animSpeed << scrollSpeed << blinkSpeed << menuPause << tooltipPause
        << tooltipTime << static_cast<FXuint>(dragDelta);
  store << borderColor << baseColor << hiliteColor << shadowColor << backColor << foreColor
        << selforeColor << selbackColor << tipforeColor << tipbackColor;
}

// The signed drag distance travels as an FXuint, so it is read into a temporary of that type and
// converted back. The values go straight into the members, without the setters, so loading doesn't
// write the registry.
void FXApp::load(FXStream& store) {
  FXuint delta = 0;
  store >> clickSpeed >> animSpeed >> scrollSpeed >> blinkSpeed >> menuPause >> tooltipPause >>
      tooltipTime >> delta;
  dragDelta = static_cast<FXint>(delta);
  store >> borderColor >> baseColor >> hiliteColor >> shadowColor >> backColor >> foreColor >>
      selforeColor >> selbackColor >> tipforeColor >> tipbackColor;
}

// Settings are applied in layers, each overriding the one before: built-in defaults, the theme's
// colours from openDisplay, the registry, and last the command line. The display port must already
// be set, because the screen is opened here. Bad options end the process before the screen is
// touched.
void FXApp::init(int& argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  // Options handled here are dropped by moving the others down. With "app -tracelevel 3 file",
  // kept ends at 2, argv[1] becomes "file", argc becomes 2 and argv[2] becomes null. Slot 0, the
  // program name, always stays.
  int kept = 1;
  // Zero means the option wasn't given; it can't be confused with a real value because anything
  // below 2 is refused.
  FXuint maxcolorsOption = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-tracelevel") == 0) {
      if (++i >= argc) {
        fxwarning("%s:init: missing argument for -tracelevel.\n", getClassName());
        ::exit(1);
      }
      int level = 0;
      char tail;
      // The extra %c catches trailing characters: "3" converts one item and passes, "3x" converts
      // two and is refused, and "x" converts none.
      if (std::sscanf(argv[i], "%d%c", &level, &tail) != 1) {
        fxwarning("%s::init: expected trace level number.\n", getClassName());
        ::exit(1);
      }
      // Negative levels are raised to 0, since the cast to unsigned would otherwise turn -1 into a
      // huge level.
      fxsetTraceLevel(static_cast<unsigned>(level < 0 ? 0 : level));
      continue;
    }
    if (std::strcmp(argv[i], "-maxcolors") == 0) {
      if (++i >= argc) {
        fxwarning("%s:init: missing argument for -maxcolors.\n", getClassName());
        ::exit(1);
      }
      unsigned value = 0;
      char tail;
      // The value 2 is accepted, whatever the message says.
      if (argv[i][0] == '-' || std::sscanf(argv[i], "%u%c", &value, &tail) != 1 || value < 2) {
        fxwarning("%s::init: expected number of colors > 2.\n", getClassName());
        ::exit(1);
      }
      maxcolorsOption = value;
      continue;
    }
    argv[kept++] = argv[i];
  }
  // Written only when something was removed. This keeps argv ending in a null pointer, as programs
  // expect, and tells the caller the new count.
  if (kept < argc) {
    argc = kept;
    argv[argc] = nullptr;
  }

  // This must come before the registry reads. The theme replaces colours while the screen opens,
  // and the reads below use the current value as their default, so a stored colour wins and a
  // missing one keeps the theme's.
  openDisplay();

  registry = createRegistry();
  if (registry) registry->read();

  FXRegistry& r = reg();
  FXWString font = r.readStringEntry(kSettings, u"normalfont", u"");
  FXFontDesc desc;
  // The description can change only before the font is created. An entry that doesn't parse leaves
  // the built-in font as it is.
  if (normalFont && !normalFont->isCreated() && fxparseFontDesc(desc, font))
    normalFont->setFontDesc(desc);
  typingSpeed = r.readUnsignedEntry(kSettings, u"typingspeed", typingSpeed);
  clickSpeed = r.readUnsignedEntry(kSettings, u"clickspeed", clickSpeed);
  scrollSpeed = r.readUnsignedEntry(kSettings, u"scrollspeed", scrollSpeed);
  scrollDelay = r.readUnsignedEntry(kSettings, u"scrolldelay", scrollDelay);
  blinkSpeed = r.readUnsignedEntry(kSettings, u"blinkspeed", blinkSpeed);
  animSpeed = r.readUnsignedEntry(kSettings, u"animspeed", animSpeed);
  menuPause = r.readUnsignedEntry(kSettings, u"menupause", menuPause);
  tooltipPause = r.readUnsignedEntry(kSettings, u"tippause", tooltipPause);
  tooltipTime = r.readUnsignedEntry(kSettings, u"tiptime", tooltipTime);
  dragDelta = r.readIntEntry(kSettings, u"dragdelta", dragDelta);
  wheelLines = r.readIntEntry(kSettings, u"wheellines", wheelLines);
  borderColor = r.readColorEntry(kSettings, u"bordercolor", borderColor);
  baseColor = r.readColorEntry(kSettings, u"basecolor", baseColor);
  hiliteColor = r.readColorEntry(kSettings, u"hilitecolor", hiliteColor);
  shadowColor = r.readColorEntry(kSettings, u"shadowcolor", shadowColor);
  backColor = r.readColorEntry(kSettings, u"backcolor", backColor);
  foreColor = r.readColorEntry(kSettings, u"forecolor", foreColor);
  selforeColor = r.readColorEntry(kSettings, u"selforecolor", selforeColor);
  selbackColor = r.readColorEntry(kSettings, u"selbackcolor", selbackColor);
  tipforeColor = r.readColorEntry(kSettings, u"tipforecolor", tipforeColor);
  tipbackColor = r.readColorEntry(kSettings, u"tipbackcolor", tipbackColor);
  maxcolors = r.readUnsignedEntry(kSettings, u"maxcolors", maxcolors);
  // The option applies to this run only: it replaces the value read but isn't written to the
  // registry.
  if (maxcolorsOption) maxcolors = maxcolorsOption;
  if (root->getVisual()) root->getVisual()->setMaxColors(maxcolors);
}

// Lets callers read settings without testing for null, both before init and after destroy has
// deleted the registry. Code that must know whether a real one exists uses getRegistry instead.
FXRegistry& FXApp::reg() const {
  // Before init there is no registry; reads then see an empty one.
  static FXRegistry empty;
  return registry ? *registry : empty;
}

// Opens the screen, then hooks up everything that depends on it: console restore, event callback,
// key lookup, root window and theme. A second call while the screen is open changes nothing and
// returns true.
bool FXApp::openDisplay(const char*) {
  if (displayOpen) return true;
  struct Mode {
    FXuint w, h, d;
  } modes[] = {{requestedWidth, requestedHeight, requestedDepth}, {640, 480, 8}, {640, 480, 4}};
  bool opened = false;
  for (const Mode& m : modes) {
    // The requested members follow the mode being tried, so if all three fail the error names the
    // last one, 640x480x4. The first row has already copied the original request, so overwriting
    // the members doesn't disturb the list.
    requestedWidth = m.w;
    requestedHeight = m.h;
    requestedDepth = m.d;
    // The port gets copies it may change to what it really opened. The video sizes take those
    // results, and the root size and theme choice below use them rather than the request.
    FXuint w = m.w, h = m.h, d = m.d;
    if (port && port->openScreen(&w, &h, &d, screenFlags)) {
      videoWidth = w;
      videoHeight = h;
      videoDepth = d;
      opened = true;
      break;
    }
    // Without a console keyboard or terminal no mode would do: end at once with one line
    // naming what is missing and status 1, as for a bad option. It is no fault of the
    // program, so no abort (whose report a shell would add). The port has given the
    // console back as it was.
    if (const char* missing = port ? port->consoleProblem() : nullptr) {
      fxwarning("%s: cannot take the screen: %s.\n", getClassName(), missing);
      ::exit(1);
    }
  }
  if (!opened)
    fxerror("%s: unable to set video mode %ux%ux%u\n", getClassName(), requestedWidth,
            requestedHeight, requestedDepth);
  // The hooks are static functions that find the application through FXApp::app, and they are
  // installed only once a screen is open. closeDisplay clears them again before it closes the
  // port.
  fxsetConsoleRestore(&FXApp::restoreConsole);
  port->setEventCallback(&FXApp::eventCallback);
  fxsetKeysymLookup(&FXApp::keysymLookup);
  root->setXid(port->rootWindow());
  port->setOwner(port->rootWindow(), root);
  root->position(0, 0, static_cast<FXint>(videoWidth), static_cast<FXint>(videoHeight));
  // Made on the first opening only; a later reopening keeps the existing icon. destroy releases it
  // and clears the pointer.
  if (!appIcon && main16_png)
    appIcon = createIcon(main16_png.data(), IMAGE_ALPHA, 0xff000000, false, main16_png.size);

  // Reopening may give a different depth, so the old theme is dropped and chosen anew.
  delete theme;
  theme = createTheme(videoWidth, videoHeight, videoDepth);
  FXColor c = baseColor;
  // The base colour decides for the whole set: if the theme doesn't answer index 0, no other
  // colour is asked for and the application's own all stay. The two tooltip colours are never
  // asked for.
  if (theme && theme->getColor(0, c)) {
    baseColor = c;
    // Each query starts from the application's own colour: a theme may answer true and
    // leave it as it is.
    auto ask = [this](FXint index, FXColor& colour) {
      FXColor v = colour;
      if (theme->getColor(index, v)) colour = v;
    };
    ask(1, borderColor);
    ask(2, hiliteColor);
    ask(3, shadowColor);
    ask(5, backColor);
    ask(4, foreColor);
    ask(6, selforeColor);
    ask(7, selbackColor);
  }
  displayOpen = true;
  return true;
}

// Does nothing when the screen is already closed, so halt and the destructor can both call it. The
// port pointer is kept, which allows the screen to be opened again.
bool FXApp::closeDisplay() {
  if (displayOpen) {
    fxsetConsoleRestore(nullptr);
    fxsetKeysymLookup(nullptr);
    if (port) {
      port->setEventCallback(nullptr);
      port->closeScreen();
    }
    displayOpen = false;
  }
  return true;
}

// Installed with fxsetConsoleRestore while the screen is open. Being static, it gets no object and
// must cope with there being no application or port.
void FXApp::restoreConsole() {
  if (app && app->port) app->port->closeScreenForFatal();
}

// Answers fxparseHotKey. Zero while the keyboard is closed makes a label simply have no hot key,
// so labels parsed before then have to be parsed again to get one.
FXuint FXApp::keysymLookup(FXwchar c) {
  if (!app || !app->port || !app->port->keyboardOpen()) return 0;
  return app->port->keysymForChar(c);
}

// Sets the paint method shared by all windows as well as making the theme, and the two must match.
// At depth 8 or 4 windows get the plain method and FXTheme; at 16 they get the themed method and
// the factory's theme, or FXThemeXP without a factory. An override that doesn't call this one must
// set the paint method itself.
FXTheme* FXApp::createTheme(FXuint, FXuint, FXuint depth) {
  if (depth < 9) {
    FXWindow::setPaintMethod(&FXWindow::paint);
    return new FXTheme(this);
  }
  FXWindow::setPaintMethod(&FXWindow::paintThemed);
  return themedFactory ? themedFactory(this) : new FXThemeXP(this);
}

// Visuals, fonts, cursors and theme are created before the root window, so they are ready when
// root->create runs.
void FXApp::create() {
  monoVisual->create();
  defaultVisual->create();
  if (normalFont) normalFont->create();
  if (boldFont) boldFont->create();
  if (waitCursor) waitCursor->create();
  for (FXCursor* c : cursor)
    if (c) c->create();
  if (theme) theme->create();
  root->create();
  if (appIcon) appIcon->create();
}

void FXApp::detach() {
  root->detach();
  if (normalFont) normalFont->detach();
  if (boldFont) boldFont->detach();
  if (waitCursor) waitCursor->detach();
  for (FXCursor* c : cursor)
    if (c) c->detach();
  monoVisual->detach();
  defaultVisual->detach();
}

// Windows go first, while the fonts, cursors and visuals they use still exist. Those objects are
// only destroyed, not deleted, so create can be called again; the icon and the registry are
// deleted for good.
void FXApp::destroy() {
  // Safe to call more than once (main calls it, and so does the destructor).
  if (root) root->destroy();
  if (appIcon) {
    releaseImage(appIcon);
    appIcon = nullptr;
  }
  if (theme) theme->destroy();
  if (normalFont) normalFont->destroy();
  if (boldFont) boldFont->destroy();
  if (waitCursor) waitCursor->destroy();
  for (FXCursor* c : cursor)
    if (c) c->destroy();
  if (monoVisual) monoVisual->destroy();
  if (defaultVisual) defaultVisual->destroy();
  // Saves the settings once: clearing the pointer keeps a second call from writing again. From
  // then on the setters change only the members.
  if (registry) {
    registry->write();
    delete registry;
    registry = nullptr;
  }
}

// Ends the running loop, not the process. Inside this class a plain exit means this method, which
// is why init writes ::exit when it wants the process to end.
void FXApp::exit(FXint code) { stop(code); }

FXRegistry* FXApp::createRegistry() { return new FXRegistry(appName, vendorName); }

// The flag saying that data is a resource name is ignored here; data is taken as PNG bytes.
// Derived applications override this to look names up.
FXImage* FXApp::createImage(const void* data, FXuint opts, bool, std::size_t size) {
  return new FXPNGImage(this, data, size, opts, 1, 1);
}

FXIcon* FXApp::createIcon(const void* data, FXuint opts, FXColor transp, bool,
                          std::size_t size) {
  return new FXPNGIcon(this, data, size, transp, opts, 1, 1);
}

void FXApp::releaseImage(FXId* image) {
  if (!image) return;
  image->destroy();
  delete image;
}

// Records the new owner and replaces the list of offered types with a private copy, so the caller
// may free its own afterwards. The old list is freed before the copy, so types must not point into
// it. A null owner clears the list. An unknown kind is ignored.
void FXApp::setExchangeOwner(FXuint kind, FXWindow* owner, const FXDragType* types,
                             FXuint count) {
  if (kind > FROM_DRAGNDROP) return;
  // The order must match FXDNDOrigin, whose values 0, 1 and 2 index this array, the same array in
  // getExchangeOwner and the request messages in getDNDData.
  FXWindow** owners[] = {&selectionWindow, &clipboardWindow, &dragWindow};
  *owners[kind] = owner;
  fxfree(typeList[kind]);
  typeList[kind] = nullptr;
  typeCount[kind] = 0;
  if (owner && types && count) {
    typeList[kind] = static_cast<FXDragType*>(fxmalloc(sizeof(FXDragType) * count));
    std::memcpy(typeList[kind], types, sizeof(FXDragType) * count);
    typeCount[kind] = count;
  }
}

FXWindow* FXApp::getExchangeOwner(FXuint kind) const {
  const FXWindow* owners[] = {selectionWindow, clipboardWindow, dragWindow};
  return kind <= FROM_DRAGNDROP ? const_cast<FXWindow*>(owners[kind]) : nullptr;
}

// Called by the owner from inside its request handler. The block is kept until getDNDData passes
// it on, and a later answer frees an earlier one. Kind and type aren't checked, because only one
// request is outstanding at a time.
void FXApp::setDNDData(FXuint, FXDragType, FXuchar* data, FXuint size) {
  fxfree(ddeData);
  ddeData = data;
  ddeSize = data ? size : 0;
}

// Asks the owner synchronously: the request goes out through handle, the owner answers with
// setDNDData, and the answer is picked up when handle returns. An unknown kind has no owner, so it
// returns before requests is indexed.
bool FXApp::getDNDData(FXWindow* requester, FXuint kind, FXDragType type, FXuchar*& data,
                       FXuint& size) {
  data = nullptr;
  size = 0;
  FXWindow* owner = getExchangeOwner(kind);
  if (!owner) return false;
  static const FXuint requests[] = {SEL_SELECTION_REQUEST, SEL_CLIPBOARD_REQUEST, SEL_DND_REQUEST};
  event.type = requests[kind];
  event.target = type;
  // Clearing any older answer first means that an owner that stays silent gives false instead of
  // someone else's data.
  fxfree(ddeData);
  ddeData = nullptr;
  ddeSize = 0;
  owner->handle(requester, FXSEL(requests[kind], 0), &event);
  data = ddeData;
  size = ddeSize;
  // Ownership passes to the caller here; without clearing the member, the next request or the
  // destructor would free the block a second time.
  ddeData = nullptr;
  ddeSize = 0;
  return data != nullptr;
}

bool FXApp::getDNDTypes(FXuint kind, FXDragType*& types, FXuint& count) const {
  types = nullptr;
  count = 0;
  if (kind > FROM_DRAGNDROP) return false;
  // Drag and drop always answers (its source may be outside any window of ours).
  if (kind != FROM_DRAGNDROP && !getExchangeOwner(kind)) return false;
  // A true result can still come with null types and a count of 0, when nothing was offered, so
  // callers should test the count before using the list.
  if (typeCount[kind]) {
    types = static_cast<FXDragType*>(fxmalloc(sizeof(FXDragType) * typeCount[kind]));
    std::memcpy(types, typeList[kind], sizeof(FXDragType) * typeCount[kind]);
    count = typeCount[kind];
  }
  return true;
}

// The same name always gives the same number, and the first new name gets 2. The table holds 128
// names including the two built-in ones, leaving room for 126 more; when it is full, a new name
// gets 0, so callers can treat 0 as failure.
FXDragType FXApp::registerDragType(const FXWString& name) const {
  if (!displayOpen) fxerror("%s::registerDragType: Should open display first.\n", getClassName());
  std::vector<FXWString>& types = dragTypes();
  for (std::size_t i = 0; i < types.size(); ++i)
    if (types[i] == name) return static_cast<FXDragType>(i);
  if (types.size() >= static_cast<std::size_t>(DRAG_TYPES)) return 0;
  types.push_back(name);
  return static_cast<FXDragType>(types.size() - 1);
}

FXWString FXApp::getDragTypeName(FXDragType type) const {
  if (!displayOpen) fxerror("%s::getDragTypeName: Should open display first.\n", getClassName());
  std::vector<FXWString>& types = dragTypes();
  // An unknown number yields the name at index 0 rather than reading past the end.
  return type < types.size() ? types[type] : types[0];
}

void FXApp::beep() {
  if (!displayOpen) fxerror("%s::beep: Should open display first.\n", getClassName());
  port->beep();
}

FXint FXApp::halt() {
  // Nothing is written once the system goes down, and the console must be readable.
  if (registry) registry->write();
  FXDisplayPort* p = port;
  closeDisplay();
  if (p) p->haltSystem();
  return 0;
}

// Creates the cursor on first use, so one set after create still works. A cursor without an id
// leaves the current shape in place.
void FXApp::showCursor(FXCursor* cur) {
  if (!cur || !port || !displayOpen) return;
  if (!cur->isCreated()) cur->create();
  if (cur->id()) port->setCursor(cur->id());
}

// Calls nest, and only the first changes the pointer. After two begins, one end leaves the count
// at 1 and the wait cursor showing; the second end brings it to 0 and restores the normal shape.
void FXApp::beginWaitCursor() {
  if (!displayOpen) fxerror("%s::beginWaitCursor: should open display first.\n", getClassName());
  if (waitCount == 0) showCursor(waitCursor);
  ++waitCount;
}

void FXApp::endWaitCursor(bool all) {
  if (!displayOpen) fxerror("%s::endWaitCursor: should open display first.\n", getClassName());
  if (waitCount == 0) return;  // nothing to end (also with all)
  waitCount = all ? 0 : waitCount - 1;
  if (waitCount == 0)
    showCursor(cursorWindow && cursorWindow->getDefaultCursor() ? cursorWindow->getDefaultCursor()
                                                                 : cursor[0]);
}

// Takes effect at once if a wait is in progress. The destructor deletes whatever cursor is held
// then, so cur must be a heap object that nothing else deletes.
void FXApp::setWaitCursor(FXCursor* cur) {
  if (!displayOpen) fxerror("%s::setWaitCursor: should open display first.\n", getClassName());
  if (!cur) fxerror("%s::setWaitCursor: NULL wait cursor.\n", getClassName());
  if (cur == waitCursor) return;
  waitCursor = cur;
  if (waitCount) showCursor(waitCursor);
}

// The destructor deletes the cursor in each slot, so cur must come from new and may sit in one
// slot only. An index outside 0 to 21 is ignored.
void FXApp::setDefaultCursor(FXint which, FXCursor* cur) {
  if (!cur) fxerror("%s::setDefaultCursor: NULL default cursor.\n", getClassName());
  if (which >= 0 && which < DEF_CURSORS) cursor[which] = cur;
}

FXCursor* FXApp::getDefaultCursor(FXint which) const {
  return which >= 0 && which < DEF_CURSORS ? cursor[which] : nullptr;
}

void FXApp::setDefaultVisual(FXVisual* vis) {
  if (!vis) fxerror("%s::setDefaultVisual: NULL visual.\n", getClassName());
  defaultVisual = vis;
}

void FXApp::setNormalFont(FXFont* font) {
  if (!font) fxerror("%s::setNormalFont: NULL font.\n", getClassName());
  normalFont = font;
}

namespace {
// Makes an iterator on first use and keeps it in its slot. A failure is stored as null, so it
// isn't tried again and callers must handle null. The result stays owned by the application and is
// shared by all callers, so text set on it by one is replaced by the next.
template <typename Make>
icu::BreakIterator* breaker(icu::BreakIterator*& slot, Make make) {
  if (slot == kNotMade) {
    // ICU needs its data before the first object is made, so this has to precede the factory call.
    ensure_icu_data();
    UErrorCode status = U_ZERO_ERROR;
    slot = make(status);
    if (U_FAILURE(status)) {
      delete slot;
      slot = nullptr;
    }
  }
  return slot;
}
}  // namespace

icu::BreakIterator* FXApp::getWordBreakIterator() {
  return breaker(wordBreaker, [](UErrorCode& s) {
    return icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), s);
  });
}

icu::BreakIterator* FXApp::getLineBreakIterator() {
  return breaker(lineBreaker, [](UErrorCode& s) {
    return icu::BreakIterator::createLineInstance(icu::Locale::getDefault(), s);
  });
}

icu::BreakIterator* FXApp::getCharacterBreakIterator() {
  return breaker(charBreaker, [](UErrorCode& s) {
    return icu::BreakIterator::createCharacterInstance(icu::Locale::getDefault(), s);
  });
}

// Follows the same rule as the break iterators: made once, null for good after a failure, and
// owned by the application.
icu::Collator* FXApp::getCollator() {
  if (collator == kNoCollator) {
    ensure_icu_data();
    UErrorCode status = U_ZERO_ERROR;
    collator = icu::Collator::createInstance(icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) {
      delete collator;
      collator = nullptr;
    }
  }
  return collator;
}

// Walks the tree depth first without recursion, printing each window before its children; + marks
// a shown window and - a hidden one. The width depth * 2 right-aligns the mark, so the root's has
// no indent and a grandchild's is in column 4.
long FXApp::dumpWidgets() const {
  FXWindow* w = root;
  int depth = 0;
  while (w) {
    FXObject* t = w->getTarget();
    char mark = w->shown() ? '+' : '-';
    if (t)
      fxmessage("%*c%s (%p): wk=%d id=%p target=%s (%p) sel=%d x=%d y=%d w=%d h=%d\n", depth * 2,
                mark, w->getClassName(), static_cast<void*>(w), w->getKey(), w->id(),
                t->getClassName(), static_cast<void*>(t), FXSELID(w->getSelector()), w->getX(),
                w->getY(), w->getWidth(), w->getHeight());
    else
      fxmessage("%*c%s (%p): wk=%d id=%p x=%d y=%d w=%d h=%d\n", depth * 2, mark,
                w->getClassName(), static_cast<void*>(w), w->getKey(), w->id(), w->getX(),
                w->getY(), w->getWidth(), w->getHeight());
    if (w->getFirst()) {
      w = w->getFirst();
      ++depth;
      continue;
    }
    // Climbs from the last child until a window with a next sibling turns up. At the root there is
    // no parent and no sibling, so w becomes null and the walk ends. The blank line comes when
    // climbing from depth 2, after the contents of a top-level window.
    while (!w->getNext() && w->getParent()) {
      w = w->getParent();
      if (depth == 2) fxmessage("\n");
      --depth;
    }
    w = w->getNext();
  }
  return 1;
}

long FXApp::onCmdQuit(FXObject*, FXSelector, void*) {
  exit(0);
  return 1;
}

long FXApp::onCmdDump(FXObject*, FXSelector, void*) { return dumpWidgets(); }

// Generates the setters declared in the header by FXAPP_SETTING. The member always changes; the
// registry is written only while there is one, between init and destroy. Other state, such as a
// highlight derived from the base colour, isn't updated.
#define FXAPP_SETTER(Type, Name, member, key, writer)                           \
  void FXApp::set##Name(Type value) {                                           \
    member = value;                                                             \
    if (registry) registry->writer(kSettings, key, value);                      \
  }
// Each key must be spelled as in init, or a changed setting would be saved under one name and read
// under another: the tooltip times, for instance, use "tippause" and "tiptime".
FXAPP_SETTER(FXuint, TypingSpeed, typingSpeed, u"typingspeed", writeIntEntry)
FXAPP_SETTER(FXuint, ClickSpeed, clickSpeed, u"clickspeed", writeIntEntry)
FXAPP_SETTER(FXuint, ScrollSpeed, scrollSpeed, u"scrollspeed", writeIntEntry)
FXAPP_SETTER(FXuint, ScrollDelay, scrollDelay, u"scrolldelay", writeIntEntry)
FXAPP_SETTER(FXuint, BlinkSpeed, blinkSpeed, u"blinkspeed", writeIntEntry)
FXAPP_SETTER(FXuint, AnimSpeed, animSpeed, u"animspeed", writeIntEntry)
FXAPP_SETTER(FXuint, MenuPause, menuPause, u"menupause", writeIntEntry)
FXAPP_SETTER(FXuint, TooltipPause, tooltipPause, u"tippause", writeIntEntry)
FXAPP_SETTER(FXuint, TooltipTime, tooltipTime, u"tiptime", writeIntEntry)
FXAPP_SETTER(FXint, DragDelta, dragDelta, u"dragdelta", writeIntEntry)
FXAPP_SETTER(FXint, WheelLines, wheelLines, u"wheellines", writeIntEntry)
FXAPP_SETTER(FXColor, BorderColor, borderColor, u"bordercolor", writeColorEntry)
FXAPP_SETTER(FXColor, BaseColor, baseColor, u"basecolor", writeColorEntry)
FXAPP_SETTER(FXColor, HiliteColor, hiliteColor, u"hilitecolor", writeColorEntry)
FXAPP_SETTER(FXColor, ShadowColor, shadowColor, u"shadowcolor", writeColorEntry)
FXAPP_SETTER(FXColor, BackColor, backColor, u"backcolor", writeColorEntry)
FXAPP_SETTER(FXColor, ForeColor, foreColor, u"forecolor", writeColorEntry)
FXAPP_SETTER(FXColor, SelforeColor, selforeColor, u"selforecolor", writeColorEntry)
FXAPP_SETTER(FXColor, SelbackColor, selbackColor, u"selbackcolor", writeColorEntry)
FXAPP_SETTER(FXColor, TipforeColor, tipforeColor, u"tipforecolor", writeColorEntry)
FXAPP_SETTER(FXColor, TipbackColor, tipbackColor, u"tipbackcolor", writeColorEntry)
#undef FXAPP_SETTER
