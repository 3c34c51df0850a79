// Label painting with the test font on an image: an enabled label draws its text in the
// text colour; a disabled one shows it etched, the hilite copy one pixel right of and below
// the shadow-coloured text, and the background fill never wipes the lit copy.
#include <gtest/gtest.h>

#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXLabel.h"

namespace {

const FXColor kText = 0xff000000u, kHilite = 0xff00ff00u, kShadow = 0xffff0000u,
              kBack = 0xffc0c0c0u;

struct Painted {
  int text = 0, hilite = 0, shadow = 0, other = 0;
  FXint hiliteMinX = 1000, shadowMinX = 1000, hiliteMinY = 1000, shadowMinY = 1000;
};

Painted paint(FXApp* app, bool enabled) {
  FXComposite shell(app, nullptr, 0, 0, 0, 40, 16);
  FXLabel* l = new FXLabel(&shell, u"Ab", nullptr, LABEL_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0);
  l->setTextColor(kText);
  l->setHiliteColor(kHilite);
  l->setShadowColor(kShadow);
  l->setBackColor(kBack);
  l->setFrameStyle(FRAME_NONE);
  l->position(0, 0, 40, 16);
  l->layout();
  if (!enabled) l->disable();
  FXImage image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, 40, 16);
  image.create();
  {
    FXDCWindow dc(&image);
    l->paintLabel(dc, 0, 0, 40, 16);
  }
  Painted p;
  auto px = tkd::pixels_of(image);
  for (FXint y = 0; y < 16; ++y)
    for (FXint x = 0; x < 40; ++x) {
      FXColor c = px[size_t(y) * 40 + x];
      if (c == (kBack & 0xffffffu)) continue;
      if (c == (kText & 0xffffffu)) {
        p.text++;
      } else if (c == (kHilite & 0xffffffu)) {
        p.hilite++;
        p.hiliteMinX = FXMIN(p.hiliteMinX, x);
        p.hiliteMinY = FXMIN(p.hiliteMinY, y);
      } else if (c == (kShadow & 0xffffffu)) {
        p.shadow++;
        p.shadowMinX = FXMIN(p.shadowMinX, x);
        p.shadowMinY = FXMIN(p.shadowMinY, y);
      } else {
        p.other++;
      }
    }
  return p;
}

TEST(LabelPaint, EnabledAndEtched) {
  tkd::Drawing d;
  d.app()->create();
  Painted on = paint(d.app(), true);
  EXPECT_GT(on.text, 10);
  EXPECT_EQ(on.hilite + on.shadow, 0);

  Painted off = paint(d.app(), false);
  EXPECT_EQ(off.text, 0);
  EXPECT_GT(off.shadow, 10);
  EXPECT_GT(off.hilite, 0);
  // The lit copy sits one pixel right of and below the shadow text, and its left column
  // and top row survive.
  EXPECT_EQ(off.hiliteMinX, off.shadowMinX + 1);
  EXPECT_EQ(off.hiliteMinY, off.shadowMinY + 1);
  EXPECT_EQ(off.other, 0);
}

}  // namespace
