// Pointer cursors: made from a pair of one-bit bitmaps (source and mask, at most 32x32)
// or from one of the stock shapes; the graphics layer draws them itself.
#pragma once

#include "toolkit/FXId.h"

class GrCursor;

// Stock shapes (shape 1 uses the picture of shape 2).
enum FXStockCursor {
  CURSOR_ARROW = 1,
  CURSOR_RARROW = 2,
  CURSOR_IBEAM = 3,
  CURSOR_WATCH = 4,
  CURSOR_CROSS = 5,
  CURSOR_UPDOWN = 6,
  CURSOR_LEFTRIGHT = 7,
  CURSOR_MOVE = 8,
  CURSOR_NOTALLOWED = 9,
  CURSOR_TRBL = 10,
  CURSOR_TLBR = 11
};

// The picture of a stock shape: width x height characters, row by row ('#' black,
// '%' grey 0x7f7f7f, '*' light grey 0xc0c0c0, '+' white, others transparent).
struct FXStockCursorPicture {
  FXint width, height, hotx, hoty;
  const char* const* rows;
};
// Null for numbers outside 1..11.
const FXStockCursorPicture* fxstockCursorPicture(FXint shape);

class FXCursor : public FXId {
  FXDECLARE(FXCursor)
public:
  explicit FXCursor(FXApp* a, FXStockCursor shape = CURSOR_ARROW);
  // Bitmaps of (w + 7) / 8 bytes a row, not copied and not owned.
  FXCursor(FXApp* a, const FXuchar* src, const FXuchar* msk, FXint w = 32, FXint h = 32,
           FXint hx = 0, FXint hy = 0);
  ~FXCursor() override;
  // A w x h bitmap cursor (owned bitmaps) drawn from a stock picture placed so that its
  // hot spot lands on (hx, hy): black and grey pixels set in the source, every drawn
  // pixel set in the mask.
  static FXCursor* fromStockPicture(FXApp* a, FXint shape, FXint w, FXint h, FXint hx, FXint hy);

  void create() override;
  void detach() override;
  void destroy() override;
  virtual void savePixels(FXStream& store) const;
  virtual void loadPixels(FXStream& store);
  void save(FXStream& store) const override;
  void load(FXStream& store) override;

  bool isCreated() const { return xid != nullptr; }
  GrCursor* grCursor() const { return static_cast<GrCursor*>(xid); }
  FXint getWidth() const { return width; }
  FXint getHeight() const { return height; }
  FXint getHotX() const { return hotx; }
  FXint getHotY() const { return hoty; }
  FXuchar getStockShape() const { return stock; }
  const FXuchar* getSource() const { return source; }
  const FXuchar* getMask() const { return mask; }

protected:
  FXCursor();
  // Makes the graphics-layer cursor of a stock shape.
  void createStock(FXint shape);
  void freePixels();

  FXuchar* source = nullptr;
  FXuchar* mask = nullptr;
  FXint width = 0;
  FXint height = 0;
  FXint hotx = 0;
  FXint hoty = 0;
  FXuchar stock = 0;
  FXuchar owned = 0;
};
