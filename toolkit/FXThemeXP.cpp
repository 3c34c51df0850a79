/*
 * Paints widgets from one set of skin pictures whose strips hold one row per state, and answers
 * size and layout questions from the same pictures. A drawing slot picks a row from the widget's
 * state, and skinRow hands it to fxdrawSkinParts, which copies the corners and fills edges and
 * centre with flat lines. Scroll bars, header items, titles and windowed progress bars are
 * composed in a Scratch and copied once. Theme objects share the static image array, counted by
 * imageRefs, and create() has to run on the pictures before they can be drawn.
 */
#include "toolkit/FXThemeXP.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/context.h"
#include "graphics/image.h"
#include "resources/resource.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXDragCorner.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXFrame.h"
#include "toolkit/FXHeader.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXMDIButton.h"
#include "toolkit/FXMDIChild.h"
#include "toolkit/FXMenuButton.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXPNGImage.h"
#include "toolkit/FXPopup.h"
#include "toolkit/FXProgressBar.h"
#include "toolkit/FXRegion.h"
#include "toolkit/FXRootMDIClient.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXSlider.h"
#include "toolkit/FXSpinner.h"
#include "toolkit/FXTextField.h"
#include "toolkit/fxthemeimages.h"
#include "toolkit/FXVisual.h"

FXIMPLEMENT(FXThemeXP, FXTheme, nullptr, 0)

FXImage** FXThemeXP::images = nullptr;
// Number of theme objects holding the shared array. The step from 0 to 1 loads the pictures and
// the step back to 0 deletes them.
FXint FXThemeXP::imageRefs = 0;

namespace {

// FXColor keeps red in the low byte, so 0xffb99d7f is red 0x7f, green 0x9d, blue 0xb9 at full
// alpha.
const FXColor kOutline = 0xffb99d7f;
const FXColor kTitleShadow = 0xffb42814;
const FXColor kMenuActiveFill = 0xffeed2c1;
const FXColor kMenuActiveEdge = 0xffc56a31;

// Each value is narrowed to FXshort, so callers must keep positions and sizes within -32768 to
// 32767.
FXRectangle rect(FXint x, FXint y, FXint w, FXint h) {
  return FXRectangle{static_cast<FXshort>(x), static_cast<FXshort>(y), static_cast<FXshort>(w),
                     static_cast<FXshort>(h)};
}

// Edges are half open, so rectangles that merely touch do not meet: with a covering columns 0 to
// 9, x = 10 fails the test 10 < 0 + 10. An empty rectangle on either side meets nothing.
bool meets(const FXRectangle& a, FXint x, FXint y, FXint w, FXint h) {
  return w > 0 && h > 0 && a.w > 0 && a.h > 0 && x < a.x + a.w && a.x < x + w && y < a.y + a.h &&
         a.y < y + h;
}

// Where a check or radio button's layout placed its box (the label's icon place unless the
// button's class tells).
void boxPlace(FXLabel* l, FXint& x, FXint& y) {
  x = l->getIconX();
  y = l->getIconY();
  // The cast picks out FXCheckBox alone; a label of another class, or a check box's sibling, keeps
  // the icon place read above.
  if (FXCheckBox* b = dynamic_cast<FXCheckBox*>(l)) {
    x = b->getBoxX();
    y = b->getBoxY();
  }
}

// ---- skin pixels --------------------------------------------------------------------------

// A skin's pixels as straight RGBA: from its client buffer when it keeps one, else from its
// graphics-layer image.
class SkinPixels {
public:
  // The pixels are fetched once, at construction, so the object is cheap to sample but must not
  // outlive the skin it points to. The extra element keeps the buffer non-empty even for a picture
  // without area.
  explicit SkinPixels(const FXImage* s) : skin(s) {
    if (!skin->getData() && skin->grImage()) {
      copy.resize(static_cast<size_t>(skin->getWidth()) * skin->getHeight() + 1);
      // The step is between pixels, not rows: the copy is one FXColor a pixel.
      get_image_pixels(skin->grImage(), reinterpret_cast<uint8_t*>(copy.data()), 4);
    }
  }
  FXColor at(FXint x, FXint y) const {
    // A sample outside the picture gives 0, fully transparent. bandFill then leaves the screen
    // alone for a blending skin and paints the context's background colour for the others.
    if (x < 0 || y < 0 || x >= skin->getWidth() || y >= skin->getHeight()) return 0;
    FXColor c;
    if (skin->getData())
      c = skin->getPixel(x, y);
    else if (!copy.empty())
      c = copy[static_cast<size_t>(y) * skin->getWidth() + x];
    else
      return 0;
    // Without IMAGE_ALPHA the alpha byte has no meaning, so it is forced to 255 and over() and
    // bandFill treat the pixel as solid.
    if (!(skin->getOptions() & IMAGE_ALPHA)) c |= 0xff000000u;
    return c;
  }

private:
  const FXImage* skin;
  std::vector<FXColor> copy;
};

// c over the background colour bg.
FXColor over(FXColor c, FXColor bg) {
  // Adding 127 before dividing rounds to the nearest value. A channel of 200 over 100 at alpha 130
  // gives (26000 + 12500 + 127) / 255 = 151, where plain truncation would give 150.
  FXuint a = FXALPHAVAL(c);
  if (a == 255) return c;
  auto ch = [&](FXuint s, FXuint d) { return (s * a + d * (255 - a) + 127) / 255; };
  return FXRGB(ch(FXREDVAL(c), FXREDVAL(bg)), ch(FXGREENVAL(c), FXGREENVAL(bg)),
               ch(FXBLUEVAL(c), FXBLUEVAL(bg)));
}

// One band line (a rectangle of one colour) in a skin's colour. A skin that blends over the
// screen leaves fully transparent pixels alone and blends partial ones over what is there.
void bandFill(FXDCWindow& dc, const FXImage* skin, FXColor c, FXint x, FXint y, FXint w, FXint h) {
  if (w <= 0 || h <= 0) return;
  const FXuint o = skin->getOptions();
  const FXuint a = FXALPHAVAL(c);
  // Opaque drawing mixes the colour with the context's background colour, not with the pixels on
  // screen, so callers have to set the background before they draw a skin. The foreground is
  // changed on this path and on the blending one, which is why the blitters save and restore it.
  if (!(o & IMAGE_ALPHA) || (o & IMAGE_OPAQUE) || a == 255) {
    dc.setForeground(over(c, dc.getBackground()) | 0xff000000u);
    dc.fillRectangle(x, y, w, h);
    return;
  }
  if (a == 0) return;
  // The foreground carries the colour as solid and the pixel's alpha goes into the blend options,
  // so the transparency is applied once.
  dc.setForeground(c | 0xff000000u);
  GrBlendOptions bo{1, 0, 1, static_cast<uint8_t>(a)};
  dc.getContext()->blendImage(GrRect{x, y, x + w, y + h}, nullptr, 0, 0, bo);
}

// A part of a skin at native size: blended for skins with alpha, copied otherwise.
void corner(FXDCWindow& dc, const FXImage* skin, FXint x, FXint y, FXint w, FXint h, FXint sx,
            FXint sy) {
  // fxdrawSkin passes widths and heights of cw - 1 and ch - 1, which are 0 for a one-pixel corner,
  // so empty parts have to be accepted here.
  if (w <= 0 || h <= 0) return;
  if (skin->getOptions() & IMAGE_ALPHA) {
    // The first option is 0 for a skin marked IMAGE_OPAQUE and 1 for one that blends over the
    // screen, matching the choice bandFill makes for the edges between the corners.
    FXBlendOptions bo{static_cast<FXuchar>((skin->getOptions() & IMAGE_OPAQUE) ? 0 : 1), 0, 0, 0};
    dc.blendImage(rect(x, y, w, h), skin, sx, sy, bo);
  } else {
    dc.drawImage(rect(x, y, w, h), skin, sx, sy);
  }
}

// An entry may exist and have a size before it has a graphics-layer image. Size queries therefore
// need just getImage, while drawing has to pass this test.
bool skinUsable(const FXImage* skin) { return skin && skin->grImage(); }

// An off-screen picture of a widget part, composed and then copied once.
struct Scratch {
  // The image is at least 1 by 1 whatever is asked for, but an empty request creates no context:
  // ok is false and dc stays null. Callers must check ok, or the sizes themselves, before using
  // dc.
  Scratch(FXApp* app, FXint w, FXint h) : image(app, nullptr, 0, FXMAX(w, 1), FXMAX(h, 1)) {
    ok = w > 0 && h > 0;
    if (ok) {
      image.create();
      dc = new FXDCWindow(&image);
    }
  }
  // The context draws on the image member, and the destructor body runs before members are
  // destroyed, so the context goes first.
  ~Scratch() { delete dc; }
  FXImage image;
  FXDCWindow* dc = nullptr;
  bool ok;
};

// Copies the part of a scratch picture inside the context's clip to (x, y).
void copyClipped(FXDCWindow& dc, Scratch& s, FXint x, FXint y) {
  FXRectangle clip;
  dc.getClipRectangle(clip);
  // Intersects the clip with the picture and shifts the source by the same amount. A picture 40
  // wide at x = 30 under a clip of columns 40 to 59 gives x1 = 40 and x2 = 60: 20 columns are
  // copied, starting at source column 10.
  FXint x1 = FXMAX(clip.x, x), y1 = FXMAX(clip.y, y);
  FXint x2 = FXMIN(clip.x + clip.w, x + s.image.getWidth());
  FXint y2 = FXMIN(clip.y + clip.h, y + s.image.getHeight());
  if (x2 <= x1 || y2 <= y1) return;
  dc.drawImage(rect(x1, y1, x2 - x1, y2 - y1), &s.image, x1 - x, y1 - y);
}

// The state row of a widget: pressed, disabled, hot, normal.
FXint stateRow(FXWindow* w, bool pressed) {
  // The order of the tests is the priority: a pressed widget shows row 2 even when disabled or
  // under the cursor, and a disabled one shows row 3 even under the cursor.
  if (pressed) return 2;
  if (!w->isEnabled()) return 3;
  if (w->getApp() && w->getApp()->getCursorWindow() == w) return 1;
  return 0;
}

// Source rectangle of one row of a strip.
FXRectangle rowRect(FXint index, FXint row) {
  // Row n starts n row heights down the strip. A missing picture yields an empty rectangle, but
  // nothing checks that the row exists, so callers must pass one the strip has.
  FXImage* img = FXThemeXP::getImage(index);
  FXint rh = FXThemeXP::rowHeight(index);
  return rect(0, row * rh, img ? img->getWidth() : 0, rh);
}

// Common path from a widget's state to the screen. It draws nothing when the picture is not
// usable, and it relies on the background already set on the context for skins that are mixed with
// it.
void skinRow(FXDCWindow& dc, FXint index, FXint row, FXint x, FXint y, FXint w, FXint h,
             FXuint parts = SKIN_ALL) {
  FXImage* img = FXThemeXP::getImage(index);
  if (!skinUsable(img)) return;
  fxdrawSkinParts(dc, rect(x, y, w, h), img, rowRect(index, row), parts);
}

}  // namespace

