/*
 * Names the recovery tool from the message catalogue and reports a modal window's id only while
 * the application is modal for that one window.
 */
#include "recover/recover_app.h"

#include "resources/catalog.h"
#include "toolkit/FXWindow.h"

namespace {

enum : int { MSG_APP_NAME = 1065, MSG_VENDOR = 39 };

FXWString catalog(int n) { return FXWString(message_text(n)); }

}  // namespace

recover_app::recover_app() : FXQVoxApp(catalog(MSG_APP_NAME), catalog(MSG_VENDOR), FXWString(u"RECOVER")) {}

recover_app::~recover_app() = default;

void* recover_app::getModalHandle() {
  FXWindow* w = getModalWindow();
  return w && getModality() == MODAL_FOR_WINDOW ? w->id() : nullptr;
}
