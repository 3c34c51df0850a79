// The recovery wizard: fourteen pages that scan the disks, search their unallocated
// space for deleted partitions, list the finds, turn the chosen ones into pending restore
// operations and commit them. The wizard is itself the search: it drives it as chores of
// the event loop, one candidate sector per chore, so the pages stay responsive.
//
// Pages: 0 welcome, 1 no unallocated space, 2 mode, 3 search and finds, 4 results,
// 5 schedule, 6 thorough search offered, 7 end after declining it, 8 end after a
// thorough search without finds, 9 conflicts, 10 regions to search (manual), 11
// thoroughness (manual), 12 end of a manual search without finds, 13 a notice page.
#pragma once

#include <vector>

#include "undelete/undelete.h"
#include "widgets/FXQWizardDialog.h"

class FXDialogBox;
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

class recover_wizard : public FXQWizardDialog, public undelete_class, private chore_loop {
  FXDECLARE(recover_wizard)
public:
  enum { ID_FOUNDLIST = 20071, ID_SEARCH = 20072 };
  enum { PAGE_WELCOME = 0, PAGE_NO_SPACE = 1, PAGE_MODE = 2, PAGE_SEARCH = 3, PAGE_RESULTS = 4,
         PAGE_SCHEDULE = 5, PAGE_THOROUGH = 6, PAGE_DECLINED = 7, PAGE_NOTHING = 8,
         PAGE_CONFLICT = 9, PAGE_REGIONS = 10, PAGE_MANUAL_THOROUGH = 11,
         PAGE_MANUAL_NOTHING = 12, PAGE_NOTICE = 13 };

  explicit recover_wizard(recover_app* app);
  ~recover_wizard() override;

  void create() override;
  FXint getNextPage(FXint page) override;
  void onFinish() override {}
  void onSystemMenu() override;
  bool onGoBack(FXint target) override;
  void onPageShown(FXint page) override;
  bool mayClose() override;

  // The search's hooks.
  search_progress* getProgressTarget() override;
  void onPartitionFound(const found_partition& find) override;
  void onSearchFinished() override;
  void on_chore(uint32_t message) override { search_step(this, message); }

  long onSearchStep(FXObject*, FXSelector, void*);
  long onUpdateNext(FXObject*, FXSelector, void*);
  long onUpdateFoundList(FXObject*, FXSelector, void*);
  long onFoundListSelect(FXObject*, FXSelector, void*);

  void collect_free_regions();
  void collect_selected_regions();
  void apply_selected_finds();
  // Busy: searching, or a start or resume not yet taken up.
  bool searchBusy() const { return searching() || chore_pending(); }
  FXQDeletedPartitionList* foundList() const;
  FXint getRecoveryMode() const { return recoveryMode; }
  // How many times the halt was asked for (it is done through the application).
  int haltRequests() const { return halts; }
  // The page whose widgets exist: while a page is being shown it is that page, although
  // the framework makes it the current one only once it is shown.
  FXint pageOnScreen() const { return entering != -2 ? entering : getCurrentPage(); }

protected:
  recover_wizard() = default;

private:
  // The search's chores run on the toolkit's loop.
  void* add_chore(chore_target* target, uint32_t message) override;
  void remove_chore(void* handle) override;

  void buildPages();
  void buildResultsPage();
  void buildRegionsPage();
  FXQWizardBaseItem* diskRows(FXQWizardBaseItem* previous, FXuint layout, FXuint viewOptions,
                              std::vector<FXint>& diskNumbers, std::vector<FXQWizardPartitionView*>& views);
  // The view of disk index i while its page is shown, else null.
  static FXQPartitionView* viewOf(const std::vector<FXQWizardPartitionView*>& views, size_t i);
  // The first block of the view at that disk and start sector, -1 when none.
  static FXint blockAt(FXQPartitionView* view, uint32_t disk, uint32_t start);
  // Stops a busy search at once: its probe session is closed now, not at its next step.
  void stopSearchNow();
  void fillFoundList();
  void markResults();
  void showRegions();
  // Gives the keys to the control a page starts with.
  void focusPageStart(FXint page);
  void commitAndFinish();
  // Pages 1 and 2: the disks left alone, and on page 1 whether "no disk has unallocated
  // space" holds.
  void showLeftAlone(FXint page);
  void showBusyBox(const FXWString& text);
  void closeBusyBox();

  recover_app* application = nullptr;
  FXint recoveryMode = RECOVER_AUTOMATIC;
  FXint listVariable = 0;
  bool thoroughDone = false;  // a thorough search has run since the last start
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
  struct progress_bar_target : search_progress {
    recover_wizard* wizard = nullptr;
    FXProgressBar* bar() const;
    void setTotal(uint32_t total) override;
    void setProgress(uint32_t done) override;
  } progress;
};