// ---- blitters -----------------------------------------------------------------------------

namespace {
// Where both blitters put a skin's parts: the corner size on each axis (half the smaller of
// source, skin and destination), the destination's outer top-left and the inner edges the
// corners end at, and the source's far corner.
struct SkinGrid {
  // The blitters unpack this struct with structured bindings, which go by declaration order, so
  // reordering the members would silently swap coordinates. The inner edges are also computed from
  // cw and ch, which therefore must be initialised first. For a 20-wide source and skin on a
  // destination at x = 0 and 100 wide, cw is 10, xi0 is 10, xi1 is 90 and sxr is src.x + 10.
  FXint cw, ch;
  FXint x0, y0, xi0, xi1, yi0, yi1;
  FXint sxr, syb;
  SkinGrid(const FXRectangle& dest, const FXImage* skin, const FXRectangle& src)
      : cw(FXMIN(FXMIN(src.w / 2, skin->getWidth() / 2), dest.w / 2)),
        ch(FXMIN(FXMIN(src.h / 2, skin->getHeight() / 2), dest.h / 2)),
        x0(dest.x),
        y0(dest.y),
        xi0(dest.x + cw),
        xi1(dest.x + dest.w - cw),
        yi0(dest.y + ch),
        yi1(dest.y + dest.h - ch),
        sxr(src.x + src.w - cw),
        syb(src.y + src.h - ch) {}
};
}  // namespace

// Draws the chosen parts of a skin around a destination of any size. Corners keep their native
// pixels, while each line of an edge takes one sampled colour and is stretched. A corner needs
// both of its sides in parts and is drawn under just one of them, so it is never blended twice.
void fxdrawSkinParts(FXDCWindow& dc, const FXRectangle& dest, const FXImage* skin,
                     const FXRectangle& src, FXuint parts) {
  if (!parts || !skinUsable(skin)) return;
  const auto [cw, ch, x0, y0, xi0, xi1, yi0, yi1, sxr, syb] = SkinGrid(dest, skin, src);
  // Corners of one pixel or less are refused, so nothing is drawn when the source, the skin or the
  // destination is under 4 pixels on either axis: 3 / 2 is 1, 4 / 2 is 2.
  if (cw <= 1 || ch <= 1) return;
  const FXColor fg = dc.getForeground();
  SkinPixels px(skin);
  // The sampling point just inside the top-left corner: its row supplies the colours of the side
  // edges, its column those of the top and bottom, and the pixel itself the centre.
  const FXint sxi = src.x + cw, syi = src.y + ch;
  if (parts & SKIN_LEFT) {
    // A destination exactly two corners high has yi0 equal to yi1, so there is no edge left to
    // fill between the corners.
    if (yi0 < yi1)
      for (FXint k = 0; k < cw; ++k)
        bandFill(dc, skin, px.at(src.x + k, syi), x0 + k, yi0, 1, yi1 - yi0);
    if (parts & SKIN_TOP) corner(dc, skin, x0, y0, cw, ch, src.x, src.y);
  }
  if (parts & SKIN_RIGHT) {
    if (yi0 < yi1)
      for (FXint k = 0; k < cw; ++k)
        bandFill(dc, skin, px.at(sxr + k, syi), xi1 + k, yi0, 1, yi1 - yi0);
    if (parts & SKIN_BOTTOM) corner(dc, skin, xi1, yi1, cw, ch, sxr, syb);
  }
  if (parts & SKIN_TOP) {
    if (xi0 < xi1)
      for (FXint k = 0; k < ch; ++k)
        bandFill(dc, skin, px.at(sxi, src.y + k), xi0, y0 + k, xi1 - xi0, 1);
    if (parts & SKIN_RIGHT) corner(dc, skin, xi1, y0, cw, ch, sxr, src.y);
  }
  if (parts & SKIN_BOTTOM) {
    if (xi0 < xi1)
      for (FXint k = 0; k < ch; ++k)
        bandFill(dc, skin, px.at(sxi, syb + k), xi0, yi1 + k, xi1 - xi0, 1);
    if (parts & SKIN_LEFT) corner(dc, skin, x0, yi1, cw, ch, src.x, syb);
  }
  if ((parts & SKIN_CENTER) && xi0 < xi1 && yi0 < yi1)
    bandFill(dc, skin, px.at(sxi, syi), xi0, yi0, xi1 - xi0, yi1 - yi0);
  // bandFill leaves its last colour in the foreground, so the caller's is put back.
  dc.setForeground(fg);
}

// Works like fxdrawSkinParts with all parts, but the grid is moved one pixel right and down and
// one-pixel corners are accepted. The top-left corner is cw + 1 by ch + 1 and the parts on the far
// sides lose a pixel in return.
void fxdrawSkin(FXDCWindow& dc, const FXRectangle& dest, const FXImage* skin,
                const FXRectangle& src, bool) {
  // Blending is the corners' own (alpha skins); the picture is drawn straight on the
  // context, which already holds the widget's background.
  if (!skinUsable(skin)) return;
  const auto [cw, ch, x0, y0, xi0, xi1, yi0, yi1, sxr, syb] = SkinGrid(dest, skin, src);
  if (cw <= 0 || ch <= 0) return;
  const FXColor fg = dc.getForeground();
  SkinPixels px(skin);
  // The parts still add up to the full width. With a destination 100 wide and cw = 10, the left
  // corner covers columns 0 to 10, the bands 11 to 90 and the right corner 91 to 99.
  corner(dc, skin, x0, y0, cw + 1, ch + 1, src.x, src.y);
  corner(dc, skin, xi1 + 1, y0, cw - 1, ch + 1, sxr + 1, src.y);
  corner(dc, skin, xi1 + 1, yi1 + 1, cw - 1, ch - 1, sxr + 1, syb + 1);
  corner(dc, skin, x0, yi1 + 1, cw + 1, ch - 1, src.x, syb + 1);
  if (xi0 < xi1) {
    // Top band rows y0..yi0 and bottom band rows yi1 + 1..y1 - 1, each in the colour of the
    // skin's middle column of that row.
    for (FXint k = 0; k <= ch; ++k)
      bandFill(dc, skin, px.at(src.x + cw, src.y + k), xi0 + 1, y0 + k, xi1 - xi0, 1);
    for (FXint k = 1; k < ch; ++k)
      bandFill(dc, skin, px.at(src.x + cw, syb + k), xi0 + 1, yi1 + k, xi1 - xi0, 1);
  }
  if (yi0 < yi1) {
    // The left edge has cw + 1 columns, including k = cw, and the right edge starts at k = 1, so
    // the two match the widened and narrowed corners above and below them.
    for (FXint k = 0; k <= cw; ++k)
      bandFill(dc, skin, px.at(src.x + k, src.y + ch), x0 + k, yi0 + 1, 1, yi1 - yi0);
    for (FXint k = 1; k < cw; ++k)
      bandFill(dc, skin, px.at(sxr + k, src.y + ch), xi1 + k, yi0 + 1, 1, yi1 - yi0);
    if (xi0 < xi1)
      bandFill(dc, skin, px.at(src.x + cw, src.y + ch), xi0, yi0, xi1 - xi0 + 1, yi1 - yi0 + 1);
  }
  dc.setForeground(fg);
}

