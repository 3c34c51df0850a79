// The application object: display connection, theme, root window, registry, timings and
// colours, and the event loop with its timers, chores, signals, GUI-update walk, event
// dispatch and nested modal loops.
//
// The loop reaches the graphics layer only through an FXDisplayPort and tells time only
// through an FXClock (monotonic milliseconds), both set before init; tests run it
// headless on FXMemoryDisplay with an FXManualClock.
#pragma once

#include <csignal>
#include <vector>

#include "toolkit/FXDisplayPort.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXObject.h"
#include "toolkit/FXWString.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>

class FXApp;
class FXCursor;
class FXFont;
class FXIcon;
class FXId;
class FXImage;
class FXRegistry;
class FXRootWindow;
class FXTheme;
class FXVisual;
class FXWindow;

// The three kinds of data exchange between windows of the process.
enum FXDNDOrigin { FROM_SELECTION = 0, FROM_CLIPBOARD = 1, FROM_DRAGNDROP = 2 };

// Modality of a loop.
enum FXModality { MODAL_FOR_NONE = 0, MODAL_FOR_WINDOW = 1, MODAL_FOR_POPUP = 2 };

// One pending timeout. Records are recycled: a handle is valid only until the timer fires
// or is removed, so holders clear theirs in the timeout handler.
struct FXTimer {
  FXTimer* next;
  FXObject* target;
  FXSelector message;
  FXlong due;  // milliseconds of the application's clock
};

// One pending idle task (same recycling rule as timers).
struct FXChore {
  FXChore* next;
  FXObject* target;
  FXSelector message;
};

// One running loop.
struct FXInvocation {
  FXInvocation** slot;
  FXInvocation* upper;
  FXWindow* window;
  FXuint modality;
  FXint code;
  bool done;
  bool heap;  // made by beginModal
  FXInvocation(FXInvocation** s, FXWindow* w, FXuint mode, bool onHeap = false)
      : slot(s), upper(*s), window(w), modality(mode), code(0), done(false), heap(onHeap) {
    *s = this;
  }
};

class FXApp : public FXObject {
  FXDECLARE(FXApp)
public:
  enum { ID_QUIT = 0, ID_DUMP, ID_LAST };

  // Number of default cursors (the toolkit's default-cursor indices 0 to 21).
  static const int DEF_CURSORS = 22;
  // Size of the drag-type table.
  static const int DRAG_TYPES = 128;

  FXApp(const FXWString& name = FXWString(u""), const FXWString& vendor = FXWString(u""));
  ~FXApp() override;
  FXApp(const FXApp&) = delete;
  FXApp& operator=(const FXApp&) = delete;

  static FXApp* instance() { return app; }

  // The graphics layer and the clock; set before init (the port must outlive the app).
  void setDisplayPort(FXDisplayPort* p) { port = p; }
  FXDisplayPort* getDisplayPort() const { return port; }
  void setClock(FXClock* c);
  FXClock* getClock() const { return clock; }

  void save(FXStream& store) const override;
  void load(FXStream& store) override;

  virtual bool getNextEvent(FXRawEvent* ev, bool blocking = true);
  virtual bool idleUpdate();
  virtual void dispatchEvent(FXRawEvent* ev);
  virtual FXWindow* getOwnerWindow() const { return mainWindow; }
  virtual void create();
  virtual void destroy();
  virtual void detach();
  virtual FXint run();
  virtual FXuint runUntil(FXuint& condition);
  virtual bool runWhileEvents(FXWindow* window = nullptr);
  virtual FXint runModal();
  virtual FXint runModalFor(FXWindow* window);
  virtual void init(int& argc, char** argv);
  virtual void exit(FXint code = 0);
  virtual FXRegistry* createRegistry();
  virtual bool isHelpAvailable() { return false; }
  // Images and icons from PNG data of size bytes (decoding never reads past them); with
  // byName, derived applications take data as a resource name instead.
  virtual FXImage* createImage(const void* data, FXuint opts, bool byName, std::size_t size = 0);
  virtual FXIcon* createIcon(const void* data, FXuint opts, FXColor transp, bool byName,
                             std::size_t size = 0);
  virtual void releaseImage(FXId* image);
  virtual FXTheme* createTheme(FXuint width, FXuint height, FXuint depth);

