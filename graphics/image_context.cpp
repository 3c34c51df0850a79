/*
 * Picks the surface and colour model an image is drawn with. Every factory for a screen format
 * first diverts RGBA images to new_rgba_image_context, so its own pairing applies only to images
 * in the screen's format.
 */
#include "graphics/image_context.h"

GrContext* new_rgba_image_context(GrImage& image) {
  return new GrImageContext<GrSurface32, GrColorsRGB>(image);
}

GrContext* new_image_context4(GrImage& image) {
  if (image.flags & GR_IMAGE_RGBA) return new_rgba_image_context(image);
  // Runs before the context is built, and only for images that are not RGBA.
  init_nearest16_table();
  return new GrImageContext<GrSurface8, GrColors4>(image);
}

#define QV_IMAGE_FACTORY(name, S, M)                                   \
  GrContext* name(GrImage& image) {                                    \
    if (image.flags & GR_IMAGE_RGBA) return new_rgba_image_context(image); \
    return new GrImageContext<S, M>(image);                            \
  }
QV_IMAGE_FACTORY(new_image_context8, GrSurface8, GrColors8)
QV_IMAGE_FACTORY(new_image_context15, GrSurface16, GrColors15)
QV_IMAGE_FACTORY(new_image_context16, GrSurface16, GrColors16)
QV_IMAGE_FACTORY(new_image_context24, GrSurface24, GrColors24)
QV_IMAGE_FACTORY(new_image_context32, GrSurface32, GrColors24)
QV_IMAGE_FACTORY(new_image_context24_red_low, GrSurface24, GrColors24RedLow)
QV_IMAGE_FACTORY(new_image_context32_red_low, GrSurface32, GrColors24RedLow)
#undef QV_IMAGE_FACTORY
