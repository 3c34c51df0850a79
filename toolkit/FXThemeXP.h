// The XP look: on screens deeper than 8 bits every themable widget is drawn from a shared
// set of image strips (rows of states stacked vertically), stretched to any size by the two
// skin blitters, which keep the corners and stretch the edges and the centre. The blitters
// also serve the push buttons' own strips and the program's widgets.
#pragma once

#include "toolkit/FXTheme.h"

class FXImage;

// Parts of fxdrawSkinParts.
enum : FXuint {
  SKIN_LEFT = 1,
  SKIN_TOP = 2,
  SKIN_RIGHT = 4,
  SKIN_BOTTOM = 8,
  SKIN_CENTER = 16,
  SKIN_ALL = 31
};

// Draws the source rectangle of a skin over dest: corners (half the smaller of source,
// skin and destination, on each axis) copied, edges stretched from their middle line and the
// centre filled from its middle pixel, each only when its part bit is set (a corner goes
// with the edge clockwise before it). Pixels of a skin with an alpha channel are taken over
// the context's background colour; corners are blended. Nothing is drawn when a corner
// would be one pixel or less.
void fxdrawSkinParts(FXDCWindow& dc, const FXRectangle& dest, const FXImage* skin,
                     const FXRectangle& src, FXuint parts);
// The same picture with corners one pixel larger and the bands stretched from the pixels
// next to them. Band colours come from the skin (never from the destination, which a
// partial repaint leaves undrawn).
void fxdrawSkin(FXDCWindow& dc, const FXRectangle& dest, const FXImage* skin,
                const FXRectangle& src, bool blend);
// Repeats the source horizontally over dest; a source narrower than 2 pixels is drawn as
// horizontal lines in the colours of its column, from the bottom.
void fxdrawSkinTiled(FXDCWindow& dc, const FXRectangle& dest, const FXImage* skin,
                     const FXRectangle& src);
// A widget's whole face from its strip: a skin with transparent pixels through fxdrawSkin
// (which blends its corners), an opaque one through fxdrawSkinParts with every part.
void fxdrawSkinFace(FXDCWindow& dc, const FXRectangle& dest, const FXImage* skin,
                    const FXRectangle& src);

class FXThemeXP : public FXTheme {
  FXDECLARE(FXThemeXP)
public:
  // Index of each strip in the image set.
  enum {
    IMG_FRAME = 0, IMG_TITLE = 1, IMG_TITLE_MINMAX = 2, IMG_CLOSE = 3, IMG_RADIO = 7,
    IMG_CHECK = 8, IMG_ARROWS = 9, IMG_ARROW_BACK = 10, IMG_VTRACK = 11, IMG_HTRACK = 12,
    IMG_VTHUMB = 13, IMG_HTHUMB = 14, IMG_VGRIP = 15, IMG_HGRIP = 16, IMG_LOGO = 17,
    IMG_CHUNK = 18, IMG_TROUGH = 19, IMG_HEADER = 20, IMG_HEADER_FILL = 21,
    IMG_SMALL_TITLE = 22, IMG_SMALL_CLOSE = 23, IMG_DRAGCORNER = 26, IMG_MENUBUTTON = 27,
    IMG_SLIDER_SLOT = 29, IMG_SLIDER_HEAD = 32, IMG_SLIDER_HEAD2 = 33, IMAGE_COUNT = 34
  };

  explicit FXThemeXP(FXApp* a);
  ~FXThemeXP() override;

  void create() override;
  void destroy() override;
  bool getColor(FXint index, FXColor& color) override;
  bool drawHeader(FXDCWindow& dc, FXHeader* header) override;
  bool getTitleHeight(FXMDIChild* frame, FXint& height) override;
  bool getBorderWidth(FXMDIChild* frame, FXint& width) override;
  bool getMDIChildShape(FXMDIChild* frame, FXRegion& shape) override;
  bool drawMDIChild(FXDCWindow& dc, FXMDIChild* frame) override;
  bool layoutMDIChild(FXMDIChild* frame) override;
  bool getMDIButtonWidth(FXMDIButton* button, FXint& width) override;
  bool getMDIButtonHeight(FXMDIButton* button, FXint& height) override;
  bool drawMDIButton(FXDCWindow& dc, FXMDIButton* button, FXint kind) override;
  bool drawMDIWindowButton(FXDCWindow& dc, FXMDIWindowButton* button) override;
  bool getCheckSize(FXint& size, FXint kind) override;
  bool drawCheck(FXDCWindow& dc, FXWindow* button, FXint kind, FXuchar state) override;
  bool getScrollbarSize(FXint& size) override;
  bool drawScrollbar(FXDCWindow& dc, FXScrollbar* bar, FXuchar pressed, FXint thumbPos,
                     FXint thumbSize) override;
  bool drawDesktop(FXDCWindow& dc, FXRootMDIClient* client) override;
  bool drawDragCorner(FXDCWindow& dc, FXDragCorner* corner) override;
  bool drawProgressBar(FXDCWindow& dc, FXProgressBar* bar) override;
  bool updateProgressBar(FXProgressBar* bar, FXuint value, FXuint old) override;
  bool drawTextField(FXDCWindow& dc, FXint x, FXint y, FXint w, FXint h,
                     FXTextField* field) override;
  bool drawMenuButton(FXDCWindow& dc, FXMenuButton* button) override;
  bool drawSpinner(FXDCWindow& dc, FXSpinner* spinner) override;
  bool drawSlider(FXDCWindow& dc, FXEvent* event, FXSlider* slider) override;
  bool drawDoubleSunkenFrame(FXDCWindow& dc, FXint x, FXint y, FXint w, FXint h) override;
  bool hasHotTracking(FXint kind = 0) override;
  bool drawMenuItem(FXDCWindow& dc, FXMenuCommand* item) override;
  bool isThemed() const override { return true; }

  // Builds the shared image set on first use (the count says how many themes hold it).
  virtual void acquireImages();
  virtual void releaseImages();

  // A strip of the set (null while no theme holds the set, and for the logo when the
  // program has no "quorvane_logo.png").
  static FXImage* getImage(FXint index);
  // Height of one state row of a strip.
  static FXint rowHeight(FXint index);
  static FXint getImageRefs() { return imageRefs; }

  // The window-based forms of the slots, for the widgets' classes (the slots above convert
  // and call these).
  bool paintScrollbar(FXDCWindow& dc, FXWindow* bar, FXuchar pressed, FXint pos, FXint size);
  bool paintProgress(FXDCWindow& dc, FXWindow* bar, FXuint progress, FXuint total);
  bool changedProgress(FXWindow* bar, FXuint total, FXuint value, FXuint old);
  bool paintDesktop(FXDCWindow& dc, FXWindow* client);
  bool paintDragCorner(FXDCWindow& dc, FXWindow* corner);
  bool paintSpinner(FXDCWindow& dc, FXWindow* spinner, FXColor shadow, FXColor base);
  bool paintMenuButton(FXDCWindow& dc, FXWindow* button, bool menuShown);

  // Progress-bar geometry of a bar width: margin, space and chunk slots.
  static void progressLayout(FXint width, FXint& margin, FXint& space, FXint& slots);
  // Chunks filled for a value (0 when the total is 0 or less; the value is clamped).
  static FXint progressFilled(FXuint value, FXuint total, FXint slots);

protected:
  FXThemeXP() = default;

private:
  bool holdsImages = false;
  static FXImage** images;
  static FXint imageRefs;
};
