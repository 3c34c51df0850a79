// Which page of the recovery wizard follows which on Next: the whole forward rule as one
// function of what the pages left behind, so that it can be tested as a table without a
// window. The rule only answers; what a move does (scanning the disks, starting the
// search, applying the finds, committing) is the wizard's, in the actions it runs around
// the question.
//
// Pages: 0 welcome, 1 no unallocated space, 2 mode, 3 search and finds, 4 results,
// 5 schedule, 6 thorough search offered, 7 end after declining it, 8 end after a
// thorough search without finds, 9 conflicts, 10 regions to search (manual), 11
// thoroughness (manual), 12 end of a manual search without finds, 13 a notice page.
#pragma once

#include "toolkit/fxdefs.h"

enum recover_page : FXint {
  PAGE_WELCOME = 0, PAGE_NO_SPACE = 1, PAGE_MODE = 2, PAGE_SEARCH = 3, PAGE_RESULTS = 4,
  PAGE_SCHEDULE = 5, PAGE_THOROUGH = 6, PAGE_DECLINED = 7, PAGE_NOTHING = 8, PAGE_CONFLICT = 9,
  PAGE_REGIONS = 10, PAGE_MANUAL_THOROUGH = 11, PAGE_MANUAL_NOTHING = 12, PAGE_NOTICE = 13
};

// What the next page follows from, as the page left settled it.
struct recover_facts {
  bool disksReady = false;      // page 0: the disks were scanned
  bool freeSpace = false;       // page 0: a writable disk has unallocated space
  bool manual = false;          // the user chooses the regions and the finds
  bool foundAny = false;        // the search ended with finds
  bool findsApplied = false;    // automatic mode: every find applied without a conflict
  bool thoroughDone = false;    // a thorough search has run since the last start
  bool thoroughChosen = false;  // pages 6 and 11: the thorough search is chosen
};

// The page after `page`; -1 finishes the wizard.
FXint recoverNextPage(FXint page, const recover_facts& facts);
