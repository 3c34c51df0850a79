/*
 * Translates the wizard's messages into page hooks and, for the choose page, builds the widgets
 * from the item chain and routes their notifications back to the items. onCreate has to come
 * first, as it stores the frame and target the other steps use; onEnter then fills the controls
 * and onLeave drops the pointers to them. Each control's id carries its item and subitem numbers.
 * A handler unpacks them, lets the item read the control into its variable, informs the target
 * and, after a change, can rewrite all controls from the variables.
 */
#include "widgets/FXQWizardPage.h"

#include "toolkit/FXMatrix.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXTopWindow.h"
#include "toolkit/fxdiag.h"
#include "widgets/FXQWizardItem.h"
#include "widgets/FXQWizardNavigation.h"
#include "widgets/FXQWizardSubitem.h"

// ---------------------------------------------------------------------------------------
// Page base

// clang-format off
const FXMapEntry FXQWizardPageMap[] = {
  FXMAPFUNC(SEL_COMMAND, FXQWizardPage::ID_CREATE,      FXQWizardPage::onCmdCreate),
  FXMAPFUNC(SEL_COMMAND, FXQWizardPage::ID_DESTROY,     FXQWizardPage::onCmdDestroy),
  FXMAPFUNC(SEL_COMMAND, FXTopWindow::ID_SHELL_HELP,    FXQWizardPage::onCmdHelp),
  FXMAPFUNC(SEL_COMMAND, FXQ_WIZARD_ID_NEXT,            FXQWizardPage::onCmdNext),
  FXMAPFUNC(SEL_COMMAND, FXQ_WIZARD_ID_BACK,            FXQWizardPage::onCmdBack),
  FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_CANCEL,        FXQWizardPage::onCmdCancel),
  FXMAPFUNC(SEL_COMMAND, FXQWizardPage::ID_TITLE,       FXQWizardPage::onCmdTitle),
  FXMAPFUNC(SEL_COMMAND, FXQWizardPage::ID_SUBTITLE,    FXQWizardPage::onCmdSubtitle),
  FXMAPFUNC(SEL_COMMAND, FXQWizardPage::ID_ENTER,       FXQWizardPage::onCmdEnter),
  FXMAPFUNC(SEL_COMMAND, FXQWizardPage::ID_LEAVE,       FXQWizardPage::onCmdLeave),
};
// clang-format on
FXIMPLEMENT_ABSTRACT(FXQWizardPage, FXId, FXQWizardPageMap, ARRAYNUMBER(FXQWizardPageMap))

bool FXQWizardPage::onCreate(FXQWizardPageCreateInfo* info) {
  // A derived page calls this before building anything, because its widgets need the frame stored
  // here. Without the info the page is refused.
  if (!info) return false;
  pageId = info->pageId;
  frame = info->frame;
  target = info->target;
  message = info->message;
  return true;
}

long FXQWizardPage::onCmdCreate(FXObject*, FXSelector, void* ptr) {
  return onCreate(static_cast<FXQWizardPageCreateInfo*>(ptr)) ? 1 : 0;
}
long FXQWizardPage::onCmdDestroy(FXObject*, FXSelector, void*) {
  onDestroy();
  return 1;
}
long FXQWizardPage::onCmdHelp(FXObject*, FXSelector, void*) { return onHelp() ? 1 : 0; }
long FXQWizardPage::onCmdNext(FXObject*, FXSelector, void*) { return onNext() ? 1 : 0; }
long FXQWizardPage::onCmdBack(FXObject*, FXSelector, void*) { return onBack() ? 1 : 0; }
long FXQWizardPage::onCmdCancel(FXObject*, FXSelector, void*) { return onCancel() ? 1 : 0; }
long FXQWizardPage::onCmdTitle(FXObject*, FXSelector, void* ptr) {
  return getTitle(static_cast<FXWString*>(ptr)) ? 1 : 0;
}
long FXQWizardPage::onCmdSubtitle(FXObject*, FXSelector, void* ptr) {
  return getSubtitle(static_cast<FXWString*>(ptr)) ? 1 : 0;
}
long FXQWizardPage::onCmdEnter(FXObject*, FXSelector, void*) {
  onEnter();
  // The answer is 0 although the hook ran, so entering and leaving cannot be vetoed or confirmed
  // through the result.
  return 0;
}
long FXQWizardPage::onCmdLeave(FXObject*, FXSelector, void*) {
  onLeave();
  return 0;
}

// ---------------------------------------------------------------------------------------
// Choose page

