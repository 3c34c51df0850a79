// Base of everything that lives on the display: the application, the graphics-layer object
// ("xid") once created, and a pointer of user data.
#pragma once

#include "toolkit/FXObject.h"

class FXApp;

class FXId : public FXObject {
  FXDECLARE_ABSTRACT(FXId)
public:
  FXApp* getApp() const { return app; }
  // The graphics-layer object; null until created (and for objects that own none).
  void* id() const { return xid; }
  void setUserData(void* ptr) { data = ptr; }
  void* getUserData() const { return data; }

  virtual void create() {}
  virtual void detach() {}
  virtual void destroy() {}
  // The FXId part of an object holds nothing that outlives the process (the xid and the
  // user data are addresses), so it saves and loads nothing beyond FXObject.
  void save(FXStream& store) const override;
  void load(FXStream& store) override;

protected:
  explicit FXId(FXApp* a = nullptr) : app(a), xid(nullptr), data(nullptr) {}
  FXApp* app;
  void* xid;

private:
  void* data;
};
