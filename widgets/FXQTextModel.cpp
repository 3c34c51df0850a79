/*
 * Turns marked-up text into a display text plus tables that describe it. parse walks the marked
 * text once: plain characters go to the display text, while a tag changes the running style in
 * applyTag, is recorded as a style run at the current display position and may leave a newline,
 * tab or column mark. split then cuts the finished display text at the line-break iterator's
 * boundaries and at those marks into segments for the view to lay out. Positions in runs and
 * segments count display characters, not characters of the marked text.
 */
#include "widgets/FXQTextModel.h"

#include <unicode/brkiter.h>

#include <cstdlib>
#include <string>

#include "toolkit/FXAccelTable.h"

namespace {

enum Tag {
  TAG_LEFT,
  TAG_LEFT_END,
  TAG_CENTER,
  TAG_CENTER_END,
  TAG_WIDTH,
  TAG_WIDTH_END,
  TAG_RIGHT,
  TAG_RIGHT_END,
  TAG_BOLD,
  TAG_BOLD_END,
  TAG_INDENT,
  TAG_INDENT_END,
  TAG_LINK,
  TAG_LINK_END,
  TAG_NOWRAP,
  TAG_NOWRAP_END,
  TAG_HOTKEY,
  TAG_HOTKEY_END,
  TAG_TABPOINT,
  TAG_TABPOINT_END,
  TAG_TAB,
  TAG_TEXTCOLOR,
  TAG_TEXTCOLOR_END,
  TAG_TABLE,
  TAG_TABLE_END,
  TAG_COLUMN,
  TAG_COLUMN_END,
  TAG_LT  // the escape of a literal "<"
};

struct TagName {
  const char16_t* name;
  Tag tag;
};

// Both spellings of a tag map to one value, so the code behind the lookup never sees which was
// written. Names are lower case only, and the comparison is exact.
const TagName kTags[] = {
    {u"left", TAG_LEFT},           {u"l", TAG_LEFT},
    {u"/left", TAG_LEFT_END},      {u"/l", TAG_LEFT_END},
    {u"center", TAG_CENTER},       {u"c", TAG_CENTER},
    {u"/center", TAG_CENTER_END},  {u"/c", TAG_CENTER_END},
    {u"width", TAG_WIDTH},         {u"w", TAG_WIDTH},
    {u"/width", TAG_WIDTH_END},    {u"/w", TAG_WIDTH_END},
    {u"right", TAG_RIGHT},         {u"r", TAG_RIGHT},
    {u"/right", TAG_RIGHT_END},    {u"/r", TAG_RIGHT_END},
    {u"bold", TAG_BOLD},           {u"b", TAG_BOLD},
    {u"/bold", TAG_BOLD_END},      {u"/b", TAG_BOLD_END},
    {u"indent", TAG_INDENT},       {u"/indent", TAG_INDENT_END},
    {u"link", TAG_LINK},           {u"/link", TAG_LINK_END},
    {u"nowrap", TAG_NOWRAP},       {u"/nowrap", TAG_NOWRAP_END},
    {u"hotkey", TAG_HOTKEY},       {u"/hotkey", TAG_HOTKEY_END},
    {u"tabpoint", TAG_TABPOINT},   {u"/tabpoint", TAG_TABPOINT_END},
    {u"tab", TAG_TAB},             {u"textcolor", TAG_TEXTCOLOR},
    {u"/textcolor", TAG_TEXTCOLOR_END},
    {u"table", TAG_TABLE},         {u"/table", TAG_TABLE_END},
    {u"column", TAG_COLUMN},       {u"/column", TAG_COLUMN_END},
    {u"lt", TAG_LT},
};

// -1 when the name is no tag.
int lookupTag(const FXwchar* name, FXint n) {
  for (const TagName& t : kTags) {
    FXint i = 0;
    while (i < n && t.name[i] && t.name[i] == name[i]) ++i;
    // Both strings must end together: "tab" stops against "table" with letters left over and goes
    // on to its own entry.
    if (i == n && !t.name[i]) return t.tag;
  }
  return -1;
}

// The substitute a tag writes into the display text, 0 for none.
FXwchar substituteOf(int tag) {
  // Closing block tags write a newline just as the opening ones do, so text after a centred
  // heading starts on a line of its own.
  switch (tag) {
    case TAG_LEFT: case TAG_LEFT_END: case TAG_CENTER: case TAG_CENTER_END:
    case TAG_WIDTH: case TAG_WIDTH_END: case TAG_RIGHT: case TAG_RIGHT_END:
    case TAG_TABLE: case TAG_TABLE_END:
      return TEXT_NEWLINE;
    case TAG_TAB:
      return TEXT_TAB;
    case TAG_COLUMN:
      return TEXT_COLUMN;
    default:
      return 0;
  }
}

// An attribute of a tag: the attribute text is split at blanks into tokens, and the token
// that is the name itself or starts with the name and "=" gives the value (empty without
// "=" or when absent). Matching whole tokens keeps a name inside another attribute's name
// or value from being found.
FXWString attribute(const FXwchar* attrs, FXint n, const char16_t* name) {
  FXint nameLen = 0;
  while (name[nameLen]) ++nameLen;
  FXint i = 0;
  while (i < n) {
    while (i < n && attrs[i] == u' ') ++i;
    FXint start = i;
    while (i < n && attrs[i] != u' ') ++i;
    FXint len = i - start;
    // Also drops the empty token that trailing blanks produce.
    if (len < nameLen) continue;
    bool same = true;
    for (FXint k = 0; k < nameLen && same; ++k) same = attrs[start + k] == name[k];
    if (!same) continue;
    if (len == nameLen) return FXWString();
    // A token that merely begins with the name, without "=" behind it, is passed over and the
    // search goes on. Looking for "width" in "pad=2 width=30" skips the first token and returns
    // "30".
    if (attrs[start + nameLen] == u'=')
      return FXWString(attrs + start + nameLen + 1, len - nameLen - 1);
  }
  return FXWString();
}

// An unsigned 32-bit number, decimal, 0x hexadecimal or 0 octal; 0 when a character
// lies above U+007F.
FXuint number(const FXWString& value) {
  std::string ascii;
  for (FXint i = 0; i < value.length(); ++i) {
    FXwchar c = value.charAt(i);
    if (c > 0x7f) return 0;
    ascii.push_back(static_cast<char>(c));
  }
  // Base 0 lets the prefix choose the system: "16", "0x10" and "020" all give 16. Reading stops at
  // the first character that is no digit, and only the low 32 bits are kept, so "-1" becomes
  // 0xffffffff.
  return static_cast<FXuint>(std::strtoull(ascii.c_str(), nullptr, 0));
}

}  // namespace

