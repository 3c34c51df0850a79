/*
 * Builds the wizard window once, then runs its pages inside it one at a time. A button press
 * arrives through the message map, the navigation turns it into a move, and showPage carries that
 * out: it leaves the old page, makes or reshows the new one and updates header and buttons. The
 * descriptor list holds the pages with their frames, while target points to the page object that
 * is asked for consent and for missing titles. Descriptors must be appended before create(),
 * because create() sends the dialog a Next to reach the first page.
 */
#include "widgets/FXQWizardDialog.h"

#include "resources/catalog.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXDragCorner.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXMDIMenu.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXMenuSeparator.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXRootMDIClient.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/FXSeparator.h"
#include "toolkit/FXSwitcher.h"
#include "widgets/FXQTextView.h"
#include "widgets/FXQWizardItem.h"

namespace {
const FXint kMsgSystemMenu = 851;
// Help topics of the bar buttons.
const FXint kTopicCancel = 1001, kTopicNext = 1002, kTopicBack = 1003, kTopicHelp = 1005;
// Option words of the chrome (toolkit options, positions and paddings as given).
const FXuint kButtonOptions = FXuint(FRAME_RAISED) | FRAME_THICK | LAYOUT_FIX_WIDTH;
const FXuint kTitleOptions =
    FXuint(TEXTVIEW_JUSTIFY) | VSCROLLER_NEVER | HSCROLLER_NEVER | LAYOUT_FILL_X;
const FXuint kSubtitleOptions = kTitleOptions | LAYOUT_CENTER_Y;
// Floor for the shared button width. A widest caption of 50 pixels gives 50 + 10 = 60, so 70
// stands; one of 85 gives 95.
const FXint kMinButtonWidth = 70;

FXWString msg(FXint n) { return FXWString(message_text(n)); }
}  // namespace

// create() walks this list up to the closing 0, so a further caption has to go before it.
const FXint FXQWizardDialog::captionList[] = {FXQ_MSG_CANCEL, FXQ_MSG_NEXT, FXQ_MSG_BACK,
                                              FXQ_MSG_NEXT_LAST, FXQ_MSG_FINISH, 0};

// clang-format off
const FXMapEntry FXQWizardDialogMap[] = {
  FXMAPFUNC(SEL_COMMAND,  FXTopWindow::ID_SHELL_HELP,  FXQWizardDialog::onCmdHelp),
  FXMAPFUNC(SEL_COMMAND,  FXDialogBox::ID_CANCEL,      FXQWizardDialog::onCmdCancel),
  FXMAPFUNC(SEL_COMMAND,  FXQWizardDialog::ID_BACK,    FXQWizardDialog::onCmdBack),
  FXMAPFUNC(SEL_COMMAND,  FXQWizardDialog::ID_NEXT,    FXQWizardDialog::onCmdNext),
  FXMAPFUNC(SEL_COMMAND,  FXQWizardPage::ID_TITLE,     FXQWizardDialog::onCmdTitle),
  FXMAPFUNC(SEL_COMMAND,  FXQWizardPage::ID_SUBTITLE,  FXQWizardDialog::onCmdSubtitle),
  FXMAPFUNC(SEL_COMMAND,  FXQWizardDialog::ID_SYSMENU, FXQWizardDialog::onCmdSysMenu),
  FXMAPFUNCS(SEL_UPDATE,  FXQ_PAGE_MESSAGE_BASE, FXQ_PAGE_MESSAGE_LAST, FXQWizardDialog::onPageUpd),
  FXMAPFUNCS(SEL_COMMAND, FXQ_PAGE_MESSAGE_BASE, FXQ_PAGE_MESSAGE_LAST, FXQWizardDialog::onPageCmd),
  FXMAPFUNCS(SEL_CHANGED, FXQ_PAGE_MESSAGE_BASE, FXQ_PAGE_MESSAGE_LAST, FXQWizardDialog::onPageChg),
  FXMAPFUNC(SEL_CLOSE,    0,                           FXQWizardDialog::onClose),
};
// clang-format on
FXIMPLEMENT_ABSTRACT(FXQWizardDialog, FXDialogBox, FXQWizardDialogMap, ARRAYNUMBER(FXQWizardDialogMap))