  // Opens the screen, trying 640x480 at 8 and then 4 bits when the requested mode fails
  // (fatal when all three do). A missing console keyboard or terminal is no matter of the
  // mode: it ends the process at once with one line naming it and status 1.
  bool openDisplay(const char* dpyname = nullptr);
  bool closeDisplay();
  bool isDisplayOpen() const { return displayOpen; }
  FXuint getVideoWidth() const { return videoWidth; }
  FXuint getVideoHeight() const { return videoHeight; }
  FXuint getVideoDepth() const { return videoDepth; }

  // Timers, chores and signals.
  FXTimer* addTimeout(FXint ms, FXObject* target, FXSelector sel);
  FXTimer* removeTimeout(FXTimer* t);
  // Removes every pending timer of (target, sel); the safe form for widgets that may hold a
  // stale handle. True when one was removed.
  bool removeTimeout(FXObject* target, FXSelector sel);
  bool hasTimeout(FXObject* target, FXSelector sel) const;
  FXChore* addChore(FXObject* target, FXSelector sel);
  FXChore* removeChore(FXChore* c);
  bool removeChore(FXObject* target, FXSelector sel);
  bool hasChore(FXObject* target, FXSelector sel) const;
  // Signals 0..63 are delivered at the next turn of the loop; an immediate one is sent to
  // its target from inside the signal handler instead, so that target must do only what
  // is safe there (set a flag, write to a pipe).
  void addSignal(FXint sig, FXObject* target, FXSelector sel, bool immediate = false,
                 FXuint flags = 0);
  void removeSignal(FXint sig);

  void runOneEvent(bool blocking = true);
  bool peekEvent();
  void refresh() { refreshFlag = true; }
  void repaint();
  void forceRefresh();
  void suspend();
  void resume();
  bool isSuspended() const { return suspended; }
  bool refreshPending() const { return refreshFlag || refresher; }
  bool choresPending() const { return chores != nullptr; }

  // Modal loops.
  bool runModalWhileShown(FXWindow* window);
  FXint runPopup(FXWindow* window);
  void beginModal(FXWindow* window);
  FXint endModal(FXWindow* window);
  void stop(FXint code = 0);
  void stopModal(FXWindow* window, FXint code = 0);
  void stopModal(FXint code = 0);
  bool isModal(FXWindow* window) const;
  FXWindow* getModalWindow() const;
  FXuint getModality() const;
  bool allowsInput(FXWindow* window) const;
  FXInvocation* getInvocation() const { return invocation; }

  // Deferred delete. A window closed from a nested loop may still have one of its own
  // handlers on the stack below that loop (the key release that answered it); deleting it
  // there leaves that handler running on freed memory. deleteWhenDone deletes the object
  // at once when no event, timer, chore or signal being delivered now is in it (sent to
  // it or, for a window, to a window inside it), and otherwise as soon as the last such
  // delivery has returned. Until then it is retired: keys for it are dropped.
  void deleteWhenDone(FXObject* obj);
  bool isDeliveringTo(const FXObject* obj) const;
  bool isRetired(const FXObject* obj) const;

