/*
 * Shows marked-up text in a scroll area, wraps it to the width at hand and reports clicks on its
 * links. setText has the model parse the text and marks it as unmeasured and in need of layout;
 * layoutText then measures the segments if needed and lets LinePass place them and build the lines
 * for layoutWidth. Painting, hit testing and the size queries read those segments and lines,
 * shifted by the scroll offset pos_x and pos_y. FLAG_RECALC tells that the lines are stale,
 * FLAG_TEXTVIEW_UNMEASURED that the segment widths are, so a mere change of width doesn't measure
 * the text again.
 */
#include "widgets/FXQTextView.h"

#include <algorithm>

#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/fxkeys.h"

// Message map
FXDEFMAP(FXQTextView) FXQTextViewMap[] = {
    //________Message_Type__________ID_______________________Message_Handler__________________
    FXMAPFUNC(SEL_MOTION,          0,                        FXQTextView::onMotion),
    FXMAPFUNC(SEL_UPDATE,          0,                        FXQTextView::onUpdate),
    FXMAPFUNC(SEL_FOCUSIN,         0,                        FXQTextView::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT,        0,                        FXQTextView::onFocusOut),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0,                        FXQTextView::onLeftBtnPress),
    FXMAPFUNC(SEL_COMMAND,         FXQTextView::ID_OPEN_LINK, FXQTextView::onCmdOpenLink),
    FXMAPFUNC(SEL_KEYPRESS,        0,                        FXQTextView::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE,      0,                        FXQTextView::onKeyRelease),
    FXMAPFUNC(SEL_KEYPRESS,        FXWindow::ID_HOTKEY,      FXQTextView::onHotKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE,      FXWindow::ID_HOTKEY,      FXQTextView::onHotKeyRelease),
    FXMAPFUNC(SEL_REFRESH_ALL,     0,                        FXQTextView::onRefreshAll),
};
FXIMPLEMENT(FXQTextView, FXScrollArea, FXQTextViewMap, ARRAYNUMBER(FXQTextViewMap))

namespace {
// The application's default cursors a link and plain text show: the pointing (move)
// cursor over a link, the arrow elsewhere.
const FXint kLinkCursor = 7;
const FXint kArrowCursor = 0;
// A justified line's gaps are never widened by more than this many pixels each.
const FXint kMaxJustifyGap = 19;
// The same value as the colour defaults in FXQTextStyle; it is replaced by the view's colour while
// painting.
const FXColor kDefaultColor = 0xffffffffu;

bool isBlank(FXwchar c) { return c == u' '; }

// n x-widths in pixels. The counts come from tag attributes, which may hold any 32-bit
// number: the result is kept far from overflowing the layout's sums.
FXint xunits(FXint xw, FXint n) {
  // Multiplied in 64 bits and held within 16777216 either way. With an "x" of 7 pixels, 4 units
  // give 28.
  const long long v = static_cast<long long>(xw) * n;
  const long long cap = 1 << 24;
  return static_cast<FXint>(std::clamp(v, -cap, cap));
}
}  // namespace

FXQTextView::FXQTextView() = default;

FXQTextView::FXQTextView(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                         FXint y, FXint w, FXint h)
    : FXScrollArea(p, opts, x, y, w, h) {
  target = tgt;
  message = sel;
  if (app) {
    normalFont = app->getNormalFont();
    boldFont = app->getBoldFont();
    textColor = app->getForeColor();
    backColor = (opts & TEXTVIEW_BASECOLOR) ? app->getBaseColor() : app->getBackColor();
  }
  FXQTextStyle initial;
  if (opts & TEXTVIEW_JUSTIFY) initial.flags = TEXTSTYLE_JUSTIFY;
  // Gives the empty model its run at 0, which paint reads through styleAt(0) even when no text was
  // ever set.
  text.clear(initial);
  flags |= FLAG_ENABLED | FLAG_RECALC | FLAG_TEXTVIEW_UNMEASURED;
}

FXQTextView::~FXQTextView() = default;

// ---------------------------------------------------------------------------------------
// Text

FXbool FXQTextView::setText(const FXWString& marked) {
  // The initial style is built from the options each time, since parse starts from it and not from
  // the style the previous text ended with.
  FXQTextStyle initial;
  if (options & TEXTVIEW_JUSTIFY) initial.flags = TEXTSTYLE_JUSTIFY;
  if (!app || !text.parse(marked, app->getLineBreakIterator(), initial, textColor, linkColor))
    return false;
  // Stored only after a successful parse, so that source and model stay a pair; appendText builds
  // on it.
  source = marked;
  // The number of lines without wrapping, in use until layoutText counts the real ones.
  lineCount = text.hardLines();
  flags |= FXuint(FLAG_RECALC) | FLAG_TEXTVIEW_UNMEASURED;
  recalc();
  update();
  return true;
}

