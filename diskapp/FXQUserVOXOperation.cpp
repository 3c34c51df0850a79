#include "diskapp/FXQUserVOXOperation.h"

#include <algorithm>

namespace {

// The registry lives as long as the program; at exit it deletes what is still in it
// (each object takes itself out as it goes).
void delete_every(FXQUserVOXOperation::registry_type& entries) {
  while (!entries.empty()) delete entries.back();
}

struct registry_holder {
  FXQUserVOXOperation::registry_type entries;
  ~registry_holder() { delete_every(entries); }
};

registry_holder& holder() {
  static registry_holder h;
  return h;
}

}  // namespace

FXQUserVOXOperation::FXQUserVOXOperation() { registerOperation(); }

FXQUserVOXOperation::~FXQUserVOXOperation() {
  auto& entries = holder().entries;
  auto it = std::find(entries.begin(), entries.end(), this);
  if (it != entries.end()) entries.erase(it);
}

int FXQUserVOXOperation::getInfo() { return 0; }
void FXQUserVOXOperation::describe(FXWString&) {}
bool FXQUserVOXOperation::confirm() { return true; }

void FXQUserVOXOperation::registerOperation() {
  auto& entries = holder().entries;
  int id = 1;
  while (find(id) != entries.end()) ++id;
  id_ = id;
  entries.push_back(this);
}

const FXQUserVOXOperation::registry_type& FXQUserVOXOperation::registry() { return holder().entries; }

FXQUserVOXOperation::registry_type::const_iterator FXQUserVOXOperation::find(int id) {
  const auto& entries = holder().entries;
  return std::find_if(entries.begin(), entries.end(), [id](const FXQUserVOXOperation* o) { return o->id_ == id; });
}

FXQUserVOXOperation* FXQUserVOXOperation::findById(int id) {
  auto it = find(id);
  return it == holder().entries.end() ? nullptr : *it;
}

FXQUserVOXOperation* FXQUserVOXOperation::findByKey(int key) {
  for (FXQUserVOXOperation* o : holder().entries)
    if (o->key_ == key) return o;
  return nullptr;
}

void FXQUserVOXOperation::deleteAll() { delete_every(holder().entries); }
