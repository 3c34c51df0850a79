// Modal loops: nesting with invocation records, SEL_MODAL on entry and exit, stopModal
// ending the innermost loops first, the modal input filter, begun windows, and the loops
// that end for lack of events.
#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_harness.h"

using tk::Harness;
using tk::journal;
using tk::Message;
using tk::Probe;

namespace {

// Picks the data values of the SEL_MODAL messages that w received, in the order of arrival. The
// tests below read 1 as loop or record entry and 0 as exit, so {1, 0} means one matched pair.
std::vector<std::intptr_t> modalData(Harness& h, FXObject* w) {
  std::vector<std::intptr_t> out;
  for (const Message& m : h.messagesOf(w, SEL_MODAL)) out.push_back(m.data);
  return out;
}

// Script steps run from timers while the loops turn.
Harness* current = nullptr;

// Turns timers into a script: the id passed to addTimeout is the index of the step to run. A step
// that blocks in a nested loop must arm the timer of its successor first, because its own code
// does not go on until that loop returns.
class Scripter : public FXObject {
  FXDECLARE(Scripter)
public:
  // Plain function pointers, so the lambdas stored here cannot capture. What they share with a
  // test has to live in the globals of this namespace, in a static local, or be found through the
  // harness argument.
  std::vector<void (*)(Harness&)> steps;
  long onTimeout(FXObject*, FXSelector sel, void*) {
    // `current` must point at the running test's harness before a timer fires. An id with no step
    // makes at() throw instead of calling through a bad pointer.
    steps.at(FXSELID(sel))(*current);
    return 1;
  }
};
const FXMapEntry ScripterMap[] = {FXMAPTYPE(SEL_TIMEOUT, Scripter::onTimeout)};
FXIMPLEMENT(Scripter, FXObject, ScripterMap, ARRAYNUMBER(ScripterMap))

Probe* dialog = nullptr;
Probe* box = nullptr;
Scripter* script = nullptr;
// Starts at -1, a value no loop here is expected to return, so a box loop that never came back
// cannot be mistaken for one that ended with 0 or 1.
FXint boxResult = -1;

TEST(Modal, NestedLoopsEndInnermostFirst) {
  Harness h;
  current = &h;
  dialog = h.shell(100, 100, 300, 200);
  box = h.shell(150, 150, 100, 50, dialog);
  Probe* outside = h.shell(600, 0, 100, 100);
  // Keys go to the active window. Making it a shell outside both modal windows is what lets the
  // key in step 1 run into the filter.
  h.app->setActiveWindow(outside);
  script = new Scripter;
  boxResult = -1;
  script->steps = {
      // 0: inside the dialog's loop, run the box.
      [](Harness& hh) {
        // Armed before runModalFor blocks; step 1 then fires from inside the box's loop while this
        // lambda is still on the stack.
        hh.app->addTimeout(1, script, 1);
        boxResult = hh.app->runModalFor(box);
      },
      // 1: inside the box: a key outside both beeps; stopModal(box, 1) ends only the box.
      [](Harness& hh) {
        hh.display.pushKey(GR_KEY_PRESS, 'k');
        hh.app->addTimeout(1, script, 2);
      },
      [](Harness& hh) {
        EXPECT_EQ(hh.display.beeps, 1);
        hh.app->stopModal(box, 1);
        // Step 3 reads boxResult, which is assigned once the box's loop has returned into step 0,
        // so it has to run after that unwinding.
        hh.app->addTimeout(5, script, 3);
      },
      // 3: back in the dialog's loop only.
      [](Harness& hh) {
        EXPECT_EQ(boxResult, 1);
        EXPECT_EQ(hh.app->getModalWindow(), dialog);
        hh.app->addTimeout(1, script, 4);
      },
      // 4: run the box again and end both from inside it.
      [](Harness& hh) {
        hh.app->addTimeout(1, script, 5);
        boxResult = hh.app->runModalFor(box);
      },
      [](Harness& hh) { hh.app->stopModal(dialog, 2); },
  };
  h.app->addTimeout(1, script, 0);
  FXint dialogResult = h.app->runModalFor(dialog);
  EXPECT_EQ(dialogResult, 2);
  EXPECT_EQ(boxResult, 0);  // ended by the dialog's stop
  EXPECT_EQ(h.app->getInvocation(), nullptr);
  EXPECT_EQ(modalData(h, dialog), (std::vector<std::intptr_t>{1, 0}));
  EXPECT_EQ(modalData(h, box), (std::vector<std::intptr_t>{1, 0, 1, 0}));
  // Order across both: 1 (dialog), 1 (box), 0 (box) ... 0 (dialog).
  std::vector<std::intptr_t> all;
  for (const Message& m : journal())
    if (m.type == SEL_MODAL) all.push_back(m.data);
  // Read in order: dialog in, box in, box out by its own stop, box in again, then box out before
  // dialog out. The last two zeros alone could not tell which window left first; the per-window
  // lists above share that limit.
  EXPECT_EQ(all, (std::vector<std::intptr_t>{1, 1, 0, 1, 0, 0}));
  EXPECT_TRUE(h.messagesOf(outside, SEL_KEYPRESS).empty());
  delete script;
}

TEST(Modal, FilterAdmitsTheModalWindowItsChildrenAndOwnedShells) {
  Harness h;
  Probe* dlg = h.shell(0, 0, 100, 100);
  Probe* inner = h.child(dlg, 10, 10, 20, 20);
  Probe* owned = h.shell(200, 0, 50, 50, dlg);
  Probe* other = h.shell(400, 0, 50, 50);
  Probe* tip = h.shell(500, 0, 50, 50);
  // The tip is neither a child of dlg nor owned by it, so this flag is what gets it past the
  // filter, unlike `other`.
  tip->overrideRedirect = true;
  EXPECT_TRUE(h.app->allowsInput(other));  // no loop
  // beginModal puts the record in place without turning a loop, so the filter can be queried
  // directly. As nothing calls stopModal, endModal gives back 0.
  h.app->beginModal(dlg);
  EXPECT_TRUE(h.app->allowsInput(dlg));
  EXPECT_TRUE(h.app->allowsInput(inner));
  EXPECT_TRUE(h.app->allowsInput(owned));
  EXPECT_FALSE(h.app->allowsInput(other));
  EXPECT_TRUE(h.app->allowsInput(tip));
  EXPECT_EQ(h.app->endModal(dlg), 0);
}

TEST(Modal, BegunWindowRunsWithoutASecondRecord) {
  Harness h;
  current = &h;
  Probe* w = h.shell(0, 0, 100, 100);
  script = new Scripter;
  script->steps = {[](Harness& hh) { hh.app->stopModal(hh.app->getModalWindow(), 7); }};
  h.app->beginModal(w);
  h.app->addTimeout(1, script, 0);
  // w already has a record from beginModal, and the loop uses that one. It therefore outlives the
  // loop, and endModal reports the same code 7 when it takes the record out. A second record would
  // show as a further 1, 0 pair in the journal.
  EXPECT_EQ(h.app->runModalFor(w), 7);
  EXPECT_EQ(h.app->endModal(w), 7);
  EXPECT_EQ(modalData(h, w), (std::vector<std::intptr_t>{1, 0}));
  EXPECT_EQ(h.app->getInvocation(), nullptr);
  delete script;
}

TEST(Modal, EndModalOfAnOuterBegunWindowTakesOnlyItsRecordOut) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  Probe* b = h.shell(200, 0, 100, 100);
  h.app->beginModal(a);
  h.app->beginModal(b);
  // a's record lies beneath b's. Taking it out must relink the chain, so b stays innermost and its
  // upper becomes null, and a is told of its exit at once instead of when b ends.
  EXPECT_EQ(h.app->endModal(a), 0);
  EXPECT_EQ(h.app->getModalWindow(), b);
  EXPECT_EQ(h.app->getInvocation()->upper, nullptr);
  EXPECT_EQ(modalData(h, a), (std::vector<std::intptr_t>{1, 0}));
  h.app->endModal(b);
  EXPECT_EQ(h.app->getInvocation(), nullptr);
}