void fxdrawSkinFace(FXDCWindow& dc, const FXRectangle& dest, const FXImage* skin,
                    const FXRectangle& src) {
  // The skin's options are read before either blitter gets to check the pointer, so null has to be
  // caught here. Skins without IMAGE_OPAQUE take the shifted grid of fxdrawSkin, opaque ones the
  // plain grid.
  if (!skin) return;
  if (!(skin->getOptions() & IMAGE_OPAQUE))
    fxdrawSkin(dc, dest, skin, src, false);
  else
    fxdrawSkinParts(dc, dest, skin, src, SKIN_ALL);
}

// Covers the destination at native size instead of stretching edges. Empty sources are turned away
// because a zero width would never advance the loop and a zero height would divide by zero in the
// remainder.
void fxdrawSkinTiled(FXDCWindow& dc, const FXRectangle& dest, const FXImage* skin,
                     const FXRectangle& src) {
  if (!skinUsable(skin) || dest.w <= 0 || dest.h <= 0 || src.w <= 0 || src.h <= 0) return;
  // A one-pixel-wide source needs no copying: each destination row becomes one flat line, and k %
  // src.h starts the picture again when the destination is taller. With src.h = 20, row 25 takes
  // the colour of row 5.
  if (src.w < 2) {
    const FXColor fg = dc.getForeground();
    SkinPixels px(skin);
    for (FXint k = dest.h - 1; k >= 0; --k) {
      dc.setForeground(over(px.at(src.x, src.y + k % src.h), dc.getBackground()) | 0xff000000u);
      dc.fillRectangle(dest.x, dest.y + k, dest.w, 1);
    }
    dc.setForeground(fg);
    return;
  }
  // Tiles repeat across the width and the last one is cut to fit. A source 8 wide on a destination
  // 20 wide gives tiles at 0, 8 and 16, the last 4 wide. Downwards at most one source height is
  // drawn.
  for (FXint x = 0; x < dest.w; x += src.w)
    corner(dc, skin, dest.x + x, dest.y, FXMIN(src.w, dest.w - x), FXMIN(src.h, dest.h), src.x,
           src.y);
}

// ---- the image set ------------------------------------------------------------------------

FXThemeXP::FXThemeXP(FXApp* a) : FXTheme(a) { acquireImages(); }

FXThemeXP::~FXThemeXP() { releaseImages(); }

// Joins this theme to the shared picture set. holdsImages makes a second call harmless, so one
// object never counts twice in imageRefs.
void FXThemeXP::acquireImages() {
  if (holdsImages) return;
  holdsImages = true;
  // The old count is tested, so only the call that finds 0 goes on to load; later themes just
  // share the array.
  if (imageRefs++ > 0) return;
  images = new FXImage*[IMAGE_COUNT];
  for (FXint i = 0; i < IMAGE_COUNT; ++i) {
    images[i] = nullptr;
    // Pixels stay with the images: the blitters sample the edges from them.
    if (i == IMG_LOGO) {
      // An absent logo is no image at all: it is neither created nor drawn.
      if (logo_png)
        images[i] = new FXPNGImage(app, logo_png.data(), logo_png.size, 0x18 | IMAGE_KEEP);
    } else if (fxthemeImages[i].data) {
      images[i] = new FXPNGImage(app, fxthemeImages[i].data, fxthemeImages[i].size,
                                 fxthemeImages[i].options | IMAGE_KEEP);
    }
    // Undecodable data leaves no pixels: such an entry is dropped like the missing logo.
    if (images[i] && (!images[i]->getData() || images[i]->getWidth() < 1)) {
      delete images[i];
      images[i] = nullptr;
    }
  }
}

// Counterpart of acquireImages, and harmless when this object holds nothing. The last holder
// deletes the pictures and nulls the array, after which getImage answers null instead of reaching
// freed memory.
void FXThemeXP::releaseImages() {
  if (!holdsImages) return;
  holdsImages = false;
  if (--imageRefs > 0) return;
  for (FXint i = 0; i < IMAGE_COUNT; ++i) delete images[i];
  delete[] images;
  images = nullptr;
}

// Null means no array, an index out of range, or an entry that was absent or dropped on loading,
// so callers must check the result. The pointer remains the property of the set and must not be
// deleted.
FXImage* FXThemeXP::getImage(FXint index) {
  if (!images || index < 0 || index >= IMAGE_COUNT) return nullptr;
  return images[index];
}

FXint FXThemeXP::rowHeight(FXint index) {
  FXImage* img = getImage(index);
  if (!img) return 0;
  // The logo is a single picture and does not use the table's row count. For the others a count of
  // 0 is raised to 1 so the division below stays defined; 100 pixels in 4 rows give 25.
  FXint rows = index == IMG_LOGO ? 1 : FXMAX(fxthemeImages[index].rows, 1);
  return img->getHeight() / rows;
}

void FXThemeXP::create() {
  // A call made before the display is open does nothing, so create() has to be called again once
  // it is.
  if (!images || !app || !app->isDisplayOpen()) return;
  for (FXint i = 0; i < IMAGE_COUNT; ++i)
    if (images[i]) images[i]->create();
}

// The images are shared, so this acts on them for all holders of the set. The FXImage objects stay
// in the array and create() can be called on them again.
void FXThemeXP::destroy() {
  if (!images) return;
  for (FXint i = 0; i < IMAGE_COUNT; ++i)
    if (images[i]) images[i]->destroy();
}

// ---- colours and small answers ---------------------------------------------------------------

bool FXThemeXP::getColor(FXint index, FXColor& color) {
  // Just four indexes write a colour. Indexes 3 to 7 are answered with true but leave the argument
  // as it came, so the caller must have set it first; an index outside 0 to 8 gives false.
  switch (index) {
    case THEMECOLOR_BASE: color = 0xffe6f6f8; return true;
    case THEMECOLOR_BORDER: color = 0xff743c00; return true;
    case THEMECOLOR_HILITE: color = 0xffffffff; return true;
    case THEMECOLOR_PACKERBORDER: color = kOutline; return true;
    default: return index >= 3 && index <= 7;  // the caller's colour stays
  }
}

// stateRow picks the hot row by comparing the widget with the application's cursor window, so
// widgets have to repaint on enter and leave for that row to appear and vanish.
bool FXThemeXP::hasHotTracking(FXint) { return true; }

bool FXThemeXP::drawDoubleSunkenFrame(FXDCWindow&, FXint, FXint, FXint, FXint) { return false; }

bool FXThemeXP::getCheckSize(FXint& size, FXint kind) {
  // Kind 0 selects the radio picture and any other value the check picture. The width is the whole
  // answer because drawCheck treats a box as a square of that side.
  FXImage* img = getImage(kind == 0 ? IMG_RADIO : IMG_CHECK);
  if (!img) return false;
  size = img->getWidth();
  return true;
}

bool FXThemeXP::getScrollbarSize(FXint& size) {
  // The arrow background's width serves as the bar's breadth, so the arrow skin fits across the
  // bar at native size.
  FXImage* img = getImage(IMG_ARROW_BACK);
  if (!img) return FXTheme::getScrollbarSize(size);
  size = img->getWidth();
  return true;
}

bool FXThemeXP::drawTextField(FXDCWindow& dc, FXint x, FXint y, FXint w, FXint h, FXTextField*) {
  dc.setForeground(kOutline);
  // drawRectangle's outline reaches one pixel past the given width and height, so subtracting 1
  // keeps it inside: a field 100 wide at x = 0 is outlined on columns 0 and 99. The interior is
  // left to the caller.
  dc.drawRectangle(x, y, w - 1, h - 1);
  return true;
}

// ---- check and radio boxes ---------------------------------------------------------------------

