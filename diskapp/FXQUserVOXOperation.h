// An operation that the application itself places in the engine's journal (as an
// ATTR_USER_OPERATION step). The engine knows it only by its id: it asks the object to
// confirm itself before the commit carries it out, for its work weight while the plan is
// rebuilt, and releases it by key when its journal entry goes. Every living object is in
// one registry, in the order of construction.
#pragma once

#include <vector>

#include "toolkit/FXWString.h"

class FXQUserVOXOperation {
public:
  // Registered under the lowest id, from 1, that no living object has; key 0.
  FXQUserVOXOperation();
  FXQUserVOXOperation(const FXQUserVOXOperation&) = delete;
  FXQUserVOXOperation& operator=(const FXQUserVOXOperation&) = delete;
  virtual ~FXQUserVOXOperation();

  // The value the engine asks for while it rebuilds the plan (its work weight).
  virtual int getInfo();
  // Writes the operation's text into `pattern` (a pattern over the operation line's
  // arguments).
  virtual void describe(FXWString& pattern);
  // Asked before the commit carries the operation out; false declines it.
  virtual bool confirm();

  int id() const { return id_; }
  int key() const { return key_; }
  void setKey(int key) { key_ = key; }

  using registry_type = std::vector<FXQUserVOXOperation*>;
  static const registry_type& registry();
  // The first registered object with that id, or the registry's end.
  static registry_type::const_iterator find(int id);
  // The first registered object with that id or key, or null.
  static FXQUserVOXOperation* findById(int id);
  static FXQUserVOXOperation* findByKey(int key);
  // Deletes every object still registered (at exit).
  static void deleteAll();

private:
  void registerOperation();

  int id_ = 0;
  int key_ = 0;
};