FXbool FXQTextView::appendText(const FXWString& marked) {
  // The whole text is parsed again, so a tag left open in the old text still governs the added
  // part, and link indices and the hot key are worked out anew.
  FXWString all(source);
  all.append(marked);
  return setText(all);
}

FXbool FXQTextView::appendPlainText(const FXWString& plain) {
  return appendText(FXQTextModel::escape(plain));
}

void FXQTextView::setMargins(FXint left, FXint right, FXint top, FXint bottom) {
  marginLeft = left;
  marginRight = right;
  marginTop = top;
  marginBottom = bottom;
  // Margins move and rewrap the segments but don't change their widths, so the unmeasured flag
  // stays as it is.
  flags |= FLAG_RECALC;
  recalc();
  update();
}

// ---------------------------------------------------------------------------------------
// Measures

FXint FXQTextView::getLineHeight() const { return normalFont ? normalFont->getFontHeight() : 1; }

FXint FXQTextView::getXWidth() const {
  return normalFont ? normalFont->getTextWidth(u"x", 1) : 1;
}

FXFont* FXQTextView::fontOf(const FXQTextStyle& style) const {
  // Bold is the one style that selects another font. The result may be null, which callers count
  // as zero width.
  return (style.flags & TEXTSTYLE_BOLD) ? boldFont : normalFont;
}

// The end of the stretch from a position that can be measured and drawn in one call. Only a change
// in the TEXTSTYLE_FONT bits ends it, not a change of colour alone. With bold starting at 2, the
// stretch from 0 to 5 ends at 2, and the one from 2 runs to 5.
FXint FXQTextView::pieceEnd(FXint from, FXint to) const {
  const FXQTextModel::StyleRuns& runs = text.runs();
  auto it = runs.upper_bound(from);
  for (; it != runs.end() && it->first < to; ++it) {
    auto prev = std::prev(it);
    if ((prev->second.flags & TEXTSTYLE_FONT) != (it->second.flags & TEXTSTYLE_FONT))
      return it->first;
  }
  return to;
}

// Sums each segment's pieces in their own fonts. totalWidth moves the following segment along,
// while width, without trailing blanks, decides whether the segment fits.
void FXQTextView::measureSegments() {
  const FXwchar* t = text.text().getBuffer();
  for (FXQTextSegment& seg : text.segments()) {
    FXint total = 0, lastWidth = 0, lastStart = seg.start;
    for (FXint p = seg.start; p < seg.end;) {
      FXint e = pieceEnd(p, seg.end);
      FXFont* f = fontOf(text.styleAt(p));
      lastWidth = f ? f->getTextWidth(t + p, static_cast<FXuint>(e - p)) : 0;
      lastStart = p;
      total += lastWidth;
      p = e;
    }
    seg.totalWidth = total;
    seg.width = total;
    if (seg.end > seg.start && isBlank(t[seg.end - 1])) {
      FXint e = seg.end;
      while (e > lastStart && isBlank(t[e - 1])) --e;
      FXFont* f = fontOf(text.styleAt(lastStart));
      // The last piece is measured again without its blanks instead of subtracting a blank's
      // width, and its new width replaces the old one in the total. Blanks are trimmed within that
      // piece only.
      FXint trimmed = (f && e > lastStart) ? f->getTextWidth(t + lastStart, static_cast<FXuint>(e - lastStart)) : 0;
      seg.width = total - lastWidth + trimmed;
    }
  }
  flags &= ~FLAG_TEXTVIEW_UNMEASURED;
}

FXint FXQTextView::availableWidth(FXint w) const {
  FXint avail = w - marginLeft - marginRight;
  // A vertical scroll bar takes its width from the text only while it is shown, so the result
  // changes when the bar comes or goes.
  if (vertical && vertical->shown()) avail -= vertical->getDefaultWidth();
  return avail;
}

// ---------------------------------------------------------------------------------------
// Line layout

