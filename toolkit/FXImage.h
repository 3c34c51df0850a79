// Images: a client-side pixel buffer rendered into a graphics-layer image, into which
// drawing contexts can also paint (back buffers and scratch images).
#pragma once

#include "toolkit/FXDrawable.h"

class GrImage;

enum FXImageOption : FXuint {
  IMAGE_KEEP = 0x00000001,     // keep the pixel buffer after create
  IMAGE_OWNED = 0x00000002,    // the image owns (and frees) its pixel buffer
  IMAGE_NEAREST = 0x00000004,  // no dithering when the pixels are converted
  IMAGE_ALPHA = 0x00000008,    // 4 channels, and an alpha plane in the graphics layer
  IMAGE_OPAQUE = 0x00000010,   // drawn without blending
  IMAGE_ALPHACOLOR = 0x00000020,  // icons: keep the caller's transparent colour
  IMAGE_SHMI = 0x00000040,
  IMAGE_SHMP = 0x00000080,
  IMAGE_ALPHAGUESS = 0x00000100,  // icons: guess the transparent colour from the corners
  ICON_STATES = 0x00000200,    // three state images stacked: normal, shaded, sunken
  ICON_FOREIGN = 0x00000400    // the graphics-layer image was supplied from outside
};

class FXImage : public FXDrawable {
  FXDECLARE(FXImage)
public:
  // pixels: width x height x channels bytes (R, G, B and, with IMAGE_ALPHA, A). Without
  // pixels and with IMAGE_OWNED a zeroed buffer is made.
  FXImage(FXApp* a, const void* pixels = nullptr, FXuint opts = 0, FXint w = 1, FXint h = 1);
  ~FXImage() override;

  FXuchar* getData() const { return data; }
  FXuint getOptions() const { return options; }
  FXuint getChannels() const { return channels; }
  void setOptions(FXuint opts);
  GrImage* grImage() const { return static_cast<GrImage*>(xid); }
  bool isCreated() const { return xid != nullptr; }

  FXColor getPixel(FXint x, FXint y) const;
  void setPixel(FXint x, FXint y, FXColor color);

  void create() override;
  void detach() override;
  void destroy() override;
  GrContext* acquireContext() override;
  void releaseContext(GrContext* context) override;
  void resize(FXint w, FXint h) override;
  virtual void restore();
  virtual void render();
  virtual void scale(FXint w, FXint h);
  virtual void mirror(bool horizontal, bool vertical);
  virtual void rotate(FXint degrees);
  virtual void crop(FXint x, FXint y, FXint w, FXint h);
  virtual void savePixels(FXStream& store) const;
  virtual void loadPixels(FXStream& store);

  void save(FXStream& store) const override;
  void load(FXStream& store) override;

protected:
  FXImage();
  // Frees an owned buffer and takes a new one (owned when own is set).
  void setData(FXuchar* pixels, bool own);
  // Graphics-layer flags of the options.
  FXuint layerFlags() const;
  // PNG pixels (4 bytes each) replace the buffer and the size; without a decodable image
  // there are no pixels. Defined with the PNG image.
  bool loadPNG(FXStream& store);
  void savePNG(FXStream& store) const;
  // True when the image may be created now (display open); fatal otherwise.
  bool mayCreate();

  FXuchar* data = nullptr;
  FXuint options = 0;
  FXuint channels = 4;
};
