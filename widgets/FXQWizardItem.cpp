/*
 * Builds the caption and container frame of a wizard item and passes loading, syncing, enabling
 * and forgetting on to the item's subitems. The order of building is fixed: the caption, then the
 * container, then the subitems' controls inside that container. The widgets belong to their parent
 * windows, so an item holds plain pointers, and forgetControls drops them without deleting a
 * widget. The derived items differ in the frame they create and its layout options.
 */
#include "widgets/FXQWizardItem.h"

#include <climits>

#include "toolkit/FXApp.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXMatrix.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXScrollWindow.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXSwitcher.h"
#include "widgets/FXQTextView.h"
#include "widgets/FXQWizardSubitem.h"

namespace {
// Options of the caption: a label over the whole width; a marked-up caption.
const FXuint kCaptionLabelOptions = FXuint(JUSTIFY_LEFT) | LAYOUT_FILL_X | LAYOUT_FILL_COLUMN;
const FXuint kCaptionViewOptions = FXuint(TEXTVIEW_JUSTIFY) | TEXTVIEW_BASECOLOR | VSCROLLER_NEVER |
                                   LAYOUT_FILL_X | LAYOUT_FILL_COLUMN;
// Where a container item sits in its page: filling, centred, stretching the page's column.
const FXuint kItemPlacement =
    FXuint(LAYOUT_FILL) | LAYOUT_CENTER_X | LAYOUT_CENTER_Y | LAYOUT_FILL_COLUMN;
}  // namespace

FXQWizardBaseItem::FXQWizardBaseItem(FXQWizardBaseItem* previous, void* var, const FXWString& text)
    : variable(var), caption(text) {
  // Takes over the successor of previous, so an item can also go into the middle of a chain: with
  // A before C, a new B given A makes A, B, C.
  if (previous) {
    next = previous->next;
    previous->next = this;
  }
}

// Only the subitems are owned here; the items linked through next are left alone. The successor is
// read before the delete because it is reached through the subitem being deleted.
FXQWizardBaseItem::~FXQWizardBaseItem() {
  while (first) {
    FXQWizardBaseSubitem* n = first->getNext();
    delete first;
    first = n;
  }
}

void FXQWizardBaseItem::createCaption(FXComposite* parent) {
  captionLabel = nullptr;
  captionView = nullptr;
  if (caption.isEmpty()) return;
  if (caption.find(u'&') >= 0) {
    captionLabel = new FXLabel(parent, caption, nullptr, kCaptionLabelOptions, 0, 0, 0, 0, 2, 2, 2, 2);
    return;
  }
  auto* view = new FXQTextView(parent, nullptr, 0, kCaptionViewOptions);
  view->setText(caption);
  captionView = view;
}

FXWindow* FXQWizardBaseItem::getCaptionWindow() const {
  return captionLabel ? static_cast<FXWindow*>(captionLabel) : captionView;
}

// The kind of window was settled when the caption was built: a text with '&' set on a marked-up
// view does not turn it into a label. Without a caption window the call does nothing.
void FXQWizardBaseItem::setCaption(const FXWString& text) {
  if (captionLabel) captionLabel->setText(text);
  if (captionView) static_cast<FXQTextView*>(captionView)->setText(text);
}

void FXQWizardBaseItem::loadControls() {
  for (FXQWizardBaseSubitem* s = first; s; s = s->getNext()) {
    // The refresh comes before the write, so that the value is written into the refreshed control.
    s->refresh();
    s->writeControl(0);
  }
}

// From here until the item is built again, the null container turns enable and disable into
// no-ops, and setCaption finds no window to change.
void FXQWizardBaseItem::forgetControls() {
  for (FXQWizardBaseSubitem* s = first; s; s = s->getNext()) s->forgetControl();
  captionLabel = nullptr;
  captionView = nullptr;
  container = nullptr;
}

void FXQWizardBaseItem::enable() {
  // The request is not remembered: a call made before the container exists has no effect on
  // widgets built later.
  if (!container) return;
  container->enable();
  for (FXQWizardBaseSubitem* s = first; s; s = s->getNext()) s->enable();
}

void FXQWizardBaseItem::disable() {
  if (!container) return;
  container->disable();
  for (FXQWizardBaseSubitem* s = first; s; s = s->getNext()) s->disable();
}

bool FXQWizardBaseItem::onControlChanged(FXint subitemId, void*) {
  FXQWizardBaseSubitem* s = findSubitem(subitemId);
  return s ? s->readControl(s->getVariable()) : false;
}

// Writes without the refresh that loadControls does first.
void FXQWizardBaseItem::syncControls() {
  for (FXQWizardBaseSubitem* s = first; s; s = s->getNext()) s->writeControl(0);
}

// The item becomes the owner, since its destructor deletes the whole chain; a subitem must
// therefore sit in one chain only. A null subitem is ignored.
void FXQWizardBaseItem::appendSubitem(FXQWizardBaseSubitem* subitem) {
  if (!subitem) return;
  subitem->setNext(nullptr);
  if (last)
    last->setNext(subitem);
  else
    first = subitem;
  last = subitem;
}

FXQWizardBaseSubitem* FXQWizardBaseItem::findSubitem(FXint id) const {
  for (FXQWizardBaseSubitem* s = first; s; s = s->getNext())
    if (s->getId() == id) return s;
  return nullptr;
}

void FXQWizardBaseItem::setPadding(FXint l, FXint r, FXint t, FXint b) {
  padleft = l;
  padright = r;
  padtop = t;
  padbottom = b;
}

// Vertical comes first here, while the frame constructors take the horizontal spacing first. Like
// the padding, the values count from the next createContainer.
void FXQWizardBaseItem::setSpacing(FXint vertical, FXint horizontal) {
  vspacing = vertical;
  hspacing = horizontal;
}

