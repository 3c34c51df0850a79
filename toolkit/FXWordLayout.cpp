#include "toolkit/FXWordLayout.h"

#include <unicode/brkiter.h>

#include "toolkit/FXApp.h"
#include "toolkit/FXFont.h"

FXTextMeasure::~FXTextMeasure() = default;

FXint FXFontMeasure::textWidth(const FXwchar* text, FXint n) const {
  return font && n > 0 ? font->getTextWidth(text, static_cast<FXuint>(n)) : 0;
}

FXint FXFontMeasure::textHeight() const { return font ? font->getFontHeight() : 0; }

FXWordLayout::FXWordLayout(FXApp* a, const FXTextMeasure* m) : app(a), measure(m) {}

FXWordLayout::~FXWordLayout() = default;

FXint FXWordLayout::getHeight() const {
  return measure ? measure->textHeight() * paragraphs : 0;
}

FXint FXWordLayout::getHeightForWidth(FXint w) {
  // Wrap into the live list and put the drawn lines back, so that asking for a height
  // never disturbs what the label paints.
  std::vector<FXLineRecord> kept = lines;
  wrap(w);
  FXint h = getWrappedHeight();
  lines = std::move(kept);
  return h;
}

void FXWordLayout::setText(const FXWString& t) {
  icu::BreakIterator* it = app ? app->getLineBreakIterator() : nullptr;
  if (it) {
    text = t;
    words.clear();
    lines.clear();
    paragraphs = 1;
    it->setText(text);
    const FXwchar* s = text.getBuffer();
    FXint pos = 0;
    for (FXint b = it->following(0); b != icu::BreakIterator::DONE && b > pos;
         b = it->following(pos)) {
      FXWordRecord w{pos, b, 0, 0, 0};
      if (s[b - 1] == u'\n') {
        // The break ends the word and is no part of it.
        w.end = b - 1;
        w.flags |= WORD_HARDBREAK;
        paragraphs++;
      } else if (s[b - 1] == u' ') {
        w.flags |= WORD_BLANKEND;
      }
      words.push_back(w);
      pos = b;
    }
  }
  measureWords();
}

void FXWordLayout::measureWords() {
  widest = 0;
  if (!measure) return;
  const FXwchar* s = text.getBuffer();
  FXint sum = 0;
  for (FXWordRecord& w : words) {
    w.width = measure->textWidth(s + w.start, w.end - w.start);
    w.trailing = 0;
    if (w.flags & WORD_BLANKEND) {
      FXint e = w.end;
      while (e > w.start && s[e - 1] == u' ') e--;
      w.trailing = w.width - measure->textWidth(s + w.start, e - w.start);
    }
    sum += w.width;
    widest = FXMAX(widest, sum);
    if (w.flags & WORD_HARDBREAK) sum = 0;
  }
}

void FXWordLayout::wrap(FXint width) {
  lines.clear();
  if (words.empty()) return;
  FXint start = words.front().start;
  FXint lineWidth = 0;
  const FXWordRecord* prev = nullptr;  // last word of the open line
  for (const FXWordRecord& w : words) {
    // A word joins the line when its glyphs fit: its own trailing blanks may overflow.
    if (prev && lineWidth + w.width - w.trailing > width) {
      lines.push_back({start, prev->end, lineWidth - prev->trailing, 0});
      start = w.start;
      lineWidth = 0;
    }
    lineWidth += w.width;
    prev = &w;
    if (w.flags & WORD_HARDBREAK) {
      lines.push_back({start, w.end, lineWidth - w.trailing, 0});
      start = w.end + 1;
      lineWidth = 0;
      prev = nullptr;
    }
  }
  if (prev)
    lines.push_back({start, prev->end, lineWidth - prev->trailing, 0});
  else if (words.back().flags & WORD_HARDBREAK)
    // A text that ends with a line break ends with an empty line, as its height counts one.
    lines.push_back({start, start, 0, 0});
}

void FXWordLayout::align(FXint width, FXint mode) {
  for (FXLineRecord& l : lines) {
    if (mode == 1)
      l.offset = l.width < width ? (width - l.width) / 2 : 0;
    else if (mode == 2)
      l.offset = width - l.width;
    else
      l.offset = 0;
  }
}

FXint FXWordLayout::getWidestLine() const {
  FXint m = 0;
  for (const FXLineRecord& l : lines) m = FXMAX(m, l.width);
  return m;
}

FXint FXWordLayout::getWrappedHeight() const {
  return measure ? static_cast<FXint>(lines.size()) * measure->textHeight() : 0;
}