bool FXThemeXP::drawCheck(FXDCWindow& dc, FXWindow* button, FXint kind, FXuchar check) {
  FXLabel* l = dynamic_cast<FXLabel*>(button);
  const FXint index = kind == 1 ? IMG_CHECK : IMG_RADIO;
  FXImage* img = getImage(index);
  // Returning false before anything is drawn lets the widget fall back cleanly on its stock look.
  if (!l || !skinUsable(img)) return false;
  const bool windowless = l->isWindowless();
  const FXint box = img->getWidth();
  // The strip holds the four states three times: unchecked from row 0, checked from row 4 and
  // "maybe" from row 8. A checked box under the cursor uses row 5, and a disabled "maybe" box row
  // 11. A radio box has no third look, so a check value of 2 gives it the checked rows.
  FXint row = stateRow(l, (l->getFlags() & FLAG_PRESSED) != 0);
  if (check == 2 && kind == 1)
    row += 8;  // the "maybe" look
  else if (check)
    row += 4;
  FXRectangle clip;
  dc.getClipRectangle(clip);
  dc.setBackground(l->getBackColor());
  if (!windowless) {
    // Everything but the box and the label gets the back colour first.
    dc.setForeground(l->getBackColor());
    dc.fillRectangle(clip.x, clip.y, clip.w, clip.h);
  }
  FXint bx, by;
  boxPlace(l, bx, by);
  // A windowless button has not filled its area, so its box is blended over what its parent
  // painted.
  FXBlendOptions bo{static_cast<FXuchar>(windowless ? 1 : 0), 0, 0, 0};
  dc.blendImage(rect(bx, by, box, box), img, 0, row * box, bo);
  if (l->getText().length()) {
    if (l->getFont()) dc.setTextFont(l->getFont());
    if (!l->isEnabled()) {
      // Disabled text is drawn twice for an etched look: first in the highlight colour one pixel
      // right and down, then in the shadow colour at its true place on top. The origin has to be
      // moved back between the two, or everything after it would be displaced.
      dc.setForeground(l->getHiliteColor());
      dc.moveOrigin(1, 1);
      l->drawText(dc, clip.x, clip.y, clip.w, clip.h, windowless);
      dc.moveOrigin(-1, -1);
      if (!windowless) {
        // The shifted pass starts one pixel in, so the first row and column of the text area are
        // repainted in the back colour.
        dc.setForeground(l->getBackColor());
        dc.fillRectangle(l->getTextX(), l->getTextY(), l->getTextWidth(), 1);
        dc.fillRectangle(l->getTextX(), l->getTextY(), 1, l->getTextHeight());
      }
      dc.setForeground(l->getShadowColor());
      l->drawText(dc, clip.x, clip.y, clip.w, clip.h, true);
    } else {
      dc.setForeground(l->getTextColor());
      l->drawText(dc, clip.x, clip.y, clip.w, clip.h, windowless);
    }
  }
  if (l->hasFocus() && l->isEnabled()) {
    // Focus is marked around the label, one pixel out. Without a label it goes around the box, two
    // pixels out, so a 13-pixel box gets a 17-pixel rectangle.
    if (l->getText().length())
      dc.drawFocusRectangle(l->getTextX() - 1, l->getTextY() - 1, l->getTextWidth() + 2,
                            l->getTextHeight() + 2);
    else
      dc.drawFocusRectangle(bx - 2, by - 2, box + 4, box + 4);
  }
  // The frame comes last so that neither the fill nor the text can cover it.
  l->drawFrame(dc, 0, 0, l->getWidth(), l->getHeight());
  return true;
}

// ---- scrollbars ----------------------------------------------------------------------------------

bool FXThemeXP::drawScrollbar(FXDCWindow& dc, FXScrollbar* bar, FXuchar pressed, FXint pos,
                              FXint size) {
  FXWindow* w = bar;
  return w && paintScrollbar(dc, w, pressed, pos, size);
}

// Composes the whole bar in a Scratch and copies the clipped part once, so no half-drawn state
// reaches the screen. pos is the thumb's offset from the start of the bar, first arrow included,
// and size its length.
bool FXThemeXP::paintScrollbar(FXDCWindow& dc, FXWindow* bar, FXuchar pressed, FXint pos,
                               FXint size) {
  const bool horizontal = (bar->getOptions() & SCROLLBAR_HORIZONTAL) != 0;
  const FXint W = bar->getWidth(), H = bar->getHeight();
  if (!getImage(IMG_ARROW_BACK)) return false;
  Scratch s(app, W, H);
  // A bar without area has nothing to show, and its scratch has no context, so it counts as drawn.
  if (!s.ok) return true;
  FXDCWindow& d = *s.dc;
  const bool hot = (app && app->getCursorWindow() == bar) ||
                   (bar->getParent() && (bar->getParent()->getFlags() & FLAG_ACTIVE));
  // Bits of pressed: 1 is the arrow at the far end, 2 the arrow at the start, 4 the track after
  // the thumb, 8 the track before it, 16 the thumb. A held part shows row 2 while the others keep
  // the bar's normal, hot or disabled row.
  auto partRow = [&](FXuint bit) -> FXint {
    if (pressed & bit) return 2;
    if (!bar->isEnabled()) return 3;
    return hot ? 1 : 0;
  };
  d.setForeground(bar->getBackColor());
  d.fillRectangle(0, 0, W, H);
  d.setBackground(bar->getBackColor());
  const FXint b = horizontal ? H : W;  // breadth
  const FXint L = horizontal ? W : H;  // length
  // A rectangle along the bar: offset and extent along its length, the whole breadth.
  auto along = [&](FXint at, FXint len, FXint& x, FXint& y, FXint& w, FXint& h) {
    // Everything below is written once in terms of length and breadth; this maps it to x and y for
    // either orientation.
    if (horizontal) {
      x = at; y = 0; w = len; h = b;
    } else {
      x = 0; y = at; w = b; h = len;
    }
  };
  FXint x, y, w, h;
  // Track and thumb appear only when the thumb is shorter than the space between the arrows. With
  // L = 200 and b = 15 that space is 170, so a thumb of 170 or more leaves the plain back colour
  // there.
  if (size < L - 2 * b) {
    const FXint track = horizontal ? IMG_HTRACK : IMG_VTRACK;
    // With L = 200, b = 15, pos = 50 and size = 40, the part after the thumb runs from 90 for 95
    // pixels up to the far arrow at 185, and the part before it from 15 for 35 pixels.
    along(pos + size, L - b - pos - size, x, y, w, h);
    skinRow(d, track, partRow(4), x, y, w, h);
    along(b, pos - b, x, y, w, h);
    skinRow(d, track, partRow(8), x, y, w, h);
    along(pos, size, x, y, w, h);
    const FXint thumbRow = partRow(16);
    skinRow(d, horizontal ? IMG_HTHUMB : IMG_VTHUMB, thumbRow, x, y, w, h);
    FXImage* grip = getImage(horizontal ? IMG_HGRIP : IMG_VGRIP);
    if (skinUsable(grip)) {
      const FXint gr = rowHeight(horizontal ? IMG_HGRIP : IMG_VGRIP);
      // The grip takes at most half the thumb's length, so it shrinks on small thumbs: a grip row
      // of 8 stays 8 on a thumb of 40 but is cut to 5 on a thumb of 10. The calls below treat a
      // grip cell as square, using the picture's width across the bar.
      const FXint gl = FXMIN(gr, size / 2);
      if (gl > 0) {
        if (horizontal)
          corner(d, grip, pos + (size - gl) / 2, (b - grip->getWidth()) / 2, gl, grip->getWidth(),
                 0, thumbRow * gr);
        else
          corner(d, grip, (b - grip->getWidth()) / 2, pos + (size - gl) / 2, grip->getWidth(), gl,
                 0, thumbRow * gr);
      }
    }
  }
  // Arrows are square until the bar gets too short for two of them, then each takes half. A bar 20
  // long and 15 broad gets two arrows of 10.
  const FXint a = FXMIN(b, L / 2);
  along(L - a, a, x, y, w, h);
  skinRow(d, IMG_ARROW_BACK, partRow(1), x, y, w, h);
  along(0, a, x, y, w, h);
  skinRow(d, IMG_ARROW_BACK, partRow(2), x, y, w, h);
  FXImage* glyphs = getImage(IMG_ARROWS);
  if (skinUsable(glyphs)) {
    // The glyph strip is read as cells of 10 by 10 with four states per direction: vertical bars
    // use rows 0 to 3 at the start and 4 to 7 at the end, horizontal ones 8 to 11 and 12 to 15. A
    // held right arrow is row 14, at y = 140.
    const FXint g = FXMIN(10, a);
    if (horizontal) {
      const FXint gy = (b - 10) / 2;
      corner(d, glyphs, (a - g) / 2, gy, g, 10, 0, (8 + partRow(2)) * 10);
      // On a short bar the far glyph keeps its outer end: with g = 6 the source starts at column
      // 10 - 6 = 4, while the near glyph keeps columns 0 to 5.
      corner(d, glyphs, L - a + (a - g) / 2, gy, g, 10, 10 - g, (12 + partRow(1)) * 10);
    } else {
      const FXint gx = (b - 10) / 2;
      corner(d, glyphs, gx, (a - g) / 2, 10, g, 0, partRow(2) * 10);
      corner(d, glyphs, gx, L - a + (a - g) / 2, 10, g, 0, (4 + partRow(1)) * 10 + 10 - g);
    }
  }
  copyClipped(dc, s, 0, 0);
  return true;
}

