// The colour dialog and its selector: a colour shows as hue, saturation and value and as
// its channels in sliders, text fields and the well; sliders and typed values change it
// (hue, saturation and value through the conversion), each change told as SEL_CHANGED;
// opaque-only dialogs keep alpha at 255; the OK button ends the dialog with the colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXColorDialog.h"
#include "toolkit/FXColorSelector.h"
#include "toolkit/FXColorWell.h"
#include "toolkit/FXSlider.h"
#include "toolkit/FXTextField.h"

namespace {

using CS = FXColorSelector;

class Listener : public FXObject {
  FXDECLARE(Listener)
public:
  long onChanged(FXObject*, FXSelector sel, void* ptr) {
    heard.push_back({FXSELTYPE(sel), static_cast<FXColor>(reinterpret_cast<std::uintptr_t>(ptr))});
    return 1;
  }
  // Inside the dialog's modal loop: click OK.
  long onTimer(FXObject*, FXSelector, void*) {
    auto* d = dynamic_cast<FXColorDialog*>(FXApp::instance()->getModalWindow());
    if (!d) return 1;
    d->selector()->setChannel(CS::BLUE, 77);
    FXButton* ok = d->selector()->acceptButton();
    FXEvent* ev = FXApp::instance()->getEventPtr();
    ok->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, 0), ev);
    ok->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, 0), ev);
    return 1;
  }
  std::vector<std::pair<FXuint, FXColor>> heard;
};
const FXMapEntry ListenerMap[] = {
    FXMAPTYPES(SEL_COMMAND, SEL_CHANGED, Listener::onChanged),
    FXMAPFUNC(SEL_TIMEOUT, 1, Listener::onTimer),
};
FXIMPLEMENT(Listener, FXObject, ListenerMap, ARRAYNUMBER(ListenerMap))

struct Screen : xpt::Screen {
  Screen() : xpt::Screen(4, 640, 480) {
    dialog = new FXColorDialog(&app, FXWString(u"Colour"));
    dialog->setTarget(&listener);
    app.create();
  }
  ~Screen() { delete dialog; }
  CS* sel() const { return dialog->selector(); }
  Listener listener;
  FXColorDialog* dialog;
};

std::vector<FXint> channels(const CS* s) {
  std::vector<FXint> out;
  for (FXint c = 0; c < CS::CHANNELS; ++c) out.push_back(s->channelValue(static_cast<CS::Channel>(c)));
  return out;
}

