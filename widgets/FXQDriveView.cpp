/*
 * Paints one disk as a panel with icon, number, size and an optional mark, and lets the user check
 * it by mouse or space bar. setDisk only notes the disk and flags the work; applyChanges reads it
 * from the engine into text lines, measure turns those into offsets and a width, and paint draws
 * from both. The images and the widest width are shared by the views under a count, so
 * construction and destruction must stay paired.
 */
#include "widgets/FXQDriveView.h"

#include <algorithm>

#include "enginetext/engine_port.h"
#include "resources/format.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXThemeXP.h"
#include "toolkit/fxkeys.h"
#include "widgets/FXQPartitionItem.h"
#include "widgets/disk_widget_images.h"

namespace {

// Shared by all drive views: made by the first, handed back by the last.
struct Shared {
  FXImage* background = nullptr;  // 60 x 174: normal, checked and disabled bands
  FXImage* cross = nullptr;
  FXImage* check = nullptr;
  FXIcon* localDisk = nullptr;
  FXIcon* archiveDisk = nullptr;
  FXint views = 0;
  FXint widest = 0;
} shared;

// The height of one band: 174 / 3 = 58, so the bands start at rows 0, 58 and 116.
constexpr FXint kBand = 58;

FXImage* makeBackground(FXApp* app) {
  // A skin: the blitters read its pixels on the client side.
  return disk_widget_own_image(app, DISK_IMAGE_DRIVE_BACKGROUND, IMAGE_NEAREST | IMAGE_OPAQUE | IMAGE_KEEP);
}

// The background is deleted outright, while the other images go back through disk_widget_release.
// The cleared pointer makes a second call do nothing.
void dropBackground() {
  if (!shared.background) return;
  shared.background->destroy();
  delete shared.background;
  shared.background = nullptr;
}

void holdShared(FXApp* app) {
  if (shared.views++ > 0) return;
  shared.background = makeBackground(app);
  shared.cross = disk_widget_image_of(app, DISK_IMAGE_DRIVE_CROSS, IMAGE_ALPHA);
  shared.check = disk_widget_image_of(app, DISK_IMAGE_DRIVE_CHECK, IMAGE_ALPHA);
  shared.localDisk = disk_widget_icon(app, DISK_IMAGE_LOCAL_DISK, ICON_STATES | IMAGE_OPAQUE, 0xff000000);
  shared.archiveDisk = disk_widget_icon(app, DISK_IMAGE_ARCHIVE_DISK, ICON_STATES | IMAGE_OPAQUE, 0xff000000);
}

// Only the call that brings the count to 0 lets the images go; a count already at 0 stays there.
void releaseShared(FXApp* app) {
  if (shared.views == 0 || --shared.views > 0) return;
  for (FXId** i : {reinterpret_cast<FXId**>(&shared.cross), reinterpret_cast<FXId**>(&shared.check),
                   reinterpret_cast<FXId**>(&shared.localDisk), reinterpret_cast<FXId**>(&shared.archiveDisk)}) {
    disk_widget_release(app, *i);
    *i = nullptr;
  }
  dropBackground();
  // A later set of views measures afresh.
  shared.widest = 0;
}

FXint textWidth(FXFont* f, const FXWString& t) {
  return f && !t.isEmpty() ? f->getTextWidth(t.getBuffer(), FXuint(t.length())) : 0;
}

FXint iconHeight(const FXIcon* i) { return i ? i->getStateHeight() : 0; }

}  // namespace

// clang-format off
FXDEFMAP(FXQDriveView) FXQDriveViewMap[] = {
  FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXQDriveView::onLeftBtnPress),
  FXMAPFUNC(SEL_KEYPRESS,        0, FXQDriveView::onKeyPress),
  FXMAPFUNC(SEL_KEYRELEASE,      0, FXQDriveView::onKeyRelease),
  FXMAPFUNC(SEL_FOCUSIN,         0, FXQDriveView::onFocusIn),
  FXMAPFUNC(SEL_FOCUSOUT,        0, FXQDriveView::onFocusOut),
  FXMAPFUNC(SEL_REFRESH_ALL,     0, FXQDriveView::onRefreshAll),
};
// clang-format on
FXIMPLEMENT(FXQDriveView, FXFrame, FXQDriveViewMap, ARRAYNUMBER(FXQDriveViewMap))

FXQDriveView::FXQDriveView(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                           FXint h)
    : FXFrame(p, opts, x, y, w, h, 2, 2, 2, 2) {
  target = tgt;
  message = sel;
  // Must come before the icon is chosen, which is a plain pointer into the shared set. The archive
  // icon serves until applyChanges has asked the engine.
  holdShared(getApp());
  icon = shared.archiveDisk;
  flags |= FLAG_ENABLED | FLAG_CHANGES | FLAG_BUFFERED;
}

FXQDriveView::~FXQDriveView() { releaseShared(getApp()); }

