/*
 * Works out page moves from the navigator's answers and keeps the history that Back relies on. A
 * fresh Move means stay and handled, so an early return sets only what differs. step changes the
 * history only when it answers SHOW; staying and finishing leave it as it was.
 */
#include "widgets/FXQWizardNavigation.h"

#include <algorithm>
#include <set>

FXQWizardNavigation::Move FXQWizardNavigation::step(Action action, FXint current, FXint pageCount,
                                                    FXQWizardNavigator& wizard) {
  Move move;
  if (action == NEXT) {
    if (!wizard.pageAllows(true)) return move;
    FXint n = wizard.nextPage(current);
    std::set<FXint> tried;
    while (n != -1) {
      // A verdict that keeps sending the wizard elsewhere ends once it comes back to a
      // page it tried or has tried more pages than there are.
      if (!tried.insert(n).second || static_cast<FXint>(tried.size()) > pageCount + 1) {
        move.result = 0;
        return move;
      }
      const FXint v = wizard.tryPage(n);
      if (v == 0) {
        move.result = 0;
        return move;
      }
      if (v > 0) {
        // A page without a descriptor is still left, but no record of it is kept.
        if (const FXQWizardPageDescriptor* d = wizard.descriptor(current)) {
          FXQWizardPageDescriptor record = *d;
          record.runtimeId = current;
          record.frame = nullptr;
          record.page = nullptr;
          records.insert(records.begin(), record);
        }
        move.outcome = SHOW;
        move.page = n;
        return move;
      }
      // A verdict of -3 tries page 3 next. Page 0 cannot be named this way, since 0 means stay.
      n = -v;
    }
    move.outcome = FINISH;
    return move;
  }
  if (records.empty() || !wizard.pageAllows(false)) return move;
  const FXint p = wizard.prevPage(current);
  // The history is only cut once the wizard agreed to go back.
  if (!wizard.goBack(p)) {
    move.result = 0;
    return move;
  }
  auto hit = std::find_if(records.begin(), records.end(),
                          [p](const FXQWizardPageDescriptor& r) { return r.runtimeId == p; });
  // With records 5, 3, 2 and target 3, only 2 remains. A target that is not in the history empties
  // it.
  records.erase(records.begin(), hit == records.end() ? hit : hit + 1);
  move.outcome = SHOW;
  move.page = p;
  return move;
}

FXint FXQWizardNavigation::defaultPrevPage(FXuint currentFlags, FXint current) const {
  if (records.empty()) return -1;
  if (!(currentFlags & FXQ_PAGE_BACKSTOP)) return records.front().runtimeId;
  for (const FXQWizardPageDescriptor& r : records) {
    if (!(r.flags & FXQ_PAGE_SKIPBACK)) return r.runtimeId;
    // A skip-back record that is itself a back-stop also ends the search, unless it is the current
    // page.
    if ((r.flags & FXQ_PAGE_BACKSTOP) && r.runtimeId != current) return r.runtimeId;
  }
  return records.back().runtimeId;
}

FXint FXQWizardNavigation::nextCaption(const FXQWizardPageDescriptor& page, FXint shown) {
  if ((page.flags & FXQ_PAGE_EXTERIOR) && page.id != 0) return shown;
  return (page.flags & FXQ_PAGE_LAST) ? FXQ_MSG_NEXT_LAST : FXQ_MSG_NEXT;
}