TEST(GalleryColorDialog, ColoursShowAsHueSaturationValueAndChannels) {
  Screen s;
  struct Case {
    FXColor color;
    std::vector<FXint> hsvrgba;
  } cases[] = {
      {FXRGBA(255, 0, 0, 255), {0, 100, 100, 255, 0, 0, 255}},
      {FXRGBA(0, 128, 128, 200), {180, 100, 50, 0, 128, 128, 200}},
      {FXRGBA(0, 0, 255, 0), {240, 100, 100, 0, 0, 255, 0}},
      {FXRGBA(128, 128, 128, 255), {0, 0, 50, 128, 128, 128, 255}},
      {FXRGBA(255, 255, 0, 255), {60, 100, 100, 255, 255, 0, 255}},
      {FXRGBA(0, 0, 0, 255), {0, 0, 0, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    s.dialog->setRGBA(c.color);
    EXPECT_EQ(s.dialog->getRGBA(), c.color);
    EXPECT_EQ(channels(s.sel()), c.hsvrgba) << std::hex << c.color;
    EXPECT_EQ(s.sel()->well()->getRGBA(), c.color);
    for (FXint ch = 0; ch < CS::CHANNELS; ++ch) {
      EXPECT_EQ(s.sel()->slider(static_cast<CS::Channel>(ch))->getValue(), c.hsvrgba[ch]);
      const std::string digits = std::to_string(c.hsvrgba[ch]);
      EXPECT_TRUE(s.sel()->textField(static_cast<CS::Channel>(ch))->getText() ==
                  FXWString(std::u16string(digits.begin(), digits.end()).c_str()))
          << digits;
    }
  }
  EXPECT_TRUE(s.listener.heard.empty());  // setting the colour tells nobody
}

TEST(GalleryColorDialog, SlidersAndTypedValuesChangeTheColour) {
  Screen s;
  s.dialog->setRGBA(FXRGBA(255, 0, 0, 255));
  // A slider's change (dragging or final) sets its channel.
  FXSlider* green = s.sel()->slider(CS::GREEN);
  green->setValue(128);
  s.sel()->handle(green, FXSEL(SEL_CHANGED, FXuint(CS::ID_SLIDER) + CS::GREEN), nullptr);
  EXPECT_EQ(s.dialog->getRGBA(), FXRGBA(255, 128, 0, 255));
  EXPECT_EQ(s.sel()->channelValue(CS::HUE), 30);
  // Hue moves the colour round the circle at the same saturation and value.
  FXSlider* hue = s.sel()->slider(CS::HUE);
  hue->setValue(120);
  s.sel()->handle(hue, FXSEL(SEL_COMMAND, FXuint(CS::ID_SLIDER) + CS::HUE), nullptr);
  EXPECT_EQ(s.dialog->getRGBA(), FXRGBA(0, 255, 0, 255));
  // A typed value counts on Return; text that is no number leaves the channel.
  FXTextField* alpha = s.sel()->textField(CS::ALPHA);
  alpha->setText(FXWString(u"64"));
  s.sel()->handle(alpha, FXSEL(SEL_COMMAND, FXuint(CS::ID_TEXT) + CS::ALPHA), nullptr);
  EXPECT_EQ(s.dialog->getRGBA(), FXRGBA(0, 255, 0, 64));
  alpha->setText(FXWString(u"x1"));
  s.sel()->handle(alpha, FXSEL(SEL_COMMAND, FXuint(CS::ID_TEXT) + CS::ALPHA), nullptr);
  EXPECT_EQ(s.dialog->getRGBA(), FXRGBA(0, 255, 0, 64));
  EXPECT_TRUE(alpha->getText() == FXWString(u"64"));
  // Values beyond the channel's range are cut to it.
  FXTextField* red = s.sel()->textField(CS::RED);
  red->setText(FXWString(u"999"));
  s.sel()->handle(red, FXSEL(SEL_COMMAND, FXuint(CS::ID_TEXT) + CS::RED), nullptr);
  EXPECT_EQ(FXREDVAL(s.dialog->getRGBA()), 255);

  // Every change reached the dialog's target as SEL_CHANGED with the colour.
  ASSERT_EQ(s.listener.heard.size(), 4u);
  for (auto& [type, color] : s.listener.heard) EXPECT_EQ(type, static_cast<FXuint>(SEL_CHANGED));
  EXPECT_EQ(s.listener.heard[0].second, FXRGBA(255, 128, 0, 255));
  EXPECT_EQ(s.listener.heard.back().second, s.dialog->getRGBA());

  // Opaque only: alpha is 255 and its controls are disabled.
  s.dialog->setOpaqueOnly(true);
  EXPECT_EQ(FXALPHAVAL(s.dialog->getRGBA()), 255);
  EXPECT_FALSE(s.sel()->slider(CS::ALPHA)->isEnabled());
  s.sel()->setChannel(CS::ALPHA, 10);
  EXPECT_EQ(FXALPHAVAL(s.dialog->getRGBA()), 255);
}

TEST(GalleryColorDialog, OkButtonEndsTheDialogWithTheColour) {
  Screen s;
  s.dialog->setRGBA(FXRGBA(10, 20, 30, 255));
  EXPECT_EQ(s.sel()->acceptButton()->getTarget(), s.dialog);
  EXPECT_EQ(s.sel()->cancelButton()->getTarget(), s.dialog);
  s.app.addTimeout(0, &s.listener, FXSEL(SEL_TIMEOUT, 1));
  EXPECT_EQ(s.dialog->execute(), 1);
  EXPECT_EQ(s.dialog->getRGBA(), FXRGBA(10, 20, 77, 255));
  ASSERT_FALSE(s.listener.heard.empty());
  EXPECT_EQ(s.listener.heard.back().first, static_cast<FXuint>(SEL_COMMAND));
  EXPECT_EQ(s.listener.heard.back().second, FXRGBA(10, 20, 77, 255));
}

TEST(GalleryColorDialog, HsvConversionRoundTrips) {
  for (FXuint r = 0; r < 256; r += 51)
    for (FXuint g = 0; g < 256; g += 17)
      for (FXuint b = 0; b < 256; b += 85) {
        FXfloat h, sat, v, rr, gg, bb;
        fxrgb_to_hsv(h, sat, v, r / 255.0f, g / 255.0f, b / 255.0f);
        fxhsv_to_rgb(rr, gg, bb, h, sat, v);
        EXPECT_NEAR(rr * 255.0f, float(r), 0.01f);
        EXPECT_NEAR(gg * 255.0f, float(g), 0.01f);
        EXPECT_NEAR(bb * 255.0f, float(b), 0.01f);
      }
}

}  // namespace
