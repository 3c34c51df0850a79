/*
 * Builds pointer cursors from stock character pictures or from caller or stream bitmaps, and turns
 * them into objects of the graphics layer. A constructor or loadPixels just fills in the
 * description; create then makes the layer object behind xid, which needs an open display. The
 * stock number picks the path: non-zero reads a picture from kStock, zero reads source and mask.
 * The owned flag says whether those two bitmaps are released by freePixels, so whatever replaces
 * the pointers has to keep the flag in step.
 */
#include "toolkit/FXCursor.h"

#include <cstring>
#include <memory>

#include "graphics/cursor.h"
#include "graphics/image.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxdiag.h"

FXIMPLEMENT(FXCursor, FXId, nullptr, 0)

namespace {

// clang-format off
const char* const k_arrow[] = {
    "#          ",
    "##         ",
    "#+#        ",
    "#++#       ",
    "#+++#      ",
    "#++++#     ",
    "#+++++#    ",
    "#++++++#   ",
    "#+++++++#  ",
    "#++++++++# ",
    "#+++++++++#",
    "#++++++####",
    "#+++#++#   ",
    "#++# #++#  ",
    "#+#  #++#  ",
    "##    #++# ",
    "#     #++# ",
    "       #++#",
    "        ## ",
};

const char* const k_ibeam[] = {
    "###   ###",
    "#++#+#++#",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "#++#+#++#",
    "###   ###",
};

// The hot spot of this picture is (6, 11), a '+' in the narrow waist. The '%' cells come out as
// mid grey in createStock but as black in fromStockPicture, which has one source bit per pixel.
const char* const k_hourglass[] = {
    "#############",
    "#############",
    " #+++++++++# ",
    " #+++++++++# ",
    " ##+++++++## ",
    "  #%%%%%%%#  ",
    "  ##%%%%%##  ",
    "   #%%%%%#   ",
    "   ##%%%##   ",
    "    ##+##    ",
    "     #+#     ",
    "     #+#     ",
    "    ##+##    ",
    "   ##+++##   ",
    "   #+++++#   ",
    "  ##+%%%+##  ",
    "  #+%%%%%+#  ",
    " ##%%%%%%%## ",
    " #%%%%%%%%%# ",
    " #+++++++++# ",
    "#############",
    "#############",
};

// The cell at the hot spot (8, 8) is a blank, so the pixel being pointed at stays visible through
// the cross.
const char* const k_cross[] = {
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "#################",
    "+++++++# #+++++++",
    "#################",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
    "       #+#       ",
};

const char* const k_updown[] = {
    "   ###   ",
    "  ##+##  ",
    " ##+++## ",
    "##+++++##",
    "#+++++++#",
    "####+####",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "   #+#   ",
    "####+####",
    "#+++++++#",
    "##+++++##",
    " ##+++## ",
    "  ##+##  ",
    "   ###   ",
};

const char* const k_leftright[] = {
    "   ###         ###   ",
    "  ##+#         #+##  ",
    " ##++#         #++## ",
    "##+++###########+++##",
    "#+++++++++++++++++++#",
    "##+++###########+++##",
    " ##++#         #++## ",
    "  ##+#         #+##  ",
    "   ###         ###   ",
};

const char* const k_move[] = {
    "          ###          ",
    "         ##+##         ",
    "        ##+++##        ",
    "       ##+++++##       ",
    "       #+++++++#       ",
    "       ####+####       ",
    "          #+#          ",
    "   ###    #+#    ###   ",
    "  ##+#    #+#    #+##  ",
    " ##++#    #+#    #++## ",
    "##+++######+######+++##",
    "#+++++++++++++++++++++#",
    "##+++######+######+++##",
    " ##++#    #+#    #++## ",
    "  ##+#    #+#    #+##  ",
    "   ###    #+#    ###   ",
    "          #+#          ",
    "       ####+####       ",
    "       #+++++++#       ",
    "       ##+++++##       ",
    "        ##+++##        ",
    "         ##+##         ",
    "          ###          ",
};

const char* const k_notallowed[] = {
    "      ########      ",
    "    ###++++++###    ",
    "   ##++++++++++##   ",
    "  ##++++++++++++##  ",
    " ##++++######++++## ",
    " #+++++##   ###+++# ",
    "##++++++##    #+++##",
    "#+++##+++##   ##+++#",
    "#+++###+++##   #+++#",
    "#+++# ##+++##  #+++#",
    "#+++#  ##+++## #+++#",
    "#+++#   ##+++###+++#",
    "#+++##   ##+++##+++#",
    "##+++#    ##++++++##",
    " #+++###   ##+++++# ",
    " ##++++######++++## ",
    "  ##++++++++++++##  ",
    "   ##++++++++++##   ",
    "    ###++++++###    ",
    "      ########      ",
};

const char* const k_diag_trbl[] = {
    "       #######",
    "       #+++++#",
    "       ##++++#",
    "        ##+++#",
    "       ##+#++#",
    "      ##+###+#",
    "     ##+## ###",
    "### ##+##     ",
    "#+###+##      ",
    "#++#+##       ",
    "#+++##        ",
    "#++++##       ",
    "#+++++#       ",
    "#######       ",
};

// This is k_diag_trbl mirrored left to right, and its hot spot column is mirrored with it: 13 - 6
// = 7.
const char* const k_diag_tlbr[] = {
    "#######       ",
    "#+++++#       ",
    "#++++##       ",
    "#+++##        ",
    "#++#+##       ",
    "#+###+##      ",
    "### ##+##     ",
    "     ##+## ###",
    "      ##+###+#",
    "       ##+#++#",
    "        ##+++#",
    "       ##++++#",
    "       #+++++#",
    "       #######",
};

// The entry for shape s is at index s - 1, so the order has to follow FXStockCursor. Width and
// height must match the strings in the picture, because the drawing loops index rows by these
// numbers without looking at string lengths.
const FXStockCursorPicture kStock[11] = {
    {11, 19, 0, 0, k_arrow},
    {11, 19, 0, 0, k_arrow},
    {9, 17, 4, 7, k_ibeam},
    {13, 22, 6, 11, k_hourglass},
    {17, 17, 8, 8, k_cross},
    {9, 21, 4, 10, k_updown},
    {21, 9, 10, 4, k_leftright},
    {23, 23, 11, 11, k_move},
    {20, 20, 10, 9, k_notallowed},
    {14, 14, 6, 6, k_diag_trbl},
    {14, 14, 7, 6, k_diag_tlbr},
};
// clang-format on

const FXint kMaxCursor = 32;

// Size of one bitmap whose rows are padded to whole bytes: 11 x 19 takes 2 * 19 = 38 bytes, and
// the largest, 32 x 32, takes 4 * 32 = 128. An empty size gives 0, which the callers test before
// allocating or reading.
std::size_t bitmapBytes(FXint w, FXint h) {
  if (w < 1 || h < 1) return 0;
  return static_cast<std::size_t>((w + 7) / 8) * static_cast<std::size_t>(h);
}

}  // namespace