// ---------------------------------------------------------------------------------------
// Containers

FXQWizardHorizontalItem::FXQWizardHorizontalItem(FXQWizardBaseItem* p, void* v, const FXWString& c)
    : FXQWizardBaseItem(p, v, c) {
  layout = kItemPlacement | PACK_UNIFORM_HEIGHT;
}
FXComposite* FXQWizardHorizontalItem::createContainer(FXComposite* parent) {
  return new FXHorizontalFrame(parent, layout, 0, 0, 0, 0, padleft, padright, padtop, padbottom,
                               hspacing, vspacing);
}

FXQWizardVerticalItem::FXQWizardVerticalItem(FXQWizardBaseItem* p, void* v, const FXWString& c)
    : FXQWizardBaseItem(p, v, c) {
  // LAYOUT_FILL_ROW lets the item's row take a share of the spare height on a matrix page; the
  // horizontal item goes without it.
  layout = kItemPlacement | LAYOUT_FILL_ROW;
}
FXComposite* FXQWizardVerticalItem::createContainer(FXComposite* parent) {
  return new FXVerticalFrame(parent, layout, 0, 0, 0, 0, padleft, padright, padtop, padbottom,
                             hspacing, vspacing);
}

FXQWizardSwitcher::FXQWizardSwitcher(FXQWizardBaseItem* p, void* v, const FXWString& c)
    : FXQWizardBaseItem(p, v, c) {
  layout = kItemPlacement | LAYOUT_FILL_ROW;
}
FXComposite* FXQWizardSwitcher::createContainer(FXComposite* parent) {
  return new FXSwitcher(parent, layout, 0, 0, 0, 0, padleft, padright, padtop, padbottom);
}

FXQWizardMatrixItem::FXQWizardMatrixItem(FXQWizardBaseItem* p, void* v, const FXWString& c,
                                         FXint cols)
    : FXQWizardBaseItem(p, v, c), columns(cols) {
  layout = kItemPlacement | MATRIX_BY_COLUMNS;
}
FXComposite* FXQWizardMatrixItem::createContainer(FXComposite* parent) {
  return new FXMatrix(parent, columns, layout, 0, 0, 0, 0, padleft, padright, padtop, padbottom,
                      hspacing, vspacing);
}

FXQWizardScrollItem::FXQWizardScrollItem(FXQWizardBaseItem* p, void* v, const FXWString& c)
    : FXQWizardBaseItem(p, v, c) {
  layout = kItemPlacement | LAYOUT_FILL_ROW | HSCROLLING_OFF;
}
FXComposite* FXQWizardScrollItem::createContainer(FXComposite* parent) {
  const FXuint frameOptions =
      FXuint(FRAME_LINE) | LAYOUT_FILL | LAYOUT_FILL_COLUMN | LAYOUT_FILL_ROW;
  auto* frame = new FXVerticalFrame(parent, frameOptions, 0, 0, 0, 0, padleft, padright, padtop,
                                    padbottom, hspacing, vspacing);
  auto* scroll = new FXScrollWindow(frame, layout);
  FXFont* font = parent->getApp() ? parent->getApp()->getNormalFont() : nullptr;
  if (font) scroll->verticalScrollbar()->setLine(font->getFontHeight());
  return scroll;
}

FXQWizardItemsPacker::FXQWizardItemsPacker(FXQWizardBaseItem* p, FXint k, FXuint lay, FXint cols,
                                           FXint x_, FXint y_, FXint w_, FXint h_, FXint pl_,
                                           FXint pr_, FXint pt_, FXint pb_, FXint hs_, FXint vs_)
    : FXQWizardBaseItem(p, nullptr, FXWString()),
      x(x_), y(y_), w(w_), h(h_), pl(pl_), pt(pt_), pr(pr_), pb(pb_), vs(vs_), hs(hs_),
      columns(cols) {
  kind = k;
  layout = lay;
}

FXComposite* FXQWizardItemsPacker::createContainer(FXComposite* parent) {
  // Only the SCROLL kind sets this pointer, and loadControls uses it to tell that kind from the
  // others.
  scroll = nullptr;
  switch (kind) {
    case HORIZONTAL:
      frame = new FXHorizontalFrame(parent, layout, x, y, w, h, pl, pr, pt, pb, hs, vs);
      break;
    case VERTICAL:
      frame = new FXVerticalFrame(parent, layout, x, y, w, h, pl, pr, pt, pb, hs, vs);
      break;
    case MATRIX:
      frame = new FXMatrix(parent, columns, layout, x, y, w, h, pl, pr, pt, pb, hs, vs);
      break;
    case SCROLL:
      scroll = new FXScrollWindow(parent, layout);
      // The frame, not the scroll window, is returned, so the items that follow are nested in it.
      // The layout options given to the packer go to the scroll window.
      frame = new FXVerticalFrame(scroll, LAYOUT_FILL, x, y, w, h, pl, pr, pt, pb, hs, vs);
      break;
    default:
      frame = nullptr;
  }
  return frame;
}

void FXQWizardItemsPacker::loadControls() {
  // Subitems are not loaded here, because the page creates no controls for packers. With children
  // 24, 20 and 32 high, the scroll bar steps by 20.
  if (!scroll || !frame) return;
  FXint lowest = INT_MAX;
  for (FXWindow* c = frame->getFirst(); c; c = c->getNext()) lowest = FXMIN(lowest, c->getHeight());
  scroll->verticalScrollbar()->setLine(lowest);
}

void FXQWizardItemsPacker::forgetControls() {
  FXQWizardBaseItem::forgetControls();
  frame = nullptr;
  scroll = nullptr;
}
