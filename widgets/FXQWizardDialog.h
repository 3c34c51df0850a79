// The frame of every wizard: a dialog box with a header (interior pages) or a full-height
// banner column (exterior pages), a page area in which one page at a time is shown, and a
// bar of Help, Back, Next and Cancel buttons. A subclass appends one descriptor per page
// in its constructor; a page's object and widgets are made when the page is shown and,
// unless it is kept, deleted when it is left. Next and Back are decided by the wizard's
// navigation (FXQWizardNavigation.h), asking the subclass and the current page.
//
// Escape, the Cancel button and the frame's close box take one path: the current page may
// refuse, then mayClose is asked (a subclass puts its question there); only a finished
// wizard closes without that question.
#pragma once

#include <list>

#include "toolkit/FXDialogBox.h"
#include "widgets/FXQWizardNavigation.h"
#include "widgets/FXQWizardPage.h"

class FXButton;
class FXHorizontalFrame;
class FXIcon;
class FXLabel;
class FXPopup;
class FXQTextView;
class FXSwitcher;
class FXVerticalFrame;

// Dialog options, in the top bits of the option word.
enum : FXuint {
  WIZARD_HELP = 0x10000000,
  WIZARD_BACK = 0x20000000,
  WIZARD_NEXT = 0x40000000,
  WIZARD_CANCEL = 0x80000000
};

class FXQWizardDialog : public FXDialogBox, private FXQWizardNavigator {
  FXDECLARE_ABSTRACT(FXQWizardDialog)
public:
  enum {
    ID_BACK = FXQ_WIZARD_ID_BACK,
    ID_NEXT = FXQ_WIZARD_ID_NEXT,
    ID_SYSMENU = FXQ_WIZARD_ID_LAST,
    ID_LAST
  };
  // The captions the Next button may show, which size all bar buttons.
  static const FXint captionList[];

  FXQWizardDialog(FXApp* app, const FXWString& title, FXIcon* banner, FXIcon* side, FXIcon* logo,
                  const FXWString& firstCaption, const FXWString& secondCaption, FXint unused,
                  FXuint opts, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint hs = 4,
                  FXint vs = 4);
  FXQWizardDialog(FXWindow* owner, const FXWString& title, FXIcon* banner, FXIcon* side,
                  FXIcon* logo, const FXWString& firstCaption, const FXWString& secondCaption,
                  FXint unused, FXuint opts, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
                  FXint hs = 4, FXint vs = 4);
  ~FXQWizardDialog() override;

  void create() override;
  void destroy() override;
  FXPopup* getWindowMenu() override;

  virtual FXint getNextPage(FXint current) = 0;
  virtual FXint getPrevPage(FXint current);
  virtual FXint mapPageId(FXint page) { return page; }
  virtual void onFinish() = 0;
  virtual void onSystemMenu() {}
  virtual void updateChrome(FXQWizardPageDescriptor* d);
  virtual FXQWizardPage* createPageObject(FXQWizardPageDescriptor* d);
  virtual long onPageUpdate(FXObject*, FXint, void*) { return 1; }
  virtual long onPageCommand(FXObject*, FXint, void*) { return 1; }
  virtual long onPageChanged(FXObject*, FXint, void*) { return 1; }
  // 0 stay, > 0 go, < 0 try page -verdict.
  virtual FXint acceptPage(FXint) { return 1; }
  virtual bool onGoBack(FXint) { return true; }
  virtual void onEnterPage(FXint) {}
  virtual void onLeavePage(FXint) {}
  virtual void onPageShown(FXint) {}
  // The close question; true lets the wizard close.
  virtual bool mayClose() { return true; }

  void appendPage(const FXQWizardPageDescriptor& d);
  FXQWizardPageDescriptor* findPage(FXint page);
  void showPage(FXint page);
  void beginBusy();
  void endBusy();
  void notifyPageChanged();

  FXint getCurrentPage() const { return current; }
  FXint getPageCount() const { return count; }
  const FXQWizardNavigation& navigation() const { return nav; }
  FXButton* getNextButton() const { return nextButton; }
  FXButton* getBackButton() const { return backButton; }
  FXButton* getCancelButton() const { return cancelButton; }
  FXButton* getHelpButton() const { return helpButton; }
  FXQTextView* getTitleView() const { return titleView; }
  FXQTextView* getSubtitleView() const { return subtitleView; }
  FXSwitcher* getSwitcher() const { return switcher; }

  long onCmdHelp(FXObject*, FXSelector, void*);
  long onCmdCancel(FXObject*, FXSelector, void*);
  long onCmdBack(FXObject*, FXSelector, void*);
  long onCmdNext(FXObject*, FXSelector, void*);
  long onCmdTitle(FXObject*, FXSelector, void*);
  long onCmdSubtitle(FXObject*, FXSelector, void*);
  long onCmdSysMenu(FXObject*, FXSelector, void*);
  long onPageUpd(FXObject*, FXSelector, void*);
  long onPageCmd(FXObject*, FXSelector, void*);
  long onPageChg(FXObject*, FXSelector, void*);
  long onClose(FXObject*, FXSelector, void*);

protected:
  FXQWizardDialog() = default;
  void buildChrome();
  // The one way out that is not a finish: the page's veto, then the close question.
  long closeRequest();
  void freePages();

  // What the navigation asks.
  bool pageAllows(bool forward) override;
  FXint nextPage(FXint page) override { return getNextPage(page); }
  FXint prevPage(FXint page) override { return getPrevPage(page); }
  bool goBack(FXint page) override { return onGoBack(page); }
  const FXQWizardPageDescriptor* descriptor(FXint page) override { return findPage(page); }
  // acceptPage under the wait cursor.
  FXint tryPage(FXint page) override;

  FXIcon* bannerIcon = nullptr;
  FXIcon* sideIcon = nullptr;
  FXIcon* logoIcon = nullptr;
  FXButton* cancelButton = nullptr;
  FXButton* nextButton = nullptr;
  FXButton* backButton = nullptr;
  FXButton* helpButton = nullptr;
  FXSwitcher* switcher = nullptr;
  FXLabel* bannerLabel = nullptr;
  FXHorizontalFrame* exteriorPanel = nullptr;
  FXVerticalFrame* interiorPanel = nullptr;
  FXVerticalFrame* headerTexts = nullptr;
  FXLabel* sideLabel = nullptr;
  FXLabel* logoLabel = nullptr;
  FXQTextView* titleView = nullptr;
  FXQTextView* subtitleView = nullptr;
  FXVerticalFrame* bannerColumn = nullptr;
  FXHorizontalFrame* headerFrame = nullptr;
  FXint count = 0;
  FXint current = -1;
  bool nextWasEnabled = false;
  FXWString firstCaption, secondCaption;
  FXint nextCaption = 0;  // message shown on the Next button
  std::list<FXQWizardPageDescriptor> descriptors;  // newest first
  FXQWizardNavigation nav;
  FXPopup* sysMenu = nullptr;
};
