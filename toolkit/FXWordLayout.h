// Word layout: the lines of a label's text for a given width.
//
// Break opportunities come from the application's line-break iterator (ICU's Unicode
// line-break rules); widths from a text measure, normally the label's font. Measuring
// happens once per text; wrap only adds up the stored word widths, so it is cheap enough to
// run for every width a label is asked about.
#pragma once

#include <vector>

#include "toolkit/FXWString.h"

class FXApp;
class FXFont;

// What the layout measures with: normally the label's font (FXFontMeasure); tests give
// fixed advances.
class FXTextMeasure {
public:
  virtual ~FXTextMeasure();
  virtual FXint textWidth(const FXwchar* text, FXint n) const = 0;
  virtual FXint textHeight() const = 0;
};

class FXFontMeasure : public FXTextMeasure {
public:
  explicit FXFontMeasure(const FXFont* f) : font(f) {}
  FXint textWidth(const FXwchar* text, FXint n) const override;
  FXint textHeight() const override;

private:
  const FXFont* font;
};

enum : FXuint {
  WORD_HARDBREAK = 0x1,  // a line break follows the word
  WORD_BLANKEND = 0x8    // the segment ends with a blank
};

struct FXWordRecord {
  FXint start;
  FXint end;       // a line break that ends the segment is excluded
  FXint width;     // trailing blanks included
  FXint trailing;  // width of the trailing blanks
  FXuint flags;
};

struct FXLineRecord {
  FXint start;
  FXint end;
  FXint width;   // without the trailing blanks of the line's last word
  FXint offset;  // from the left edge, set by align
};

class FXWordLayout {
public:
  FXWordLayout(FXApp* app, const FXTextMeasure* measure);
  virtual ~FXWordLayout();

  // The widest paragraph, trailing blanks included.
  virtual FXint getWidth() const { return widest; }
  // Height of the text without wrapping: one line a paragraph.
  virtual FXint getHeight() const;
  // Height of the text wrapped at w; the lines held before are kept.
  virtual FXint getHeightForWidth(FXint w);

  void setText(const FXWString& text);
  void wrap(FXint width);
  // mode 1 centres, 2 right-aligns, anything else sets every offset to 0.
  void align(FXint width, FXint mode);
  FXint getWidestLine() const;
  FXint getWrappedHeight() const;

  FXint getParagraphs() const { return paragraphs; }
  const std::vector<FXWordRecord>& getWords() const { return words; }
  const std::vector<FXLineRecord>& getLines() const { return lines; }
  const FXWString& getText() const { return text; }
  const FXTextMeasure* getMeasure() const { return measure; }

private:
  void measureWords();

  FXApp* app;
  const FXTextMeasure* measure;
  FXWString text;
  std::vector<FXWordRecord> words;
  std::vector<FXLineRecord> lines;
  FXint paragraphs = 0;
  FXint widest = 0;
};
