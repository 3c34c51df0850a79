// How a wizard moves between its pages: the page descriptors, the history of the pages
// left forward, and the one function that turns a Next or Back press into the page to
// show. The wizard dialog answers the questions the moves ask (the page's veto, the next
// and previous page, whether a candidate page is accepted, whether Back may go) and then
// shows the page the move names; keeping the rules here lets them be tested as a table
// without any window.
#pragma once

#include <vector>

#include "toolkit/FXWString.h"

class FXComposite;
class FXMetaClass;
class FXQWizardBaseItem;
class FXQWizardPage;
class FXWindow;

// Catalogue messages of the wizard's buttons.
enum : FXint {
  FXQ_MSG_BACK = 1486,
  FXQ_MSG_CANCEL = 1487,
  FXQ_MSG_FINISH = 1488,
  FXQ_MSG_HELP = 1489,
  FXQ_MSG_NEXT = 1490,
  FXQ_MSG_NEXT_LAST = 1491
};

// Page flags.
enum : FXuint {
  FXQ_PAGE_EXTERIOR = 0x1,          // beside the banner column, without header
  FXQ_PAGE_KEEP = 0x2,              // leaving only hides the page; otherwise it is deleted
  FXQ_PAGE_BACKSTOP = 0x4,          // Back from here passes over skip-back records
  FXQ_PAGE_SKIPBACK = 0x8,          // the page may be passed over by Back
  FXQ_PAGE_LAST = 0x10,             // Next shows the last page's caption
  FXQ_PAGE_VERTICAL = 0x20000,      // a vertical frame instead of a one-column matrix
  FXQ_PAGE_SHARED_ITEMS = 0x40000   // the dialog does not delete the page's items
};

// A page as the wizard describes it; the history keeps copies of the descriptors of the
// pages it left.
struct FXQWizardPageDescriptor {
  FXint id = -1;
  // 0: a choose page given the items; 1: an object of pageClass given no items; any
  // other: an object of pageClass given the items.
  FXint kind = 0;
  FXWString title;     // empty: asked of the page
  FXWString subtitle;  // empty: asked of the page
  FXColor headerColor = 0xFFFFFFFF;
  FXColor secondColor = 0xFF000000;
  FXuint flags = 0;
  FXuint options = 0;
  const FXMetaClass* pageClass = nullptr;
  FXQWizardBaseItem* items = nullptr;
  FXint userData = 0;
  // The page number it was last found by; in a history record: the page that was left.
  FXint runtimeId = -1;
  // While the page is built; always null in history records, which outlive the page.
  FXWindow* frame = nullptr;
  FXQWizardPage* page = nullptr;
};

// The questions a move asks; the wizard dialog answers them.
class FXQWizardNavigator {
public:
  virtual ~FXQWizardNavigator() = default;
  // The current page's veto of Next (or Back): false blocks the move.
  virtual bool pageAllows(bool forward) = 0;
  // The page after the current one; -1 to finish.
  virtual FXint nextPage(FXint current) = 0;
  // Whether the candidate is accepted: 0 stay, > 0 go to the candidate, < 0 try page
  // -verdict instead.
  virtual FXint tryPage(FXint candidate) = 0;
  virtual FXint prevPage(FXint current) = 0;
  virtual bool goBack(FXint target) = 0;
  // The descriptor of a page, null when there is none.
  virtual const FXQWizardPageDescriptor* descriptor(FXint page) = 0;
};

class FXQWizardNavigation {
public:
  enum Action { NEXT, BACK };
  enum Outcome {
    STAY,    // nothing changes
    SHOW,    // show `page`
    FINISH   // leave the current page and finish
  };
  struct Move {
    Outcome outcome = STAY;
    FXint page = -1;
    long result = 1;  // the handler's answer
  };

  // Decides the move and records it in the history: a step forward pushes a record of the
  // page left, a step back removes the records up to the target (only once the wizard let
  // it go). A chain of redirections ends after as many tries as there are pages,
  // or at a page it already tried, and then stays.
  Move step(Action action, FXint current, FXint pageCount, FXQWizardNavigator& wizard);

  // The default previous page: the newest record, or from a back-stop page the newest
  // record that may not be passed over (the oldest when all may).
  FXint defaultPrevPage(FXuint currentFlags, FXint current) const;

  // The message the Next button shows on a page: the last page's caption on last pages
  // (interior ones and page 0), the plain one on other interior pages; other exterior
  // pages keep the caption they were given (`shown`).
  static FXint nextCaption(const FXQWizardPageDescriptor& page, FXint shown);

  bool empty() const { return records.empty(); }
  // Newest first.
  const std::vector<FXQWizardPageDescriptor>& history() const { return records; }
  void clear() { records.clear(); }

private:
  std::vector<FXQWizardPageDescriptor> records;  // newest first
};
