#include "widgets/FXQuorvaneApp.h"

#include <csignal>

#include "graphics/gui_lock.h"
#include "resources/catalog.h"
#include "resources/format.h"
#include "toolkit/FXPNGIcon.h"
#include "toolkit/FXPNGImage.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/FXWindow.h"
#include "widgets/FXQProgressDialog.h"
#include "widgets/FXQRegistry.h"

FXQuorvaneApp* current_application = nullptr;

FXIMPLEMENT(FXQuorvaneApp, FXApp, nullptr, 0)

// One worker run; lives on the stack of runInWorker.
struct FXQuorvaneApp::WorkerCall {
  Function function;
  void* argument;
  std::atomic<int> done{0};
  FXQuorvaneApp* app;
  int result = 0;
  pthread_t thread{};
  bool joined = false;
};

namespace {

// The archive password call-back of the file layer: runs the current application's prompt
// under the GUI lock.
int password_hook_stub(file_object* file, const char16_t* name) {
  FXQuorvaneApp* app = current_application;
  if (!app) return 0;
  return app->callOnGuiThread([&] { return app->askPassword(file, name) ? 1 : 0; });
}

}  // namespace

void wake_gui(FXQuorvaneApp*) {
  // Taking the lock waits until the GUI thread is inside its input wait (or joining a
  // worker); the wake byte then ends that wait, or the next one if it has just left.
  lock_gui();
  unlock_gui(true);
}

FXQuorvaneApp::FXQuorvaneApp(const FXWString& name, const FXWString& vendor)
    : FXApp(name, vendor), guiThread(pthread_self()) {}

FXQuorvaneApp::~FXQuorvaneApp() {
  // Never leave the file layer a call-back into a deleted application.
  if (hooksInstalled) restoreHooks();
  closeStatusWindow();
  destroyCached();
  deleteCached();
}

bool FXQuorvaneApp::isGuiThread() const { return pthread_equal(pthread_self(), guiThread) != 0; }

int FXQuorvaneApp::callOnGuiThread(Function f, void* arg) {
  if (isGuiThread()) return f(arg);
  lock_gui();
  lock_gui();
  const int r = f(arg);
  unlock_gui(false);
  unlock_gui(true);
  return r;
}

void* FXQuorvaneApp::workerEntry(void* p) {
  auto* call = static_cast<WorkerCall*>(p);
  const int r = call->function(call->argument);
  call->result = r;
  call->done.store(1, std::memory_order_release);
  wake_gui(call->app);
  return nullptr;
}

namespace {
// The GUI thread lets go of the lock while it waits for the worker to end: the worker's
// last wake-up needs it.
void join(pthread_t t) {
  unlock_gui(false);
  pthread_join(t, nullptr);
  lock_gui();
}
}  // namespace

int FXQuorvaneApp::runInWorker(Function f, void* arg) {
  // An event dispatched by a running worker's loop asks for another worker: let the first
  // one finish (its loop is below us on the stack and cannot see it end) and join it here.
  if (activeWorker) {
    WorkerCall* running = activeWorker;
    while (!running->done.load(std::memory_order_acquire)) runOneEvent();
    if (!running->joined) {
      join(running->thread);
      running->joined = true;
    }
  }
  WorkerCall call;
  call.function = f;
  call.argument = arg;
  call.app = this;
  // The worker starts with every signal blocked, so that SIGUSR1 and the console switch's
  // SIGUSR2 always reach the GUI thread.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  const int rc = pthread_create(&call.thread, nullptr, &workerEntry, &call);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (rc != 0) return f(arg);  // no thread to be had: the caller still gets the result
  WorkerCall* outer = activeWorker;
  activeWorker = &call;
  while (!call.done.load(std::memory_order_acquire)) runOneEvent();
  if (!call.joined) {
    join(call.thread);
    call.joined = true;
  }
  activeWorker = outer;
  return call.result;
}

bool FXQuorvaneApp::runWhileEvents(FXWindow* window) {
  if (!isGuiThread()) {
    wake_gui(this);
    return false;
  }
  return FXApp::runWhileEvents(window);
}

FXWindow* FXQuorvaneApp::getOwnerWindow() const {
  for (FXWindow* w = getModalWindow(); w; w = w->getOwner())
    if (w->shown()) return w;
  FXWindow* main = getMainWindow();
  if (main && main->shown()) return main;
  return getRootWindow();
}

void FXQuorvaneApp::create() {
  init_number_formats();
  FXApp::create();
  installHooks();
}

void FXQuorvaneApp::destroy() {
  if (hooksInstalled) restoreHooks();
  closeStatusWindow();
  // The cached images give their display resources back while the display is still there.
  destroyCached();
  FXApp::destroy();
  free_number_formats();
}

FXint FXQuorvaneApp::run() {
  setRunning();
  return FXApp::run();
}

FXRegistry* FXQuorvaneApp::createRegistry() { return new FXQRegistry(getAppName(), getVendorName()); }

void FXQuorvaneApp::installHooks() {
  previousApplication = current_application;
  current_application = this;
  savedPasswordHook = get_password_callback();
  set_password_callback(&password_hook_stub);
  hooksInstalled = true;
}

void FXQuorvaneApp::restoreHooks() {
  set_password_callback(savedPasswordHook);
  current_application = previousApplication;
  hooksInstalled = false;
}

// ---- image caches ----------------------------------------------------------------------

