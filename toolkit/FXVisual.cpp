/*
 * Tracks whether the visual is created and the depth read from the application's display; a saved
 * visual carries its flags and hint but neither depth nor colour limit.
 */
#include "toolkit/FXVisual.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxdiag.h"

FXIMPLEMENT(FXVisual, FXId, nullptr, 0)

FXVisual::FXVisual(FXApp* a, FXuint f, FXuint h) : FXId(a), flags(f), hint(h ? h : 1) {}

FXVisual::~FXVisual() = default;

void FXVisual::create() {
  // Without an open display created stays false, so a later call can still succeed.
  if (created || !app || !app->isDisplayOpen()) return;
  created = true;  // it owns no graphics-layer object
  depth = app->getVideoDepth();
}

void FXVisual::detach() { created = false; }

void FXVisual::destroy() { created = false; }

void FXVisual::setMaxColors(FXuint count) {
  if (created) fxerror("%s::setMaxColors: visual already initialized.\n", getClassName());
  maxcolors = count < 2 ? 2 : count;
}

void FXVisual::save(FXStream& store) const {
  FXId::save(store);
  store << flags << hint;
}

void FXVisual::load(FXStream& store) {
  FXId::load(store);
  store >> flags >> hint;
}
