// The visual: on the console a record of the display's depth and the colour limit.
#pragma once

#include "toolkit/FXId.h"

class FXVisual : public FXId {
  FXDECLARE(FXVisual)
public:
  FXVisual(FXApp* a, FXuint flags, FXuint hint = 32);
  ~FXVisual() override;

  void create() override;
  void detach() override;
  void destroy() override;
  bool isCreated() const { return created; }

  FXuint getFlags() const { return flags; }
  FXuint getHint() const { return hint; }
  FXuint getDepth() const { return depth; }
  FXuint getMaxColors() const { return maxcolors; }
  // Fatal once created; 0 and 1 are raised to 2.
  void setMaxColors(FXuint count);

  void save(FXStream& store) const override;
  void load(FXStream& store) override;

protected:
  FXVisual() = default;

private:
  FXuint flags = 0;
  FXuint hint = 1;
  FXuint depth = 0;
  FXuint maxcolors = 1000000;
  bool created = false;
};
