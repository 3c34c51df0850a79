// A cursor from PNG data: an alpha-blended picture on screens deeper than 4 bits, its
// stock shape on the 16-colour screen (and whenever the PNG cannot be decoded).
#pragma once

#include "toolkit/FXCursor.h"

class FXPNGCursor : public FXCursor {
  FXDECLARE(FXPNGCursor)
public:
  // size: the bytes of data (decoding never reads past them).
  FXPNGCursor(FXApp* a, const void* data, std::size_t size, FXStockCursor shape = CURSOR_ARROW,
              FXint hx = 0, FXint hy = 0);
  ~FXPNGCursor() override;
  void create() override;

protected:
  FXPNGCursor();
};