// ---- desktop and drag corner -------------------------------------------------------------------

bool FXThemeXP::drawDesktop(FXDCWindow& dc, FXRootMDIClient* client) {
  FXWindow* w = client;
  return w && paintDesktop(dc, w);
}

bool FXThemeXP::paintDesktop(FXDCWindow& dc, FXWindow* client) {
  FXRectangle clip;
  dc.getClipRectangle(clip);
  // Starts as the clip and loses the logo's rectangle, so the back colour is filled around the
  // logo and never over it.
  FXRegion rest(clip.x, clip.y, clip.w, clip.h);
  FXImage* logo = getImage(IMG_LOGO);
  dc.setBackground(client->getBackColor());
  if (skinUsable(logo)) {
    // The logo sits 10 pixels from the right and bottom edges, so its place follows the window
    // size.
    const FXint lx = client->getWidth() - logo->getWidth() - 10;
    const FXint ly = client->getHeight() - logo->getHeight() - 10;
    dc.drawImage(logo, lx, ly);
    rest -= FXRegion(lx, ly, logo->getWidth(), logo->getHeight());
  }
  dc.setForeground(client->getBackColor());
  dc.fillRegion(rest);
  return true;
}

bool FXThemeXP::drawDragCorner(FXDCWindow& dc, FXDragCorner* corner) {
  FXWindow* w = corner;
  return w && paintDragCorner(dc, w);
}

bool FXThemeXP::paintDragCorner(FXDCWindow& dc, FXWindow* c) {
  FXImage* img = getImage(IMG_DRAGCORNER);
  if (!skinUsable(img)) return false;
  // Half the picture's width is used, and the source starts at column 0, so just the left half is
  // drawn.
  const FXint iw = img->getWidth() / 2, ih = img->getHeight();
  const FXint x = (c->getWidth() - iw) / 2, y = (c->getHeight() - ih) / 2;
  FXuint o = img->getOptions();
  dc.setBackground(c->getBackColor());
  if (!c->isWindowless()) {
    FXRectangle clip;
    dc.getClipRectangle(clip);
    FXRegion rest(clip.x, clip.y, clip.w, clip.h);
    rest -= FXRegion(x, y, iw, ih);
    dc.setForeground(c->getBackColor());
    dc.fillRegion(rest);
    // The flag is set on the shared image and not put back afterwards, so each paint has to choose
    // it anew for the widget at hand, as both branches do.
    img->setOptions(o | IMAGE_OPAQUE);
  } else {
    img->setOptions(o & ~static_cast<FXuint>(IMAGE_OPAQUE));
  }
  FXBlendOptions bo{static_cast<FXuchar>(c->isWindowless() ? 1 : 0), 0, 0, 0};
  dc.blendImage(rect(x, y, iw, ih), img, 0, 0, bo);
  return true;
}

// ---- progress bars -------------------------------------------------------------------------------

void FXThemeXP::progressLayout(FXint width, FXint& margin, FXint& space, FXint& slots) {
  FXImage* trough = getImage(IMG_TROUGH);
  FXImage* chunk = getImage(IMG_CHUNK);
  margin = trough ? trough->getWidth() / 2 : 4;
  space = width - 2 * margin;
  const FXint cw = chunk ? FXMAX(chunk->getWidth(), 1) : 10;
  slots = space >= cw ? space / cw : 0;
}

FXint FXThemeXP::progressFilled(FXuint value, FXuint total, FXint slots) {
  // A bar without a total shows nothing filled; a value past the total fills every slot.
  if (total == 0 || slots <= 0) return 0;
  // Capping the value keeps the result at or below slots.
  if (value > total) value = total;
  // The product is formed in FXulong so a large value cannot overflow it. The division truncates,
  // so a slot fills only when fully reached: 50 of 100 over 19 slots is 950 / 100 = 9.
  return static_cast<FXint>(static_cast<FXulong>(value) * static_cast<FXulong>(slots) / total);
}

bool FXThemeXP::drawProgressBar(FXDCWindow& dc, FXProgressBar* bar) {
  FXWindow* w = bar;
  // Vertical bars are refused, so they keep the stock look; the layout below runs along the width
  // only.
  if (!w || (w->getOptions() & PROGRESSBAR_VERTICAL)) return false;
  FXuint progress = bar->getProgress();
  FXuint total = bar->getTotal();
  return paintProgress(dc, w, progress, total);
}

bool FXThemeXP::paintProgress(FXDCWindow& dc, FXWindow* bar, FXuint progress, FXuint total) {
  FXImage* trough = getImage(IMG_TROUGH);
  FXImage* chunk = getImage(IMG_CHUNK);
  if (!skinUsable(trough) || !skinUsable(chunk)) return false;
  const FXint W = bar->getWidth(), H = bar->getHeight();
  const bool windowless = bar->isWindowless();
  // A windowed bar is composed off screen and copied once; a windowless one draws in place.
  Scratch s(app, windowless ? 0 : W, windowless ? 0 : H);
  // This test must come before the context is chosen, because the scratch of an empty windowed bar
  // has no context to dereference.
  if (W <= 0 || H <= 0) return true;
  FXDCWindow& d = windowless ? dc : *s.dc;
  const FXColor base = app ? app->getBaseColor() : bar->getBackColor();
  if (!windowless) {
    d.setForeground(base);
    d.fillRectangle(0, 0, W, H);
  }
  d.setBackground(base);
  FXuint o = trough->getOptions();
  // The blitters read this flag from the shared trough picture, so it is set for each paint: a
  // windowless bar blends the trough over the screen, a windowed one mixes it with the background
  // colour set above.
  trough->setOptions(windowless ? (o & ~static_cast<FXuint>(IMAGE_OPAQUE)) : (o | IMAGE_OPAQUE));
  fxdrawSkin(d, rect(0, 0, W, H), trough, rect(0, 0, trough->getWidth(), trough->getHeight()),
             false);
  FXint m, space, n;
  progressLayout(W, m, space, n);
  const FXint filled = progressFilled(progress, total, n);
  for (FXint i = 1; i <= filled; ++i) {
    // Slot edges are computed from the whole space, so the division's remainder is spread over the
    // slots and the last one ends at the margin. With a space of 192 and 19 slots, slot 1 covers
    // 10 pixels and slot 19, from 181 to 192, covers 11. n cannot be 0 here, because filled would
    // be 0 too.
    const FXint cx0 = m + (i - 1) * space / n, cx1 = m + i * space / n;
    fxdrawSkinParts(d, rect(cx0, m, cx1 - cx0, H - 2 * m), chunk,
                    rect(0, 0, chunk->getWidth(), chunk->getHeight()), SKIN_ALL);
  }
  if (!windowless) copyClipped(dc, s, 0, 0);
  return true;
}

bool FXThemeXP::updateProgressBar(FXProgressBar* bar, FXuint value, FXuint old) {
  FXWindow* w = bar;
  if (!w) return false;
  return changedProgress(w, bar->getTotal(), value, old);
}

// Invalidates only the slots that differ between the old and new value, and nothing when both fill
// the same number. The edges must be computed as in paintProgress, or stale pixels would remain.
bool FXThemeXP::changedProgress(FXWindow* bar, FXuint total, FXuint value, FXuint old) {
  FXint m, space, n;
  progressLayout(bar->getWidth(), m, space, n);
  if (n <= 0) return true;
  const FXint a = progressFilled(value, total, n), b = progressFilled(old, total, n);
  if (a == b) return true;
  // Sorting the two counts handles a bar that moves backwards as well. Going from 9 to 11 slots in
  // a space of 192 with margin 4 repaints x = 94 to 115.
  const FXint lo = FXMIN(a, b), hi = FXMAX(a, b);
  const FXint x0 = m + lo * space / n, x1 = m + hi * space / n;
  bar->update(x0, m, x1 - x0, bar->getHeight() - 2 * m);
  return true;
}

// ---- spinners, menu buttons, menu entries ---------------------------------------------------------

bool FXThemeXP::drawSpinner(FXDCWindow& dc, FXSpinner* spinner) {
  return spinner && paintSpinner(dc, spinner, spinner->getShadowColor(), spinner->getBaseColor());
}