// The result may grow, since one "<" becomes four characters; parse turns those four back into a
// single "<" that can't open a tag.
FXWString FXQTextModel::escape(const FXWString& plain) {
  FXWString out;
  for (FXint i = 0; i < plain.length(); ++i) {
    FXwchar c = plain.charAt(i);
    if (c == u'<')
      out.append(u"<lt>");
    else if (c < 0x20)
      out.append(u' ');
    else
      out.append(c);
  }
  return out;
}

FXQTextModel::StyleRuns::const_iterator FXQTextModel::runAt(FXint pos) const {
  // upper_bound finds the first run that starts after the position, so the one before it is in
  // effect. With runs at 0 and 5, position 4 gives the run at 0 and position 5 the run at 5. It
  // relies on the run that clear puts at 0.
  auto it = styles.upper_bound(pos);
  if (it != styles.begin()) --it;
  return it;
}

void FXQTextModel::clear(const FXQTextStyle& initial) {
  display.remove();
  styles.clear();
  // A run at 0 must exist at all times, even for an empty text, because styleAt dereferences
  // whatever runAt returns.
  styles[0] = initial;
  current = initial;
  initialStyle = initial;
  segs.clear();
  lineList.clear();
  linkList.clear();
  hotkey = 0;
  hardLineCount = 1;
}