// clang-format off
const FXMapEntry FXQWizardChoosePageMap[] = {
  FXMAPFUNC(SEL_CHANGED,     0,                                         FXQWizardChoosePage::onRefresh),
  FXMAPFUNCS(SEL_COMMAND,    FXQ_CONTROL_ID_BASE, FXQ_CONTROL_ID_LAST,  FXQWizardChoosePage::onControlCommand),
  FXMAPFUNCS(SEL_CHANGED,    FXQ_CONTROL_ID_BASE, FXQ_CONTROL_ID_LAST,  FXQWizardChoosePage::onControlCommand),
  FXMAPFUNCS(SEL_UPDATE,     FXQ_CONTROL_ID_BASE, FXQ_CONTROL_ID_LAST,  FXQWizardChoosePage::onControlUpdate),
  FXMAPFUNCS(SEL_SELECTED,   FXQ_CONTROL_ID_BASE, FXQ_CONTROL_ID_LAST,  FXQWizardChoosePage::onControlSelected),
  FXMAPFUNCS(SEL_DESELECTED, FXQ_CONTROL_ID_BASE, FXQ_CONTROL_ID_LAST,  FXQWizardChoosePage::onControlDeselected),
};
// clang-format on
FXIMPLEMENT(FXQWizardChoosePage, FXQWizardPage, FXQWizardChoosePageMap,
            ARRAYNUMBER(FXQWizardChoosePageMap))

FXint FXQWizardChoosePage::controlId(FXint subitemId, FXint itemIndex) {
  // The subitem goes into the high byte and the item index into the low one: subitem 2 of item 3
  // gives the base plus 0x203. The handlers subtract the base and split the two bytes again.
  return FXQ_CONTROL_ID_BASE + ((subitemId & 0xFF) << 8) + (itemIndex & 0xFF);
}

// Counts along the chain, so the index matches the one onCreate assigned as long as the chain is
// not changed while the page is shown.
FXQWizardBaseItem* FXQWizardChoosePage::itemAt(FXint index) const {
  FXint i = 0;
  for (FXQWizardBaseItem* it = items; it; it = it->getNext(), ++i)
    if (i == index) return it;
  return nullptr;
}

// Subitems without an id get 49 - m, 48 - m, ... below the largest id m of their item.
// An id the control id cannot carry (the message map ends at subitem FXQ_MAX_SUBITEM_ID)
// would reach another item's subitem or no handler at all: the page is refused.
bool FXQWizardChoosePage::assignIds(FXQWizardBaseItem* item) {
  FXint m = 0;
  for (FXQWizardBaseSubitem* s = item->getFirstSubitem(); s; s = s->getNext()) {
    if (s->getId() > m) m = s->getId();
    // A subitem without a variable of its own shares the item's.
    if (!s->getVariable()) s->setVariable(item->getVariable());
  }
  for (FXQWizardBaseSubitem* s = item->getFirstSubitem(); s; s = s->getNext()) {
    // With ids 2, -1 and -1, m starts at 2 and the two unnamed subitems get 47 and 46. The ids
    // stay with the subitems, so a later build finds them already set.
    if (s->getId() == -1) s->setId(49 - m++);
    if (s->getId() < 0 || s->getId() > FXQ_MAX_SUBITEM_ID) {
      fxwarning("FXQWizardChoosePage::onCreate: subitem id %d of item %d outside 0-%d.\n",
                s->getId(), item->getIndex(), FXQ_MAX_SUBITEM_ID);
      return false;
    }
  }
  return true;
}

bool FXQWizardChoosePage::onCreate(FXQWizardPageCreateInfo* info) {
  if (!FXQWizardPage::onCreate(info)) return false;
  FXComposite* page = nullptr;
  if (info->flags & FXQ_PAGE_VERTICAL)
    page = new FXVerticalFrame(frame, LAYOUT_FILL, 0, 0, 0, 0, 5, 5, 0, 0, 4, 4);
  else
    page = new FXMatrix(frame, 1, FXuint(MATRIX_BY_COLUMNS) | LAYOUT_FILL, 0, 0, 0, 0, 10, 10, 4, 4,
                        4, 4);
  // The place where the next item is built: the page itself, or the frame of the last packer
  // opened.
  FXComposite* parent = page;
  FXWindow* initial = nullptr;
  FXint index = 0;
  for (FXQWizardBaseItem* item = items; item; item = item->getNext(), ++index) {
    if (index > FXQ_MAX_ITEM_INDEX) {
      fxwarning("FXQWizardChoosePage::onCreate: more than %d items.\n", FXQ_MAX_ITEM_INDEX + 1);
      return false;
    }
    item->setIndex(index);
    if (item->getKind() == 0) {
      item->createCaption(parent);
      item->setContainer(item->createContainer(parent));
      // Has to precede the controls, since controlId packs the ids given here.
      if (!assignIds(item)) return false;
      for (FXQWizardBaseSubitem* s = item->getFirstSubitem(); s; s = s->getNext()) {
        FXComposite* p = s->createLabel(item->getContainer());
        s->createControl(p, this, controlId(s->getId(), index));
        // When several subitems ask for the initial focus, the last one that has a control gets
        // it.
        if (s->hasInitialFocus() && s->getControl()) initial = s->getControl();
      }
      // Runs once all controls of the item exist, so that an override can arrange them together.
      item->finishLayout(item->getContainer());
    } else if (item->getKind() == 5) {
      // Returns to the page whatever the depth: a packer inside a packer nests further, and a
      // single END closes both.
      parent = page;
    } else {
      FXComposite* c = item->createContainer(parent);
      item->setContainer(c);
      if (c) parent = c;
    }
  }
  if (initial) initial->setInitial(true);
  return true;
}