FXImage* FXQuorvaneApp::createImage(const void* key, FXuint opts, bool byName, std::size_t size) {
  if (!key) return nullptr;
  if (!opts) opts = IMAGE_OPAQUE;
  if (byName) {
    const std::string name(static_cast<const char*>(key));
    auto it = imagesByName.find(name);
    if (it != imagesByName.end()) return it->second;
    loaded_resource data = load_resource(name.c_str());
    if (!data) return nullptr;
    FXImage* image = new FXPNGImage(this, data.data(), data.size, opts, 1, 1);
    imagesByName[name] = image;
    return image;
  }
  auto it = imagesByAddress.find(key);
  if (it != imagesByAddress.end()) return it->second;
  FXImage* image = FXApp::createImage(key, opts, false, size);
  imagesByAddress[key] = image;
  return image;
}

FXIcon* FXQuorvaneApp::createIcon(const void* key, FXuint opts, FXColor transp, bool byName,
                                  std::size_t size) {
  if (!key) return nullptr;
  if (!opts) opts = IMAGE_OPAQUE;
  if (byName) {
    const std::string name(static_cast<const char*>(key));
    auto it = iconsByName.find(name);
    if (it != iconsByName.end()) return it->second;
    loaded_resource data = load_resource(name.c_str());
    if (!data) return nullptr;
    FXIcon* icon = new FXPNGIcon(this, data.data(), data.size, transp, opts, 1, 1);
    iconsByName[name] = icon;
    return icon;
  }
  auto it = iconsByAddress.find(key);
  if (it != iconsByAddress.end()) return it->second;
  FXIcon* icon = FXApp::createIcon(key, opts, transp, false, size);
  iconsByAddress[key] = icon;
  return icon;
}

bool FXQuorvaneApp::isCached(FXId* image) const {
  for (const auto& e : imagesByAddress)
    if (e.second == image) return true;
  for (const auto& e : imagesByName)
    if (e.second == image) return true;
  for (const auto& e : iconsByAddress)
    if (e.second == image) return true;
  for (const auto& e : iconsByName)
    if (e.second == image) return true;
  return false;
}

void FXQuorvaneApp::releaseImage(FXId* image) {
  if (image && !isCached(image)) FXApp::releaseImage(image);
}

void FXQuorvaneApp::destroyCached() {
  for (auto& e : imagesByAddress) e.second->destroy();
  for (auto& e : imagesByName) e.second->destroy();
  for (auto& e : iconsByAddress) e.second->destroy();
  for (auto& e : iconsByName) e.second->destroy();
}

void FXQuorvaneApp::deleteCached() {
  for (auto& e : imagesByAddress) delete e.second;
  for (auto& e : imagesByName) delete e.second;
  for (auto& e : iconsByAddress) delete e.second;
  for (auto& e : iconsByName) delete e.second;
  imagesByAddress.clear();
  imagesByName.clear();
  iconsByAddress.clear();
  iconsByName.clear();
}

// ---- status window ---------------------------------------------------------------------

int FXQuorvaneApp::beginStatus() {
  return callOnGuiThread([this] { return beginStatusBody(); });
}

void FXQuorvaneApp::endStatus(int depth) {
  callOnGuiThread([this, depth] { endStatusBody(depth); });
}

int FXQuorvaneApp::updateStatus(const FXQStatusInfo* info) {
  const int r = callOnGuiThread([this, info] { return updateStatusBody(info); });
  runWhileEvents(nullptr);
  return r;
}

int FXQuorvaneApp::beginStatusBody() {
  if (statusDepth == 0) {
    statusWindow = running ? createStatusWindow() : createSplashWindow();
    if (statusWindow) beginModal(statusWindow);
  }
  return ++statusDepth;
}

void FXQuorvaneApp::endStatusBody(int depth) {
  if (depth != 0) statusDepth = depth;
  if (statusDepth > 0) --statusDepth;
  if (statusDepth == 0) closeStatusWindow();
}

void FXQuorvaneApp::closeStatusWindow() {
  if (!statusWindow) return;
  FXQProgressDialog* w = statusWindow;
  statusWindow = nullptr;
  endModal(w);
  w->destroy();
  delete w;
}

int FXQuorvaneApp::updateStatusBody(const FXQStatusInfo* info) {
  FXQProgressDialog* w = statusWindow;
  if (!w || !info) return 0;
  const FXuint f = info->flags;
  if (f & FXQStatusInfo::TEXT) w->setText(info->text);
  if (!(f & (FXQStatusInfo::PROGRESS | FXQStatusInfo::KEEP_BAR)))
    w->hideProgress();
  else if (f & FXQStatusInfo::PROGRESS)
    w->setProgress(info->percent);
  if (f & FXQStatusInfo::ICON)
    w->setIcon(info->icon);
  else if (f & FXQStatusInfo::ANIMATION)
    w->setAnimation(info->strip, (f & FXQStatusInfo::FRAMES) ? info->frames : 0,
                    (f & FXQStatusInfo::DELAY) ? info->delay : 0);
  w->create();
  if (!w->shown()) {
    w->show(PLACEMENT_OWNER);
    runWhileEvents(nullptr);
  }
  return 0;
}

FXQProgressDialog* FXQuorvaneApp::createStatusWindow() {
  return new FXQProgressDialog(getOwnerWindow(), FXWString(message_text(157)),
                               FXuint(DECOR_TITLE) | DECOR_BORDER | PROGRESS_OWN_ANIMATION, 0, 0,
                               250, 0);
}

FXQProgressDialog* FXQuorvaneApp::createSplashWindow() {
  loaded_resource data = load_resource("splash.png");
  if (!data) return createStatusWindow();
  // The splash owns this image: it does not enter the caches.
  FXImage* image = new FXPNGImage(this, data.data(), data.size, FXuint(IMAGE_ALPHA) | IMAGE_OPAQUE, 1, 1);
  return new FXQSplashDialog(getOwnerWindow(), FXWString(message_text(157)), image, SPLASH_OWN_IMAGE);
}
