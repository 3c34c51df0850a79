// The text model of the marked-up text view: the mark-up language, its parser and the
// break segments the view lays out.
//
// The language: a tag is "<" name [blank attributes] ">", where a "<" opens a tag only when
// a lower-case letter or "/" follows it. Block tags ("left"/"l", "center"/"c", "width"/"w"
// for justified, "right"/"r", "table", "/table") start a new line unless the text already
// does; "b"/"bold", "indent", "link", "nowrap", "hotkey", "tabpoint", "textcolor" and their
// closing forms change the style; "tab" writes a tab, "column" starts a table row's second
// column. Attributes are blank-separated name=value tokens (values without blanks or
// quotes; numbers decimal, 0x hexadecimal or 0 octal; colours in the toolkit's layout).
//
// Text from outside the program (volume labels, file-system names, anything read from a
// disk) must never be read as mark-up. Put it into marked-up text only through
// FXQTextModel::escape (or FXQTextView::appendPlainText), which writes every "<" as the
// escape tag "<lt>" and every control character as a blank. A "<" that has no ">" after it
// (before the next "<") is always shown as itself.
#pragma once

#include <map>
#include <vector>

#include <unicode/uversion.h>

#include "toolkit/FXWString.h"
#include "toolkit/fxdefs.h"

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

// Style flag bits.
enum : FXuint {
  TEXTSTYLE_RIGHT = 0x1,
  TEXTSTYLE_CENTER = 0x2,
  TEXTSTYLE_JUSTIFY = 0x4,
  TEXTSTYLE_COLUMN = 0x8,  // inside a table row's second column
  TEXTSTYLE_ALIGN = 0xF,   // the alignment field: aligned only when exactly 0x1, 0x2 or 0x4
  TEXTSTYLE_BOLD = 0x20,
  TEXTSTYLE_UNDERLINE = 0x80,
  TEXTSTYLE_FONT = 0xF0,   // bits that change how a piece of text is measured and drawn
  TEXTSTYLE_LINK = 0x100,
  TEXTSTYLE_INDENT = 0x200,
  TEXTSTYLE_NOWRAP = 0x400,
  TEXTSTYLE_TABLE = 0x800
};

// Segment flag bits.
enum : FXuint {
  SEGMENT_HARDEND = 0x1,  // a line end of the text follows the segment
  SEGMENT_BROKEN = 0x2,   // the layout broke the line after it
  SEGMENT_NOBREAK = 0x4,  // no line break after it (nowrap)
  SEGMENT_GAP = 0x8,      // ends with a blank: a gap for justification
  SEGMENT_TAB = 0x10,     // follows a tab
  SEGMENT_COLUMN = 0x20   // starts a table's second column
};

// Display-text substitutes of the block, tab and column tags.
const FXwchar TEXT_NEWLINE = 0x000A;
const FXwchar TEXT_TAB = 0x0009;
const FXwchar TEXT_COLUMN = 0x0003;

// The style in effect from a position of the display text on. Colours of -1 mean the
// view's text (back) colour; indent, tab point, table width and pad are in x-widths (the
// width of "x" in the normal font).
struct FXQTextStyle {
  FXuint flags = 0;
  FXColor color = 0xffffffffu;
  FXColor backColor = 0xffffffffu;
  FXint indent = 4;
  FXint tabPoint = 8;
  FXint tableWidth = 0;
  FXint pad = 2;
  FXint link = 0;  // index into the links while TEXTSTYLE_LINK is set
  bool operator==(const FXQTextStyle& o) const = default;
};

// One break segment of the display text: [start, end), without the newline, tab or column
// mark that ends it. x and the widths are in pixels, x including the left margin.
struct FXQTextSegment {
  FXint start = 0;
  FXint end = 0;
  FXint x = 0;
  FXint totalWidth = 0;  // trailing blanks included
  FXint width = 0;       // trailing blanks excluded
  FXuint flags = 0;
};

// A laid-out line: its first and last (inclusive) segment.
struct FXQTextLine {
  FXint first = 0;
  FXint last = 0;
};

class FXQTextModel {
public:
  typedef std::map<FXint, FXQTextStyle> StyleRuns;

  // The marked-up form of plain text: it shows exactly as given. Every "<" becomes "<lt>"
  // and every control character (U+0000 to U+001F, so also line breaks, tabs and column
  // marks) a blank. Use it for every piece of data (a volume label, a file-system name) put
  // into a marked-up text.
  static FXWString escape(const FXWString& plain);

  // Parses marked-up text into the display text, the style runs, the links, the hot key
  // and the segments, replacing everything. The initial style starts the text; textColor
  // and linkColor are the view's colours of this moment. False (nothing changed) without a
  // line-break iterator.
  bool parse(const FXWString& marked, icu::BreakIterator* breaker, const FXQTextStyle& initial,
             FXColor textColor, FXColor linkColor);
  // Empties the model: no text, segments, lines or links, one run of the initial style.
  void clear(const FXQTextStyle& initial);

  const FXWString& text() const { return display; }
  const StyleRuns& runs() const { return styles; }
  // The run in effect at a text position (the one starting last at or before it).
  StyleRuns::const_iterator runAt(FXint pos) const;
  const FXQTextStyle& styleAt(FXint pos) const { return runAt(pos)->second; }
  std::vector<FXQTextSegment>& segments() { return segs; }
  const std::vector<FXQTextSegment>& segments() const { return segs; }
  std::vector<FXQTextLine>& lines() { return lineList; }
  const std::vector<FXQTextLine>& lines() const { return lineList; }
  const std::vector<FXWString>& links() const { return linkList; }
  // Alt with the key of the character after the last "hotkey" tag; 0 when none.
  FXHotKey hotKey() const { return hotkey; }
  // 1 + the number of hard line ends.
  FXint hardLines() const { return hardLineCount; }

private:
  void applyTag(FXint tag, bool hasAttributes, const FXwchar* attrs, FXint attrLength,
                FXColor textColor, FXColor linkColor);
  void split(icu::BreakIterator* breaker);

  FXWString display;
  StyleRuns styles;
  FXQTextStyle current;
  FXQTextStyle initialStyle;
  std::vector<FXQTextSegment> segs;
  std::vector<FXQTextLine> lineList;
  std::vector<FXWString> linkList;
  FXHotKey hotkey = 0;
  FXint hardLineCount = 1;
};