const FXStockCursorPicture* fxstockCursorPicture(FXint shape) {
  if (shape < 1 || shape > 11) return nullptr;
  return &kStock[shape - 1];
}

FXCursor::FXCursor() = default;

// The size and hot spot are copied at once, so the getters answer before create. A shape outside
// 1..11 leaves them at 0, and the error is reported when createStock looks the shape up again.
FXCursor::FXCursor(FXApp* a, FXStockCursor shape) : FXId(a), stock(static_cast<FXuchar>(shape)) {
  if (const FXStockCursorPicture* p = fxstockCursorPicture(shape)) {
    width = p->width;
    height = p->height;
    hotx = p->hotx;
    hoty = p->hoty;
  }
}

// The casts just fit the pointers to the member type. Since owned stays 0, freePixels leaves the
// arrays alone, and the caller must keep them alive as long as create or savePixels may still read
// them.
FXCursor::FXCursor(FXApp* a, const FXuchar* src, const FXuchar* msk, FXint w, FXint h, FXint hx,
                   FXint hy)
    : FXId(a), source(const_cast<FXuchar*>(src)), mask(const_cast<FXuchar*>(msk)), width(w),
      height(h), hotx(hx), hoty(hy) {}

// Called from a destructor, destroy resolves to the version in this class, so an override in a
// derived class doesn't run here.
FXCursor::~FXCursor() {
  destroy();
  freePixels();
}

