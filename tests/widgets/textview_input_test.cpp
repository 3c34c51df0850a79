// The text view's input: a click on a link sends the link's target text to the view's
// target (or, unhandled, to the view's own open-link command), clicks beside the text
// activate nothing while the first pixel row of the first line counts, the pointer shows
// the link cursor over links, the arrow and page keys scroll, and a hot-key caption hands
// the focus to the control after it, never to the view itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/widgets/textview_fixture.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXDialogBox.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXTextField.h"
#include "toolkit/fxkeys.h"

namespace {

// The link texts the view sent, and what the receiver answers.
class LinkTarget : public FXObject {
  FXDECLARE(LinkTarget)
public:
  long onCommand(FXObject*, FXSelector sel, void* ptr) {
    ids.push_back(FXSELID(sel));
    texts.push_back(FXWString(static_cast<const FXwchar*>(ptr)).utf8());
    return answer;
  }
  std::vector<FXint> ids;
  std::vector<std::string> texts;
  long answer = 1;
};
const FXMapEntry LinkTargetMap[] = {FXMAPTYPE(SEL_COMMAND, LinkTarget::onCommand)};
FXIMPLEMENT(LinkTarget, FXObject, LinkTargetMap, ARRAYNUMBER(LinkTargetMap))

// A view that records its own open-link command.
class OpenLinkView : public FXQTextView {
  FXDECLARE(OpenLinkView)
public:
  OpenLinkView(FXComposite* p, FXObject* tgt, FXSelector sel) : FXQTextView(p, tgt, sel) {}
  long onOpen(FXObject* s, FXSelector sel, void* ptr) {
    opened.push_back(FXWString(static_cast<const FXwchar*>(ptr)).utf8());
    return FXQTextView::onCmdOpenLink(s, sel, ptr);
  }
  std::vector<std::string> opened;

protected:
  OpenLinkView() = default;
};
const FXMapEntry OpenLinkViewMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXQTextView::ID_OPEN_LINK, OpenLinkView::onOpen)};
FXIMPLEMENT(OpenLinkView, FXQTextView, OpenLinkViewMap, ARRAYNUMBER(OpenLinkViewMap))

FXEvent pointerAt(FXint x, FXint y) {
  FXEvent ev;
  ev.win_x = x;
  ev.win_y = y;
  ev.code = LEFTBUTTON;
  return ev;
}

FXEvent key(FXint code) {
  FXEvent ev;
  ev.code = code;
  return ev;
}

// "see " is 4 characters (x 4 to 28), the link "here" follows at 28 to 52, then " and "
// and the second link "there" with no closing tag, at 82 to 112.
const char16_t kLinks[] = u"see <link url=http://a>here</link> and <link url=b>there";

TEST(TextInput, ALinkClickSendsItsTargetText) {
  TVFX_NEED_FONT(font);
  tvfx::ViewStage st(font);
  LinkTarget target;
  auto* v = new OpenLinkView(st.shell.get(), &target, 77);
  v->create();
  ASSERT_TRUE(v->setText(FXWString(kLinks)));
  v->position(0, 0, 300, 100);
  v->layout();
  ASSERT_EQ(tvfx::xs(v), (std::vector<FXint>{4, 28, 52, 58, 82}));

  // The first pixel row of the first line (y = top margin) is inside it.
  FXEvent ev = pointerAt(40, 4);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev), 1);
  ev = pointerAt(100, 10);  // the last link, never closed
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev), 1);
  EXPECT_EQ(target.texts, (std::vector<std::string>{"http://a", "b"}));
  EXPECT_EQ(target.ids, (std::vector<FXint>{77, 77}));

  // Above the text, on plain text, exactly on a segment's edge and below the last line:
  // nothing.
  for (auto [x, y] : {std::pair{40, 3}, {10, 8}, {28, 8}, {40, 4 + 13}}) {
    ev = pointerAt(x, y);
    EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev), 0) << x << "," << y;
  }
  EXPECT_EQ(target.texts.size(), 2u);

  // A target that does not take the link leaves it to the view's own open-link command.
  target.answer = 0;
  ev = pointerAt(40, 8);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev), 0);
  EXPECT_EQ(v->opened, (std::vector<std::string>{"http://a"}));

  // A disabled view follows no link.
  v->disable();
  ev = pointerAt(40, 8);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev), 0);
  EXPECT_EQ(target.texts.size(), 3u);
}

TEST(TextInput, PointerOverALinkShowsTheLinkCursor) {
  TVFX_NEED_FONT(font);
  tvfx::ViewStage st(font);
  FXQTextView* v = st.view(kLinks, 300, 100);
  FXEvent ev = pointerAt(40, 8);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_MOTION, 0), &ev), 1);
  FXCursor* link = v->getDefaultCursor();
  EXPECT_EQ(v->getDragCursor(), link);
  ev = pointerAt(10, 8);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_MOTION, 0), &ev), 0);
  EXPECT_EQ(v->getDefaultCursor(), st.screen.app.getDefaultCursor(0));
  EXPECT_NE(link, v->getDefaultCursor());
}

