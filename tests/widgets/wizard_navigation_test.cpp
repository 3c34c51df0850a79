// Wizard navigation on a six-page test wizard, as one scripted table: Next, Back, accept
// verdicts that stay (0) or redirect (-n), Back over skip-back records from a back-stop
// page, a Back the wizard refuses (the history stays whole), page vetoes, the finish, and
// a redirect chain that never settles (it ends, bounded). After each step: the current
// page, the history's pages (newest first), whether Back is enabled and the Next caption.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "widgets/FXQWizardNavigation.h"

namespace {

using Nav = FXQWizardNavigation;

// Pages 0-5 in order: 0 exterior (welcome), 2 and 3 may be passed over by Back, 4 is a
// back-stop and the last interior page, 5 an exterior end page.
class SixPages : public FXQWizardNavigator {
public:
  SixPages() {
    const FXuint flags[6] = {FXQ_PAGE_EXTERIOR, 0, FXQ_PAGE_SKIPBACK, FXQ_PAGE_SKIPBACK,
                             FXQ_PAGE_BACKSTOP | FXQ_PAGE_LAST, FXQ_PAGE_EXTERIOR};
    for (FXint i = 0; i < 6; ++i) {
      FXQWizardPageDescriptor d;
      d.id = i;
      d.flags = flags[i];
      pages.push_back(d);
    }
  }
  bool pageAllows(bool) override { return !veto; }
  FXint nextPage(FXint current) override { return current < 5 ? current + 1 : -1; }
  FXint tryPage(FXint candidate) override {
    ++accepts;
    auto it = verdicts.find(candidate);
    return it == verdicts.end() ? 1 : it->second;
  }
  FXint prevPage(FXint current) override {
    const FXQWizardPageDescriptor* d = descriptor(current);
    return nav.defaultPrevPage(d ? d->flags : 0, current);
  }
  bool goBack(FXint) override { return !refuseBack; }
  const FXQWizardPageDescriptor* descriptor(FXint page) override {
    return page >= 0 && page < 6 ? &pages[page] : nullptr;
  }

