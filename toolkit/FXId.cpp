/*
 * Saves and loads display objects purely through FXObject, adding nothing.
 */
#include "toolkit/FXId.h"

FXIMPLEMENT_ABSTRACT(FXId, FXObject, nullptr, 0)

void FXId::save(FXStream& store) const { FXObject::save(store); }

void FXId::load(FXStream& store) { FXObject::load(store); }
