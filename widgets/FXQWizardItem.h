// Wizard items: the contents of a wizard page, described independently of any widget. An
// item is a group with an optional caption and a container frame and holds a chain of
// subitems, each one control bound to one variable of the wizard. The choose page builds
// the widgets from the chains whenever the page is shown; the items copy values between
// the controls and the variables, which are the only lasting state of a page.
#pragma once

#include "toolkit/FXWString.h"

class FXComposite;
class FXLabel;
class FXScrollWindow;
class FXWindow;
class FXQWizardBaseSubitem;

class FXQWizardBaseItem {
public:
  // Linked after `previous` (when given).
  FXQWizardBaseItem(FXQWizardBaseItem* previous, void* variable, const FXWString& caption);
  // Deletes the subitems.
  virtual ~FXQWizardBaseItem();

  // The caption over the container: a label when it marks a hot key with '&', otherwise
  // a marked-up text.
  virtual void createCaption(FXComposite* parent);
  virtual FXComposite* createContainer(FXComposite* parent) = 0;
  virtual void finishLayout(FXComposite*) {}
  virtual void loadControls();
  virtual void forgetControls();
  virtual void enable();
  virtual void disable();
  // The subitem with that id reads its control into its variable; whether it changed.
  virtual bool onControlChanged(FXint subitemId, void* data);
  virtual bool onControlCommand(FXint subitemId, void* data) { return onControlChanged(subitemId, data); }
  virtual bool onControlSelected(FXint subitemId, void* data) { return onControlChanged(subitemId, data); }
  virtual bool onControlDeselected(FXint subitemId, void* data) { return onControlChanged(subitemId, data); }
  virtual void syncControls();

  void appendSubitem(FXQWizardBaseSubitem* subitem);
  FXQWizardBaseSubitem* findSubitem(FXint id) const;
  FXQWizardBaseSubitem* getFirstSubitem() const { return first; }
  void setPadding(FXint left, FXint right, FXint top, FXint bottom);
  void setSpacing(FXint vertical, FXint horizontal);
  void setLayout(FXuint options) { layout = options; }
  // A new text for the caption shown; the stored caption stays.
  void setCaption(const FXWString& text);
  const FXWString& getCaption() const { return caption; }
  FXWindow* getCaptionWindow() const;

  FXQWizardBaseItem* getNext() const { return next; }
  FXint getKind() const { return kind; }
  FXint getIndex() const { return index; }
  void setIndex(FXint i) { index = i; }
  void* getVariable() const { return variable; }
  FXComposite* getContainer() const { return container; }
  void setContainer(FXComposite* c) { container = c; }
  FXuint getLayout() const { return layout; }
  FXint getVSpacing() const { return vspacing; }
  FXint getHSpacing() const { return hspacing; }

protected:
  void* variable;
  FXint padleft = 0, padright = 0, padtop = 0, padbottom = 0;
  FXint vspacing = 4;
  FXint hspacing = 4;
  FXuint layout = 0;
  FXint kind = 0;  // 0 an ordinary item; packer kinds 1-5
  FXint index = -1;
  FXQWizardBaseItem* next = nullptr;
  FXWString caption;
  FXLabel* captionLabel = nullptr;
  FXWindow* captionView = nullptr;
  FXQWizardBaseSubitem* first = nullptr;
  FXQWizardBaseSubitem* last = nullptr;
  FXComposite* container = nullptr;
};

class FXQWizardHorizontalItem : public FXQWizardBaseItem {
public:
  FXQWizardHorizontalItem(FXQWizardBaseItem* previous, void* variable, const FXWString& caption);
  FXComposite* createContainer(FXComposite* parent) override;
};

class FXQWizardVerticalItem : public FXQWizardBaseItem {
public:
  FXQWizardVerticalItem(FXQWizardBaseItem* previous, void* variable, const FXWString& caption);
  FXComposite* createContainer(FXComposite* parent) override;
};

class FXQWizardSwitcher : public FXQWizardBaseItem {
public:
  FXQWizardSwitcher(FXQWizardBaseItem* previous, void* variable, const FXWString& caption);
  FXComposite* createContainer(FXComposite* parent) override;
};

class FXQWizardMatrixItem : public FXQWizardBaseItem {
public:
  FXQWizardMatrixItem(FXQWizardBaseItem* previous, void* variable, const FXWString& caption,
                      FXint columns);
  FXComposite* createContainer(FXComposite* parent) override;

protected:
  FXint columns;
};

// A vertical frame holding a scroll window whose bar steps by a line of the normal font;
// the scroll window is the container.
class FXQWizardScrollItem : public FXQWizardBaseItem {
public:
  FXQWizardScrollItem(FXQWizardBaseItem* previous, void* variable, const FXWString& caption);
  FXComposite* createContainer(FXComposite* parent) override;
};

// Opens a nesting level on a page: the frame it makes holds the items that follow it,
// until an item of kind 5 (which makes none and returns to the page's container).
class FXQWizardItemsPacker : public FXQWizardBaseItem {
public:
  enum { HORIZONTAL = 1, VERTICAL = 2, MATRIX = 3, SCROLL = 4, END = 5 };
  FXQWizardItemsPacker(FXQWizardBaseItem* previous, FXint kind, FXuint layout = 0,
                       FXint columns = 1, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
                       FXint pl = 0, FXint pr = 0, FXint pt = 0, FXint pb = 0, FXint hs = 4,
                       FXint vs = 4);
  FXComposite* createContainer(FXComposite* parent) override;
  // The scroll bar steps by the lowest child of the frame.
  void loadControls() override;
  void forgetControls() override;
  FXScrollWindow* getScrollWindow() const { return scroll; }

protected:
  FXint x, y, w, h;
  FXint pl, pt, pr, pb;
  FXint vs, hs;
  FXint columns;
  FXComposite* frame = nullptr;
  FXScrollWindow* scroll = nullptr;
};