FXCursor* FXCursor::fromStockPicture(FXApp* a, FXint shape, FXint w, FXint h, FXint hx,
                                     FXint hy) {
  const FXStockCursorPicture* p = fxstockCursorPicture(shape);
  std::size_t n = bitmapBytes(w, h);
  // At least one byte is requested, so an empty size still yields two bitmaps. The loop sets bits
  // with |= and so depends on the memory starting out clear.
  FXuchar* src = static_cast<FXuchar*>(fxcalloc(n ? n : 1));
  FXuchar* msk = static_cast<FXuchar*>(fxcalloc(n ? n : 1));
  const FXint bpl = (w + 7) / 8;
  for (FXint y = 0; p && y < p->height; ++y)
    for (FXint x = 0; x < p->width; ++x) {
      // Shifts the picture so that its hot spot falls on (hx, hy). With the cross (hot spot 8) and
      // hx = 16, column 0 lands on tx = 8, which is bit 0 of byte 1. Cells that fall outside the w
      // x h bitmap are dropped, so a picture may be cut off at the edges.
      const FXint tx = x - p->hotx + hx, ty = y - p->hoty + hy;
      if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
      const char c = p->rows[y][x];
      if (c != '#' && c != '%' && c != '*' && c != '+') continue;
      // The lowest bit of a byte is its leftmost pixel, the same order that createStock uses for
      // its mask.
      const FXuchar bit = static_cast<FXuchar>(1u << (tx & 7));
      msk[ty * bpl + tx / 8] |= bit;
      // One bit can't hold four tones: '#' and '%' become black, while '*' and '+' stay clear in
      // the source and show as white because their mask bit is set.
      if (c == '#' || c == '%') src[ty * bpl + tx / 8] |= bit;
    }
  FXCursor* cur = new FXCursor(a, src, msk, w, h, hx, hy);
  // Hands the two bitmaps to the cursor; without the flag freePixels would drop the pointers and
  // leak them.
  cur->owned = 1;
  return cur;
}

// Both pointers and the flag are reset together, so a second call does nothing and loadPixels can
// install new bitmaps afterwards.
void FXCursor::freePixels() {
  if (owned) {
    fxfree(source);
    fxfree(mask);
  }
  source = mask = nullptr;
  owned = 0;
}

// Draws the picture in its four tones into an RGB image, with a separate mask for the drawn cells.
// The size and hot spot are taken from the table again, which overrides values that loadPixels
// read for a stock cursor.
void FXCursor::createStock(FXint shape) {
  const FXStockCursorPicture* p = fxstockCursorPicture(shape);
  if (!p) fxerror("%s::create: unable to create cursor.\n", getClassName());
  const FXint w = p->width, h = p->height, bpl = (w + 7) / 8;
  GrBitmap* bits = new GrBitmap(w, h);
  GrImage* picture = new GrImage(w, h, GR_IMAGE_NEAREST);
  std::unique_ptr<FXuchar[]> rgb(new FXuchar[static_cast<std::size_t>(w) * h * 3]());
  std::unique_ptr<FXuchar[]> maskBits(new FXuchar[static_cast<std::size_t>(bpl) * h]());
  for (FXint y = 0; y < h; ++y)
    for (FXint x = 0; x < w; ++x) {
      FXuchar v;
      switch (p->rows[y][x]) {
        case '#': v = 0x00; break;
        case '%': v = 0x7f; break;
        case '*': v = 0xc0; break;
        case '+': v = 0xff; break;
        // The continue belongs to the inner for loop: a blank cell leaves its mask bit clear, so
        // its colour bytes don't matter.
        default: continue;
      }
      FXuchar* e = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      e[0] = e[1] = e[2] = v;
      maskBits[y * bpl + x / 8] = static_cast<FXuchar>(maskBits[y * bpl + x / 8] | 1u << (x & 7));
    }
  bits->setBits(maskBits.get());
  set_image_pixels(picture, rgb.get(), 3);
  width = w;
  height = h;
  hotx = p->hotx;
  hoty = p->hoty;
  xid = create_cursor(picture, bits, p->hotx, p->hoty);
  // The picture and the mask are deleted here just on failure; after success they stay with the
  // new cursor.
  if (!xid) {
    delete picture;
    delete bits;
    fxerror("%s::create: unable to create cursor.\n", getClassName());
  }
}

