// The window tree on the one framebuffer screen, the screen's valid area and the event
// source. Windows are rectangles or shaped regions in screen coordinates; among siblings
// the first child is on top. Invalidation only shrinks `valid_region`; exposes hand the
// invalid area out one window at a time, compositing drop shadows over what lies below.
#pragma once

#include <sys/time.h>

#include "graphics/context.h"
#include "graphics/event.h"
#include "graphics/region.h"

enum : int { GR_WF_MAPPED = 1, GR_WF_EXPOSE_PENDING = 4, GR_WF_SHADOW = 8 };

class GrWindow {
 public:
  GrWindow(GrWindow* parent, int x, int y, int w, int h, void* owner);
  // Children are neither destroyed nor unlinked: the caller destroys them first.
  ~GrWindow();
  GrWindow(const GrWindow&) = delete;
  GrWindow& operator=(const GrWindow&) = delete;

  void map();
  void unmap();
  void move(int x, int y);
  void setShape(const GrRegion& shape);  // relative to the window's top-left
  void setShadow(bool on);
  void raise();
  void lower();
  void reparent(GrWindow* newParent);
  void invalidate(bool force);
  void invalidateRect(const GrRect& r);  // relative to the window's top-left
  bool exposePending() const;
  void visibleRegion(GrRegion* out, GrWindow* stopChild, bool clipToValid, bool withShadow) const;
  GrContext* getContext();
  void releaseContext(GrContext* c);
  GrContext* getContextWithChildren();
  void paintShadow(GrRegion S);

  void* owner;
  GrRect rect;
  GrRegion shape;
  GrRegion* shadow = nullptr;
  GrContext* context = nullptr;
  int flags = 0;
  GrWindow* parent = nullptr;
  GrWindow* firstChild = nullptr;
  GrWindow* lastChild = nullptr;
  GrWindow* prevSibling = nullptr;
  GrWindow* nextSibling = nullptr;

 private:
  struct RootTag {};
  explicit GrWindow(RootTag);
  friend GrWindow* root_window();

  void unlink();
  void linkFirst(GrWindow* p);
  void linkLast(GrWindow* p);
  void offsetTree(int dx, int dy);
  void damageRegion(GrRegion* out, bool clipToValid) const;
  void restack(bool toTop);
  void visibleArea(GrRegion* out, GrWindow* stopChild, bool clipToValid, bool withShadow, bool ownShadow) const;
  void rebuildShadow();
};

extern GrRegion valid_region;

void set_event_callback(GrEventCallback cb);
GrWindow* window_at(int x, int y, bool includeShadows);
bool take_expose_event(GrEvent* ev);
// The next input event, waiting up to `timeout` (null: no limit) for one. The wait lets
// go of one hold of gui_lock that the calling thread has (none when it has none), and
// takes it again before it returns.
bool next_event(GrEvent* ev, const timeval* timeout);
bool events_pending();
void init_root_window();
GrWindow* root_window();
