// What runs before main in the program: the message catalogue (a missing or malformed
// one ends the program here) and the two images the toolkit shows from the start.
// Only the program and its own tests link this object, since it aborts every binary
// that runs without "recover.msg".
#include "resources/catalog.h"
#include "resources/resource.h"

namespace {

struct catalog_loader {
  catalog_loader() { init_message_catalog(); }
} load_catalog;

struct image_loader {
  image_loader() {
    main16_png = load_resource("main16.png");
    logo_png = load_resource("quorvane_logo.png");
  }
  // No clean-up at exit: the images and the archive state live in other translation
  // units' statics, which may already be destroyed when this one is, and the process
  // gives their memory and the archive's descriptor back anyway.
} load_images;

}  // namespace
