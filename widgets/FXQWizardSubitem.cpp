/*
 * Builds the controls of the simple wizard subitems and moves values between those controls and
 * the variables or settings behind them. createLabel gives the parent that createControl then
 * builds into, so it comes first. createControl keeps the new widget in control, and the later
 * methods cast that pointer back to the widget's own type. Reading and writing do nothing while
 * control is null. The widget belongs to its parent, so once it is gone forgetControl must clear
 * the pointer before these methods run again.
 */
#include "widgets/FXQWizardSubitem.h"

#include "toolkit/FXApp.h"
#include "resources/catalog.h"
#include "toolkit/FXColorWell.h"
#include "toolkit/FXGroupBox.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXTextField.h"
#include "widgets/FXQTextView.h"
#include "widgets/FXQWizardItem.h"

namespace {
const FXuint kCaptionOptions = JUSTIFY_LEFT;
const FXuint kColorCaptionOptions = FXuint(JUSTIFY_LEFT) | LAYOUT_FILL_X | LAYOUT_RIGHT;
const char16_t* const kSettingsSection = u"SETTINGS";
const FXint kMsgDescription = 281;
const FXuint kDescriptionViewOptions =
    FXuint(TEXTVIEW_JUSTIFY) | TEXTVIEW_BASECOLOR | HSCROLLING_OFF | LAYOUT_FILL;
// The frame bits of a text-view subitem's options, which put the view in a frame.
const FXuint kFrameBits = FRAME_RAISED | FRAME_SUNKEN;
}  // namespace

// The subclasses here pass -1 as id, which has to be replaced through setId before a control id is
// made from it: with the page's formula, id -1 and item 0 would give 10000 - 256 = 9744, below the
// base.
FXQWizardBaseSubitem::FXQWizardBaseSubitem(FXint i, const FXWString& c, const FXWString& t,
                                           FXuint opts, void* var)
    : id(i), caption(c), text(t), options(opts), variable(var) {}

