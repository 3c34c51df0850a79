/*
 * Paints one block of the partition row into an off-screen picture and copies that picture to the
 * window. Setters that change the look drop the cached picture, and the next draw() rebuilds it
 * through render(), using one set of skin images shared by all the blocks. Marked, flagged and
 * focus states are laid over the copy, so changing them costs no new rendering. The shared images
 * exist only between the first hold() and the last release(); outside that span the pointers are
 * null and the drawing code skips those parts.
 */
#include "widgets/FXQPartitionViewItem.h"

#include <algorithm>
#include <cmath>

#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXThemeXP.h"
#include "widgets/disk_widget_images.h"

namespace {

FXQBlockImages images;
int holders = 0;

constexpr FXColor kTextColor = 0xff560000;

FXRectangle rect(FXint x, FXint y, FXint w, FXint h) {
  return FXRectangle{FXshort(x), FXshort(y), FXshort(w), FXshort(h)};
}

// The upper (enabled) or lower (disabled) half of a two-state picture.
FXRectangle half(const FXImage* img, bool disabled) {
  // A picture 116 pixels high gives 58 per state: the enabled half starts at y 0, the disabled one
  // at y 58.
  const FXint h = img->getHeight() / 2;
  return rect(0, disabled ? h : 0, img->getWidth(), h);
}

// The skins keep their pixels on the client side: the blitters read them from there.
void makeOwn(FXApp* app) {
  images.background = disk_widget_own_image(app, DISK_IMAGE_BLOCK_BACKGROUND, IMAGE_OPAQUE | IMAGE_NEAREST | IMAGE_KEEP);
  images.usageBar = disk_widget_own_image(app, DISK_IMAGE_USAGE_BAR, IMAGE_OPAQUE | IMAGE_NEAREST | IMAGE_KEEP);
  images.markingStrip = disk_widget_own_image(app, DISK_IMAGE_MARKING_STRIP, IMAGE_OPAQUE | IMAGE_NEAREST | IMAGE_KEEP);
  for (FXImage* i : {images.background, images.usageBar, images.markingStrip}) i->create();
}

// The pointers are reset to null as well as deleted, because rendering tests them before use and
// makeOwn() may fill them again later.
void dropOwn() {
  for (FXImage** i : {&images.background, &images.usageBar, &images.markingStrip}) {
    if (*i) (*i)->destroy();
    delete *i;
    *i = nullptr;
  }
}

}  // namespace

void FXQBlockImages::hold(FXApp* app) {
  // Only the step from 0 to 1 loads anything; later holders just raise the count, so each hold()
  // needs one matching release().
  if (holders++ > 0) return;
  makeOwn(app);
  // These four come from disk_widget_image_of() and go back through disk_widget_release(); the
  // three from makeOwn() are deleted here instead. Mixing the two routes would break their
  // ownership.
  images.stripFrame = disk_widget_image_of(app, DISK_IMAGE_STRIP_FRAME, IMAGE_ALPHA | IMAGE_NEAREST | IMAGE_KEEP);
  images.errorMark = disk_widget_image_of(app, DISK_IMAGE_ERROR_MARK, IMAGE_ALPHA | IMAGE_NEAREST | IMAGE_KEEP);
  images.crossMark = disk_widget_image_of(app, DISK_IMAGE_CROSS_MARK, IMAGE_ALPHA | IMAGE_NEAREST | IMAGE_KEEP);
  images.checkMark = disk_widget_image_of(app, DISK_IMAGE_CHECK_MARK, IMAGE_ALPHA | IMAGE_NEAREST | IMAGE_KEEP);
  for (FXImage* i : {images.stripFrame, images.errorMark, images.crossMark, images.checkMark}) i->create();
}

void FXQBlockImages::release(FXApp* app) {
  // A release without a holder leaves the count at 0 instead of driving it negative, which would
  // upset the next hold().
  if (holders == 0 || --holders > 0) return;
  for (FXImage** i : {&images.stripFrame, &images.errorMark, &images.crossMark, &images.checkMark}) {
    disk_widget_release(app, *i);
    *i = nullptr;
  }
  dropOwn();
}

// Replaces the images but not the pictures that blocks have already rendered from them. Those keep
// the old look until dropPicture() is called on each block.
void FXQBlockImages::recreateOwn(FXApp* app) {
  if (holders == 0) return;
  dropOwn();
  makeOwn(app);
}

