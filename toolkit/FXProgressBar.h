// Progress bars: a sunken frame filled in proportion to progress / total, horizontally from
// the left or vertically from the bottom, with the percentage in the middle when asked. The
// progress never exceeds the total; a total of 0 shows an empty bar. Value changes go to
// the theme's updateProgressBar first, which repaints what changed; the stock answer is to
// mark the changed part for repaint.
#pragma once

#include "toolkit/FXFrame.h"

class FXFont;

enum : FXuint {
  PROGRESSBAR_HORIZONTAL = 0,
  PROGRESSBAR_VERTICAL = 0x00008000,
  PROGRESSBAR_PERCENTAGE = 0x00010000,
  PROGRESSBAR_DIAL = 0x00020000,
  PROGRESSBAR_NORMAL = FRAME_SUNKEN | FRAME_THICK
};

class FXProgressBar : public FXFrame {
  FXDECLARE(FXProgressBar)
public:
  FXProgressBar(FXWindow* parent, FXObject* target = nullptr, FXSelector sel = 0,
                FXuint opts = PROGRESSBAR_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0,
                FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD,
                FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);

  // Progress, cut to the total.
  void setProgress(FXuint value);
  FXuint getProgress() const { return progress; }
  // A smaller total cuts the progress to it.
  void setTotal(FXuint value);
  FXuint getTotal() const { return total; }
  // Adds to the progress (saturating at the total).
  void increment(FXuint value);
  void hideNumber();
  void showNumber();
  // Breadth of the bar across its direction.
  void setBarSize(FXint size);
  FXint getBarSize() const { return barsize; }
  void setBarColor(FXColor c);
  FXColor getBarColor() const { return barColor; }
  void setBarBGColor(FXColor c);
  FXColor getBarBGColor() const { return barBGColor; }
  // The percentage over the empty part, and over the filled part.
  void setTextColor(FXColor c);
  FXColor getTextColor() const { return textNumColor; }
  void setTextAltColor(FXColor c);
  FXColor getTextAltColor() const { return textAltColor; }
  void setFont(FXFont* f);
  FXFont* getFont() const { return font; }
  void setBarStyle(FXuint style);
  FXuint getBarStyle() const;
  bool isVertical() const { return (options & PROGRESSBAR_VERTICAL) != 0; }
  // The filled length for a value along an inside of the given length (0 when the total
  // is 0).
  FXint filledLength(FXuint value, FXint length) const;

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  // The stock look: frame, filled and empty parts, the percentage.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // The theme's drawProgressBar first.
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onCmdSetValue(FXObject*, FXSelector, void*);
  long onCmdSetIntValue(FXObject*, FXSelector, void*);
  long onCmdGetIntValue(FXObject*, FXSelector, void*);

protected:
  FXProgressBar() = default;
  // "40%": the progress in whole percent of the total (0 at total 0).
  FXWString percentText() const;
  // The dial look inside the rectangle.
  void paintDial(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // Marks for repaint what a change from old to the current progress alters.
  void updateChange(FXuint old);

  FXuint progress = 0;
  FXuint total = 100;
  FXint barsize = 5;
  FXFont* font = nullptr;
  FXColor barBGColor = 0xffffffff;
  FXColor barColor = 0xff800000;
  FXColor textNumColor = 0xff800000;
  FXColor textAltColor = 0xffffffff;
};