FXComposite* FXQWizardBaseSubitem::createLabel(FXComposite* parent) {
  // Without a caption no frame is made, and the control becomes a direct child of the caller's
  // parent.
  if (caption.isEmpty()) return parent;
  auto* frame = new FXHorizontalFrame(parent, labelOptions, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  new FXLabel(frame, caption, nullptr, kCaptionOptions, 0, 0, 0, 0, 2, 2, 2, 2);
  return frame;
}

void FXQWizardBaseSubitem::enable() {
  if (control && !control->isEnabled()) control->enable();
}

void FXQWizardBaseSubitem::disable() {
  if (control && control->isEnabled()) control->disable();
}

// ---------------------------------------------------------------------------------------

FXQWizardTextField::FXQWizardTextField(FXWString* var, FXint cols, const FXWString& c, FXuint opts)
    : FXQWizardBaseSubitem(-1, c, FXWString(), opts, var), columns(cols) {}

void FXQWizardTextField::createControl(FXComposite* parent, FXObject* target, FXint message) {
  control = new FXTextField(parent, columns, target, message, options, 0, 0, 0, 0, 2, 2, 2, 2);
}

// Writes to the string passed in, while writeControl reads the member variable. Equal text returns
// false and leaves the string untouched, so true means a real change.
bool FXQWizardTextField::readControl(void* var) {
  auto* field = static_cast<FXTextField*>(control);
  auto* s = static_cast<FXWString*>(var);
  if (!field || !s || field->getText() == *s) return false;
  *s = field->getText();
  return true;
}

void FXQWizardTextField::writeControl(FXint) {
  auto* field = static_cast<FXTextField*>(control);
  if (field && variable) field->setText(*static_cast<FXWString*>(variable));
}

// ---------------------------------------------------------------------------------------

FXQWizardStatic::FXQWizardStatic(const FXWString& t, FXIcon* ic, FXuint opts, FXColor fore,
                                 FXColor back)
    : FXQWizardBaseSubitem(-1, FXWString(), FXWString(), opts, nullptr),
      label(t), icon(ic), textColor(fore), backColor(back) {}

void FXQWizardStatic::createControl(FXComposite* parent, FXObject*, FXint) {
  auto* l = new FXLabel(parent, label, icon, options, 0, 0, 0, 0, 2, 2, 2, 2);
  // NO_COLOR is a marker and is never handed to the label, which then keeps the colour it was
  // built with.
  if (textColor != NO_COLOR) l->setTextColor(textColor);
  if (backColor != NO_COLOR) l->setBackColor(backColor);
  control = l;
}

// ---------------------------------------------------------------------------------------

FXQWizardSetColor::FXQWizardSetColor(FXColor* var, const FXWString& k, FXColor def,
                                     const FXWString& c, FXuint opts)
    : FXQWizardBaseSubitem(-1, c, FXWString(), opts, var), key(k), defaultColor(def) {}

// The variable wins over the settings key. defaultColor counts only when the key is looked up and
// has no entry; with neither variable nor key the result is 0, whatever defaultColor holds.
FXColor FXQWizardSetColor::storedColor() const {
  if (variable) return *static_cast<FXColor*>(variable);
  if (!key.isEmpty() && FXApp::instance())
    return static_cast<FXColor>(FXApp::instance()->reg().readIntEntry(
        kSettingsSection, key, static_cast<FXint>(defaultColor)));
  return 0;
}

// Makes only the row and no label: createControl adds the caption itself, because here it is laid
// out towards the right.
FXComposite* FXQWizardSetColor::createLabel(FXComposite* parent) {
  if (caption.isEmpty()) return parent;
  return new FXHorizontalFrame(parent, labelOptions, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

void FXQWizardSetColor::createControl(FXComposite* parent, FXObject* target, FXint message) {
  new FXLabel(parent, caption, nullptr, kColorCaptionOptions, 0, 0, 0, 0, 2, 2, 2, 2);
  control = new FXColorWell(parent, 0, target, message, options, 0, 0, 20, 0, 0, 0, 0, 0);
}

void FXQWizardSetColor::writeControl(FXint) {
  auto* well = static_cast<FXColorWell*>(control);
  const FXColor c = storedColor();
  // The false asks the well not to notify its target, so loading a stored colour is not taken for
  // a choice by the user.
  if (well && well->getRGBA() != c) well->setRGBA(c, false);
}

bool FXQWizardSetColor::readControl(void*) {
  auto* well = static_cast<FXColorWell*>(control);
  if (!well) return false;
  const FXColor w = well->getRGBA();
  // Compares with the same source that writeControl loads from. The registry holds signed
  // integers, so 0xFF0000FF is written as -16776961, and the cast in storedColor turns it back
  // into the same colour.
  if (w == storedColor()) return false;
  if (variable)
    *static_cast<FXColor*>(variable) = w;
  else if (!key.isEmpty() && FXApp::instance())
    FXApp::instance()->reg().writeIntEntry(kSettingsSection, key, static_cast<FXint>(w));
  return true;
}

// ---------------------------------------------------------------------------------------

FXQWizardDescription::FXQWizardDescription(FXQWizardBaseItem* src, FXint* var, FXuint opts)
    : FXQWizardBaseSubitem(-1, FXWString(), FXWString(), opts, var), source(src) {}

void FXQWizardDescription::createControl(FXComposite* parent, FXObject* target, FXint message) {
  auto* box = new FXGroupBox(parent, FXWString(message_text(kMsgDescription)), options, 0, 0, 0, 0,
                             4, 0, 0, 0, 4, 4);
  auto* view = new FXQTextView(box, target, message, kDescriptionViewOptions);
  if (FXApp* a = parent->getApp()) view->setBackColor(a->getBaseColor());
  // The view is kept and not the group box, since writeControl sets the text on it.
  control = view;
}

void FXQWizardDescription::writeControl(FXint) {
  auto* view = static_cast<FXQTextView*>(control);
  if (!view || !variable) return;
  const FXint v = *static_cast<FXint*>(variable);
  // The first item from source onwards that knows the id supplies the text. If none does, the view
  // keeps what it showed before.
  for (FXQWizardBaseItem* item = source; item; item = item->getNext())
    if (FXQWizardBaseSubitem* s = item->findSubitem(v)) {
      if (view->getText() != s->getText()) view->setText(s->getText());
      return;
    }
}

FXQWizardTextView::FXQWizardTextView(const FXWString& t, FXuint opts)
    : FXQWizardBaseSubitem(-1, FXWString(), FXWString(), opts, nullptr), marked(t) {}

void FXQWizardTextView::createControl(FXComposite* parent, FXObject* target, FXint message) {
  FXuint opts = options;
  if (opts & kFrameBits) {
    // The frame takes the view's place in the page layout, so it gets the layout hints, and it
    // carries both frame bits even if the options hold just one. The view inside loses
    // FRAME_SUNKEN and fills the frame. The options member stays unchanged, so a rebuilt page
    // starts from the same bits.
    parent =
        new FXVerticalFrame(parent, (opts & LAYOUT_MASK & ~FXuint(LAYOUT_RESERVED_1)) | kFrameBits,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    opts = (opts & ~FXuint(FRAME_SUNKEN)) | LAYOUT_FILL;
  }
  auto* view = new FXQTextView(parent, target, message, opts);
  view->setText(marked);
  control = view;
}

void FXQWizardTextView::setText(const FXWString& t) {
  if (t == marked) return;
  // Stored before the control is tested, so text set while no page is built is picked up by the
  // next createControl.
  marked = t;
  if (control) static_cast<FXQTextView*>(control)->setText(marked);
}