const FXQBlockImages& FXQBlockImages::get() { return images; }

FXIMPLEMENT(FXQPartitionViewItem, FXObject, nullptr, 0)

FXQPartitionViewItem::~FXQPartitionViewItem() { dropPicture(); }

void FXQPartitionViewItem::dropPicture() {
  if (!picture) return;
  picture->destroy();
  delete picture;
  picture = nullptr;
}

// A new snapshot can alter the text, bar or error mark, so the picture goes without a comparison.
// The state bits are not touched here.
void FXQPartitionViewItem::fill(bool planned) {
  FXQPartitionItem::fill(planned);
  dropPicture();
}

void FXQPartitionViewItem::setEnabled(bool on) {
  // The background, the strip frame and the bar are drawn from the disabled half.
  if (on == isEnabled()) return;
  setBit(PBLOCK_DISABLED, !on);
  dropPicture();
}

void FXQPartitionViewItem::restoreMarks(FXuint saved) {
  const FXuint kept = PBLOCK_MARKED | PBLOCK_FLAGGED | PBLOCK_FOCUS;
  // With state 0x04 (disabled) and saved 0x01 (marked) the result is 0x05. A disabled bit in saved
  // is masked out.
  state = (state & ~kept) | (saved & kept);
}

void FXQPartitionViewItem::setRect(FXint nx, FXint ny, FXint w, FXint h) {
  // A block that only moves keeps its picture, since the position is applied when the picture is
  // copied.
  if (w != width || h != height) dropPicture();
  x = nx;
  y = ny;
  width = w;
  height = h;
}

void FXQPartitionViewItem::setColor(FXColor c) {
  if (c == color) return;
  color = c;
  dropPicture();
}

void FXQPartitionViewItem::setDriveLetter(FXwchar letter) {
  if (letter == driveLetter) return;
  driveLetter = letter;
  dropPicture();
}

FXWString FXQPartitionViewItem::shortNameLine() const {
  if (!isPartitionLike()) return FXWString();
  if (driveLetter) return FXWString(driveLetter) + u":";
  return partNumber ? FXStringVal(FXuint(partNumber), 10) : FXWString();
}

FXWString FXQPartitionViewItem::sizeLine() const {
  return partition_size_text(sizeBytes(), sizeUnit, isPartitionLike() ? sizeDecimals : -1);
}

FXint FXQPartitionViewItem::shortTextsWidth(FXFont* font, FXint minimum) const {
  if (!font) return minimum;
  // The text area leaves 8 pixels each side of the text (see render). A labelled volume
  // is named by its label, never by its number alone: the label takes room too.
  const FXint name = std::max(font->getTextWidth(shortNameLine()),
                              isPartitionLike() ? font->getTextWidth(labelLine()) : 0);
  const FXint text = std::max(name, font->getTextWidth(sizeLine()));
  // The 16 matches the room of w - 16 in render(): texts 50 pixels wide ask for a block of 66,
  // which leaves exactly 50.
  return std::max(minimum, text + 16);
}

FXWString FXQPartitionViewItem::labelLine() const {
  if (driveLetter && volumeLabel.isEmpty()) return FXWString(driveLetter) + u":";
  if (driveLetter) return volumeLabel + u" (" + FXWString(driveLetter) + u":)";
  return volumeLabel;
}

