// The recovery wizard's forward rule as a table: for each page and what the pages left
// behind, the page Next shows (-1: the wizard finishes). The rule only answers, so it is
// asked here without a window, a disk or a search; the scripted runs show the same moves
// with the actions around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recover/recover_navigation.h"

namespace {

// Facts by letter: D the disks were scanned, F free space, M manual mode, A finds,
// P every find applied, T a thorough search done, C the thorough search chosen.
recover_facts facts(const std::string& letters) {
  recover_facts f;
  for (char c : letters) {
    switch (c) {
      case 'D': f.disksReady = true; break;
      case 'F': f.freeSpace = true; break;
      case 'M': f.manual = true; break;
      case 'A': f.foundAny = true; break;
      case 'P': f.findsApplied = true; break;
      case 'T': f.thoroughDone = true; break;
      case 'C': f.thoroughChosen = true; break;
      default: ADD_FAILURE() << "unknown fact " << c;
    }
  }
  return f;
}

struct Row {
  const char* what;
  FXint page;
  const char* facts;
  FXint next;
};

TEST(RecoverNavigation, EachPageAndItsFactsNameTheNextPage) {
  const std::vector<Row> table = {
      {"disks not scanned: the wizard ends", PAGE_WELCOME, "", -1},
      {"no free space", PAGE_WELCOME, "D", PAGE_NO_SPACE},
      {"free space: the mode", PAGE_WELCOME, "DF", PAGE_MODE},
      {"no free space is an end", PAGE_NO_SPACE, "DF", -1},
      {"automatic: the quick search", PAGE_MODE, "", PAGE_SEARCH},
      {"manual: the regions", PAGE_MODE, "M", PAGE_REGIONS},
      {"quick search without finds: the thorough one offered", PAGE_SEARCH, "", PAGE_THOROUGH},
      {"thorough search without finds", PAGE_SEARCH, "T", PAGE_NOTHING},
      {"manual search without finds", PAGE_SEARCH, "M", PAGE_MANUAL_NOTHING},
      {"manual search without finds, thorough", PAGE_SEARCH, "MT", PAGE_MANUAL_NOTHING},
      {"finds applied: the results", PAGE_SEARCH, "AP", PAGE_RESULTS},
      {"finds in conflict", PAGE_SEARCH, "A", PAGE_CONFLICT},
      {"finds in conflict after a thorough search", PAGE_SEARCH, "AT", PAGE_CONFLICT},
      {"manual finds: the results", PAGE_SEARCH, "MA", PAGE_RESULTS},
      {"results: the schedule", PAGE_RESULTS, "", PAGE_SCHEDULE},
      {"the schedule commits and ends", PAGE_SCHEDULE, "AP", -1},
      {"thorough search chosen", PAGE_THOROUGH, "C", PAGE_SEARCH},
      {"thorough search declined", PAGE_THOROUGH, "", PAGE_DECLINED},
      {"declined is an end", PAGE_DECLINED, "", -1},
      {"nothing found is an end", PAGE_NOTHING, "", -1},
      {"conflicts: back to the search, by hand", PAGE_CONFLICT, "A", PAGE_SEARCH},
      {"regions: the thoroughness", PAGE_REGIONS, "M", PAGE_MANUAL_THOROUGH},
      {"manual thoroughness: the search", PAGE_MANUAL_THOROUGH, "M", PAGE_SEARCH},
      {"manual thorough search: the search", PAGE_MANUAL_THOROUGH, "MC", PAGE_SEARCH},
      {"manual nothing is an end", PAGE_MANUAL_NOTHING, "M", -1},
      {"the notice is an end", PAGE_NOTICE, "", -1},
      {"before the first page: the welcome", -1, "", PAGE_WELCOME},
  };
  for (const Row& r : table)
    EXPECT_EQ(recoverNextPage(r.page, facts(r.facts)), r.next) << r.what;
}

}  // namespace