bool FXThemeXP::paintSpinner(FXDCWindow& dc, FXWindow* s, FXColor shadow, FXColor base) {
  const FXint W = s->getWidth(), H = s->getHeight();
  // A disabled spinner swaps both colours, the outline to the shadow colour and the inside to the
  // base colour. The fill is inset by one pixel so it does not cover the outline.
  dc.setForeground(s->isEnabled() ? kOutline : shadow);
  dc.drawRectangle(0, 0, W - 1, H - 1);
  dc.setForeground(s->isEnabled() ? s->getBackColor() : base);
  dc.fillRectangle(1, 1, W - 2, H - 2);
  return true;
}

bool FXThemeXP::drawMenuButton(FXDCWindow& dc, FXMenuButton* button) {
  FXWindow* w = button;
  if (!w) return false;
  // While its menu is open the button keeps the pressed look, even when the cursor has moved away.
  const bool shown = button->getMenu() && button->getMenu()->shown();
  return paintMenuButton(dc, w, shown);
}

bool FXThemeXP::paintMenuButton(FXDCWindow& dc, FXWindow* b, bool menuShown) {
  if (!getImage(IMG_MENUBUTTON)) return false;
  const FXint W = b->getWidth(), H = b->getHeight();
  const FXint row = stateRow(b, menuShown);
  dc.setBackground(b->getBackColor());
  skinRow(dc, IMG_MENUBUTTON, row, 0, 0, W, H);
  FXImage* glyphs = getImage(IMG_ARROWS);
  // Rows 4 to 7 are the same glyphs the vertical scroll bar uses at its far end. The added 1
  // rounds an odd remainder down the button: with H = 25 the glyph starts at 8 instead of 7.
  if (skinUsable(glyphs)) corner(dc, glyphs, (W - 10) / 2, (H - 10 + 1) / 2, 10, 10, 0, (4 + row) * 10);
  return true;
}

bool FXThemeXP::drawMenuItem(FXDCWindow& dc, FXMenuCommand* item) {
  if (!item) return false;
  FXWindow* w = item;
  const FXint W = w->getWidth(), H = w->getHeight();
  const bool active = (w->getFlags() & FLAG_ACTIVE) != 0;
  const FXWString& text = item->getText();
  FXIcon* icon = item->getIcon();
  // The item's own font comes first, then the application's normal font. With neither, the entry
  // gets its background and icon but no text.
  FXFont* font = item->getFont() ? item->getFont() : app ? app->getNormalFont() : nullptr;
  const FXColor textColor = item->getTextColor();
  const FXint hot = item->getHotOff();
  // A windowless entry that is not active is not filled, so what lies behind it shows through. A
  // disabled entry is filled with the back colour even when active, and gets no edge.
  if (!w->isWindowless() || active) {
    dc.setForeground(active && w->isEnabled() ? kMenuActiveFill : w->getBackColor());
    dc.fillRectangle(0, 0, W, H);
  }
  if (active && w->isEnabled()) {
    dc.setForeground(kMenuActiveEdge);
    dc.drawRectangle(0, 0, W - 1, H - 1);
  }
  // Text starts 6 pixels in, or after the icon and a gap of 11: a 16-pixel icon moves it to 33.
  FXint tx = 6;
  if (icon && icon->grImage()) {
    FXint iy = (H - icon->getStateHeight()) / 2;
    if (w->isEnabled())
      dc.drawIcon(icon, 6, iy);
    else
      dc.drawIconShaded(icon, 6, iy);
    tx = 6 + icon->getWidth() + 11;
  }
  if (text.length() && font) {
    dc.setTextFont(font);
    // Text is placed by its baseline, so the ascent is added to the centred top: H = 20, font
    // height 13 and ascent 11 give 3 + 11 = 14.
    const FXint ty = (H - font->getFontHeight()) / 2 + font->getFontAscent();
    auto drawAt = [&](FXint x, FXint y) {
      dc.drawText(x, y, text.getBuffer(), static_cast<FXuint>(text.length()));
      // The underline of the hot key is placed by measuring the text before it. An offset that is
      // negative or past the end draws none.
      if (hot >= 0 && hot < static_cast<FXint>(text.length())) {
        FXint hx = x + font->getTextWidth(text.getBuffer(), static_cast<FXuint>(hot));
        FXint hw = font->getTextWidth(text.getBuffer() + hot, 1);
        dc.fillRectangle(hx, y + 1, hw, 1);
      }
    };
    // The accelerator text sits at the right edge, as the plain look puts it.
    const FXWString& accel = item->getAccelText();
    const FXint ax = W - FXMenuCaption::TRAILSPACE - font->getTextWidth(accel.getBuffer(), static_cast<FXuint>(accel.length()));
    auto drawAccel = [&](FXint x, FXint y) {
      if (accel.length()) dc.drawText(x, y, accel.getBuffer(), static_cast<FXuint>(accel.length()));
    };
    if (w->isEnabled()) {
      dc.setForeground(active ? 0xff000000u : textColor);
      drawAt(tx, ty);
      drawAccel(ax, ty);
    } else {
      // Disabled text is etched: a highlight copy one pixel right and down, then the visible text
      // over it. The order matters, since the second pass has to cover the first.
      dc.setForeground(app ? app->getHiliteColor() : 0xffffffffu);
      drawAt(tx + 1, ty + 1);
      drawAccel(ax + 1, ty + 1);
      dc.setForeground(kMenuActiveFill);
      drawAt(tx, ty);
      drawAccel(ax, ty);
    }
  }
  return true;
}

// ---- sliders -------------------------------------------------------------------------------------

bool FXThemeXP::drawSlider(FXDCWindow& dc, FXEvent* event, FXSlider* slider) {
  if (!slider) return false;
  const FXuint opts = slider->getOptions();
  const FXint W = slider->getWidth(), H = slider->getHeight();
  // Without an event the whole slider counts as exposed.
  const FXRectangle paint = event ? event->rect : rect(0, 0, W, H);
  // Vertical and inside-bar sliders keep the toolkit's own slider look.
  if ((opts & SLIDER_VERTICAL) || (opts & SLIDER_INSIDE_BAR)) {
    // The slider has painted itself by the time this returns, so the answer is true and the caller
    // does not draw it a second time.
    slider->paint(dc, paint.x, paint.y, paint.w, paint.h);
    return true;
  }
  const FXint bw = slider->getBorderWidth();
  const FXint headSize = slider->getHeadSize(), slotSize = slider->getSlotSize();
  FXint lo = 0, hi = 0;
  slider->getRange(lo, hi);
  const FXint pl = slider->getPadLeft(), pr = slider->getPadRight();
  const FXint pt = slider->getPadTop(), pb = slider->getPadBottom();
  dc.setBackground(slider->getBackColor());
  slider->drawFrame(dc, 0, 0, W, H);
  // The content area, less the rows of tick marks.
  const FXint ax = bw + pl, aw = W - 2 * bw - pl - pr;
  FXint ay = bw + pt, ah = H - 2 * bw - pt - pb;
  if (opts & SLIDER_TICKS_TOP) {
    ay += SLIDER_TICK_SIZE;
    ah -= SLIDER_TICK_SIZE;
  }
  if (opts & SLIDER_TICKS_BOTTOM) ah -= SLIDER_TICK_SIZE;
  const FXint head = (opts & SLIDER_ARROW_UP) ? IMG_SLIDER_HEAD : IMG_SLIDER_HEAD2;
  // The order differs from stateRow: the cursor's row 1 wins over row 2, which here means focus
  // and not pressed.
  const FXint row = !slider->isEnabled()                            ? 3
                    : (app && app->getCursorWindow() == slider) ? 1
                    : slider->hasFocus()                          ? 2
                                                                  : 0;
  const FXint hx = slider->getHeadPos();
  const FXint sy = (H - 2 * bw - 7) / 2;
  // The interior is filled around the head and the slot, so these two are not first wiped and then
  // redrawn.
  FXRegion rest(bw, bw, W - 2 * bw, H - 2 * bw);
  rest -= FXRegion(hx, ay, headSize, ah);
  rest -= FXRegion(bw, sy, W - 2 * bw, slotSize);
  dc.setForeground(slider->getBackColor());
  dc.fillRegion(rest);
  skinRow(dc, IMG_SLIDER_SLOT, 0, bw, sy, W - 2 * bw, slotSize);
  // Drawn after the slot, because the head lies across it.
  skinRow(dc, head, row, hx, ay, headSize, ah);
  dc.setClipRectangle(paint);
  const FXint delta = slider->getTickDelta();
  // A positive step is needed for the loop to end, and hi above lo keeps the division below from
  // dividing by zero.
  if (delta > 0 && hi > lo && (opts & (SLIDER_TICKS_TOP | SLIDER_TICKS_BOTTOM))) {
    dc.setForeground(slider->getShadowColor());
    for (FXint v = lo; v <= hi; v += delta) {
      // Ticks line up with the middle of the head, which travels aw - headSize pixels. With ax =
      // 2, aw = 106, headSize = 6 and a range of 0 to 100, the value 50 lands on 2 + 3 + 50 = 55.
      // The product is taken in FXlong so wide ranges do not overflow.
      const FXint tx = ax + headSize / 2 +
                       static_cast<FXint>(static_cast<FXlong>(aw - headSize) * (v - lo) / (hi - lo));
      if (opts & SLIDER_TICKS_TOP) dc.fillRectangle(tx, bw + pt, 1, SLIDER_TICK_SIZE - 1);
      if (opts & SLIDER_TICKS_BOTTOM)
        dc.fillRectangle(tx, H - bw - pb - SLIDER_TICK_SIZE + 1, 1, SLIDER_TICK_SIZE - 1);
    }
  }
  return true;
}

