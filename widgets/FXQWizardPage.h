// Wizard pages: the object behind one page of a wizard dialog while the page is built.
// FXQWizardPage turns the dialog's page messages into virtual operations and answers its
// veto questions. FXQWizardChoosePage builds the widgets of the page's wizard items into
// the page frame, gives each control a message id that encodes its item and subitem,
// moves values between the controls and their variables, and reports every change to the
// dialog as a page message.
#pragma once

#include "toolkit/FXDialogBox.h"
#include "toolkit/FXId.h"

class FXQWizardBaseItem;
class FXQWizardBaseSubitem;
class FXWindow;

// Message ids the wizard dialog and its pages share, after the dialog box's own.
enum : FXint {
  FXQ_WIZARD_ID_BACK = FXDialogBox::ID_LAST,
  FXQ_WIZARD_ID_NEXT,
  FXQ_WIZARD_ID_ENTER,
  FXQ_WIZARD_ID_LEAVE,
  FXQ_WIZARD_ID_TITLE,
  FXQ_WIZARD_ID_SUBTITLE,
  FXQ_WIZARD_ID_CREATE,
  FXQ_WIZARD_ID_DESTROY,
  FXQ_WIZARD_ID_LAST
};

// A page's messages towards the dialog are this base plus the page id.
enum : FXint { FXQ_PAGE_MESSAGE_BASE = 10071, FXQ_PAGE_MESSAGE_LAST = 20071 };

// The choose page's control ids: base + (subitem id << 8) + item index. The map covers
// ids up to FXQ_CONTROL_ID_LAST, so subitem ids run from 0 to FXQ_MAX_SUBITEM_ID.
enum : FXint {
  FXQ_CONTROL_ID_BASE = 10000,
  FXQ_CONTROL_ID_LAST = 40000,
  FXQ_MAX_SUBITEM_ID = 116,
  FXQ_MAX_ITEM_INDEX = 255
};

// What the dialog hands a page with ID_CREATE.
struct FXQWizardPageCreateInfo {
  FXint pageId = -1;
  FXWindow* frame = nullptr;
  FXObject* target = nullptr;  // the dialog
  FXint message = -1;          // pageId + FXQ_PAGE_MESSAGE_BASE
  FXuint flags = 0;            // the descriptor's
  FXuint options = 0;          // the descriptor's
};

class FXQWizardPage : public FXId {
  FXDECLARE_ABSTRACT(FXQWizardPage)
public:
  enum {
    ID_ENTER = FXQ_WIZARD_ID_ENTER,
    ID_LEAVE = FXQ_WIZARD_ID_LEAVE,
    ID_TITLE = FXQ_WIZARD_ID_TITLE,
    ID_SUBTITLE = FXQ_WIZARD_ID_SUBTITLE,
    ID_CREATE = FXQ_WIZARD_ID_CREATE,
    ID_DESTROY = FXQ_WIZARD_ID_DESTROY
  };

  ~FXQWizardPage() override = default;

  // Stores the page id, frame, target and message of the record.
  virtual bool onCreate(FXQWizardPageCreateInfo* info);
  virtual void onDestroy() {}
  // The veto questions: false blocks Help, Next, Back or Cancel.
  virtual bool onHelp() { return true; }
  virtual bool onNext() { return true; }
  virtual bool onBack() { return true; }
  virtual bool onCancel() { return true; }
  // Header texts; false when the page gives none.
  virtual bool getTitle(FXWString*) { return false; }
  virtual bool getSubtitle(FXWString*) { return false; }
  virtual void onEnter() {}
  virtual void onLeave() {}
  virtual void setItems(FXQWizardBaseItem*) {}

  FXint getPageId() const { return pageId; }
  FXObject* getTarget() const { return target; }
  FXWindow* getFrame() const { return frame; }
  FXint getMessage() const { return message; }

  long onCmdCreate(FXObject*, FXSelector, void*);
  long onCmdDestroy(FXObject*, FXSelector, void*);
  long onCmdHelp(FXObject*, FXSelector, void*);
  long onCmdNext(FXObject*, FXSelector, void*);
  long onCmdBack(FXObject*, FXSelector, void*);
  long onCmdCancel(FXObject*, FXSelector, void*);
  long onCmdTitle(FXObject*, FXSelector, void*);
  long onCmdSubtitle(FXObject*, FXSelector, void*);
  long onCmdEnter(FXObject*, FXSelector, void*);
  long onCmdLeave(FXObject*, FXSelector, void*);

protected:
  FXQWizardPage() = default;
  FXint pageId = -1;
  FXObject* target = nullptr;
  FXWindow* frame = nullptr;
  FXint message = -1;
};

class FXQWizardChoosePage : public FXQWizardPage {
  FXDECLARE(FXQWizardChoosePage)
public:
  FXQWizardChoosePage() = default;

  // Builds the items' widgets into the frame; false (with a warning) when a subitem id
  // cannot be carried in a control id.
  bool onCreate(FXQWizardPageCreateInfo* info) override;
  void onDestroy() override;
  // Every item loads its controls from the variables, then writes them again.
  void onEnter() override;
  void onLeave() override;
  void setItems(FXQWizardBaseItem* first) override { items = first; }
  FXQWizardBaseItem* getItems() const { return items; }
  // The item at an index of the page's chain, null when there is none.
  FXQWizardBaseItem* itemAt(FXint index) const;
  static FXint controlId(FXint subitemId, FXint itemIndex);

  long onControlCommand(FXObject*, FXSelector, void*);
  long onControlUpdate(FXObject*, FXSelector, void*);
  long onControlSelected(FXObject*, FXSelector, void*);
  long onControlDeselected(FXObject*, FXSelector, void*);
  long onRefresh(FXObject*, FXSelector, void*);

protected:
  // Tells the dialog (when there is one); its answer, 1 without a dialog.
  long tell(FXObject* sender, FXuint type, void* data);
  void syncAll();
  // Gives the automatic subitem ids and checks that every id fits a control id.
  bool assignIds(FXQWizardBaseItem* item);

  FXQWizardBaseItem* items = nullptr;
};