FXQWizardDialog::FXQWizardDialog(FXApp* a, const FXWString& t, FXIcon* banner, FXIcon* side,
                                 FXIcon* logo, const FXWString& c1, const FXWString& c2, FXint,
                                 FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint hs, FXint vs)
    : FXDialogBox(a, t, opts, x, y, w, h, 0, 0, 0, 0, hs, vs),
      bannerIcon(banner), sideIcon(side), logoIcon(logo), firstCaption(c1), secondCaption(c2) {
  // A wizard without an owner is the application's main window.
  if (app) app->setMainWindow(this);
  buildChrome();
}

FXQWizardDialog::FXQWizardDialog(FXWindow* own, const FXWString& t, FXIcon* banner, FXIcon* side,
                                 FXIcon* logo, const FXWString& c1, const FXWString& c2, FXint,
                                 FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint hs, FXint vs)
    : FXDialogBox(own, t, opts, x, y, w, h, 0, 0, 0, 0, hs, vs),
      bannerIcon(banner), sideIcon(side), logoIcon(logo), firstCaption(c1), secondCaption(c2) {
  // An owned wizard leaves the application's main window as it is.
  if (!own && app) app->setMainWindow(this);
  buildChrome();
}

// The pages go first, since they are still sent messages and need their frames and the dialog
// alive for that. The menu was given the root window as owner, not this dialog, so it is deleted
// by hand. The main window is cleared only if it is still this one, which spares a window
// registered later.
FXQWizardDialog::~FXQWizardDialog() {
  freePages();
  delete sysMenu;
  if (app && app->getMainWindow() == this) app->setMainWindow(nullptr);
}