// Changes only the running style and the link list; parse records the result as a run afterwards.
// Tags aren't nested on a stack: a closing tag sets fixed values and doesn't bring back what was
// in effect before the opening one.
void FXQTextModel::applyTag(FXint tag, bool hasAttributes, const FXwchar* attrs,
                            FXint attrLength, FXColor textColor, FXColor linkColor) {
  switch (tag) {
    case TAG_LEFT: case TAG_LEFT_END: case TAG_CENTER_END: case TAG_WIDTH_END:
    case TAG_RIGHT_END:
      // Clears the whole alignment field, which includes the TEXTSTYLE_COLUMN bit, so these tags
      // end a column as well.
      current.flags &= ~TEXTSTYLE_ALIGN;
      break;
    case TAG_CENTER:
      // Opening tags add their bit and leave the others: centre inside right gives 0x3, which
      // matches none of the single alignments.
      current.flags |= TEXTSTYLE_CENTER;
      break;
    case TAG_WIDTH:
      current.flags |= TEXTSTYLE_JUSTIFY;
      break;
    case TAG_RIGHT:
      current.flags |= TEXTSTYLE_RIGHT;
      break;
    case TAG_BOLD:
      current.flags |= TEXTSTYLE_BOLD;
      break;
    case TAG_BOLD_END:
      current.flags &= ~TEXTSTYLE_BOLD;
      break;
    case TAG_INDENT:
      current.flags |= TEXTSTYLE_INDENT;
      if (hasAttributes) {
        FXWString v = attribute(attrs, attrLength, u"value");
        // Attributes without a value give 4; a tag with no attributes at all keeps the indent last
        // set.
        current.indent = v.isEmpty() ? 4 : static_cast<FXint>(number(v));
      }
      break;
    case TAG_INDENT_END:
      current.flags &= ~TEXTSTYLE_INDENT;
      break;
    case TAG_LINK:
      // An entry is added even when there is no url, so that each link tag has its own index and
      // current.link stays within the list.
      linkList.push_back(hasAttributes ? attribute(attrs, attrLength, u"url") : FXWString());
      current.flags |= TEXTSTYLE_LINK | TEXTSTYLE_UNDERLINE;
      current.link = static_cast<FXint>(linkList.size()) - 1;
      current.color = linkColor;
      break;
    case TAG_LINK_END:
      current.flags &= ~(TEXTSTYLE_LINK | TEXTSTYLE_UNDERLINE);
      // The marker for the view's own text colour, resolved when painting. The closing textcolor
      // tag stores the actual colour passed to parse instead.
      current.color = 0xffffffffu;
      break;
    case TAG_NOWRAP:
      current.flags |= TEXTSTYLE_NOWRAP;
      break;
    case TAG_NOWRAP_END:
      current.flags &= ~TEXTSTYLE_NOWRAP;
      break;
    case TAG_HOTKEY:
      current.flags |= TEXTSTYLE_UNDERLINE;
      break;
    case TAG_HOTKEY_END:
      current.flags &= ~TEXTSTYLE_UNDERLINE;
      break;
    case TAG_TABPOINT:
      if (hasAttributes) {
        FXWString v = attribute(attrs, attrLength, u"value");
        if (!v.isEmpty()) current.tabPoint = static_cast<FXint>(number(v));
      }
      break;
    case TAG_TABPOINT_END:
      current.tabPoint = 8;
      break;
    case TAG_TEXTCOLOR:
      if (hasAttributes) {
        FXWString v = attribute(attrs, attrLength, u"value");
        current.color = v.isEmpty() ? textColor : number(v);
      }
      break;
    case TAG_TEXTCOLOR_END:
      current.color = textColor;
      break;
    case TAG_TABLE:
      current.flags |= TEXTSTYLE_TABLE;
      if (hasAttributes) {
        FXWString w = attribute(attrs, attrLength, u"width");
        FXWString p = attribute(attrs, attrLength, u"pad");
        if (!w.isEmpty()) current.tableWidth = static_cast<FXint>(number(w));
        if (!p.isEmpty()) current.pad = static_cast<FXint>(number(p));
      }
      break;
    case TAG_TABLE_END:
      current.flags &= ~TEXTSTYLE_TABLE;
      // Back to the defaults of FXQTextStyle, so the next table doesn't inherit this one's width
      // or pad.
      current.tableWidth = 0;
      current.pad = 2;
      break;
    case TAG_COLUMN:
      current.flags |= TEXTSTYLE_COLUMN;
      break;
    case TAG_COLUMN_END:
      current.flags &= ~TEXTSTYLE_COLUMN;
      break;
    default:
      break;
  }
}

