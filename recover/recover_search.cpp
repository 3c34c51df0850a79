/*
 * Drives the partition search from application chores. start() and resume() set the depth before
 * handing this object to the search functions, each chore runs one search_step(), and progress,
 * finds and the end are passed on to the client.
 */
#include "recover/recover_search.h"

#include "enginetext/engine_port.h"
#include "toolkit/FXApp.h"

FXDEFMAP(recover_search) recover_searchMap[] = {
  FXMAPFUNC(SEL_CHORE, recover_search::ID_SEARCH, recover_search::onSearchStep),
};

FXIMPLEMENT(recover_search, FXObject, recover_searchMap, ARRAYNUMBER(recover_searchMap))

recover_search::recover_search(FXApp* a, recover_search_client* c) : app(a), client(c) { set_loop(this); }

recover_search::~recover_search() {
  // No chore of the search may reach a deleted search, and no probe session stays open.
  if (app) app->removeChore(this, FXSEL(SEL_CHORE, ID_SEARCH));
  set_loop(nullptr);
  if (searching()) engine_execute(ATTR_END_EDIT, 0);
}

void recover_search::start(bool deep) {
  thorough = deep ? 1 : 0;
  start_search(this, ID_SEARCH);
}

void recover_search::resume(bool deep) {
  thorough = deep ? 1 : 0;
  restart_search(this, ID_SEARCH);
}

void recover_search::stopNow() {
  // Asked before stop_search(), so that the probe session is closed only if the search was busy
  // when the stop came.
  const bool busy = isBusy();
  stop_search();
  if (busy) closeProbeSession();
}

void recover_search::closeProbeSession() { engine_execute(ATTR_END_EDIT, 0); }

void recover_search::reopenProbeSession() {
  engine_execute(ATTR_BEGIN_CREATE, 0);
  engine_execute(ATTR_CREATE_MODE, 1);
}

bool recover_search::pause() { return app->removeChore(this, FXSEL(SEL_CHORE, ID_SEARCH)); }

void recover_search::unpause() { app->addChore(this, FXSEL(SEL_CHORE, ID_SEARCH)); }

void recover_search::refuseFind(size_t i, find_refusal why) {
  finds[i].state = FIND_CONFLICT;
  finds[i].refusal = why;
}

long recover_search::onSearchStep(FXObject*, FXSelector, void*) {
  // The old value is put back rather than false, so a step nested inside another leaves `stepping`
  // true until the outer one returns.
  const bool outer = stepping;
  stepping = true;
  search_step(this, ID_SEARCH);
  stepping = outer;
  return 0;
}

search_progress* recover_search::getProgressTarget() { return client->getSearchProgress(); }

void recover_search::onPartitionFound(const found_partition& find) { client->onPartitionFound(find); }

void recover_search::onSearchFinished() { client->onSearchFinished(); }

// The target argument is ignored: the chore is registered under this object and ID_SEARCH, the
// same pair by which pause(), remove_chore() and the destructor take it away.
void* recover_search::add_chore(chore_target*, uint32_t) { return app->addChore(this, FXSEL(SEL_CHORE, ID_SEARCH)); }

void recover_search::remove_chore(void*) { app->removeChore(this, FXSEL(SEL_CHORE, ID_SEARCH)); }
