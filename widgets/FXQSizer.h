// A horizontal slider that shows how a total is split in two: the part left of the head
// is filled in the slot colour and labelled with its percentage, the part right of it in
// the remainder colour with the remaining percentage.
#pragma once

#include "toolkit/FXSlider.h"
#include "toolkit/FXWString.h"

class FXComposite;
class FXFont;

class FXQSizer : public FXSlider {
  FXDECLARE(FXQSizer)
public:
  FXQSizer(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0,
           FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 0, FXint pr = 0,
           FXint pt = 0, FXint pb = 0);

  void setValue(FXint value) override;
  // Formats the labels when the value's percentage differs from the one shown.
  virtual void updateTexts(FXint value);
  // The range, with the labels formatted for it.
  void setRange(FXint lo, FXint hi);
  // Message patterns of the labels: {0} the percentage, {1} the part of the range.
  void setLeftPattern(const FXWString& pattern);
  void setRightPattern(const FXWString& pattern);
  const FXWString& getLeftText() const { return leftText; }
  const FXWString& getRightText() const { return rightText; }
  FXint getPercentage() const { return percentage; }
  FXColor getRemainderColor() const { return remainderColor; }

  FXint getDefaultHeight() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

protected:
  FXQSizer() = default;
  FXint percentOf(FXint value) const;
  void formatTexts(FXint value);

  FXFont* font = nullptr;
  FXint scale = 100;
  FXColor remainderColor = 0xFFFFFFFF;
  FXint percentage = 0;
  FXWString leftPattern, rightPattern;
  FXWString leftText, rightText;
};