void FXQDriveView::create() {
  FXFrame::create();
  for (FXId* i : {static_cast<FXId*>(shared.background), static_cast<FXId*>(shared.cross),
                  static_cast<FXId*>(shared.check), static_cast<FXId*>(shared.localDisk),
                  static_cast<FXId*>(shared.archiveDisk)})
    if (i) i->create();
}

// Setting the same disk again neither notifies nor measures. A new one is not read here: all
// change bits are raised, and applyChanges does the reading.
void FXQDriveView::setDisk(FXuint d, bool notifyTarget) {
  if (d == disk) return;
  disk = d;
  if (notifyTarget && target)
    target->handle(this, FXSEL(SEL_SELECTED, message), reinterpret_cast<void*>(std::intptr_t(d)));
  measureDue = true;
  pendingChanges = ~0u;
}

// Repaints only when the bit really changes, and does not tell the target, unlike toggle().
void FXQDriveView::setStateBit(FXuint bit, bool on) {
  const FXuint f = on ? (flags | bit) : (flags & ~bit);
  if (f == flags) return;
  flags = f;
  update();
}

void FXQDriveView::setChecked(bool on) { setStateBit(DRIVEVIEW_CHECKED, on); }
void FXQDriveView::setTicked(bool on) { setStateBit(DRIVEVIEW_TICKED, on); }

void FXQDriveView::applyChanges(FXuint) {
  {
    FXQEngineWalk walk{ATTR_ITEM_ID, ATTR_LIST_DISK, ATTR_DISK_NUMBER};
    engine_execute(ATTR_DISK_NUMBER, disk);
    // Takes the number as the engine reports it after the selection above, not `disk` itself. Both
    // must be set before drive.fill(), which reads the selected disk.
    engine_execute(ATTR_LIST_DISK, engine_query32(ATTR_DISK_NUMBER));
    const bool archive = engine_query32(ATTR_COMPUTER_IS_ARCHIVE) != 0;
    icon = archive ? shared.archiveDisk : shared.localDisk;
    drive.fill();
    numberLine = archive ? FXWString() : FXStringVal(FXint(drive.diskIndex), 10);
    const double size = double(drive.sizeBytes());
    sizeLine = FXWString(format_size(size, drive.sizeUnit, -1));
  }
  update();
  recalc();
  measureDue = true;
}

void FXQDriveView::measure() {
  if (!measureDue) return;
  // While the view has no real size yet the flag stays up, because topOffset depends on the height
  // and must be worked out again.
  if (width > 1 && height > 1) measureDue = false;
  FXFont* bold = getApp()->getBoldFont();
  const FXint hB = bold ? bold->getFontHeight() : 0;
  const FXint iw = icon ? icon->getWidth() : 0;
  const FXint ih = iconHeight(icon);
  padding = 5;
  // Centres the number row, the size line and 3 pixels of room: height 60, bold font 13 and icon
  // 16 give (60 - 13 - 16 - 3) / 2 = 14.
  topOffset = (height - hB - std::max(hB, ih) - 3) / 2;
  // The 3 is the gap between icon and number that paint also uses, the 10 is the padding on both
  // sides. A number 7 wide, an icon of 16 and a size line of 50 give max(26, 50) + 10 = 60.
  const FXint w = std::max(textWidth(bold, numberLine) + iw + 3, textWidth(bold, sizeLine)) + 10;
  // layout() calls measure(), so a new layout is asked for only when the width differs; otherwise
  // each pass could ask for the next.
  if (w != ownWidth) {
    ownWidth = w;
    recalc();
  }
  shared.widest = std::max(shared.widest, ownWidth);
}

// Returns the widest of the views, not this one's own width, so that they line up. The value only
// grows until the last view is gone.
FXint FXQDriveView::getDefaultWidth() {
  measure();
  return shared.widest;
}

FXint FXQDriveView::getDefaultHeight() {
  // The number row (the icon or the bold line, whichever is taller), the size line, and
  // room around them.
  FXFont* bold = getApp()->getBoldFont();
  FXFont* normal = getApp()->getNormalFont();
  const FXint hB = bold ? bold->getFontHeight() : 0;
  const FXint hN = normal ? normal->getFontHeight() : 0;
  // With a bold font of 13, an icon of 16, a normal font of 13 and padding 5 this is 16 + 1 + 13 +
  // 10 = 40, plus the frame's own padding and border.
  return std::max(hB, iconHeight(icon)) + 1 + hN + 2 * padding + padtop + padbottom + 2 * border;
}

void FXQDriveView::layout() {
  measure();
  FXFrame::layout();
}

