// The program's application object: the toolkit's application plus what a disk tool needs
// on top of it.
//
//  - Threads. The GUI thread (the one that constructs the application) runs every event
//    loop and holds the GUI lock except inside the graphics layer's input wait.
//    callOnGuiThread runs a piece of GUI code from any thread under the lock; runInWorker
//    runs a long call in a worker thread while the GUI thread keeps turning its loop.
//    A worker wakes the GUI thread through the graphics layer's wake-up pipe, which the
//    input wait watches: a wake-up written between the GUI thread's release of the lock and
//    its entry into the wait stays in the pipe, so none is lost.
//  - Image caches: images and icons by the address of PNG data compiled into the program
//    or by resource name, shared by every window that shows them and destroyed with the
//    application.
//  - The status window: a small progress dialog (a splash before the main loop runs) that
//    any thread opens, updates and closes around long engine calls.
//  - The hooks through which lower layers call back into the GUI (the archive password
//    prompt here; derived applications add theirs).
#pragma once

#include <pthread.h>

#include <atomic>
#include <map>
#include <string>
#include <type_traits>

#include "resources/resource.h"
#include "toolkit/FXApp.h"

class FXQProgressDialog;
class FXQuorvaneApp;

// What FXQuorvaneApp::updateStatus changes in the status window.
struct FXQStatusInfo {
  enum : FXuint {
    TEXT = 0x01,        // the message text
    PROGRESS = 0x02,    // show the progress bar at percent
    ICON = 0x04,        // the window's icon
    ANIMATION = 0x08,   // the animation strip (ignored with ICON)
    FRAMES = 0x10,      // frame count given
    DELAY = 0x20,       // frame delay given
    KEEP_BAR = 0x40,    // leave the progress bar as it is
  };
  FXuint flags = 0;
  FXWString text;
  FXint percent = 0;
  FXIcon* icon = nullptr;
  FXImage* strip = nullptr;  // frames side by side
  FXint frames = 0;         // 0: the animation's default
  FXint delay = 0;          // milliseconds; 0: the animation's default
};

// The application that installed its hooks last; plain-function hook stubs find the
// application through it.
extern FXQuorvaneApp* current_application;

class FXQuorvaneApp : public FXApp {
  FXDECLARE(FXQuorvaneApp)
public:
  typedef int (*Function)(void*);

  FXQuorvaneApp(const FXWString& name = FXWString(u""), const FXWString& vendor = FXWString(u""));
  ~FXQuorvaneApp() override;

  bool isGuiThread() const;

  // Runs f(arg) under the GUI lock and returns its result. On the GUI thread it is a plain
  // call (that thread holds the lock whenever it is not waiting for input); any other
  // thread takes the lock twice, so that a modal loop run inside f keeps one hold through
  // its input waits, and wakes the GUI thread when it lets go.
  int callOnGuiThread(Function f, void* arg);
  // The same for any callable returning int (or void, which answers 0).
  template <class F>
  int callOnGuiThread(F&& f) {
    return callOnGuiThread(&invoke<F>, static_cast<void*>(&f));
  }

  // Runs f(arg) in a new thread (GUI thread only, with the lock held) while this thread
  // turns its event loop; returns f's result. Only one worker runs at a time: a call
  // made from an event that this loop dispatches first waits, turning the loop, until the
  // running worker has ended.
  int runInWorker(Function f, void* arg);
  template <class F>
  int runInWorker(F&& f) {
    return runInWorker(&invoke<F>, static_cast<void*>(&f));
  }
  bool workerRunning() const { return activeWorker != nullptr; }

  FXWindow* getOwnerWindow() const override;
  void create() override;
  void destroy() override;
  FXint run() override;
  bool runWhileEvents(FXWindow* window = nullptr) override;
  FXRegistry* createRegistry() override;
  FXImage* createImage(const void* key, FXuint opts, bool byName, std::size_t size = 0) override;
  FXIcon* createIcon(const void* key, FXuint opts, FXColor transp, bool byName,
                     std::size_t size = 0) override;
  // Cached images stay: they are shared and go with the application. Others are released
  // as the toolkit releases them.
  void releaseImage(FXId* image) override;

  virtual FXint reservedQuery() { return 0; }
  virtual FXWString reservedText() { return FXWString(); }
  // Colour of dialog banners; 0 here.
  virtual FXColor getBannerColor() { return 0; }
  virtual bool isRunning() { return running; }
  // Marks the main loop as started (it is never cleared).
  virtual void setRunning() { running = true; }
  virtual void installHooks();
  virtual void restoreHooks();
  // The graphics-layer window of the current modal loop; none here.
  virtual void* getModalHandle() { return nullptr; }
  virtual FXQProgressDialog* createSplashWindow();
  virtual FXQProgressDialog* createStatusWindow();
  // Asks for the user name and password of a protected archive and hands them to the file
  // object; true when the user confirmed.
  virtual bool askPassword(file_object* file, const char16_t* name);

  // Status sections, from any thread. beginStatus returns the new depth; endStatus(d)
  // closes down to the section that returned d (0: one level).
  int beginStatus();
  void endStatus(int depth = 0);
  int updateStatus(const FXQStatusInfo* info);
  FXQProgressDialog* getStatusWindow() const { return statusWindow; }
  int getStatusDepth() const { return statusDepth; }

private:
  struct WorkerCall;
  template <class F>
  static int invoke(void* p) {
    F& f = *static_cast<std::remove_reference_t<F>*>(p);
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      return 0;
    } else {
      return static_cast<int>(f());
    }
  }
  static void* workerEntry(void* call);
  int beginStatusBody();
  void endStatusBody(int depth);
  int updateStatusBody(const FXQStatusInfo* info);
  void closeStatusWindow();
  bool isCached(FXId* image) const;
  void destroyCached();
  void deleteCached();

  password_callback_fn savedPasswordHook = nullptr;
  FXQuorvaneApp* previousApplication = nullptr;
  bool running = false;
  FXQProgressDialog* statusWindow = nullptr;
  int statusDepth = 0;
  std::map<const void*, FXImage*> imagesByAddress;
  std::map<std::string, FXImage*> imagesByName;
  std::map<const void*, FXIcon*> iconsByAddress;
  std::map<std::string, FXIcon*> iconsByName;
  pthread_t guiThread;
  WorkerCall* activeWorker = nullptr;  // the innermost run of runInWorker
  bool hooksInstalled = false;
};

// Makes a GUI thread that waits for input return from its wait (from any other thread).
void wake_gui(FXQuorvaneApp* app);