  std::vector<FXQWizardPageDescriptor> pages;
  Nav nav;
  std::map<FXint, FXint> verdicts;
  bool refuseBack = false;
  bool veto = false;
  int accepts = 0;
};

struct Row {
  const char* what;
  Nav::Action action;
  std::map<FXint, FXint> verdicts;
  bool refuseBack;
  bool veto;
  // Expected after the step:
  Nav::Outcome outcome;
  long result;
  FXint current;
  std::vector<FXint> history;
  FXint caption;
};

std::vector<FXint> historyPages(const Nav& nav) {
  std::vector<FXint> out;
  for (const FXQWizardPageDescriptor& r : nav.history()) out.push_back(r.runtimeId);
  return out;
}

TEST(WizardNavigation, SixPageScript) {
  const Nav::Action N = Nav::NEXT, B = Nav::BACK;
  const std::vector<Row> script = {
      {"the first Next opens page 0", N, {}, false, false, Nav::SHOW, 1, 0, {}, FXQ_MSG_NEXT},
      {"Back with no history", B, {}, false, false, Nav::STAY, 1, 0, {}, FXQ_MSG_NEXT},
      {"Next", N, {}, false, false, Nav::SHOW, 1, 1, {0}, FXQ_MSG_NEXT},
      {"page 2 refused: stay", N, {{2, 0}}, false, false, Nav::STAY, 0, 1, {0}, FXQ_MSG_NEXT},
      {"page 2 redirects to 3", N, {{2, -3}}, false, false, Nav::SHOW, 1, 3, {1, 0}, FXQ_MSG_NEXT},
      {"Back goes to the newest record", B, {}, false, false, Nav::SHOW, 1, 1, {0}, FXQ_MSG_NEXT},
      {"the page vetoes Next", N, {}, false, true, Nav::STAY, 1, 1, {0}, FXQ_MSG_NEXT},
      {"Next", N, {}, false, false, Nav::SHOW, 1, 2, {1, 0}, FXQ_MSG_NEXT},
      {"Next", N, {}, false, false, Nav::SHOW, 1, 3, {2, 1, 0}, FXQ_MSG_NEXT},
      {"Next to the last interior page", N, {}, false, false, Nav::SHOW, 1, 4, {3, 2, 1, 0},
       FXQ_MSG_NEXT_LAST},
      {"a refused Back keeps the history", B, {}, true, false, Nav::STAY, 0, 4, {3, 2, 1, 0},
       FXQ_MSG_NEXT_LAST},
      {"the page vetoes Back", B, {}, false, true, Nav::STAY, 1, 4, {3, 2, 1, 0}, FXQ_MSG_NEXT_LAST},
      {"Back from the back-stop passes 3 and 2", B, {}, false, false, Nav::SHOW, 1, 1, {0},
       FXQ_MSG_NEXT},
      {"redirects that never settle end", N, {{2, -3}, {3, -2}}, false, false, Nav::STAY, 0, 1, {0},
       FXQ_MSG_NEXT},
      {"a redirect back to the page itself ends", N, {{2, -1}, {1, -2}}, false, false, Nav::STAY, 0,
       1, {0}, FXQ_MSG_NEXT},
      {"Next", N, {}, false, false, Nav::SHOW, 1, 2, {1, 0}, FXQ_MSG_NEXT},
      {"page 3 redirects to the back-stop", N, {{3, -4}}, false, false, Nav::SHOW, 1, 4, {2, 1, 0},
       FXQ_MSG_NEXT_LAST},
      {"Next to the end page", N, {}, false, false, Nav::SHOW, 1, 5, {4, 2, 1, 0}, 0},
      {"Back from a page without back-stop", B, {}, false, false, Nav::SHOW, 1, 4, {2, 1, 0},
       FXQ_MSG_NEXT_LAST},
      {"Next", N, {}, false, false, Nav::SHOW, 1, 5, {4, 2, 1, 0}, 0},
      {"Next finishes", N, {}, false, false, Nav::FINISH, 1, -1, {4, 2, 1, 0}, 0},
  };
  SixPages w;
  FXint current = -1;
  FXint caption = 0;
  for (const Row& row : script) {
    SCOPED_TRACE(row.what);
    w.verdicts = row.verdicts;
    w.refuseBack = row.refuseBack;
    w.veto = row.veto;
    w.accepts = 0;
    const Nav::Move m = w.nav.step(row.action, current, 6, w);
    EXPECT_EQ(m.outcome, row.outcome);
    EXPECT_EQ(m.result, row.result);
    EXPECT_LE(w.accepts, 7) << "the redirect chain is bounded by the page count";
    if (m.outcome == Nav::SHOW) current = m.page;
    if (m.outcome == Nav::FINISH) current = -1;
    EXPECT_EQ(current, row.current);
    EXPECT_EQ(historyPages(w.nav), row.history);
    EXPECT_EQ(!w.nav.empty(), !row.history.empty()) << "Back is enabled with a history";
    if (current >= 0) caption = Nav::nextCaption(w.pages[current], caption);
    if (current >= 0 && row.caption) {
      EXPECT_EQ(caption, row.caption);
    }
    // History records never point at page objects or frames, which die with their page.
    for (const FXQWizardPageDescriptor& r : w.nav.history()) {
      EXPECT_EQ(r.page, nullptr);
      EXPECT_EQ(r.frame, nullptr);
    }
  }
}

TEST(WizardNavigation, ExteriorPagesOtherThanTheFirstKeepTheirCaption) {
  FXQWizardPageDescriptor welcome, end, last;
  welcome.id = 0;
  welcome.flags = FXQ_PAGE_EXTERIOR | FXQ_PAGE_LAST;
  end.id = 13;
  end.flags = FXQ_PAGE_EXTERIOR | FXQ_PAGE_LAST;
  last.id = 12;
  last.flags = FXQ_PAGE_LAST;
  EXPECT_EQ(Nav::nextCaption(welcome, FXQ_MSG_FINISH), FXQ_MSG_NEXT_LAST);
  EXPECT_EQ(Nav::nextCaption(end, FXQ_MSG_FINISH), FXQ_MSG_FINISH);
  EXPECT_EQ(Nav::nextCaption(last, FXQ_MSG_FINISH), FXQ_MSG_NEXT_LAST);
}

// Back from a back-stop whose newest records may all be passed over: the walk stops at
// another back-stop record, or else at the oldest record.
TEST(WizardNavigation, BackStopWalk) {
  SixPages w;
  FXint current = -1;
  for (int i = 0; i < 5; ++i) current = w.nav.step(Nav::NEXT, current, 6, w).page;
  ASSERT_EQ(current, 4);
  // Page 1 becomes passable and page 2 a back-stop that may itself be passed over.
  w.pages[1].flags = FXQ_PAGE_SKIPBACK;
  w.pages[2].flags = FXQ_PAGE_SKIPBACK | FXQ_PAGE_BACKSTOP;
  Nav fresh;
  FXint cur = -1;
  for (int i = 0; i < 5; ++i) cur = fresh.step(Nav::NEXT, cur, 6, w).page;
  EXPECT_EQ(fresh.defaultPrevPage(FXQ_PAGE_BACKSTOP, 4), 2);
  EXPECT_EQ(fresh.defaultPrevPage(FXQ_PAGE_BACKSTOP, 2), 0);
  w.pages[0].flags = FXQ_PAGE_SKIPBACK;
  w.pages[2].flags = FXQ_PAGE_SKIPBACK;
  Nav all;
  cur = -1;
  for (int i = 0; i < 5; ++i) cur = all.step(Nav::NEXT, cur, 6, w).page;
  EXPECT_EQ(all.defaultPrevPage(FXQ_PAGE_BACKSTOP, 4), 0);
  EXPECT_EQ(all.defaultPrevPage(0, 4), 3);
}

}  // namespace