  // Data exchange. The owner of a kind (selection owner, clipboard owner, drag source) and
  // the types it offers are kept by the window code; a request sends the owner
  // SEL_SELECTION_REQUEST, SEL_CLIPBOARD_REQUEST or SEL_DND_REQUEST with the type asked for
  // in the event's target, and the owner answers with setDNDData.
  void setExchangeOwner(FXuint kind, FXWindow* owner, const FXDragType* types, FXuint count);
  FXWindow* getExchangeOwner(FXuint kind) const;
  // Takes ownership of data (an fxmalloc block) as the answer to the current request.
  void setDNDData(FXuint kind, FXDragType type, FXuchar* data, FXuint size);
  // The owner's data of a type, handed to the caller (free with fxfree); false when no
  // owner exists or it gave nothing.
  bool getDNDData(FXWindow* requester, FXuint kind, FXDragType type, FXuchar*& data,
                  FXuint& size);
  // A copy of the types the kind's owner offers (free with fxfree); false without owner.
  bool getDNDTypes(FXuint kind, FXDragType*& types, FXuint& count) const;
  // The drag in progress (its source is the drag-and-drop owner), kept by the window code:
  // the window under the pointer, the drag's action and the one the drop window accepted,
  // the screen rectangle inside which motion is not reported again, and whether a motion
  // message reached the current drop window.
  struct DragState {
    FXWindow* dropWindow = nullptr;
    FXuint action = 0;
    FXuint accepted = 0;
    FXshort rectX = 0, rectY = 0, rectW = 0, rectH = 0;
    bool motion = false;
  };
  DragState& dragState() { return drag; }
  const DragState& dragState() const { return drag; }

  // Smaller services.
  FXDragType registerDragType(const FXWString& name) const;
  FXWString getDragTypeName(FXDragType type) const;
  void beep();
  // Writes the settings, gives the console back and halts the machine.
  FXint halt();
  void beginWaitCursor();
  void endWaitCursor(bool all = false);
  FXuint getWaitCount() const { return waitCount; }
  void setWaitCursor(FXCursor* cur);
  FXCursor* getWaitCursor() const { return waitCursor; }
  void setDefaultCursor(FXint which, FXCursor* cur);
  FXCursor* getDefaultCursor(FXint which) const;
  void setDefaultVisual(FXVisual* vis);
  FXVisual* getDefaultVisual() const { return defaultVisual; }
  FXVisual* getMonoVisual() const { return monoVisual; }
  void setNormalFont(FXFont* font);
  FXFont* getNormalFont() const { return normalFont; }
  FXFont* getBoldFont() const { return boldFont; }
  icu::BreakIterator* getWordBreakIterator();
  icu::BreakIterator* getLineBreakIterator();
  icu::BreakIterator* getCharacterBreakIterator();
  icu::Collator* getCollator();
  long dumpWidgets() const;

  // Handlers.
  long onCmdQuit(FXObject*, FXSelector, void*);
  long onCmdDump(FXObject*, FXSelector, void*);

  // Members the windows keep.
  FXRootWindow* getRootWindow() const { return root; }
  FXWindow* getMainWindow() const { return mainWindow; }
  void setMainWindow(FXWindow* w) { mainWindow = w; }
  FXWindow* getActiveWindow() const { return activeWindow; }
  void setActiveWindow(FXWindow* w) { activeWindow = w; }
  FXWindow* getCursorWindow() const { return cursorWindow; }
  void setCursorWindow(FXWindow* w) { cursorWindow = w; }
  FXWindow* getGrabWindow() const { return mouseGrabWindow; }
  void setGrabWindow(FXWindow* w) { mouseGrabWindow = w; }
  FXWindow* getKeyboardGrabWindow() const { return keyboardGrabWindow; }
  void setKeyboardGrabWindow(FXWindow* w) { keyboardGrabWindow = w; }
  FXWindow* getKeyWindow() const { return keyWindow; }
  FXWindow* getPointerWindow() const { return pointerWindow; }
  FXWindow* getRefresher() const { return refresher; }
  FXRegistry& reg() const;
  FXRegistry* getRegistry() const { return registry; }
  FXTheme* getTheme() const { return theme; }
  FXEvent* getEventPtr() { return &event; }
  const FXWString& getAppName() const { return appName; }
  const FXWString& getVendorName() const { return vendorName; }
  FXuint getMaxColors() const { return maxcolors; }
  FXId* getAppIcon() const { return appIcon; }
  // A theme factory for deep screens (9 bits and more), in place of the XP look (tests use
  // it to keep the plain theme's answers under the themed paint method).
  typedef FXTheme* (*ThemeFactory)(FXApp* app);
  static void setThemedFactory(ThemeFactory f) { themedFactory = f; }
  // Called by a window's destructor: forgets every reference to it.
  void windowGone(FXWindow* w);

