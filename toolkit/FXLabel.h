// Labels: text and icon inside a frame. By default the text is broken into lines at word
// boundaries to fit the label's width; a single-line style keeps one line and cuts it, with
// "..." when asked. The text drawing is one routine that buttons and the theme call too.
#pragma once

#include "toolkit/FXFrame.h"
#include "toolkit/FXWString.h"
#include "toolkit/FXWordLayout.h"

class FXDC;
class FXFont;
class FXIcon;

// Justification and icon position (option bits).
enum : FXuint {
  JUSTIFY_NORMAL = 0,
  JUSTIFY_CENTER_X = 0,
  JUSTIFY_LEFT = 0x00008000,
  JUSTIFY_RIGHT = 0x00010000,
  JUSTIFY_HZ_APART = JUSTIFY_LEFT | JUSTIFY_RIGHT,
  JUSTIFY_CENTER_Y = 0,
  JUSTIFY_TOP = 0x00020000,
  JUSTIFY_BOTTOM = 0x00040000,
  JUSTIFY_VT_APART = JUSTIFY_TOP | JUSTIFY_BOTTOM,
  ICON_UNDER_TEXT = 0,
  ICON_AFTER_TEXT = 0x00080000,
  ICON_BEFORE_TEXT = 0x00100000,
  ICON_ABOVE_TEXT = 0x00200000,
  ICON_BELOW_TEXT = 0x00400000,
  LABEL_NORMAL = JUSTIFY_NORMAL | ICON_BEFORE_TEXT
};

enum : FXuint { LABELSTYLE_SINGLELINE = 0x1, LABELSTYLE_ELLIPSIS = 0x2 };
enum : FXuint { LABELSTATE_TRUNCATED = 0x1, LABELSTATE_WRAPPING = 0x4 };

// The shown text of a label field: "&&" stands for "&", a single "&" marks the hot key and
// is dropped. hotoff receives the hot-key character's index in the shown text, -1 when none.
FXWString fxstripHotKey(const FXWString& text, FXint* hotoff = nullptr);

class FXLabel : public FXFrame {
  FXDECLARE(FXLabel)
public:
  FXLabel(FXWindow* parent, const FXWString& text, FXIcon* icon = nullptr,
          FXuint opts = LABEL_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
          FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD,
          FXint pb = DEFAULT_PAD);
  ~FXLabel() override;

  // Creates the icon with the label (a shared icon may already be created).
  void create() override;

  void setText(const FXWString& text);
  const FXWString& getText() const { return label; }
  const FXWString& getTipText() const { return tip; }
  const FXWString& getHelpText() const { return help; }
  void setTipText(const FXWString& t) { tip = t; }
  void setHelpText(const FXWString& t) { help = t; }
  FXHotKey getHotKey() const { return hotkey; }
  FXint getHotOff() const { return hotoff; }
  void setFont(FXFont* f);
  FXFont* getFont() const { return font; }
  void setIcon(FXIcon* i);
  FXIcon* getIcon() const { return icon; }
  FXColor getTextColor() const { return textColor; }
  void setTextColor(FXColor c) { textColor = c; }
  void setJustify(FXuint mode);
  FXuint getJustify() const { return options & (JUSTIFY_HZ_APART | JUSTIFY_VT_APART); }
  void setIconPosition(FXuint mode);
  FXuint getIconPosition() const;

  FXint getDefaultWidth() override;
  // The height at the label's width; an unplaced label (width 0) answers for its natural
  // width, so that a parent asking before the first layout gets unwrapped text.
  FXint getDefaultHeight() override {
    return getHeightForWidth(width > 0 ? -1 : getDefaultWidth());
  }
  FXint getHeightForWidth(FXint w) override;
  void position(FXint x, FXint y, FXint w, FXint h) override;
  void layout() override;
  void recalc() override;
  void enable() override;
  void disable() override;

  virtual FXint availableTextWidth(FXint w);
  virtual FXint iconWidth();
  virtual FXint layoutText(FXint w);
  virtual void place(FXint w);
  virtual void setLabelStyle(FXuint style);
  FXuint getLabelStyle() const { return labelStyle; }
  virtual FXint getMaxWidth() { return 0x7fffffff; }
  virtual FXint getMaxHeight() { return 0x7fffffff; }
  virtual FXint getIconWidth();
  virtual FXint getIconHeight();

  // Draws the text within the dirty rectangle; transparent leaves the characters'
  // background alone.
  void drawText(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool transparent);
  // The text etched as a disabled label shows it: in the highlight colour one pixel down
  // and right, then in the shadow colour in its place.
  void drawEtchedText(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // The stock look of the label within the dirty rectangle: background, icon (shaded when
  // disabled), text (etched when disabled) and the frame's border.
  void paintLabel(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // The plain paint is the stock look.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override { paintLabel(dc, x, y, w, h); }

  bool isTruncated() const { return (state & LABELSTATE_TRUNCATED) != 0; }
  bool isWrapping() const { return (state & LABELSTATE_WRAPPING) != 0; }
  FXint getShownLength() const { return shownLength; }
  FXint getTextX() const { return tx; }
  FXint getTextY() const { return ty; }
  FXint getTextWidth() const { return tw; }
  FXint getTextHeight() const { return th; }
  FXint getIconX() const { return ix; }
  FXint getIconY() const { return iy; }
  const FXWordLayout* getWordLayout() const { return words; }

  long onCmdSetStringValue(FXObject*, FXSelector, void*);
  long onCmdGetStringValue(FXObject*, FXSelector, void*);
  long onQueryTip(FXObject*, FXSelector, void*);
  long onHotKeyPress(FXObject*, FXSelector, void*);
  long onHotKeyRelease(FXObject*, FXSelector, void*);

protected:
  FXLabel() = default;
  // Text metrics; the font's, overridable for measuring without a screen.
  virtual FXint measureText(const FXwchar* text, FXint n) const;
  virtual FXint fontHeight() const;
  virtual FXint fontAscent() const;
  FXWordLayout* wordLayout();
  void storeLabel(const FXWString& shown);

  FXWString label, tip, help;
  FXIcon* icon = nullptr;
  FXFont* font = nullptr;
  FXHotKey hotkey = 0;
  // The hot key as entered in the shell's accelerator table.
  FXHotKey registeredHotKey = 0;
  FXint hotoff = -1;
  FXColor textColor = 0xff000000;
  FXshort tx = 0, ty = 0, tw = 0, th = 0;
  FXshort ix = 0, iy = 0, iw = 0, ih = 0;
  FXint shownLength = 0;
  FXWordLayout* words = nullptr;
  FXuint labelStyle = 0;
  FXuint state = 0;

private:
  struct Measure : FXTextMeasure {
    const FXLabel* label = nullptr;
    FXint textWidth(const FXwchar* t, FXint n) const override { return label->measureText(t, n); }
    FXint textHeight() const override { return label->fontHeight(); }
  } measure;
};