// Only the subitems are told here; the pointers to captions and containers are cleared by
// forgetControls in onLeave.
void FXQWizardChoosePage::onDestroy() {
  for (FXQWizardBaseItem* item = items; item; item = item->getNext())
    for (FXQWizardBaseSubitem* s = item->getFirstSubitem(); s; s = s->getNext()) s->releaseControl();
}

void FXQWizardChoosePage::onEnter() {
  for (FXQWizardBaseItem* item = items; item; item = item->getNext()) {
    item->loadControls();
    // Writes the variables once more after loading, which also covers an item whose loadControls
    // override does not write them.
    item->syncControls();
  }
}

// Nothing is read from the controls here, because the variables were already updated as each
// notification arrived.
void FXQWizardChoosePage::onLeave() {
  for (FXQWizardBaseItem* item = items; item; item = item->getNext()) item->forgetControls();
}

void FXQWizardChoosePage::syncAll() {
  for (FXQWizardBaseItem* item = items; item; item = item->getNext()) item->syncControls();
}

// The target sees the control as the sender and the page's own message as the id. Without a target
// the answer is 1, so a change counts as accepted.
long FXQWizardChoosePage::tell(FXObject* sender, FXuint type, void* data) {
  return target ? target->handle(sender, FXSEL(type, message), data) : 1;
}

// The item reads its control first, so that the dialog hearing SEL_CHANGED already finds
// the new value in the variable; SEL_COMMAND then lets it refuse the re-synchronisation.
long FXQWizardChoosePage::onControlCommand(FXObject* sender, FXSelector sel, void* ptr) {
  const FXint v = FXSELID(sel) - FXQ_CONTROL_ID_BASE;
  FXQWizardBaseItem* item = itemAt(v & 0xFF);
  if (!item) return 0;
  const bool changed = item->onControlCommand((v >> 8) & 0xFF, ptr);
  // Sent even when the item reports no change; only the SEL_COMMAND below depends on that.
  tell(sender, SEL_CHANGED, item);
  // A refusal skips the rewriting of the controls but does not restore the old value: the variable
  // keeps what was just read.
  if (changed && tell(sender, SEL_COMMAND, item)) {
    syncAll();
    return 1;
  }
  return 0;
}

long FXQWizardChoosePage::onControlUpdate(FXObject* sender, FXSelector sel, void*) {
  const FXint v = FXSELID(sel) - FXQ_CONTROL_ID_BASE;
  FXQWizardBaseItem* item = itemAt(v & 0xFF);
  FXQWizardBaseSubitem* sub = item ? item->findSubitem((v >> 8) & 0xFF) : nullptr;
  if (!item || !sub || !target) return 1;
  // The data here is the subitem, not the item as in the other notifications, so the target can
  // decide about a single control.
  return target->handle(sender, FXSEL(SEL_UPDATE, message), sub) ? 1 : 0;
}

long FXQWizardChoosePage::onControlSelected(FXObject* sender, FXSelector sel, void* ptr) {
  const FXint v = FXSELID(sel) - FXQ_CONTROL_ID_BASE;
  FXQWizardBaseItem* item = itemAt(v & 0xFF);
  if (!item) return 1;
  const bool changed = item->onControlSelected((v >> 8) & 0xFF, ptr);
  tell(sender, SEL_CHANGED, item);
  // Unlike a command, a selection cannot be refused: the target's answer is ignored and the
  // controls are rewritten after any change.
  if (changed) {
    tell(sender, SEL_SELECTED, item);
    syncAll();
  }
  return 1;
}

long FXQWizardChoosePage::onControlDeselected(FXObject* sender, FXSelector sel, void* ptr) {
  const FXint v = FXSELID(sel) - FXQ_CONTROL_ID_BASE;
  FXQWizardBaseItem* item = itemAt(v & 0xFF);
  if (!item) return 1;
  // The base item handles this just as a selection, through onControlChanged; the separate call
  // lets a derived item tell the two apart.
  const bool changed = item->onControlDeselected((v >> 8) & 0xFF, ptr);
  tell(sender, SEL_CHANGED, item);
  if (changed) {
    tell(sender, SEL_DESELECTED, item);
    syncAll();
  }
  return 1;
}

// Reached by SEL_CHANGED with id 0, which lies outside the control ids. It reloads the existing
// controls from the variables without rebuilding the widgets.
long FXQWizardChoosePage::onRefresh(FXObject*, FXSelector, void*) {
  onEnter();
  return 1;
}