void FXQTextView::alignLine(FXint first, FXint last, FXuint align, FXint gaps, FXint limit) {
  std::vector<FXQTextSegment>& segs = text.segments();
  const FXQTextSegment& end = segs[last];
  // The line's visible right end. Trailing blanks don't count, so they can't push centred or
  // right-aligned text off its place.
  const FXint c = end.x + end.width;
  const FXint d = limit - c;
  // Reads the whole field, column bit included: a line in a table's second column, or one with two
  // alignments at once, matches no case and stays where it is.
  switch (align & TEXTSTYLE_ALIGN) {
    case TEXTSTYLE_CENTER:
      // Half the free space goes to the left: with the limit at 200 and the line ending at 140,
      // each segment moves by 30.
      if (c < limit)
        for (FXint i = first; i <= last; ++i) segs[i].x += d / 2;
      break;
    case TEXTSTYLE_RIGHT:
      if (c < limit)
        for (FXint i = first; i <= last; ++i) segs[i].x += d;
      break;
    case TEXTSTYLE_JUSTIFY: {
      // The last line of a paragraph stays left-aligned, and gaps are never made wider
      // than the limit.
      if (gaps <= 0 || c >= limit || (end.flags & SEGMENT_HARDEND) || d / gaps > kMaxJustifyGap)
        break;
      // Running sums spread the rounding so that the last segment ends exactly at the limit. For 7
      // pixels over 3 gaps the shifts are 7/3 = 2, 14/3 = 4 and 21/3 = 7.
      FXint sum = 0, shift = 0;
      for (FXint i = first; i <= last; ++i) {
        segs[i].x += shift;
        if (segs[i].flags & SEGMENT_GAP) {
          sum += d;
          shift = sum / gaps;
        }
      }
      break;
    }
    default:
      break;
  }
}

// One pass of the line layout over the segments, in order:
//   1. entering a new style run opens or closes a table block; a block whose second
//      column moved right while it was laid out is laid out once more from its start;
//   2. a line's first segment starts at the margin, the style's indent or the table's
//      second column;
//   3. each segment is placed: tab stops, a table's second column, nowrap runs;
//   4. a segment past the limit breaks the line before the last segment that may end
//      one, and the layout goes on from there;
//   5. a hard end closes the line; closed lines are aligned for their style.
struct FXQTextView::LinePass {
  // The table block being laid out: its first segment, the lines made before it, whether
  // its second column moved right while it was laid out and whether it was laid out again.
  struct Block {
    bool open = false;
    FXint first = 0;
    size_t lines = 0;
    bool grown = false;
    bool twice = false;
  };

  // limit is an x position and so includes the left margin; 0 stands for no wrapping. run begins
  // at end(), so that the first segment always counts as entering a run.
  explicit LinePass(FXQTextView& v)
      : view(v),
        segs(v.text.segments()),
        lines(v.text.lines()),
        limit(v.layoutWidth > 0 ? v.layoutWidth + v.marginLeft : 0),
        xw(v.getXWidth()),
        n(static_cast<FXint>(segs.size())),
        x(v.marginLeft),
        run(v.text.runs().end()) {}

  void layOut() {
    for (;;) {
      if (i >= n) {
        if (endOfText()) continue;
        break;
      }
      FXQTextSegment& seg = segs[i];
      // The layout index has moved back to the table's start, so the segment at hand must be
      // dropped and fetched again.
      if (enterRun(seg)) continue;
      const FXQTextStyle& style = run->second;
      if (startsLine) startLine(style);
      place(seg, style);
      // A line's first segment is never broken off, however wide it is. Each line thus takes at
      // least one segment, and the pass can't stall on a word wider than the view.
      if (!startsLine && seg.x + seg.width > limit && breakLine(seg, style)) continue;
      if (seg.flags & SEGMENT_HARDEND) {
        closeLine(i, style);
      } else {
        // Trailing blanks push the next segment on, though the test against the limit ignored
        // them.
        x += seg.totalWidth;
        if (seg.flags & SEGMENT_GAP) ++gaps;
        startsLine = false;
      }
      ++i;
    }
  }

  // The last line, unaligned; true when a grown table block runs to the end and is laid
  // out again.
  bool endOfText() {
    // False when the last segment had a hard end, as its line was closed then.
    if (lineFirst < n) {
      const FXQTextSegment& last = segs[n - 1];
      view.contentWidth = std::max(view.contentWidth, last.x + last.width - view.marginLeft);
      lines.push_back({lineFirst, n - 1});
      lineFirst = n;
    }
    // A table that isn't closed before the text ends gets its second pass here, since no later run
    // will trigger it.
    if (block.open && block.grown && !block.twice) {
      relayoutBlock();
      return true;
    }
    return false;
  }

