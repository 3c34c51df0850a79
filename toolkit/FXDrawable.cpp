#include "toolkit/FXDrawable.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXStream.h"
#include "toolkit/FXVisual.h"

FXIMPLEMENT_ABSTRACT(FXDrawable, FXId, nullptr, 0)

FXDrawable::FXDrawable(FXApp* a, FXint w, FXint h)
    : FXId(a), visual(nullptr), width(w > 0 ? w : 0), height(h > 0 ? h : 0) {}

void FXDrawable::resize(FXint w, FXint h) {
  width = w > 0 ? w : 1;
  height = h > 0 ? h : 1;
}

// The visual is the application's (an address, not a value): it is neither saved nor
// loaded as an object of its own, so a loaded drawable never owns a stray copy.
void FXDrawable::save(FXStream& store) const {
  FXId::save(store);
  store << width << height;
}

void FXDrawable::load(FXStream& store) {
  FXId::load(store);
  store >> width >> height;
  if (!visual && app) visual = app->getDefaultVisual();
}