// Creation order is layout order: the bottom bar claims its strip first, the separator lies on top
// of it, and the switcher fills what remains. Buttons that are not asked for stay null, which is
// why the other methods test them before use.
void FXQWizardDialog::buildChrome() {
  FXComposite* barParent = this;
  // A shrinkable dialog gets one more frame at the bottom, so that the drag corner can share the
  // strip with the buttons.
  if (options & DECOR_SHRINKABLE) {
    auto* bottom = new FXHorizontalFrame(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0,
                                         0, 0, 4, 4);
    new FXDragCorner(bottom);
    barParent = bottom;
  }
  auto* bar = new FXHorizontalFrame(barParent, LAYOUT_SIDE_BOTTOM | LAYOUT_RIGHT, 0, 0, 0, 0, 10,
                                    10, 4, 4, 0, 0);
  // The width is 0 under LAYOUT_FIX_WIDTH; create() must set the real one later, or the button
  // would have no width.
  auto button = [&](FXint text, FXint id, FXuint opts, FXint topic) {
    auto* b = new FXButton(bar, msg(text), nullptr, this, id, opts, 0, 0, 0, 0, 2, 2, 2, 2);
    b->setHelpTopic(topic);
    return b;
  };
  auto spacer = [&] {
    new FXFrame(bar, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0, 0, 10, 10, 2, 2, 2, 2);
  };
  if ((options & WIZARD_HELP) && app && app->isHelpAvailable())
    helpButton = button(FXQ_MSG_HELP, FXTopWindow::ID_SHELL_HELP, kButtonOptions, kTopicHelp);
  if (options & WIZARD_BACK) {
    spacer();
    backButton = button(FXQ_MSG_BACK, ID_BACK, kButtonOptions, kTopicBack);
  }
  // Next is the shell's initial default: Return presses it wherever the focus is, unless
  // a focused button keeps the Return for itself; the default comes back to Next when such
  // a button loses the focus.
  if (options & WIZARD_NEXT)
    nextButton = button(FXQ_MSG_NEXT, ID_NEXT, kButtonOptions | BUTTON_DEFAULT | BUTTON_INITIAL,
                        kTopicNext);
  // Has to name the text the button was made with, because updateChrome rewrites the text only
  // when the number differs.
  nextCaption = FXQ_MSG_NEXT;
  if (options & WIZARD_CANCEL) {
    spacer();
    cancelButton = button(FXQ_MSG_CANCEL, FXDialogBox::ID_CANCEL, kButtonOptions, kTopicCancel);
  }
  new FXHorizontalSeparator(this, FXuint(SEPARATOR_GROOVE) | LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X, 0,
                            0, 0, 0, 1, 1, 0, 0);
  switcher = new FXSwitcher(this, LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0);
  // The switcher numbers its children in creation order: this panel is 0 and the interior one is
  // 1. updateChrome relies on those two numbers.
  exteriorPanel = new FXHorizontalFrame(switcher, LAYOUT_FILL, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  bannerColumn = new FXVerticalFrame(exteriorPanel, FXuint(FRAME_LINE) | LAYOUT_FILL_Y, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0);
  bannerLabel = new FXLabel(bannerColumn, FXWString(), bannerIcon, LAYOUT_FILL_X);
  logoLabel = new FXLabel(bannerColumn, FXWString(), logoIcon, LAYOUT_CENTER_X | LAYOUT_BOTTOM);
  interiorPanel = new FXVerticalFrame(switcher, LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  headerFrame = new FXHorizontalFrame(interiorPanel, LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  headerTexts = new FXVerticalFrame(headerFrame, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  titleView = new FXQTextView(headerTexts, nullptr, 0, kTitleOptions);
  subtitleView = new FXQTextView(headerTexts, nullptr, 0, kSubtitleOptions);
  sideLabel = new FXLabel(headerFrame, FXWString(), sideIcon, LAYOUT_RIGHT, 0, 0, 0, 0, 2, 2, 2, 2);
  // showPage adds page frames to the panel later, so they are packed below this line; in the
  // exterior panel they come to the right of the banner column.
  new FXHorizontalSeparator(interiorPanel, FXuint(SEPARATOR_LINE) | LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1,
                            0, 0);
}

// Made on first request and then reused. Without an application or root window nothing is cached,
// so a later call tries again.
FXPopup* FXQWizardDialog::getWindowMenu() {
  if (sysMenu) return sysMenu;
  FXRootWindow* root = app ? app->getRootWindow() : nullptr;
  if (!root) return nullptr;
  auto* menu = new FXMDIMenu(root, root->getMDIClient());
  new FXMenuSeparator(menu);
  new FXMenuCommand(menu, msg(kMsgSystemMenu), nullptr, this, ID_SYSMENU);
  // If the root window has already been created, a menu made now needs its own create() call.
  if (root->isCreated()) menu->create();
  sysMenu = menu;
  return sysMenu;
}

// The bar buttons all take the width of the widest caption the Next button may show.
void FXQWizardDialog::create() {
  // A second pass would send another Next and move the wizard off its first page.
  if (isCreated()) return;
  // A throwaway button with the frame and padding of the bar buttons, so its default width is
  // valid for them. It is deleted before the base class creates the child windows.
  auto* probe = new FXButton(this, FXWString(), nullptr, nullptr, 0, FRAME_RAISED | FRAME_THICK, 0,
                             0, 0, 0, 2, 2, 2, 2);
  FXint width = kMinButtonWidth;
  for (const FXint* c = captionList; *c; ++c) {
    probe->setText(msg(*c));
    width = FXMAX(width, probe->getDefaultWidth() + 10);
  }
  delete probe;
  for (FXButton* b : {nextButton, backButton, cancelButton, helpButton})
    if (b) b->resize(width, b->getHeight());
  FXDialogBox::create();
  for (FXIcon* ic : {bannerIcon, sideIcon, logoIcon})
    if (ic) ic->create();
  // With current at -1 this Next leads onto the first page by the same route as a button press. It
  // comes after the base create(), so showPage finds the dialog created and creates the page's
  // widgets itself.
  handle(this, FXSEL(SEL_COMMAND, ID_NEXT), nullptr);
  recalc();
}

void FXQWizardDialog::destroy() {
  if (!isCreated()) return;
  // Leaves the current page in the normal way, with onLeavePage called, before freePages takes
  // down the kept pages as well.
  if (current != -1) showPage(-1);
  freePages();
  FXDialogBox::destroy();
}

// Takes down every page still in existence, shown or kept. Each page object hears ID_LEAVE and
// ID_DESTROY while its frame still stands, and the frame follows afterwards.
void FXQWizardDialog::freePages() {
  for (FXQWizardPageDescriptor& d : descriptors) {
    if (d.page) {
      d.page->handle(this, FXSEL(SEL_COMMAND, FXQWizardPage::ID_LEAVE), nullptr);
      d.page->handle(this, FXSEL(SEL_COMMAND, FXQWizardPage::ID_DESTROY), nullptr);
      // Cleared before the delete, so that no later message goes to a dead page.
      if (target == d.page) target = nullptr;
      delete d.page;
      d.page = nullptr;
    }
    if (d.frame) {
      d.frame->destroy();
      delete d.frame;
      d.frame = nullptr;
    }
    // Mirrors createPageObject, which hands items to pages of a kind other than 1. Shared items
    // are left to their other users; the rest are deleted along the chain, reading each successor
    // before its predecessor goes.
    if (d.kind != 1 && !(d.flags & FXQ_PAGE_SHARED_ITEMS)) {
      while (d.items) {
        FXQWizardBaseItem* n = d.items->getNext();
        delete d.items;
        d.items = n;
      }
    }
    d.items = nullptr;
  }
  descriptors.clear();
  nav.clear();
}

// Stores a copy without frame or page, as those are made by showPage. The item list is copied as a
// pointer, so unless it is flagged as shared, freePages will delete it. Newest first means that of
// two descriptors with the same id, findPage returns the one appended last.
void FXQWizardDialog::appendPage(const FXQWizardPageDescriptor& d) {
  FXQWizardPageDescriptor copy = d;
  copy.frame = nullptr;
  copy.page = nullptr;
  descriptors.push_front(copy);
  ++count;
}

// Several page numbers may map to one descriptor; runtimeId records which of them was asked for
// last. The pointer returned stays valid while more pages are appended, because list nodes don't
// move, but not beyond freePages.
FXQWizardPageDescriptor* FXQWizardDialog::findPage(FXint page) {
  const FXint id = mapPageId(page);
  for (FXQWizardPageDescriptor& d : descriptors)
    if (d.id == id) {
      d.runtimeId = page;
      return &d;
    }
  return nullptr;
}

FXint FXQWizardDialog::getPrevPage(FXint page) {
  const FXQWizardPageDescriptor* d = findPage(page);
  return nav.defaultPrevPage(d ? d->flags : 0, page);
}

// Without a page object the move is allowed. Otherwise the page must return nonzero, since 0
// counts as a refusal.
bool FXQWizardDialog::pageAllows(bool forward) {
  return !target || target->handle(this, FXSEL(SEL_COMMAND, forward ? ID_NEXT : ID_BACK), nullptr);
}

FXint FXQWizardDialog::tryPage(FXint page) {
  if (app) app->beginWaitCursor();
  const FXint v = acceptPage(page);
  if (app) app->endWaitCursor(false);
  return v;
}

// Kind 0 uses the built-in choose page, other kinds the class named in the descriptor. The frame
// must already be in the descriptor, as it is passed on to the page. Null comes back when there is
// no class, when the instance is not a wizard page, or when the page refuses ID_CREATE; showPage
// then goes on with an empty frame.
FXQWizardPage* FXQWizardDialog::createPageObject(FXQWizardPageDescriptor* d) {
  const FXMetaClass* cls = d->kind == 0 ? &FXQWizardChoosePage::metaClass : d->pageClass;
  if (!cls) return nullptr;
  auto* page = dynamic_cast<FXQWizardPage*>(cls->makeInstance());
  if (!page) return nullptr;
  // The items have to be in place before ID_CREATE is sent below.
  if (d->kind != 1) page->setItems(d->items);
  // The page's message is its id above the base, so id 3 gives base + 3. The message map covers
  // the range from base to last, and ids must keep within it.
  FXQWizardPageCreateInfo info{d->id, d->frame, this, d->id + FXQ_PAGE_MESSAGE_BASE, d->flags,
                               d->options};
  if (!page->handle(this, FXSEL(SEL_COMMAND, FXQWizardPage::ID_CREATE), &info)) {
    delete page;
    return nullptr;
  }
  return page;
}

// Swaps the current page for p; -1 just leaves the current one and shows nothing. current changes
// on the last line, so onEnterPage and onPageShown get the new number as their argument while
// getCurrentPage() still gives the old one.
void FXQWizardDialog::showPage(FXint p) {
  if (p == current) return;
  if (FXQWizardPageDescriptor* d = findPage(current); d && d->page) {
    onLeavePage(current);
    d->page->handle(this, FXSEL(SEL_COMMAND, FXQWizardPage::ID_LEAVE), nullptr);
    // A kept page is merely hidden, with its object and widgets intact. Any other page is told
    // ID_DESTROY while its widgets exist, then loses frame and object, and will be built anew on
    // the next visit.
    if (d->flags & FXQ_PAGE_KEEP) {
      if (d->frame) d->frame->hide();
    } else {
      d->page->handle(this, FXSEL(SEL_COMMAND, FXQWizardPage::ID_DESTROY), nullptr);
      if (d->frame) {
        d->frame->destroy();
        delete d->frame;
      }
      d->page->destroy();
      delete d->page;
      target = nullptr;
      d->frame = nullptr;
      d->page = nullptr;
    }
  } else if (d && d->frame && !(d->flags & FXQ_PAGE_KEEP)) {
    // A page whose object refused to be made keeps only its empty frame.
    d->frame->destroy();
    delete d->frame;
    d->frame = nullptr;
  } else if (d && d->frame) {
    d->frame->hide();
  }
  FXQWizardPageDescriptor* d2 = p != -1 ? findPage(p) : nullptr;
  if (d2) {
    // Neither page nor frame means a first visit or a page that was not kept. The frame comes
    // first because createPageObject passes it to the page.
    if (!d2->page && !d2->frame) {
      FXComposite* panel = (d2->flags & FXQ_PAGE_EXTERIOR) ? static_cast<FXComposite*>(exteriorPanel)
                                                           : static_cast<FXComposite*>(interiorPanel);
      d2->frame = new FXPacker(panel, LAYOUT_FILL, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
      d2->page = createPageObject(d2);
      d2->frame->setTarget(d2->page);
    } else if (d2->frame) {
      d2->frame->show();
    }
    // The widgets are made and loaded before the page's first control takes the focus.
    onEnterPage(p);
    if (d2->page) {
      d2->page->handle(this, FXSEL(SEL_COMMAND, FXQWizardPage::ID_ENTER), nullptr);
      target = d2->page;
    }
    // Needs target set to the new page: an empty title is fetched from the page through target.
    updateChrome(d2);
    headerFrame->recalc();
    // Widgets made after the dialog's own creation must be created here; before it, the dialog's
    // create() reaches them. Focus is given only after this.
    if (isCreated()) d2->frame->create();
    if (FXWindow* initial = d2->frame->findInitial())
      initial->handle(this, FXSEL(SEL_FOCUS_SELF, 0), nullptr);
    onPageShown(p);
    d2->frame->recalc();
  }
  current = p;
}

void FXQWizardDialog::updateChrome(FXQWizardPageDescriptor* d) {
  FXWString title = d->title, subtitle = d->subtitle;
  // An empty title is asked for by a message to the dialog itself. onCmdTitle passes it to the
  // page, which can fill the string through the pointer; if nobody does, it stays empty. The
  // subtitle works the same way.
  if (title.isEmpty()) handle(this, FXSEL(SEL_COMMAND, FXQWizardPage::ID_TITLE), &title);
  if (subtitle.isEmpty()) handle(this, FXSEL(SEL_COMMAND, FXQWizardPage::ID_SUBTITLE), &subtitle);
  // The header texts come from the program or its pages, never from a disk.
  titleView->setText(FXWString(u"<bold>") + title);
  subtitleView->setText(FXWString(u"<indent value=3>") + subtitle + FXWString(u"</indent>"));
  // Only the widgets of the panel about to be shown are coloured, and the panel is switched last.
  if (d->flags & FXQ_PAGE_EXTERIOR) {
    for (FXWindow* w : {static_cast<FXWindow*>(bannerLabel), static_cast<FXWindow*>(logoLabel),
                        static_cast<FXWindow*>(bannerColumn)})
      w->setBackColor(d->headerColor);
    switcher->setCurrent(0, false);
  } else {
    for (FXWindow* w : {static_cast<FXWindow*>(sideLabel), static_cast<FXWindow*>(titleView),
                        static_cast<FXWindow*>(headerTexts), static_cast<FXWindow*>(subtitleView),
                        static_cast<FXWindow*>(headerFrame)})
      w->setBackColor(d->headerColor);
    switcher->setCurrent(1, false);
  }
  // Puts back the standard caption if it was changed while another page was up.
  if (cancelButton) cancelButton->setText(msg(FXQ_MSG_CANCEL));
  if (nextButton) {
    const FXint c = FXQWizardNavigation::nextCaption(*d, nextCaption);
    // Comparing numbers, not texts, means a text set directly on the button lasts until the
    // caption number changes.
    if (c != nextCaption) {
      nextCaption = c;
      nextButton->setText(msg(c));
    }
  }
  if (backButton) {
    if (nav.empty())
      backButton->disable();
    else
      backButton->enable();
  }
}

// Pairs with endBusy and must not be nested: the second call would find Next already disabled,
// record false, and neither endBusy would enable it again.
void FXQWizardDialog::beginBusy() {
  nextWasEnabled = nextButton && nextButton->isEnabled();
  if (app) app->beginWaitCursor();
  if (nextButton) nextButton->disable();
}

void FXQWizardDialog::endBusy() {
  if (app) app->endWaitCursor(false);
  if (nextButton && nextWasEnabled) nextButton->enable();
}

void FXQWizardDialog::notifyPageChanged() {
  if (FXQWizardPageDescriptor* d = findPage(current); d && d->page)
    d->page->handle(this, FXSEL(SEL_CHANGED, 0), nullptr);
}

// The navigation gets the dialog itself to question, so page consent, getNextPage and tryPage are
// all called from inside step(). An outcome other than SHOW or FINISH leaves the page where it is.
long FXQWizardDialog::onCmdNext(FXObject*, FXSelector, void*) {
  const FXQWizardNavigation::Move m = nav.step(FXQWizardNavigation::NEXT, current, count, *this);
  if (m.outcome == FXQWizardNavigation::SHOW) {
    if (app) app->beginWaitCursor();
    showPage(m.page);
    if (app) app->endWaitCursor(false);
  } else if (m.outcome == FXQWizardNavigation::FINISH) {
    // The last page is left before onFinish runs, so its leave handling is already done by then.
    showPage(-1);
    onFinish();
    // A finished wizard closes without the close question: with an owner it accepts.
    if (app) app->stopModal(this, getOwner() ? 1 : 0);
    hide();
    return 1;
  }
  return m.result;
}

long FXQWizardDialog::onCmdBack(FXObject*, FXSelector, void*) {
  const FXQWizardNavigation::Move m = nav.step(FXQWizardNavigation::BACK, current, count, *this);
  if (m.outcome == FXQWizardNavigation::SHOW) {
    // The page being left may have disabled Next. It is enabled before showPage so that the page
    // shown can still disable it; the other order would undo that.
    if (nextButton) nextButton->enable();
    showPage(m.page);
  }
  return m.result;
}

// A 0 from the page or false from mayClose keeps the wizard open. The modal result is 0, which an
// owner can tell from the 1 of a finished wizard. The return value is 1 in either case, as the
// request has been dealt with.
long FXQWizardDialog::closeRequest() {
  if (target && !target->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr)) return 1;
  if (!mayClose()) return 1;
  if (app) app->stopModal(this, 0);
  hide();
  return 1;
}

long FXQWizardDialog::onCmdCancel(FXObject*, FXSelector, void*) { return closeRequest(); }

long FXQWizardDialog::onClose(FXObject*, FXSelector, void*) { return closeRequest(); }

// A page that returns 0 ends the request here; nonzero, or no page at all, leads on to the shell's
// help.
long FXQWizardDialog::onCmdHelp(FXObject* sender, FXSelector sel, void* ptr) {
  if (target && !target->handle(this, FXSEL(SEL_COMMAND, FXTopWindow::ID_SHELL_HELP), nullptr))
    return 1;
  return FXTopWindow::onCmdShellHelp(sender, sel, ptr);
}

long FXQWizardDialog::onCmdTitle(FXObject* sender, FXSelector sel, void* ptr) {
  return target ? target->handle(sender, sel, ptr) : 0;
}

long FXQWizardDialog::onCmdSubtitle(FXObject* sender, FXSelector sel, void* ptr) {
  return target ? target->handle(sender, sel, ptr) : 0;
}

long FXQWizardDialog::onCmdSysMenu(FXObject*, FXSelector, void*) {
  onSystemMenu();
  return 1;
}

// The page number comes from current, not from the selector, so during a page change it is still
// that of the page being left.
long FXQWizardDialog::onPageUpd(FXObject* sender, FXSelector, void* ptr) {
  return onPageUpdate(sender, current, ptr);
}

long FXQWizardDialog::onPageCmd(FXObject* sender, FXSelector, void* ptr) {
  return onPageCommand(sender, current, ptr);
}

long FXQWizardDialog::onPageChg(FXObject* sender, FXSelector, void* ptr) {
  return onPageChanged(sender, current, ptr);
}