  // True when the layout went back to the start of a grown table block.
  bool enterRun(const FXQTextSegment& seg) {
    // Looks at the style at the segment's start only. Comparing iterators is enough, because the
    // runs don't change during the layout.
    auto now = view.text.runAt(seg.start);
    if (now == run) return false;
    run = now;
    const FXQTextStyle& st = run->second;
    if ((st.flags & TEXTSTYLE_TABLE) && !block.open) {
      block = Block{true, i, lines.size(), false, false};
      // With a fixed width the second column is known at once. Otherwise column stays as it is and
      // place pushes it right row by row.
      if (st.tableWidth) column = view.marginLeft + xunits(xw, st.tableWidth) + xunits(xw, st.pad);
    } else if (block.open && !(st.flags & TEXTSTYLE_TABLE)) {
      if (block.grown && !block.twice) {
        relayoutBlock();
        return true;
      }
      block.open = false;
      block.grown = false;
      column = 0;
    }
    return false;
  }

  // Back to a grown table block's first segment, for a second pass with the second
  // column where the widest first column put it.
  void relayoutBlock() {
    // Drops the lines made for the table but keeps column, which is the point of the second pass.
    // With margin 4, pad 14 and first cells of 50 and 80, the first pass finds 68 and then 98; the
    // second puts both rows at 98.
    lines.resize(block.lines);
    i = block.first;
    lineFirst = i;
    startsLine = true;
    run = view.text.runAt(segs[i].start);
    // Keeps the block from being laid out a third time, whatever the second pass finds.
    block.twice = true;
    block.grown = false;
    ++view.tableRelayouts;
  }

  // An indent wins over the column position when a style has both.
  void startLine(const FXQTextStyle& style) {
    gaps = 0;
    x = view.marginLeft;
    if (style.flags & TEXTSTYLE_INDENT)
      x = view.marginLeft + xunits(xw, style.indent);
    else if (style.flags & TEXTSTYLE_COLUMN)
      x = column;  // a wrapped line inside a table's second column
  }

  void place(FXQTextSegment& seg, const FXQTextStyle& style) {
    if ((seg.flags & SEGMENT_TAB) && style.tabPoint > 0) {
      const FXint u = xunits(xw, style.tabPoint);
      // Goes to the next tab stop strictly to the right, counted from the margin. With margin 4
      // and stops 56 apart, x = 64 gives 60 / 56 + 1 = 2 and moves to 116. An x already on a stop
      // moves a full step.
      if (u > 0) x = view.marginLeft + u * ((x - view.marginLeft) / u + 1);
    }
    if (seg.flags & SEGMENT_COLUMN) {
      if (style.tableWidth == 0) {
        x += xunits(xw, style.pad);
        // column only ever moves right, and each move marks the block as grown, because rows
        // placed earlier now stand too far left.
        if (x > column) {
          column = x;
          block.grown = true;
        }
        x = column;
      } else {
        // A first cell wider than the fixed width pushes the second column right in its own row
        // only.
        x = std::max(x, view.marginLeft + xunits(xw, style.tableWidth) + xunits(xw, style.pad));
      }
    }
    seg.x = x;
    // Flags of an earlier layout are still on the segment. NOBREAK is set for a nowrap style;
    // otherwise, if the current run began before this segment, the previous segment loses it, so
    // that a nowrap style that ended inside that segment no longer ties the two together.
    seg.flags &= ~SEGMENT_BROKEN;
    if (style.flags & TEXTSTYLE_NOWRAP)
      seg.flags |= SEGMENT_NOBREAK;
    else if (run->first < seg.start && i > 0)
      segs[i - 1].flags &= ~SEGMENT_NOBREAK;
  }

  // For a segment past the limit; true when the line was broken and the layout goes on
  // after the break.
  bool breakLine(const FXQTextSegment& seg, const FXQTextStyle& style) {
    if (limit == 0 || (seg.flags & SEGMENT_COLUMN)) {
      // Never broken before: no wrapping at all, or a second column's start.
      if (seg.x + seg.width > view.layoutWidth) view.layoutWidth = view.contentWidth = seg.x + seg.width;
      return false;
    }
    // Break before the last segment that may end a line, stepping back over a nowrap
    // run so that it moves to the next line as a whole.
    FXint b = i - 1;
    // Segments that move to the next line take their gaps with them. If the nowrap run reaches
    // back to the line's first segment, the line is broken after that one all the same.
    while ((segs[b].flags & SEGMENT_NOBREAK) && b != lineFirst) {
      if (segs[b].flags & SEGMENT_GAP) --gaps;
      --b;
    }
    segs[b].flags |= SEGMENT_BROKEN;
    // The blank at the line's end is no gap to widen: three words on a line leave two gaps for
    // justification.
    if (segs[b].flags & SEGMENT_GAP) --gaps;
    closeLine(b, style);
    // Steps the run back along with the index, so that enterRun compares the next segment with the
    // style in effect at the break.
    run = view.text.runAt(segs[b].start);
    i = b + 1;
    return true;
  }