TEST(Modal, EndModalOfARunningLoopBelowTheInnermostChangesNothing) {
  Harness h;
  current = &h;
  Probe* a = h.shell(0, 0, 100, 100);
  Probe* b = h.shell(200, 0, 100, 100);
  script = new Scripter;
  script->steps = {[](Harness& hh) {
    // The step cannot capture a and b, so it finds them through the tree: a is the modal window
    // now, and b, the shell made right after it, is its next sibling.
    FXWindow* outer = hh.app->getModalWindow();
    hh.app->beginModal(static_cast<FXWindow*>(outer->getNext()));
    testing::internal::CaptureStderr();
    // The loop of a is still running under b's record, so this call is refused with a message and
    // returns 0. Had it changed anything, the stop with 5 below would not come back from
    // runModalFor(a).
    EXPECT_EQ(hh.app->endModal(outer), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not the innermost"), std::string::npos);
    hh.app->endModal(static_cast<FXWindow*>(outer->getNext()));
    hh.app->stopModal(outer, 5);
  }};
  h.app->addTimeout(1, script, 0);
  EXPECT_EQ(h.app->runModalFor(a), 5);
  EXPECT_EQ(modalData(h, b), (std::vector<std::intptr_t>{1, 0}));
  EXPECT_EQ(h.app->getInvocation(), nullptr);
  delete script;
}

TEST(Modal, RecordBegunInsideALoopIsEndedWithIt) {
  Harness h;
  current = &h;
  Probe* a = h.shell(0, 0, 100, 100);
  Probe* b = h.shell(200, 0, 100, 100);
  script = new Scripter;
  script->steps = {[](Harness& hh) {
    hh.app->beginModal(static_cast<FXWindow*>(hh.app->getModalWindow()->getNext()));
    // The innermost record is now b's, so the one above it in the chain, `upper`, belongs to a.
    // Stopping a leaves b's record without its endModal; the loop has to clean it up and still
    // send b its exit message.
    hh.app->stopModal(hh.app->getInvocation()->upper->window, 3);
  }};
  h.app->addTimeout(1, script, 0);
  // The capture spans the whole run, since the complaint comes while the loop of a unwinds, after
  // the step has returned.
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.app->runModalFor(a), 3);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ended before its endModal"),
            std::string::npos);
  EXPECT_EQ(modalData(h, b), (std::vector<std::intptr_t>{1, 0}));
  EXPECT_EQ(h.app->getInvocation(), nullptr);
  delete script;
}

