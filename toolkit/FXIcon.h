// Icons: images with a shape mask (the pixels drawn) and an etch mask (the dark pixels,
// for the sunken look), made from a transparent colour or the alpha channel. With
// ICON_STATES the icon holds three state images stacked: normal, shaded, sunken.
#pragma once

#include "toolkit/FXImage.h"

class GrBitmap;

class FXIcon : public FXImage {
  FXDECLARE(FXIcon)
public:
  FXIcon(FXApp* a, const void* pixels = nullptr, FXColor clr = 0, FXuint opts = 0, FXint w = 1,
         FXint h = 1);
  ~FXIcon() override;

  FXColor getTransparentColor() const { return transp; }
  void setTransparentColor(FXColor c) { transp = c; }
  FXint getStateHeight() const { return (options & ICON_STATES) ? height / 3 : height; }
  GrBitmap* getShapeMask() const { return shape; }
  GrBitmap* getEtchMask() const { return etch; }
  // The transparent colour guessed from the four corners.
  FXColor guesstransp() const;

  void create() override;
  void detach() override;
  void destroy() override;
  void resize(FXint w, FXint h) override;
  void render() override;
  // Makes a graphics-layer image made elsewhere the icon's (no masks).
  virtual void attachImage(GrImage* image);

protected:
  FXIcon();
  GrBitmap* shape = nullptr;
  GrBitmap* etch = nullptr;
  FXColor transp = 0;
};
