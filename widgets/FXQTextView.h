// The marked-up text view: every longer text of the program (page descriptions, message
// boxes, the schedule of pending operations, the finish dialog) is written in the mark-up
// language of FXQTextModel.h and shown here, wrapped to the view's width, aligned,
// indented, with tab stops, two-column tables, bold and underlined runs and links whose
// click sends the link's target text to the view's target.
//
// Data in marked-up text: never paste a volume label or any other text read from a disk
// into a marked-up string as it stands. Escape it with FXQTextView::escape (a "<" could
// otherwise open a tag, and a "<link ...>" in a label would become a link), or append it
// with appendPlainText, which shows it literally.
#pragma once

#include "toolkit/FXScrollArea.h"
#include "widgets/FXQTextModel.h"

class FXFont;
class FXDC;

// Option bits of the view, above the scroll area's.
enum : FXuint {
  TEXTVIEW_BASECOLOR = 0x00100000,  // background in the application's base colour
  TEXTVIEW_JUSTIFY = 0x00200000     // lines justified from the start
};

// Window flag: the segment widths are unmeasured.
enum : FXuint { FLAG_TEXTVIEW_UNMEASURED = 0x00008000 };

class FXQTextView : public FXScrollArea {
  FXDECLARE(FXQTextView)
public:
  enum { ID_OPEN_LINK = FXScrollArea::ID_LAST, ID_LAST };

  FXQTextView(FXComposite* parent, FXObject* target = nullptr, FXSelector sel = 0,
              FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXQTextView() override;

  // The marked-up form of plain text (see FXQTextModel::escape): use it for every piece
  // of data put into a marked-up text.
  static FXWString escape(const FXWString& plain) { return FXQTextModel::escape(plain); }

  // Parses marked-up text and replaces the whole text; false without a line-break
  // iterator (the previous text stays).
  FXbool setText(const FXWString& text);
  // The marked-up text last set.
  const FXWString& getText() const { return source; }
  // Appends plain text shown literally, in the style at the end of the text.
  FXbool appendPlainText(const FXWString& plain);
  // Appends marked-up text.
  FXbool appendText(const FXWString& marked);

  void setMargins(FXint left, FXint right, FXint top, FXint bottom);
  void setTextColor(FXColor c) { textColor = c; }
  FXColor getTextColor() const { return textColor; }
  void setLinkColor(FXColor c) { linkColor = c; }
  FXColor getLinkColor() const { return linkColor; }

  void create() override;
  void destroy() override;
  void resize(FXint w, FXint h) override;
  void layout() override;
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  FXint getHeightForWidth(FXint w) override;
  bool canFocus() const override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void position(FXint x, FXint y, FXint w, FXint h) override;
  FXint getContentWidth() override;
  FXint getContentHeight() override;
  // Breaks the segments into lines for the layout width.
  virtual void layoutText();

  // The model as parsed and laid out.
  const FXQTextModel& model() const { return text; }
  FXHotKey getHotKey() const { return text.hotKey(); }
  FXint getLineCount() const { return lineCount; }
  FXint getHardLineCount() const { return text.hardLines(); }
  FXint getLayoutWidth() const { return layoutWidth; }
  // How many table blocks the last line layout laid out a second time (a table without a
  // width whose second column moved right while it was laid out).
  FXint getTableRelayouts() const { return tableRelayouts; }
  FXint getLineHeight() const;
  FXint getXWidth() const;
  // The style run under a window point (the run holding the hit segment's start), or
  // null when the point is above the text, past the last line or between segments.
  const FXQTextStyle* hitTest(FXint px, FXint py) const;

  long onMotion(FXObject*, FXSelector, void*);
  long onUpdate(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onCmdOpenLink(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onHotKeyPress(FXObject*, FXSelector, void*);
  long onHotKeyRelease(FXObject*, FXSelector, void*);
  long onRefreshAll(FXObject*, FXSelector, void*);

protected:
  FXQTextView();
  // The width left for text in a view w pixels wide.
  FXint availableWidth(FXint w) const;
  void measureSegments();
  void alignLine(FXint first, FXint last, FXuint align, FXint gaps, FXint limit);
  // One pass of the line layout, with the state it carries from segment to segment.
  struct LinePass;
  FXFont* fontOf(const FXQTextStyle& style) const;
  // The next style-run boundary inside [from, to) that changes the font bits, or to.
  FXint pieceEnd(FXint from, FXint to) const;
  void paintLine(FXDC& dc, FXint line, FXint top, FXColor back, bool plain);

  FXQTextModel text;
  FXWString source;
  FXFont* normalFont = nullptr;
  FXFont* boldFont = nullptr;
  FXColor textColor = 0xff000000;
  FXColor linkColor = 0xffff0000;
  FXint contentWidth = 0;
  FXint lineCount = 1;
  FXint layoutWidth = 0;
  FXint marginLeft = 4;
  FXint marginRight = 4;
  FXint marginTop = 4;
  FXint marginBottom = 4;
  FXHotKey registeredHotKey = 0;
  FXint tableRelayouts = 0;
};
