#include "toolkit/FXDrawable.h"

#include "toolkit/FXStream.h"
#include "toolkit/FXVisual.h"

FXIMPLEMENT_ABSTRACT(FXDrawable, FXId, nullptr, 0)

FXDrawable::FXDrawable(FXApp* a, FXint w, FXint h)
    : FXId(a), visual(nullptr), width(w > 0 ? w : 0), height(h > 0 ? h : 0) {}

void FXDrawable::resize(FXint w, FXint h) {
  width = w > 0 ? w : 1;
  height = h > 0 ? h : 1;
}

void FXDrawable::save(FXStream& store) const {
  FXId::save(store);
  store.saveObject(visual);
  store << width << height;
}

void FXDrawable::load(FXStream& store) {
  FXId::load(store);
  FXObject* v = nullptr;
  store.loadObject(v);
  visual = dynamic_cast<FXVisual*>(v);
  store >> width >> height;
}
