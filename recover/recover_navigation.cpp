/*
 * Maps the page being left and the facts to the next page; it keeps no state, so the facts must be
 * current when it is asked.
 */
#include "recover/recover_navigation.h"

FXint recoverNextPage(FXint page, const recover_facts& f) {
  switch (page) {
    case PAGE_WELCOME:
      if (!f.disksReady) return -1;
      return f.freeSpace ? PAGE_MODE : PAGE_NO_SPACE;
    case PAGE_MODE: return f.manual ? PAGE_REGIONS : PAGE_SEARCH;
    case PAGE_SEARCH:
      if (!f.foundAny) {
        if (f.manual) return PAGE_MANUAL_NOTHING;
        // Without thoroughDone, a second fruitless automatic search would offer the thorough
        // search again instead of ending.
        return f.thoroughDone ? PAGE_NOTHING : PAGE_THOROUGH;
      }
      // Manual finds skip the conflict page.
      return f.manual || f.findsApplied ? PAGE_RESULTS : PAGE_CONFLICT;
    case PAGE_RESULTS: return PAGE_SCHEDULE;
    case PAGE_THOROUGH: return f.thoroughChosen ? PAGE_SEARCH : PAGE_DECLINED;
    case PAGE_CONFLICT: return PAGE_SEARCH;
    case PAGE_REGIONS: return PAGE_MANUAL_THOROUGH;
    case PAGE_MANUAL_THOROUGH: return PAGE_SEARCH;
    case PAGE_NO_SPACE:
    case PAGE_SCHEDULE:
    case PAGE_DECLINED:
    case PAGE_NOTHING:
    case PAGE_MANUAL_NOTHING:
    case PAGE_NOTICE: return -1;
    default: return PAGE_WELCOME;
  }
}