// ---- headers -------------------------------------------------------------------------------------

bool FXThemeXP::drawHeader(FXDCWindow& dc, FXHeader* header) {
  if (!header || header->isVertical() || !getImage(IMG_HEADER)) return false;
  FXWindow* w = header;
  {
    const FXint H = w->getHeight();
    FXRectangle clip;
    dc.getClipRectangle(clip);
    FXint end = 0;
    const bool buttons = (w->getOptions() & HEADER_BUTTON) != 0;
    for (FXint i = 0; i < header->getNumItems(); ++i) {
      if (!header->isItemVisible(i)) continue;
      const FXint x = header->getItemOffset(i), iw = header->getItemSize(i);
      // Updated before the clip test, so items outside the clip still count and the filler starts
      // after the last visible item, not after the last one painted.
      end = FXMAX(end, x + iw);
      if (!meets(clip, x, 0, iw, H)) continue;
      Scratch s(app, iw, H);
      if (!s.ok) continue;
      const bool pressed = header->isItemPressed(i);
      // Header rows have their own order: 4 is disabled, and the pressed row 2 is used only when
      // the header has HEADER_BUTTON.
      const FXint row = !w->isEnabled() ? 4 : (buttons && pressed) ? 2 : 0;
      s.dc->setBackground(w->getBackColor());
      skinRow(*s.dc, IMG_HEADER, row, 0, 0, iw, H);
      if (header->getFont()) s.dc->setTextFont(header->getFont());
      s.dc->setForeground(header->getTextColor());
      // The item draws into its own scratch, so it is given 0, 0 as origin; copyClipped then puts
      // it at its offset in the header.
      header->getItem(i)->draw(header, *s.dc, 0, 0, iw, H);
      copyClipped(dc, s, x, 0);
    }
    // The space right of the items gets a separate skin, and none is drawn when the items reach
    // the edge.
    if (end < w->getWidth()) skinRow(dc, IMG_HEADER_FILL, 0, end, 0, w->getWidth() - end, H);
  }
  return true;
}

// ---- MDI frames --------------------------------------------------------------------------------------

namespace {

// The parts of an MDI frame the theme draws and places, found among its children by class.
struct MDIParts {
  // The pointers are borrowed from the frame's child list and any of them may be null, so each
  // user has to check.
  FXWindow* windowButton = nullptr;
  FXWindow* minimize = nullptr;
  FXWindow* restore = nullptr;
  FXWindow* maximize = nullptr;
  FXWindow* close = nullptr;
  FXWindow* content = nullptr;
};

MDIParts partsOf(FXWindow* frame) {
  MDIParts p;
  for (FXWindow* c = frame->getFirst(); c; c = c->getNext()) {
    // Class names are compared exactly, so a child whose class reports another name is not taken
    // for a title button. The first child that matches none of the names becomes the content.
    const char* n = c->getClassName();
    if (!std::strcmp(n, "FXMDIWindowButton")) p.windowButton = c;
    else if (!std::strcmp(n, "FXMDIMinimizeButton")) p.minimize = c;
    else if (!std::strcmp(n, "FXMDIRestoreButton")) p.restore = c;
    else if (!std::strcmp(n, "FXMDIMaximizeButton")) p.maximize = c;
    else if (!std::strcmp(n, "FXMDIDeleteButton")) p.close = c;
    else if (!p.content) p.content = c;
  }
  return p;
}

bool frameActive(FXWindow* frame) { return (frame->getFlags() & FLAG_ACTIVE) != 0; }

}  // namespace

bool FXThemeXP::getTitleHeight(FXMDIChild* frame, FXint& height) {
  FXWindow* w = frame;
  if (!w) return false;
  const FXuint o = w->getOptions();
  if (!(o & MDI_TITLE)) {
    // A frame without a title still reports 2 when it has a border, so layout code has to test
    // MDI_TITLE itself before using this as a title height.
    height = (o & MDI_BORDER) ? 2 : 0;
    return true;
  }
  // Frames titled in the normal font have the small title bar.
  if (o & MDI_NORMALFONT) {
    FXFont* font = frame->getFont();
    FXint fh = font ? font->getFontHeight() + 2 : 0;
    // The small title grows with its font: the strip's row height is the minimum, and a font 20
    // high asks for 22.
    height = FXMAX(rowHeight(IMG_SMALL_TITLE), fh);
    return true;
  }
  height = rowHeight((o & (MDI_MINIMIZED | MDI_TOPMAXIMIZED)) ? IMG_TITLE_MINMAX : IMG_TITLE);
  return true;
}

bool FXThemeXP::getBorderWidth(FXMDIChild* frame, FXint& width) {
  FXWindow* w = frame;
  if (!w) return false;
  // layoutMDIChild keeps this width free at the left, right and bottom; the title takes its place
  // at the top.
  width = (w->getOptions() & MDI_BORDER) ? 5 : 0;
  return true;
}

bool FXThemeXP::getMDIChildShape(FXMDIChild* frame, FXRegion& shape) {
  FXWindow* w = frame;
  if (!w) return false;
  const FXuint o = w->getOptions();
  const FXint W = w->getWidth(), H = w->getHeight();
  if ((o & MDI_TITLE) && !(o & MDI_NORMALFONT) &&
      !(o & (MDI_MAXIMIZED | MDI_MINIMIZED | MDI_TOPMAXIMIZED)) && W > 10 && H > 5) {
    // Builds rounded top corners row by row, inset 5, 3 and 2 pixels, then 1 for two rows, and
    // full width from row 5 down. The conditions W > 10 and H > 5 keep each piece non-empty: at W
    // = 11 the first row is one pixel wide.
    shape = FXRegion(5, 0, W - 10, 1);
    shape += FXRegion(3, 1, W - 6, 1);
    shape += FXRegion(2, 2, W - 4, 1);
    shape += FXRegion(1, 3, W - 2, 2);
    shape += FXRegion(0, 5, W, H - 5);
  } else {
    shape = FXRegion(0, 0, W, H);
  }
  return true;
}

bool FXThemeXP::drawMDIChild(FXDCWindow& dc, FXMDIChild* frame) {
  FXWindow* w = frame;
  if (!w) return false;
  const FXuint o = w->getOptions();
  // layoutMDIChild lets the content of a maximized frame cover it completely, so there is nothing
  // to paint, and true keeps the stock drawing out.
  if (o & MDI_MAXIMIZED) return true;
  const FXint W = w->getWidth(), H = w->getHeight();
  FXint th = 0;
  if (o & MDI_TITLE) getTitleHeight(frame, th);
  const bool inactive = !frameActive(w);
  // A frame without a title (a splash) has no title picture to compose.
  if ((o & MDI_TITLE) && th > 0 && W > 0) {
    // The condition above guarantees a non-empty scratch, so its context can be used without
    // testing ok.
    Scratch s(app, W, th);
    FXDCWindow& d = *s.dc;
    // This choice has to match the one in getTitleHeight, which measured th from the same strips.
    const FXint title = (o & MDI_NORMALFONT) ? IMG_SMALL_TITLE
                        : (o & (MDI_MINIMIZED | MDI_TOPMAXIMIZED)) ? IMG_TITLE_MINMAX
                                                                   : IMG_TITLE;
    d.setBackground(w->getBackColor());
    skinRow(d, title, inactive ? 1 : 0, 0, 0, W, th);
    FXWString text = frame->getTitle();
    FXFont* font = frame->getFont();
    if (text.length() && font && font->isCreated()) {
      MDIParts p = partsOf(w);
      FXint x = 10;
      // The title text starts after the window button when there is one, otherwise 10 pixels in.
      if ((o & MDI_MENUBOX) && p.windowButton) x += p.windowButton->getDefaultWidth() + 5;
      FXint avail = W - x - 5;
      const FXint cb = p.close ? p.close->getDefaultWidth() + 3 : 0;
      if (o & MDI_CLOSEBOX) avail -= cb;
      // Either of the two boxes reserves room for two buttons. For W = 200, x = 10 and a close
      // button 21 wide, cb is 24 and the text may take 185 - 24 - 48 = 113 pixels.
      if (o & (MDI_MINIMIZEBOX | MDI_MAXIMIZEBOX)) avail -= 2 * cb;
      FXint tw = FXMAX(avail, 0);
      FXWString cut = fxtruncateText(text, font, tw, true);
      const FXint y = (th - font->getFontHeight()) / 2 + font->getFontAscent();
      d.setTextFont(font);
      // The shadow goes one pixel right and down and is drawn first, so the title text lies on top
      // of it.
      d.setForeground(kTitleShadow);
      d.drawText(x + 1, y + 1, cut.getBuffer(), static_cast<FXuint>(cut.length()));
      d.setForeground(frame->getTitleColor());
      d.drawText(x, y, cut.getBuffer(), static_cast<FXuint>(cut.length()));
    }
    dc.drawImage(&s.image, 0, 0);
  }
  if ((o & MDI_BORDER) && !(o & (MDI_MAXIMIZED | MDI_MINIMIZED))) {
    FXImage* border = getImage(IMG_FRAME);
    if (border) {
      // In a strip of two rows a quarter of the height is half a row, the corner height SkinGrid
      // arrives at. Starting that far above th makes the side edges begin right at the title's
      // lower edge: 40 pixels give rows of 20 and q = 10. The top is not among the parts, so the
      // title stays uncovered.
      const FXint q = border->getHeight() / 4;
      skinRow(dc, IMG_FRAME, inactive ? 1 : 0, 0, th - q, W, H - th + q,
              SKIN_LEFT | SKIN_RIGHT | SKIN_BOTTOM);
    }
  }
  return true;
}