void FXQDriveView::paint(FXDC& dc, FXint, FXint, FXint, FXint) {
  measure();
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  FXApp* app = getApp();
  // With either option the checked state shows as a mark on the icon; without them it shows as the
  // checked band, and the disabled band goes before both.
  const bool marks = (options & (DRIVEVIEW_CROSS | DRIVEVIEW_CHECK)) != 0;
  FXint band = 0;
  if (!isEnabled()) band = 2;
  else if (isChecked() && !marks) band = 1;
  if (wdc && shared.background) {
    fxdrawSkinParts(*wdc, FXRectangle{0, 0, FXshort(width), FXshort(height)}, shared.background,
                    FXRectangle{0, FXshort(band * kBand), FXshort(shared.background->getWidth()), FXshort(kBand)},
                    SKIN_ALL);
  } else {
    dc.setForeground(backColor);
    dc.fillRectangle(0, 0, width, height);
  }
  FXFont* bold = app->getBoldFont();
  FXFont* normal = app->getNormalFont();
  const FXint hB = bold ? bold->getFontHeight() : 0;
  const FXint iw = icon ? icon->getWidth() : 0;
  const FXint ih = iconHeight(icon);
  // The height of the number row. Icon, mark and number are each centred in it: with an icon of 16
  // and a font of 13 the number sits (16 - 13) / 2 = 1 pixel lower.
  const FXint r = std::max(hB, ih);
  if (icon) {
    if (isEnabled()) dc.drawIcon(icon, padding, topOffset + (r - ih) / 2);
    else dc.drawIconSunken(icon, padding, topOffset + (r - ih) / 2);
  }
  FXImage* mark = nullptr;
  // The cross wins where both options are set. The ticked state counts only when neither is.
  if (marks && isChecked()) mark = (options & DRIVEVIEW_CROSS) ? shared.cross : shared.check;
  else if (!marks && isTicked()) mark = shared.check;
  // Drawn after the icon and at the same left edge, so it lies on top.
  if (mark) dc.drawImage(mark, padding, topOffset + (r - mark->getHeight()) / 2);
  dc.setForeground(app->getForeColor());
  dc.setBackground(backColor);
  if (bold && !numberLine.isEmpty()) {
    dc.setTextFont(bold);
    // drawText takes the baseline, hence the font's ascent on top of the row's offset.
    dc.drawText(padding + iw + 3, topOffset + (r - hB) / 2 + bold->getFontAscent(), numberLine.getBuffer(),
                FXuint(numberLine.length()));
  }
  if (normal && !sizeLine.isEmpty()) {
    dc.setTextFont(normal);
    dc.drawText(padding, topOffset + r + 1 + normal->getFontAscent(), sizeLine.getBuffer(),
                FXuint(sizeLine.length()));
  }
  if (hasFocus()) dc.drawFocusRectangle(3, 3, width - 6, height - 6);
}

// The bit is flipped before the target is asked, so its handler already sees the new state. A
// result of 0 flips it back; without a target the change stands.
bool FXQDriveView::toggle() {
  flags ^= DRIVEVIEW_CHECKED;
  if (target &&
      !target->handle(this, FXSEL(SEL_CHANGED, message), reinterpret_cast<void*>(std::intptr_t(isChecked() ? 1 : 0)))) {
    flags ^= DRIVEVIEW_CHECKED;
    return false;
  }
  update();
  return true;
}

long FXQDriveView::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  if (!(options & DRIVEVIEW_CHECKABLE) || !isEnabled()) return 0;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // The second press of a double click does not toggle, so a double click changes the state once,
  // by its first press.
  if (ev && ev->click_count > 1) {
    if (target) target->handle(this, FXSEL(SEL_DOUBLECLICKED, message), nullptr);
    return 1;
  }
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  toggle();
  return 1;
}

long FXQDriveView::onKeyPress(FXObject*, FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // A space the target refuses returns 0 and is not passed on as a key. On a disabled or
  // uncheckable view it goes to the target like other keys.
  if (ev && ev->code == KEY_space && (options & DRIVEVIEW_CHECKABLE) && isEnabled()) return toggle() ? 1 : 0;
  return target && target->handle(this, FXSEL(FXSELTYPE(sel), message), ptr) ? 1 : 0;
}

long FXQDriveView::onKeyRelease(FXObject*, FXSelector sel, void* ptr) {
  return target && target->handle(this, FXSEL(FXSELTYPE(sel), message), ptr) ? 1 : 0;
}

// Repaints so that the focus rectangle appears; onFocusOut does the same to remove it.
long FXQDriveView::onFocusIn(FXObject*, FXSelector, void*) {
  update();
  return 0;
}

long FXQDriveView::onFocusOut(FXObject*, FXSelector, void*) {
  update();
  return 0;
}

// Views read the background through the shared pointer, so replacing it serves them all. The new
// image needs its own create(), as the view's create() handled only the old one.
long FXQDriveView::onRefreshAll(FXObject* sender, FXSelector sel, void* ptr) {
  if (shared.background) {
    dropBackground();
    shared.background = makeBackground(getApp());
    shared.background->create();
  }
  return FXFrame::onRefreshAll(sender, sel, ptr);
}
