// The recovery wizard's search: the deleted-partition search run as chores of the
// toolkit's loop, so the pages stay responsive while it runs. Each chore is one bounded
// step of the search (quick mode: a batch of candidates; thorough mode: one chunk of a
// region read, or one probe of a sector that passed the tests); the step registers the
// next chore itself until the search has ended.
//
// The wizard owns one and drives it through the operations below; what the search
// reports (its progress, each find, its end) goes to the wizard's `recover_search_client`.
#pragma once

#include <vector>

#include "toolkit/FXObject.h"
#include "undelete/undelete.h"

class FXApp;

// What the wizard hears of its search.
class recover_search_client {
public:
  virtual ~recover_search_client() = default;
  // What shows the progress; null for none.
  virtual search_progress* getSearchProgress() = 0;
  virtual void onPartitionFound(const found_partition& find) = 0;
  virtual void onSearchFinished() = 0;
};

class recover_search : public FXObject, private undelete_class, private chore_loop {
  FXDECLARE(recover_search)
public:
  enum { ID_SEARCH = 20072 };

  // Without an application and a client (the toolkit's factory) no step ever runs.
  recover_search() = default;
  recover_search(FXApp* app, recover_search_client* client);
  ~recover_search() override;

  // The regions a start searches, in order.
  const std::vector<free_region>& getRegions() const { return regions; }
  void clearRegions() { regions.clear(); }
  void addRegion(const free_region& region) { regions.push_back(region); }

  // A start searches the regions from their beginning and forgets the earlier finds; a
  // resume goes on where a stop left it. Either takes effect at the next chore.
  void start(bool thorough);
  void resume(bool thorough);
  // Stops a busy search at once: its probe session is closed now, not at its next step.
  void stopNow();
  // Busy: searching, or a start or resume not yet taken up.
  bool isBusy() const { return searching() || chore_pending(); }
  // A busy search probes in an open session of the engine; a caller that needs the
  // engine's edit in between closes it and opens it again for the search's next step.
  void closeProbeSession();
  void reopenProbeSession();
  // Holds the next step back (true when one was waiting), and lets it run again.
  bool pause();
  void unpause();
  // A step is under way: a handler reached from inside it (a read-error box's loop) must
  // not stop or restart the search under the step's feet.
  bool inStep() const { return stepping; }

  const std::vector<found_partition>& getFinds() const { return finds; }
  void clearFinds() { finds.clear(); }
  // Find i as a pending restore operation; false (the find as it was) when the engine
  // cannot place it where it lies.
  bool applyFind(size_t i) { return apply_find(finds[i]); }
  // Find i is not restored, for that reason.
  void refuseFind(size_t i, find_refusal why);
  // Every find, with the pairwise conflict check; false when one conflicts.
  bool applyAllFinds() { return apply_all_finds(); }
  void undoAppliedFinds() { undo_applied_finds(); }

  long onSearchStep(FXObject*, FXSelector, void*);

private:
  // The search's hooks.
  search_progress* getProgressTarget() override;
  void onPartitionFound(const found_partition& find) override;
  void onSearchFinished() override;
  // The search's chores run on the toolkit's loop.
  void* add_chore(chore_target* target, uint32_t message) override;
  void remove_chore(void* handle) override;

  FXApp* app = nullptr;
  recover_search_client* client = nullptr;
  bool stepping = false;
};
