// Something that can be drawn on: a window or an off-screen image. A drawing context takes
// the drawable's graphics-layer context for the time it is connected and gives it back.
#pragma once

#include "toolkit/FXId.h"

class FXVisual;
class GrContext;

class FXDrawable : public FXId {
  FXDECLARE_ABSTRACT(FXDrawable)
public:
  FXVisual* getVisual() const { return visual; }
  void setVisual(FXVisual* v) { visual = v; }
  FXint getWidth() const { return width; }
  FXint getHeight() const { return height; }
  virtual void resize(FXint w, FXint h);

  // A graphics-layer context drawing into the drawable, or null when it has none (not
  // created). Every context taken is handed back through releaseContext.
  virtual GrContext* acquireContext() = 0;
  virtual void releaseContext(GrContext* context) = 0;
  // A context whose clip does not exclude child windows; null for drawables without
  // children (the drawing context then keeps its ordinary one).
  virtual GrContext* acquireContextWithChildren() { return nullptr; }

  void save(FXStream& store) const override;
  void load(FXStream& store) override;

protected:
  explicit FXDrawable(FXApp* a = nullptr, FXint w = 1, FXint h = 1);
  FXVisual* visual;
  FXint width;
  FXint height;
};