  // Aligns first, because contentWidth must take in the positions the segments end up at.
  void closeLine(FXint last, const FXQTextStyle& style) {
    view.alignLine(lineFirst, last, style.flags, gaps, limit);
    view.contentWidth = std::max(view.contentWidth, segs[last].x + segs[last].width - view.marginLeft);
    lines.push_back({lineFirst, last});
    lineFirst = last + 1;
    startsLine = true;
  }

  FXQTextView& view;
  std::vector<FXQTextSegment>& segs;
  std::vector<FXQTextLine>& lines;
  const FXint limit;
  const FXint xw;
  const FXint n;
  Block block;
  FXint column = 0;  // x of a table's second column
  FXint lineFirst = 0;
  bool startsLine = true;
  FXint x;
  // Segments ending in a blank on the open line; alignLine divides the free space by this number.
  FXint gaps = 0;
  FXQTextModel::StyleRuns::const_iterator run;
  FXint i = 0;
};

// Rebuilds the lines for the current layoutWidth, which the caller sets beforehand. Segments keep
// their measured widths from one call to the next; only x and the break flags are worked out
// again.
void FXQTextView::layoutText() {
  tableRelayouts = 0;
  std::vector<FXQTextSegment>& segs = text.segments();
  text.lines().clear();
  if (segs.empty()) {
    lineCount = 0;
    flags &= ~FLAG_RECALC;
    return;
  }
  // Must come before the line pass, which reads only the stored widths.
  if (flags & FLAG_TEXTVIEW_UNMEASURED) measureSegments();
  contentWidth = 0;
  LinePass(*this).layOut();
  lineCount = static_cast<FXint>(text.lines().size());
  flags &= ~FLAG_RECALC;
}

// ---------------------------------------------------------------------------------------
// Geometry

void FXQTextView::create() {
  // Keeps a copy of the key, because the model's key may change with the text before destroy has
  // to remove the one that was registered.
  registeredHotKey = text.hotKey();
  if (registeredHotKey) addHotKey(registeredHotKey);
  FXScrollArea::create();
}

void FXQTextView::destroy() {
  if (registeredHotKey) remHotKey(registeredHotKey);
  registeredHotKey = 0;
  FXScrollArea::destroy();
}

void FXQTextView::resize(FXint w, FXint h) {
  // Compares the width left for text, not the window's, and sets the flag before the base class
  // acts on the new size.
  if (availableWidth(w) != layoutWidth) flags |= FLAG_RECALC;
  FXScrollArea::resize(w, h);
}

void FXQTextView::position(FXint x, FXint y, FXint w, FXint h) {
  if (availableWidth(w) != layoutWidth) flags |= FLAG_RECALC;
  FXScrollArea::position(x, y, w, h);
}

void FXQTextView::layout() {
  if (layoutWidth == 0) {
    layoutWidth = width - marginLeft - marginRight;
    FXScrollArea::layout();
  } else {
    // New lines can make a scroll bar appear or vanish, which changes the width again. A second
    // pass settles that, and the fixed count stops a bar whose state flips each time. At width 300
    // with margins of 4, 292 pixels become 277 once a 15-pixel bar shows.
    for (int pass = 0; pass < 2; ++pass) {
      const bool hShown = horizontal->shown(), vShown = vertical->shown();
      const FXint avail = availableWidth(width);
      if (avail != layoutWidth) {
        layoutWidth = avail;
        layoutText();
      }
      FXScrollArea::layout();
      if (hShown == horizontal->shown() && vShown == vertical->shown()) break;
    }
  }
  // One step of the scroll bar is one text line; the arrow keys use the same step.
  vertical->setLine(getLineHeight());
  horizontal->setLine(normalFont ? normalFont->getTextWidth(u" ", 1) : 1);
  flags &= ~FLAG_DIRTY;
}

FXint FXQTextView::getDefaultWidth() {
  // A width this large leaves hard ends as the only line breaks. The lines made here stay in the
  // model until a call for another width replaces them.
  const FXint avail = availableWidth(0x7fffffff);
  if (avail != layoutWidth || (flags & FLAG_RECALC)) {
    layoutWidth = avail;
    layoutText();
  }
  return marginLeft + contentWidth + marginRight;
}

