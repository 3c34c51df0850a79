// The recovery wizard: fourteen pages that scan the disks, search their unallocated
// space for deleted partitions, list the finds, turn the chosen ones into pending restore
// operations and commit them. The wizard owns the search (`recover_search`, run as chores
// of the toolkit's loop so the pages stay responsive) and hears its progress, finds and
// end as its client.
//
// Next asks three things in turn: the page left settles what the next page follows from
// (the disks scanned, the search stopped and its finds applied), `recoverNextPage` names
// the next page, and the move's action runs (a search started, the regions taken, the
// commit) before that page is shown. The pages are listed in recover_navigation.h.
#pragma once

#include <vector>

#include "recover/recover_navigation.h"
#include "recover/recover_search.h"
#include "widgets/FXQWizardDialog.h"

class FXDialogBox;
class FXIcon;
class FXProgressBar;
class FXQDeletedPartitionList;
class FXQPartitionView;
class FXQWizardPartitionView;
class FXQWizardDeletedPartitionList;
class FXQWizardProgressBar;
class FXQWizardTextView;
class recover_app;

enum recovery_mode : FXint { RECOVER_AUTOMATIC = 14, RECOVER_MANUAL = 15 };

// The wizard's title: the product, its edition.
FXWString recovery_title();

class recover_wizard : public FXQWizardDialog, private recover_search_client {
  FXDECLARE(recover_wizard)
public:
  enum { ID_FOUNDLIST = 20071 };

  explicit recover_wizard(recover_app* app);
  ~recover_wizard() override;

  void create() override;
  FXint getNextPage(FXint page) override;
  void onFinish() override {}
  void onSystemMenu() override;
  bool onGoBack(FXint target) override;
  void onPageShown(FXint page) override;
  bool mayClose() override;

  long onUpdateNext(FXObject*, FXSelector, void*);
  long onUpdateFoundList(FXObject*, FXSelector, void*);
  long onFoundListSelect(FXObject*, FXSelector, void*);

  // Busy: searching, or a start or resume not yet taken up.
  bool searchBusy() const { return search.isBusy(); }
  FXQDeletedPartitionList* foundList() const;
  FXint getRecoveryMode() const { return recoveryMode; }
  // How many times the halt was asked for (it is done through the application).
  int haltRequests() const { return halts; }
  // The page whose widgets exist: while a page is being shown it is that page, although
  // the framework makes it the current one only once it is shown.
  FXint pageOnScreen() const { return entering != -2 ? entering : getCurrentPage(); }

protected:
  recover_wizard() = default;

  // Next: the page's settling action, the navigation's answer, the move's action.
  FXint nextPage(FXint page) override;
  // No move while a search step or a re-applied choice is under way below the loop that
  // delivered the key (a read-error box, the busy box): the page it works on stays.
  bool pageAllows(bool forward) override;

private:
  // The search's reports.
  search_progress* getSearchProgress() override { return &progress; }
  void onPartitionFound(const found_partition& find) override;
  void onSearchFinished() override;

  // What the next page follows from.
  recover_facts getFacts() const;
  // What leaving a page by Next settles before the next page is asked.
  void settlePage(FXint page);
  void scanDisks();
  void endSearch();
  // What the move from `page` to `next` does before `next` is shown.
  void takeMove(FXint page, FXint next);
  void startQuickSearch();
  void startThoroughSearch();
  void startManualSearch();
  void takeSelectedRegions();
  void chooseFindsByHand();
  void commitAndFinish();

  void collectFreeRegions();
  // Page 10: the free regions marked in the disks' views, in their order.
  std::vector<free_region> markedRegions() const;
  void collectSelectedRegions();
  void applySelectedFinds();
  void buildPages();
  FXIcon* pageIcon(const char* name);
  FXQWizardBaseItem* welcomeItems();
  FXQWizardBaseItem* searchItems();
  FXQWizardBaseItem* scheduleItems();
  FXQWizardBaseItem* noticeItems();
  void buildResultsPage();
  void buildRegionsPage();
  // One row a disk: its drive and a view with `viewOptions`, plus `writableOptions` on the
  // disks the engine may write.
  FXQWizardBaseItem* diskRows(FXQWizardBaseItem* previous, FXuint layout, FXuint viewOptions,
                              FXuint writableOptions, std::vector<FXint>& diskNumbers,
                              std::vector<FXQWizardPartitionView*>& views);
  // The view of disk index i while its page is shown, else null.
  static FXQPartitionView* viewOf(const std::vector<FXQWizardPartitionView*>& views, size_t i);
  // The first block of the view at that disk and start sector, -1 when none.
  static FXint blockAt(FXQPartitionView* view, uint32_t disk, uint32_t start);
  void fillFoundList();
  void markResults();
  void showRegions();
  // Gives the keys to the control a page starts with.
  void focusPageStart(FXint page);
  // Pages 1 and 2: the disks left alone, and on page 1 whether "no disk has unallocated
  // space" holds.
  void showLeftAlone(FXint page);
  void showBusyBox(const FXWString& text);
  void closeBusyBox();

  recover_app* application = nullptr;
  FXint recoveryMode = RECOVER_AUTOMATIC;
  FXint thoroughChoice = 0;  // pages 6 and 11: 1 for the thorough search
  FXint listVariable = 0;
  bool thoroughDone = false;  // a thorough search has run since the last start
  bool disksReady = false;    // page 0 left: the disks were scanned
  bool freeSpace = false;     // and a writable one has unallocated space
  bool findsApplied = false;  // page 3 left: every find applied without a conflict
  bool pagesBuilt = false;
  bool inQuestion = false;
  int halts = 0;
  FXint entering = -2;  // the page being shown, -2 outside onPageShown
  FXQWizardProgressBar* progressItem = nullptr;
  FXQWizardDeletedPartitionList* foundListItem = nullptr;
  FXQWizardBaseItem* resultSwitcher = nullptr;
  FXQWizardTextView* statusView = nullptr;
  // Pages 4 and 10: the disk numbers 1 to n their rows show, and each disk's view.
  std::vector<FXint> resultDiskNumbers, regionDiskNumbers;
  std::vector<FXQWizardPartitionView*> resultViews, regionViews;
  FXQWizardTextView* scheduleView = nullptr;
  FXQWizardTextView* noSpaceView = nullptr;
  FXQWizardTextView* leftAloneViews[2] = {nullptr, nullptr};
  FXDialogBox* busyBox = nullptr;
  int busyDepth = 0;   // busy boxes asked for and not yet closed; one is shown
  int reapplying = 0;  // onFoundListSelect calls under way
  struct ProgressBarTarget : search_progress {
    recover_wizard* wizard = nullptr;
    FXProgressBar* bar() const;
    void setTotal(uint32_t total) override;
    void setProgress(uint32_t done) override;
  } progress;
  recover_search search;
};