void FXQPartitionViewItem::render(FXDCWindow& dc, FXFont* font, FXint w, FXint h, bool withText) {
  ++renders;
  const bool disabled = !isEnabled();
  const FXQBlockImages& im = images;
  FXApp* app = FXApp::instance();
  if (im.background) fxdrawSkinParts(dc, rect(0, 0, w, h), im.background, half(im.background, disabled), SKIN_ALL);
  // The colour strip: its frame, then the block's colour inside it.
  if (im.stripFrame) {
    dc.setBackground(app ? app->getBaseColor() : 0xffc0c0c0);
    fxdrawSkin(dc, rect(2, 1, w - 6, 14), im.stripFrame, half(im.stripFrame, disabled), true);
  }
  dc.setForeground(color);
  // One pixel inside the frame on each side: at w = 60 the frame is 54 wide and the fill 52.
  dc.fillRectangle(3, 2, w - 8, 12);
  // Codes 0 and 38 both leave the block without an error mark.
  if (isPartitionLike() && checkError != 0 && checkError != 38 && im.errorMark)
    dc.drawImage(im.errorMark, 2, 1 + (14 - im.errorMark->getHeight()) / 2);
  // The bar shows the free part of the file system, only where the usage is known.
  if (isPartitionLike() && (flags & PITEM_USAGE) && length > 0 && im.usageBar) {
    // Capped because the subtraction below is unsigned: a used count above length would wrap to a
    // huge free part.
    const uint64_t used = std::min<uint64_t>(usedSectors, length);
    // With length 1000, 250 used and w = 106, the bar is 750 * 100 / 1000 = 75 pixels long. A
    // fraction is cut off, and a result of 0 draws no bar.
    const FXint bar = FXint(std::trunc(double(length - used) * double(w - 6) / double(length)));
    if (bar > 0) fxdrawSkinParts(dc, rect(3, 16, bar, h - 22), im.usageBar, half(im.usageBar, disabled), SKIN_ALL);
  }
  // Leaves before the clip rectangle is set, so this path has nothing to clear.
  if (!withText || !font) return;
  dc.setClipRectangle(6, 19, w - 12, h - 22);
  dc.setTextFont(font);
  dc.setForeground(kTextColor);
  const FXint room = w - 16;
  auto fit = [&](const FXWString& text, bool* cut) {
    // A fresh copy for each call, so fitting one text cannot alter the room for the next.
    FXint width = room;
    return fxtruncateText(text, font, width, true, cut);
  };
  auto line = [&](const FXWString& text, FXint row) {
    // A text cut down to the bare dots says nothing, so its row stays blank.
    if (text.isEmpty() || text == FXWString(u"...")) return;
    dc.drawText(6, 19 + font->getFontAscent() + row * font->getFontHeight(), text.getBuffer(),
                FXuint(text.length()));
  };
  if (isPartitionLike()) {
    // A block too narrow for its label shows its letter, or else its number; one too
    // narrow for its size and kind shows the size alone.
    bool cut = false;
    FXWString first = fit(labelLine(), &cut);
    // "Data (D:)" that does not fit becomes "D:". With neither label nor letter, partition number
    // 2 shows as "2".
    if ((cut || first.isEmpty()) && !shortNameLine().isEmpty()) first = fit(shortNameLine(), nullptr);
    line(first, 0);
    FXWString second = fit(sizeLine() + u"  " + getDescription(), &cut);
    if (cut) second = fit(sizeLine(), nullptr);
    line(second, 1);
  } else {
    line(fit(getDescription(), nullptr), 0);
    line(fit(sizeLine(), nullptr), 1);
  }
  dc.clearClipRectangle();
}

void FXQPartitionViewItem::draw(FXDCWindow& dc, FXFont* font, FXint px, FXint py, FXint w, FXint h,
                                bool withText, FXImage* markedIcon, FXImage* flaggedIcon) {
  if (w <= 0 || h <= 0) return;
  // The cache does not compare w, h, font or withText with those of the last rendering. A new size
  // has to come through setRect(), and a changed font or withText needs dropPicture() first.
  if (!picture) {
    picture = new FXImage(FXApp::instance(), nullptr, 0, w, h);
    // The image must be created before a drawing context is opened on it.
    picture->create();
    FXDCWindow pdc(picture);
    render(pdc, font, w, h, withText);
  }
  dc.drawImage(picture, px, py);
  if (state & PBLOCK_MARKED) {
    if (!markedIcon && images.markingStrip) {
      // Without an icon the mark is a strip along the bottom, one row above the edge: h = 60 and a
      // strip 5 high put it on rows 54 to 58.
      const FXint sh = images.markingStrip->getHeight();
      fxdrawSkinParts(dc, rect(px, py + h - sh - 1, w, sh), images.markingStrip,
                      rect(0, 0, images.markingStrip->getWidth(), sh), SKIN_ALL);
    } else if (markedIcon) {
      dc.drawImage(markedIcon, px + w - markedIcon->getWidth() - 2, py + 2);
    }
  }
  if (state & PBLOCK_FOCUS) dc.drawFocusRectangle(px + 3, py + 3, w - 9, h - 9);
  // Uses the same top right corner as the marked icon and is drawn later, so it covers that icon
  // when both apply. Without a flag icon the state shows nothing.
  if ((state & PBLOCK_FLAGGED) && flaggedIcon)
    dc.drawImage(flaggedIcon, px + w - flaggedIcon->getWidth() - 2, py + 2);
}