// Lays the text out for the width asked about and leaves it so; layout later notices that
// layoutWidth differs from the real width and does it again.
FXint FXQTextView::getHeightForWidth(FXint w) {
  const FXint avail = availableWidth(w);
  if (avail != layoutWidth || (flags & FLAG_RECALC)) {
    layoutWidth = avail;
    layoutText();
  }
  return getLineHeight() * lineCount + marginTop + marginBottom;
}

FXint FXQTextView::getDefaultHeight() { return getHeightForWidth(width); }

bool FXQTextView::canFocus() const {
  // The focus serves for scrolling by keys, so without a visible scroll bar the view doesn't take
  // it.
  return (horizontal && horizontal->shown()) || (vertical && vertical->shown());
}

FXint FXQTextView::getContentWidth() {
  if (flags & FLAG_RECALC) layoutText();
  return marginLeft + contentWidth + marginRight;
}

FXint FXQTextView::getContentHeight() {
  FXint h;
  // Before the window has a width, wrapping would give meaningless lines, so the hard line ends
  // are counted instead.
  if (width < 2) {
    h = getLineHeight() * text.hardLines();
  } else {
    if (flags & FLAG_RECALC) layoutText();
    h = getLineHeight() * lineCount;
  }
  return h + marginTop + marginBottom;
}

// ---------------------------------------------------------------------------------------
// Painting

void FXQTextView::paintLine(FXDC& dc, FXint line, FXint top, FXColor back, bool plain) {
  const std::vector<FXQTextSegment>& segs = text.segments();
  const FXQTextLine& ln = text.lines()[line];
  const FXwchar* t = text.text().getBuffer();
  const FXint lh = getLineHeight();
  // All pieces share the normal font's baseline, so bold and plain words stand level.
  const FXint base = top + (normalFont ? normalFont->getFontAscent() : 0);
  const bool transparent = !plain;
  FXint prevEnd = 0;  // the first piece's gap starts at the view's left edge
  bool lineStart = true;
  FXColor bg = back;
  FXint endX = 0;
  for (FXint s = ln.first; s <= ln.last; ++s) {
    const FXQTextSegment& seg = segs[s];
    FXint px = pos_x + seg.x;
    // An empty segment goes through the body once too, so that the space before it gets filled;
    // the break at the end then leaves the loop, as p couldn't advance.
    for (FXint p = seg.start; p < seg.end || (p == seg.start && seg.start == seg.end);) {
      const FXint e = pieceEnd(p, seg.end);
      const FXQTextStyle& st = text.styleAt(p);
      FXFont* f = fontOf(st);
      const FXColor fg = st.color == kDefaultColor ? textColor : st.color;
      bg = st.backColor == kDefaultColor ? backColor : st.backColor;
      const FXint pw = (f && e > p) ? f->getTextWidth(t + p, static_cast<FXuint>(e - p)) : 0;
      // Space left by a tab, a column or a widened gap. It takes the background of the piece that
      // follows it.
      if (prevEnd < px) {
        if (plain) {
          dc.setForeground(bg);
          dc.fillRectangle(prevEnd, top, px - prevEnd, lh);
        }
        // Carries the underline across the space before a piece, so that an underlined phrase has
        // no holes when justified; at the line's start there is nothing to join.
        if ((st.flags & TEXTSTYLE_UNDERLINE) && !lineStart) {
          dc.setForeground(fg);
          dc.drawLine(prevEnd, base + 1, px - 1, base + 1);
        }
      }
      if (e > p) {
        dc.setTextFont(f);
        dc.setForeground(fg);
        dc.setBackground(bg);
        if (transparent)
          dc.drawText(px, base, t + p, static_cast<FXuint>(e - p));
        else
          dc.drawImageText(px, base, t + p, static_cast<FXuint>(e - p));
        if ((st.flags & TEXTSTYLE_UNDERLINE) && pw > 0) dc.drawLine(px, base + 1, px + pw - 1, base + 1);
      }
      lineStart = false;
      px += pw;
      prevEnd = px;
      if (e == p) break;
      p = e;
    }
    endX = pos_x + seg.x + seg.totalWidth;
    prevEnd = std::max(prevEnd, endX);
  }
  // The rest of the row is filled in the last piece's background, as nothing else erases it when
  // drawing straight to the window.
  if (plain && endX < width) {
    dc.setForeground(bg);
    dc.fillRectangle(endX, top, width - endX, lh);
  }
}

