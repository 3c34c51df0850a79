/*
 * Looks up compiled-in PNG data by index and wraps it as cached or separately allocated toolkit
 * pictures.
 */
#include "widgets/disk_widget_images.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXPNGImage.h"

FXIcon* disk_widget_icon(FXApp* app, int index, FXuint opts, FXColor transp) {
  // The index must stay below DISK_IMAGE_COUNT; 0 to 5 pick partition icons, so 3 is logical.
  const disk_widget_image& p = disk_widget_images[index];
  return app->createIcon(p.data, opts, transp, false, p.size);
}

FXImage* disk_widget_image_of(FXApp* app, int index, FXuint opts) {
  const disk_widget_image& p = disk_widget_images[index];
  return app->createImage(p.data, opts, false, p.size);
}

FXImage* disk_widget_own_image(FXApp* app, int index, FXuint opts) {
  const disk_widget_image& p = disk_widget_images[index];
  // Allocated afresh on each call, so the caller owns it.
  return new FXPNGImage(app, p.data, p.size, opts, 1, 1);
}

void disk_widget_release(FXApp* app, FXId* image) {
  // A null app or image makes this a no-op.
  if (app && image) app->releaseImage(image);
}