bool FXThemeXP::layoutMDIChild(FXMDIChild* frame) {
  FXWindow* w = frame;
  if (!w) return false;
  const FXuint o = w->getOptions();
  const FXint W = w->getWidth(), H = w->getHeight();
  FXint th = 0, b = 0, bw = 0, bh = 0;
  if (o & MDI_TITLE) getTitleHeight(frame, th);
  getBorderWidth(frame, b);
  MDIParts p = partsOf(w);
  FXImage* btn = getImage((o & MDI_NORMALFONT) ? IMG_SMALL_CLOSE : IMG_CLOSE);
  bw = bh = btn ? btn->getWidth() : 0;
  // Buttons are placed from the right edge inwards, past the border, or 2 pixels in when there is
  // none. With W = 200, b = 5 and bw = 21 the first stands at 174 and the next at 150.
  FXint x = W - b - bw - (b == 0 ? 2 : 0);
  const FXint y = (th - bh) / 2;
  if (p.windowButton) {
    if ((o & MDI_MENUBOX) && !(o & (MDI_MAXIMIZED | MDI_TOPMAXIMIZED))) {
      FXint ww = p.windowButton->getDefaultWidth(), wh = p.windowButton->getDefaultHeight();
      p.windowButton->position(b + 5, (th - wh) / 2, ww, wh);
      p.windowButton->show();
    } else {
      p.windowButton->hide();
    }
  }
  // Places one title button and moves x left for the next, so the order of the calls below is the
  // order from right to left. A button that is not wanted is hidden and takes up no room.
  auto place = [&](FXWindow* button, bool wanted) {
    if (!button) return;
    if (!wanted) {
      button->hide();
      return;
    }
    button->position(x, y, bw, bh);
    button->show();
    x -= bw + 3;
  };
  const bool minmax = (o & (MDI_MINIMIZEBOX | MDI_MAXIMIZEBOX)) != 0;
  // Tested before MDI_MAXIMIZED, so a frame with both flags keeps its title and buttons. Restore
  // stands where maximize normally would, and the content fills everything below the title.
  if (o & MDI_TOPMAXIMIZED) {
    place(p.close, (o & MDI_CLOSEBOX) != 0);
    place(p.restore, minmax);
    place(p.minimize, (o & MDI_MINIMIZEBOX) != 0);
    place(p.maximize, false);
    if (p.content) {
      p.content->position(0, th, W, H - th);
      p.content->raise();
      p.content->show();
    }
  } else if (o & MDI_MAXIMIZED) {
    if (p.content) {
      // The content covers the whole frame and is raised above the title buttons, which are left
      // as they are.
      p.content->position(0, 0, W, H);
      p.content->raise();
      p.content->show();
    }
  } else if (o & MDI_MINIMIZED) {
    place(p.close, (o & MDI_CLOSEBOX) != 0);
    place(p.maximize, (o & MDI_MAXIMIZEBOX) != 0);
    place(p.restore, minmax);
    place(p.minimize, false);
    if (p.content) {
      // A minimized frame is just its title, so the content is shrunk to nothing and hidden.
      p.content->position(0, 0, 0, 0);
      p.content->hide();
    }
  } else {
    place(p.close, (o & MDI_CLOSEBOX) != 0);
    place(p.maximize, (o & MDI_MAXIMIZEBOX) != 0);
    place(p.minimize, (o & MDI_MINIMIZEBOX) != 0);
    place(p.restore, false);
    if (p.content) {
      // A frame of 200 by 150 with a border of 5 and a title of 25 gives its content 190 by 120 at
      // (5, 25).
      p.content->position(b, th, W - 2 * b, H - th - b);
      p.content->raise();
      p.content->show();
    }
  }
  // Marks the layout as done, after the last child has been placed.
  w->setFlags(w->getFlags() & ~FLAG_DIRTY);
  return true;
}

bool FXThemeXP::getMDIButtonWidth(FXMDIButton* button, FXint& width) {
  FXWindow* w = button;
  if (!w) return false;
  FXWindow* frame = w->getParent();
  const bool small = frame && (frame->getOptions() & MDI_NORMALFONT);
  // The close picture stands for all button kinds, as in layoutMDIChild, so the reported size
  // agrees with the size the layout gives them.
  FXImage* img = getImage(small ? IMG_SMALL_CLOSE : IMG_CLOSE);
  if (!img) return false;
  width = img->getWidth();
  return true;
}

bool FXThemeXP::getMDIButtonHeight(FXMDIButton* button, FXint& height) {
  return getMDIButtonWidth(button, height);  // the buttons are square
}

bool FXThemeXP::drawMDIButton(FXDCWindow& dc, FXMDIButton* button, FXint kind) {
  FXWindow* w = button;
  // kind is added to a picture index below, so a value outside 0 to 3 would pick an unrelated
  // picture.
  if (!w || kind < 0 || kind > 3) return false;
  FXWindow* frame = w->getParent();
  const bool small = frame && (frame->getOptions() & MDI_NORMALFONT);
  // The small title has no restore strip: its restore button keeps the stock look.
  if (small && kind == MDIBUTTON_RESTORE) return false;
  // Relies on the close, maximize, minimize and restore pictures following each other in the order
  // of the MDIBUTTON_ constants.
  const FXint index = (small ? IMG_SMALL_CLOSE : IMG_CLOSE) + kind;
  FXImage* img = getImage(index);
  if (!skinUsable(img)) return false;
  FXButton* b = dynamic_cast<FXButton*>(w);
  const bool pressed = b ? b->getState() == STATE_DOWN || b->getState() == STATE_ENGAGED
                         : (w->getFlags() & FLAG_PRESSED) != 0;
  FXint row = stateRow(w, pressed);
  // Eight rows: four states for an active frame, then the same four for an inactive one. A hot
  // button on an inactive frame uses row 5.
  if (frame && !frameActive(frame)) row += 4;
  const FXint rh = img->getHeight() / 8;
  // The picture is cropped to the button and never scaled.
  dc.drawImage(rect(0, 0, FXMIN(w->getWidth(), img->getWidth()), FXMIN(w->getHeight(), rh)), img,
               0, row * rh);
  return true;
}

bool FXThemeXP::drawMDIWindowButton(FXDCWindow& dc, FXMDIWindowButton* button) {
  FXIcon* icon = button ? button->getIcon() : nullptr;
  if (!icon || !icon->grImage()) return false;
  FXWindow* w = button;
  FXWindow* frame = w->getParent();
  FXImage* title = getImage(IMG_TITLE);
  if (skinUsable(title)) {
    const FXint rh = rowHeight(IMG_TITLE);
    // Copies the piece of the title picture that lies behind the button, so the icon seems to
    // stand on the title itself. An inactive frame uses the second row, one row height further
    // down.
    const FXint sy = (frame && !frameActive(frame) ? rh : 0) + w->getY();
    dc.drawImage(rect(0, 0, w->getWidth(), w->getHeight()), title, FXMIN(w->getX(), title->getWidth() - 1), sy);
  }
  dc.drawIcon(icon, 0, 0);
  return true;
}