void FXQTextView::paint(FXDC& dc, FXint rx, FXint ry, FXint rw, FXint rh) {
  const FXQTextStyle& first = text.styleAt(0);
  const FXColor back = first.backColor == kDefaultColor ? backColor : first.backColor;
  const bool windowless = (flags & FLAG_WINDOWLESS) != 0;
  // Only with the focus, in a window of its own, are lines composed off-screen; otherwise they are
  // drawn directly. A windowless view paints no background, so what lies beneath shows through.
  const bool active = (flags & FLAG_ACTIVE) && !windowless;
  const FXint y0 = pos_y + marginTop;
  const FXint lh = getLineHeight();
  if (!windowless && ry <= y0) {
    dc.setForeground(back);
    dc.fillRectangle(0, 0, width, y0);
  }
  const FXint count = static_cast<FXint>(text.lines().size());
  // The first line the exposed area touches: with y0 = 4, lines of 16 and ry = 50 it is 46 / 16 =
  // 2.
  FXint line = ry < y0 ? 0 : (ry - y0) / lh;
  FXImage* image = nullptr;
  FXDCWindow* idc = nullptr;
  if (active && line < count && width > 0 && lh > 0) {
    // One image, a single line high, is used for all lines in turn; each is erased and painted at
    // row 0 before it is copied.
    image = new FXImage(app, nullptr, 0, width, lh);
    image->create();
    idc = new FXDCWindow(image);
  }
  for (; line < count && y0 + line * lh < ry + rh + lh; ++line) {
    const FXint top = y0 + line * lh;
    if (idc) {
      // Composed off-screen with transparent text, then copied in one piece.
      idc->setForeground(back);
      idc->fillRectangle(0, 0, width, lh);
      paintLine(*idc, line, 0, back, false);
      dc.drawImage(image, 0, top);
    } else {
      paintLine(dc, line, top, back, !windowless);
    }
  }
  // The drawing context refers to the image, so it has to go first. Both are null when nothing was
  // composed off-screen.
  delete idc;
  delete image;
  if (!windowless) {
    // line has stopped one past the last line painted, so this is where the empty area begins.
    const FXint below = y0 + line * lh;
    if (below < ry + rh) {
      dc.setForeground(backColor);
      dc.fillRectangle(rx, std::max(below, ry), rw, ry + rh - std::max(below, ry));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Input

const FXQTextStyle* FXQTextView::hitTest(FXint px, FXint py) const {
  // Screen coordinates are brought back to text coordinates by taking off the scroll offset and
  // the top margin.
  const FXint t = py - pos_y - marginTop;
  // The first pixel row of the first line is part of it.
  if (t < 0) return nullptr;
  const FXint line = t / getLineHeight();
  const std::vector<FXQTextLine>& lines = text.lines();
  if (line >= static_cast<FXint>(lines.size())) return nullptr;
  // Segment positions include the left margin already, so only the scroll offset is taken off. The
  // whole segment answers with the style at its start; a point in a gap between segments finds
  // nothing.
  const FXint cx = px - pos_x;
  const std::vector<FXQTextSegment>& segs = text.segments();
  for (FXint s = lines[line].first; s <= lines[line].last; ++s)
    if (segs[s].x < cx && cx < segs[s].x + segs[s].totalWidth) return &text.styleAt(segs[s].start);
  return nullptr;
}

long FXQTextView::onMotion(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  const FXQTextStyle* st = hitTest(ev->win_x, ev->win_y);
  const bool overLink = st && (st->flags & TEXTSTYLE_LINK) && isEnabled();
  FXCursor* c = app ? app->getDefaultCursor(overLink ? kLinkCursor : kArrowCursor) : nullptr;
  // Set only when they differ from the present ones, as this runs for each movement of the
  // pointer. The drag cursor is kept the same, so the shape holds while a button is down.
  if (c && getDefaultCursor() != c) setDefaultCursor(c);
  if (c && getDragCursor() != c) setDragCursor(c);
  return overLink ? 1 : 0;
}

long FXQTextView::onUpdate(FXObject* sender, FXSelector sel, void* ptr) {
  return FXWindow::onUpdate(sender, sel, ptr);
}

long FXQTextView::onFocusIn(FXObject*, FXSelector, void*) {
  // From now on paint composes lines off-screen, until onFocusOut clears the flag.
  flags |= FLAG_ACTIVE;
  if (horizontal->shown()) horizontal->update();
  if (vertical->shown()) vertical->update();
  update();
  return 1;
}

long FXQTextView::onFocusOut(FXObject*, FXSelector, void*) {
  flags &= ~FLAG_ACTIVE;
  if (horizontal->shown()) horizontal->update();
  if (vertical->shown()) vertical->update();
  update();
  return 1;
}

long FXQTextView::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  // Asks for the focus before anything else, so a click beside a link, or on a disabled view,
  // still gets this far.
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev || !isEnabled()) return 0;
  const FXQTextStyle* st = hitTest(ev->win_x, ev->win_y);
  if (!st || !(st->flags & TEXTSTYLE_LINK)) return 0;
  FXWString link;
  // An index outside the list leaves the link empty, and the target is still told about the click.
  if (st->link >= 0 && st->link < static_cast<FXint>(text.links().size()))
    link = text.links()[st->link];
  // The target sees the link's target text as NUL-terminated UTF-16, valid during the call.
  void* data = const_cast<FXwchar*>(link.getTerminatedBuffer());
  // The target has the first say. If it declines, the command goes to the view's own ID_OPEN_LINK
  // handler, and the press is reported as not handled.
  if (target && target->handle(this, FXSEL(SEL_COMMAND, message), data)) return 1;
  handle(this, FXSEL(SEL_COMMAND, ID_OPEN_LINK), data);
  return 0;
}

// Accepts the command without acting on it; opening a link is left to the target.
long FXQTextView::onCmdOpenLink(FXObject*, FXSelector, void*) { return 1; }

long FXQTextView::onKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  // The target may claim a key before the view scrolls with it.
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  const bool h = horizontal->shown(), v = vertical->shown();
  switch (ev->code) {
    case KEY_Left:
    case KEY_KP_Left:
      if (!h) return 0;
      // pos_x and pos_y are the text's offset, so moving towards the start adds and moving towards
      // the end subtracts. With pos_y = -48 and lines of 16, Up gives -32 and Down -64.
      setPosition(pos_x + horizontal->getLine(), pos_y);
      return 1;
    case KEY_Right:
    case KEY_KP_Right:
      if (!h) return 0;
      setPosition(pos_x - horizontal->getLine(), pos_y);
      return 1;
    case KEY_Up:
    case KEY_KP_Up:
      // Without its scroll bar the key is reported as unhandled, so that it can serve someone
      // else.
      if (!v) return 0;
      setPosition(pos_x, pos_y + vertical->getLine());
      return 1;
    case KEY_Down:
    case KEY_KP_Down:
      if (!v) return 0;
      setPosition(pos_x, pos_y - vertical->getLine());
      return 1;
    case KEY_Page_Up:
      if (!v) return 0;
      setPosition(pos_x, pos_y + vertical->getPage());
      return 1;
    case KEY_Page_Down:
      if (!v) return 0;
      setPosition(pos_x, pos_y - vertical->getPage());
      return 1;
    default:
      return 0;
  }
}