  // Timings and colours (the setters also write the registry when there is one).
#define FXAPP_SETTING(Type, Name, member)                                       \
  Type get##Name() const { return member; }                                     \
  void set##Name(Type value);
  FXAPP_SETTING(FXuint, TypingSpeed, typingSpeed)
  FXAPP_SETTING(FXuint, ClickSpeed, clickSpeed)
  FXAPP_SETTING(FXuint, ScrollSpeed, scrollSpeed)
  FXAPP_SETTING(FXuint, ScrollDelay, scrollDelay)
  FXAPP_SETTING(FXuint, BlinkSpeed, blinkSpeed)
  FXAPP_SETTING(FXuint, AnimSpeed, animSpeed)
  FXAPP_SETTING(FXuint, MenuPause, menuPause)
  FXAPP_SETTING(FXuint, TooltipPause, tooltipPause)
  FXAPP_SETTING(FXuint, TooltipTime, tooltipTime)
  FXAPP_SETTING(FXint, DragDelta, dragDelta)
  FXAPP_SETTING(FXint, WheelLines, wheelLines)
  FXAPP_SETTING(FXColor, BorderColor, borderColor)
  FXAPP_SETTING(FXColor, BaseColor, baseColor)
  FXAPP_SETTING(FXColor, HiliteColor, hiliteColor)
  FXAPP_SETTING(FXColor, ShadowColor, shadowColor)
  FXAPP_SETTING(FXColor, BackColor, backColor)
  FXAPP_SETTING(FXColor, ForeColor, foreColor)
  FXAPP_SETTING(FXColor, SelforeColor, selforeColor)
  FXAPP_SETTING(FXColor, SelbackColor, selbackColor)
  FXAPP_SETTING(FXColor, TipforeColor, tipforeColor)
  FXAPP_SETTING(FXColor, TipbackColor, tipbackColor)
#undef FXAPP_SETTING

protected:
  // Makes a cursor the pointer's shape (the cursor classes plug in here).
  virtual void showCursor(FXCursor* cursor);

private:
  struct Signal {
    FXObject* target;
    FXSelector message;
    bool handlerset;
    volatile std::sig_atomic_t immediate;
    volatile std::sig_atomic_t notified;
  };
  static void signalHandler(int sig);
  static void eventCallback(FXRawEvent* ev);
  static void restoreConsole();
  static FXuint keysymLookup(FXwchar c);
  static void objectGone(FXObject* obj);

  void dispatch(FXRawEvent* ev, bool synchronous);
  void deliver(FXWindow* to, FXuint type);
  void dispatchWindowChange(FXRawEvent* ev, FXWindow* w);
  void dispatchExpose(FXRawEvent* ev, FXWindow* w, bool synchronous);
  void dispatchKey(FXRawEvent* ev);
  void dispatchButton(FXRawEvent* ev, FXWindow* w);
  void countClick(FXint code);
  void dispatchMotion(FXRawEvent* ev, FXWindow* w);
  FXWindow* moveUnderGrab(FXRawEvent* ev);
  FXWindow* moveFreePointer(FXRawEvent* ev, FXWindow* w);
  void crossPointer(FXWindow* to);
  void stamp(FXRawEvent* ev);
  void rootPosition(FXWindow* w, FXint& x, FXint& y) const;
  void sendCrossing(FXWindow* w, FXuint type);
  void forgetTarget(FXObject* obj);
  void endRun(FXInvocation& inv);
  // The receiver of one delivery, on the stack of deliveries while its handler runs.
  class Delivery;
  void sweepRetired();
  // Pushes a record for window, tells it, turns until done (or hidden), tells it again.
  FXint runLoop(FXWindow* window, FXuint modality, bool whileShown, bool* stopped);
  FXInvocation* findModal(FXWindow* window) const;
  FXTimer* newTimer();
  FXChore* newChore();
  void freeLists();