TEST(Modal, RunUntilInsideADialogKeepsItsFilter) {
  Harness h;
  current = &h;
  Probe* dlg = h.shell(0, 0, 100, 100);
  Probe* other = h.shell(300, 0, 100, 100);
  h.app->setActiveWindow(other);
  static FXuint condition;
  // A static is initialised once per process, so it is set again here for when the test is
  // repeated.
  condition = 0;
  script = new Scripter;
  script->steps = {
      [](Harness& hh) {
        hh.app->addTimeout(1, script, 1);
        FXInvocation* before = hh.app->getInvocation();
        // Blocks until step 2 sets the condition. Step 1 meanwhile sends a key to `other`, the
        // active window: one beep and no key message show that the dialog's filter holds in this
        // inner loop too.
        hh.app->runUntil(condition);
        EXPECT_EQ(hh.app->getInvocation(), before);  // nothing pushed
        hh.app->stopModal(hh.app->getModalWindow(), 4);
      },
      [](Harness& hh) {
        hh.display.pushKey(GR_KEY_PRESS, 'x');
        hh.app->addTimeout(1, script, 2);
      },
      [](Harness&) { condition = 1; },
  };
  h.app->addTimeout(1, script, 0);
  EXPECT_EQ(h.app->runModalFor(dlg), 4);
  EXPECT_EQ(h.display.beeps, 1);
  EXPECT_TRUE(h.messagesOf(other, SEL_KEYPRESS).empty());
  delete script;
}

TEST(Modal, RunWhileEventsReturnsWhenNothingIsLeft) {
  Harness h;
  Probe* w = h.shell(0, 0, 100, 100);
  h.display.pushMotion(5, 5);
  h.display.pushKey(GR_KEY_PRESS, 0);  // dropped by the layer: must not make it wait
  // Forgets waits recorded during the set-up, so the check below sees those of runWhileEvents
  // alone.
  h.display.waits.clear();
  EXPECT_TRUE(h.app->runWhileEvents(w));
  EXPECT_TRUE(h.display.waits.empty());
  EXPECT_EQ(h.display.queued(), 0u);
  EXPECT_EQ(modalData(h, w), (std::vector<std::intptr_t>{1, 0}));
}

TEST(Modal, StopEndsEveryLoopWithTheCodeForTheOutermost) {
  Harness h;
  current = &h;
  Probe* w = h.shell(0, 0, 100, 100);
  script = new Scripter;
  static FXint innerResult;
  innerResult = -1;
  script->steps = {
      [](Harness& hh) {
        hh.app->addTimeout(1, script, 1);
        // exit(9) is called from inside this inner loop. The loop returns 0 to the step, and 9
        // reaches the outermost run().
        innerResult = hh.app->runModal();
      },
      [](Harness& hh) { hh.app->exit(9); },
  };
  h.app->addTimeout(1, script, 0);
  EXPECT_EQ(h.app->run(), 9);
  EXPECT_EQ(innerResult, 0);
  (void)w;
  delete script;
}

TEST(Modal, PopupLoopAdmitsOnlyOverrideRedirectShells) {
  Harness h;
  current = &h;
  Probe* popup = h.shell(0, 0, 100, 100);
  Probe* plain = h.shell(200, 0, 100, 100);
  popup->overrideRedirect = true;
  script = new Scripter;
  script->steps = {[](Harness& hh) {
    FXWindow* p = hh.app->getModalWindow();
    EXPECT_TRUE(hh.app->allowsInput(p));
    // The next sibling is `plain`, an ordinary shell. It is refused, whereas the popup passes by
    // its overrideRedirect flag.
    EXPECT_FALSE(hh.app->allowsInput(p->getNext()));
    EXPECT_EQ(hh.app->getModality(), static_cast<FXuint>(MODAL_FOR_POPUP));
    hh.app->stopModal(p, 5);
  }};
  h.app->addTimeout(1, script, 0);
  EXPECT_EQ(h.app->runPopup(popup), 5);
  (void)plain;
  delete script;
}

}  // namespace