long FXQTextView::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  // Claims the release of the same keys, under the same scroll bar conditions, as onKeyPress, so a
  // press and its release are answered alike.
  switch (ev->code) {
    case KEY_Left:
    case KEY_KP_Left:
    case KEY_Right:
    case KEY_KP_Right:
      return horizontal->shown() ? 1 : 0;
    case KEY_Up:
    case KEY_KP_Up:
    case KEY_Down:
    case KEY_KP_Down:
    case KEY_Page_Up:
    case KEY_Page_Down:
      return vertical->shown() ? 1 : 0;
    default:
      return 0;
  }
}

long FXQTextView::onHotKeyPress(FXObject*, FXSelector, void*) {
  // A caption's hot key gives the focus to the control the caption names: the first
  // focusable window after the view in the shell's tree, never the view itself. Past the
  // shell's last window the search starts again from its first.
  FXWindow* shell = getShell();
  // Tries the later siblings first, then those of each ancestor in turn, stopping below the shell.
  for (FXWindow* w = this; w && w != shell; w = w->getParent())
    for (FXWindow* c = w->getNext(); c; c = c->getNext())
      if (fxfocusInto(c, true)) return 1;
  if (!shell) return 1;
  for (FXWindow* c = shell->getFirst(); c; c = c->getNext()) {
    // The top-level child that holds the view ends the second search, so the view itself is never
    // reached from the front.
    if (c == this || c->containsChild(this)) break;
    if (fxfocusInto(c, true)) return 1;
  }
  return 1;
}

// Claims the release that belongs to the press; the focus has moved by then, and nothing is left
// to do.
long FXQTextView::onHotKeyRelease(FXObject*, FXSelector, void*) { return 1; }

long FXQTextView::onRefreshAll(FXObject*, FXSelector, void*) { return 1; }