  static FXApp* app;
  static ThemeFactory themedFactory;

  FXDisplayPort* port = nullptr;
  FXClock* clock;
  FXClock* ownClock;

  FXRegistry* registry = nullptr;
  FXWindow* mainWindow = nullptr;
  FXWindow* activeWindow = nullptr;
  FXWindow* cursorWindow = nullptr;
  FXWindow* mouseGrabWindow = nullptr;
  FXWindow* keyboardGrabWindow = nullptr;
  FXWindow* keyWindow = nullptr;
  FXWindow* selectionWindow = nullptr;
  FXWindow* clipboardWindow = nullptr;
  FXWindow* dragWindow = nullptr;
  FXWindow* refresher = nullptr;
  FXRootWindow* root = nullptr;
  FXVisual* monoVisual = nullptr;
  FXVisual* defaultVisual = nullptr;
  FXTimer* timers = nullptr;
  FXTimer* timerrecs = nullptr;
  FXTimer* firing = nullptr;  // due timers of the current turn not yet fired
  FXChore* chores = nullptr;
  FXChore* chorerecs = nullptr;
  FXInvocation* invocation = nullptr;
  // The receivers of the deliveries under way, outermost first (null: deleted meanwhile),
  // and the objects waiting for them to return before they are deleted.
  std::vector<FXObject*> receivers;
  std::vector<FXObject*> retired;
  // True while `record` is one of the loop records from the innermost outwards.
  bool onChain(const FXInvocation* record) const;
  Signal* signals = nullptr;
  FXint nsignals = 0;
  FXFont* normalFont = nullptr;
  FXFont* boldFont = nullptr;
  FXCursor* waitCursor = nullptr;
  FXuint waitCount = 0;
  FXuint maxcolors = 125;
  FXEvent event;
  FXuchar* ddeData = nullptr;
  FXuint ddeSize = 0;
  FXDragType* typeList[3] = {nullptr, nullptr, nullptr};
  FXuint typeCount[3] = {0, 0, 0};
  DragState drag;
  bool refreshFlag = true;
  FXuint typingSpeed = 800;
  FXuint clickSpeed = 400;
  FXuint scrollSpeed = 80;
  FXuint scrollDelay = 600;
  FXuint blinkSpeed = 500;
  FXuint animSpeed = 1;
  FXuint menuPause = 400;
  FXuint tooltipPause = 800;
  FXuint tooltipTime = 3000;
  FXint dragDelta = 6;
  FXint wheelLines = 1;
  FXColor borderColor = 0xff000000;
  FXColor baseColor = 0xffc0c0c0;
  FXColor hiliteColor = 0;
  FXColor shadowColor = 0;
  FXColor backColor = 0xffffffff;
  FXColor foreColor = 0xff000000;
  FXColor selforeColor = 0xffffffff;
  FXColor selbackColor = 0xff800000;
  FXCursor* cursor[DEF_CURSORS] = {};
  FXColor tipforeColor = 0xff000000;
  FXColor tipbackColor = 0xffc0ffff;
  bool displayOpen = false;
  icu::BreakIterator* wordBreaker;
  icu::BreakIterator* lineBreaker;
  icu::BreakIterator* charBreaker;
  icu::Collator* collator;
  FXTheme* theme = nullptr;
  FXWString appName;
  FXWString vendorName;
  FXTimer* parkedTimers = nullptr;
  FXChore* parkedChores = nullptr;
  bool suspended = false;
  FXuint requestedWidth = 800;
  FXuint requestedHeight = 600;
  FXuint requestedDepth = 16;
  FXuint screenFlags = 0;
  FXuint videoWidth = 0;
  FXuint videoHeight = 0;
  FXuint videoDepth = 0;
  FXWindow* pointerWindow = nullptr;
  FXId* appIcon = nullptr;
};