TEST(TextInput, ArrowAndPageKeysScrollWhileTheBarShows) {
  TVFX_NEED_FONT(font);
  tvfx::ViewStage st(font);
  std::u16string many;
  for (int i = 0; i < 40; ++i) many += u"line\n";
  FXQTextView* v = st.view(many.c_str(), 200, 100);
  ASSERT_TRUE(v->verticalScrollbar()->shown());
  EXPECT_TRUE(v->canFocus());
  FXEvent ev = key(KEY_Down);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_KEYPRESS, 0), &ev), 1);
  EXPECT_EQ(v->getYPosition(), -13);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_KEYRELEASE, 0), &ev), 1);
  ev = key(KEY_Page_Down);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_KEYPRESS, 0), &ev), 1);
  EXPECT_EQ(v->getYPosition(), -13 - v->verticalScrollbar()->getPage());
  ev = key(KEY_KP_Up);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_KEYPRESS, 0), &ev), 1);
  EXPECT_EQ(v->getYPosition(), -v->verticalScrollbar()->getPage());
  // No horizontal bar: left and right are not the view's.
  ev = key(KEY_Left);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_KEYPRESS, 0), &ev), 0);
  EXPECT_EQ(v->handle(&st.screen.app, FXSEL(SEL_KEYRELEASE, 0), &ev), 0);
  // A word wider than the view shows the horizontal bar: left and right move by a blank.
  FXQTextView* wide = st.view(u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 120, 100);
  ASSERT_TRUE(wide->horizontalScrollbar()->shown());
  ev = key(KEY_Right);
  EXPECT_EQ(wide->handle(&st.screen.app, FXSEL(SEL_KEYPRESS, 0), &ev), 1);
  EXPECT_EQ(wide->getXPosition(), -6);
  ev = key(KEY_KP_Left);
  EXPECT_EQ(wide->handle(&st.screen.app, FXSEL(SEL_KEYPRESS, 0), &ev), 1);
  EXPECT_EQ(wide->getXPosition(), 0);
  // A short text shows no bar and takes no focus.
  FXQTextView* small = st.view(u"short", 200, 100);
  EXPECT_FALSE(small->canFocus());
  ev = key(KEY_Down);
  EXPECT_EQ(small->handle(&st.screen.app, FXSEL(SEL_KEYPRESS, 0), &ev), 0);
}

FXuint letterKeys(FXwchar c) {
  if (c >= u'A' && c <= u'Z') c = static_cast<FXwchar>(c + 32);
  return c >= u'a' && c <= u'z' ? c : 0;
}

// A caption "<hotkey>N</hotkey>ame" between a button and a text field: its hot key gives
// the focus to the field after it, wherever the focus was, and never to the view.
TEST(TextInput, HotKeyCaptionFocusesTheControlAfterIt) {
  TVFX_NEED_FONT(font);
  screenfx::ProgramScreen s(screenfx::formatOfDepth(32), font, 480, 360);
  fxsetKeysymLookup(&letterKeys);
  auto* dialog = new FXDialogBox(&s.app, FXWString(u"Hot keys"));
  auto* first = new FXButton(dialog, FXWString(u"First"));
  auto* caption = new FXQTextView(dialog);
  ASSERT_TRUE(caption->setText(FXWString(u"<hotkey>N</hotkey>ame")));
  auto* box = new FXHorizontalFrame(dialog);
  auto* field = new FXTextField(box, 10);
  auto* last = new FXButton(dialog, FXWString(u"Last"));
  const FXHotKey altN = MKUINT('n', ALTMASK);
  EXPECT_EQ(caption->getHotKey(), altN);
  s.app.create();
  dialog->show();
  s.settle();
  ASSERT_TRUE(dialog->getAccelTable());
  EXPECT_TRUE(dialog->getAccelTable()->hasAccel(altN));

  for (FXWindow* from : {static_cast<FXWindow*>(first), static_cast<FXWindow*>(last)}) {
    from->setFocus();
    ASSERT_TRUE(from->hasFocus());
    EXPECT_EQ(caption->handle(dialog, FXSEL(SEL_KEYPRESS, FXWindow::ID_HOTKEY), nullptr), 1);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(caption->hasFocus());
    EXPECT_EQ(caption->handle(dialog, FXSEL(SEL_KEYRELEASE, FXWindow::ID_HOTKEY), nullptr), 1);
  }
  caption->destroy();
  EXPECT_FALSE(dialog->getAccelTable()->hasAccel(altN));
  fxsetKeysymLookup(nullptr);
  delete dialog;
}

}  // namespace