void FXCursor::create() {
  // A repeated call keeps the existing cursor, and without an open display nothing is made, so
  // create can be called again later.
  if (xid || !app || !app->isDisplayOpen()) return;
  if (stock) {
    createStock(stock);
    return;
  }
  if (!source || !mask)
    fxerror("%s::create: cursor needs both source and mask.\n", getClassName());
  // The limits are checked here too, because the bitmap constructor accepts every size and
  // loadPixels lets 0 through.
  if (width > kMaxCursor || height > kMaxCursor || width < 1 || height < 1)
    fxerror("%s::create: cursor exceeds maximum size of 32x32 pixels\n", getClassName());
  GrBitmap* bits = new GrBitmap(width, height);
  bits->setBits(source);
  GrImage* picture = new GrImage(width, height, GR_IMAGE_NEAREST);
  if (GrContext* c = create_image_context(picture)) {
    // Set source bits black, clear ones white, whatever the screen's palette.
    c->setForeground(0xff000000);
    c->setBackground(0xffffffff);
    c->drawBitmap(0, 0, *bits);
    delete c;
  }
  // The same GrBitmap served as the source for the drawing above and now becomes the mask, so the
  // picture has to be drawn before this line.
  bits->setBits(mask);
  xid = create_cursor(picture, bits, hotx, hoty);
  if (!xid) {
    delete picture;
    delete bits;
    fxerror("%s::create: unable to create cursor.\n", getClassName());
  }
}

// Forgets the layer object without freeing it; a later destroy then finds nothing to do.
void FXCursor::detach() { xid = nullptr; }

void FXCursor::destroy() {
  if (!xid) return;
  // The cursor is a plain object of the graphics layer, freed even after the screen
  // closed (destroy_cursor stops showing it first).
  destroy_cursor(grCursor());
  xid = nullptr;
}

// The record is width, height, hot spot and stock number, followed for a bitmap cursor by source
// and mask of n bytes each. loadPixels must read the same order.
void FXCursor::savePixels(FXStream& store) const {
  store << width << height << hotx << hoty << stock;
  if (!stock) {
    std::size_t n = bitmapBytes(width, height);
    // A missing bitmap is saved as clear bits, so that the record keeps its length.
    std::unique_ptr<FXuchar[]> zero(new FXuchar[n ? n : 1]());
    store.save(source ? source : zero.get(), n);
    store.save(mask ? mask : zero.get(), n);
  }
}

void FXCursor::loadPixels(FXStream& store) {
  FXint w = 0, h = 0, hx = 0, hy = 0;
  FXuchar shape = 0;
  store >> w >> h >> hx >> hy >> shape;
  // On a truncated header the cursor keeps its former values, since the members are assigned
  // further down.
  if (store.eof()) return;
  // The stream is outside input: a cursor larger than the layer can draw is refused.
  if (w < 0 || h < 0 || w > kMaxCursor || h > kMaxCursor) {
    store.setError(FXStreamFormat);
    return;
  }
  width = w;
  height = h;
  hotx = hx;
  hoty = hy;
  stock = shape;
  // The old bitmaps go before the new ones are known, so a stock or empty record leaves both
  // pointers null.
  freePixels();
  if (stock) return;
  std::size_t n = bitmapBytes(w, h);
  if (!n) return;
  // Both bitmaps must still be in the stream before memory is taken for them; a 32 x 32 cursor
  // needs 2 * 128 = 256 bytes.
  if (2 * n > store.remaining()) {
    store.setError(FXStreamEnd);
    return;
  }
  source = static_cast<FXuchar*>(fxmalloc(n));
  mask = static_cast<FXuchar*>(fxmalloc(n));
  store.load(source, n);
  store.load(mask, n);
  owned = 1;
}

// The base class part comes first, and load reads the two parts in the same order.
void FXCursor::save(FXStream& store) const {
  FXId::save(store);
  savePixels(store);
}

void FXCursor::load(FXStream& store) {
  FXId::load(store);
  loadPixels(store);
}
