// One-bit images: rows of (width + 7) / 8 bytes, the lowest bit of a byte its leftmost
// pixel. Drawn in the foreground colour and used as stipples and masks.
#pragma once

#include "toolkit/FXDrawable.h"

class GrBitmap;

enum FXBitmapOption : FXuint { BITMAP_KEEP = 0x1, BITMAP_OWNED = 0x2 };

class FXBitmap : public FXDrawable {
  FXDECLARE(FXBitmap)
public:
  FXBitmap(FXApp* a, const void* pixels = nullptr, FXuint opts = 0, FXint w = 1, FXint h = 1);
  ~FXBitmap() override;

  FXuchar* getData() const { return data; }
  FXuint getOptions() const { return options; }
  FXint getBytesPerLine() const { return (width + 7) / 8; }
  bool getPixel(FXint x, FXint y) const;
  void setPixel(FXint x, FXint y, bool on);
  GrBitmap* grBitmap() const { return static_cast<GrBitmap*>(xid); }
  bool isCreated() const { return xid != nullptr; }

  void create() override;
  void detach() override;
  void destroy() override;
  virtual void render();
  void resize(FXint w, FXint h) override;
  // A bitmap is not drawn into through a context.
  GrContext* acquireContext() override { return nullptr; }
  void releaseContext(GrContext*) override {}

  void save(FXStream& store) const override;
  void load(FXStream& store) override;

protected:
  FXBitmap();
  FXuchar* data = nullptr;
  FXuint options = 0;
};