bool FXQTextModel::parse(const FXWString& marked, icu::BreakIterator* breaker,
                         const FXQTextStyle& initial, FXColor textColor, FXColor linkColor) {
  // Tested before clear, so that a failed call leaves the old content whole.
  if (!breaker) return false;
  clear(initial);
  const FXwchar* s = marked.getBuffer();
  const FXint n = marked.length();
  for (FXint i = 0; i < n; ++i) {
    const FXwchar c = s[i];
    if (c != u'<' || i + 1 >= n || !((s[i + 1] >= u'a' && s[i + 1] <= u'z') || s[i + 1] == u'/')) {
      display.append(c);
      continue;
    }
    // The tag runs to the next ">"; a "<" without one, or with another "<" first, is text,
    // so that a stray "<" in the text can never swallow what follows it.
    FXint close = -1, blank = -1;
    for (FXint j = i + 1; j < n; ++j) {
      if (s[j] == u'>') {
        close = j;
        break;
      }
      if (s[j] == u'<') break;
      if (s[j] == u' ' && blank < 0) blank = j;
    }
    if (close < 0) {
      display.append(c);
      continue;
    }
    const FXint nameEnd = blank >= 0 ? blank : close;
    const int tag = lookupTag(s + i + 1, nameEnd - i - 1);
    // Only the "<" is written for an unknown name; the loop then copies the rest as ordinary
    // characters, so the would-be tag shows in full.
    if (tag < 0) {
      display.append(c);
      continue;
    }
    // Handled ahead of applyTag: the escape stands for a character and must not start a style run.
    if (tag == TAG_LT) {
      display.append(u'<');
      i = close;
      continue;
    }
    const bool hasAttributes = blank >= 0;
    const FXwchar* attrs = hasAttributes ? s + blank + 1 : nullptr;
    const FXint attrLength = hasAttributes ? close - blank - 1 : 0;
    applyTag(tag, hasAttributes, attrs, attrLength, textColor, linkColor);
    // Recorded before the substitute is appended, so a newline or mark already belongs to the new
    // style. Tags in a row without text between them write the same key, and the last one holds
    // their combined style. A bold tag after two display characters starts a run at 2.
    styles[display.length()] = current;
    FXwchar sub = substituteOf(tag);
    // At the start of the text or right after a line feed a new line is open already, and another
    // newline would show as an empty line. The character tested is the one in the marked text.
    if (sub == TEXT_NEWLINE && (i == 0 || s[i - 1] == TEXT_NEWLINE)) sub = 0;
    if (sub) display.append(sub);
    if (tag == TAG_HOTKEY) {
      if (close + 1 < n) {
        // The character comes from the marked text just behind the tag and is still copied to the
        // display text by the loop. A hotkey tag at the very end clears a key found earlier.
        const FXwchar key[3] = {u'&', s[close + 1], 0};
        hotkey = fxparseHotKey(key);
      } else {
        hotkey = 0;
      }
    }
    i = close;
  }
  split(breaker);
  return true;
}

// Needs the complete display text, as the iterator refers to it while it walks. A column mark need
// not be a boundary: for two letters, the mark and two letters with one boundary at 5, the inner
// loop makes [0,2) and then [3,5) with SEGMENT_COLUMN.
void FXQTextModel::split(icu::BreakIterator* breaker) {
  const FXwchar* t = display.getBuffer();
  breaker->setText(display);
  // The flag a tab or column mark leaves for the segment after it; it outlives the boundary, since
  // the mark may be the last character before one.
  FXuint pending = 0;
  FXint s = breaker->first();
  for (FXint b = breaker->next(); b != icu::BreakIterator::DONE && s < b; b = breaker->next()) {
    // One boundary's text may hold several tab or column marks: each cuts a segment off and
    // the rest is scanned again.
    while (s < b) {
      FXQTextSegment seg;
      seg.start = s;
      seg.flags = pending;
      pending = 0;
      bool hard = t[b - 1] == TEXT_NEWLINE;
      FXint end = hard ? b - 1 : b;
      FXint next = b;
      for (FXint m = s; m < end; ++m) {
        if (t[m] != TEXT_TAB && t[m] != TEXT_COLUMN) continue;
        pending = t[m] == TEXT_TAB ? SEGMENT_TAB : SEGMENT_COLUMN;
        // A mark inside the segment leaves its line end to the rest of the text.
        if (m != end - 1) {
          hard = false;
          next = m + 1;
        }
        end = m;
        break;
      }
      seg.end = end;
      if (end > s && t[end - 1] == u' ') {
        seg.flags |= SEGMENT_GAP;
        // A style that starts at the blank makes the blank a segment of its own.
        if (end - 1 > s && styles.count(end - 1)) {
          // The word keeps the tab, column and gap flags and the blank gets none, so the gap is
          // counted once and the blank moves with what follows it.
          FXQTextSegment word = seg;
          word.end = end - 1;
          segs.push_back(word);
          seg.start = end - 1;
          seg.flags = 0;
        }
      }
      if (hard) {
        seg.flags |= SEGMENT_HARDEND;
        // A mark right before the line end has nothing behind it on that line, so its flag must
        // not reach the next line's first segment.
        pending = 0;
        ++hardLineCount;
      }
      segs.push_back(seg);
      s = next;
    }
  }
  // The iterator keeps a reference to the text it walks; it is the application's, so it
  // is left on a text that outlives every model.
  static const icu::UnicodeString kNothing;
  breaker->setText(kNothing);
}
