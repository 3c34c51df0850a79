// Text views on the screen: a dialog holding one view of mixed mark-up (a centred bold
// heading, a justified paragraph, a link, a coloured run, a hot-key caption, an indented
// line, tab stops, a two-column table and a volume label with "<" put in through the
// escape) and one focused view whose text scrolls (its lines composed off-screen), drawn
// on the memory framebuffer at 32 bits (XP look) and 8 bits (plain look) with the
// program's own font, written as textview-32.png and textview-8.png into the build
// directory and compared pixel for pixel with the references in tests/widgets/screens/.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/screen.h"
#include "toolkit/FXDialogBox.h"
#include "toolkit/FXPacker.h"
#include "widgets/FXQTextView.h"

namespace {

const FXint kWidth = 480, kHeight = 400;

const char16_t kMixed[] =
    u"<c><b>Partitions found</b></c>"
    u"<w>The search looked at every cylinder of the free space on the disk and found the "
    u"partitions listed below. Tick those you want back.</w>"
    u"Read <link url=help:search>how the search works</link> or "
    u"<textcolor value=0xFF0000C0>stop here</textcolor>.\n"
    u"<hotkey>N</hotkey>ext finds more.\n"
    u"<indent>An indented line of text.</indent>\n"
    u"Size<tab>Type<tab>Start\n"
    u"<table>Disk<column>1 (IDE)</column>\nPartition<column>FAT32</column>\n</table>"
    u"Label: ";

class TextScreen : public ::testing::TestWithParam<int> {};

TEST_P(TextScreen, MatchesTheReference) {
  const int depth = GetParam();
  const std::string font = screenfx::programFont();
  REQUIRE_PROGRAM_FONT(font);
  screenfx::ProgramScreen s(screenfx::formatOfDepth(depth), font, kWidth, kHeight);
  auto* dialog = new FXDialogBox(&s.app, FXWString(u"Text view"), DECOR_TITLE | DECOR_BORDER, 8,
                                 8, 0, 0);
  auto* column = new FXVerticalFrame(dialog, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  auto* mixed = new FXQTextView(column, nullptr, 0,
                                FXuint(LAYOUT_FIX_WIDTH) | LAYOUT_FIX_HEIGHT | VSCROLLER_NEVER |
                                    HSCROLLER_NEVER,
                                0, 0, 400, 220);
  ASSERT_TRUE(mixed->setText(FXWString(kMixed)));
  // A volume label that holds mark-up shows literally.
  ASSERT_TRUE(mixed->appendPlainText(FXWString(u"<b>DATA<link url=x>")));
  auto* scrolled = new FXQTextView(column, nullptr, 0,
                                   FXuint(LAYOUT_FIX_WIDTH) | LAYOUT_FIX_HEIGHT |
                                       TEXTVIEW_BASECOLOR,
                                   0, 0, 400, 60);
  std::u16string lines;
  for (int i = 1; i <= 8; ++i)
    lines += u"Line " + std::u16string(1, char16_t(u'0' + i)) + u" of a text that scrolls.\n";
  ASSERT_TRUE(scrolled->setText(FXWString(lines.c_str())));
  s.app.create();
  dialog->resize(dialog->getDefaultWidth(), dialog->getDefaultHeight());
  dialog->show();
  s.settle();
  scrolled->setFocus();
  s.settle();
  EXPECT_EQ(s.dirty, "") << "windows left without a layout";
  EXPECT_TRUE(scrolled->canFocus());
  if (std::getenv("QV_GALLERY_DUMP")) screenfx::ProgramScreen::dump(s.app.getRootWindow(), 0);
  screenfx::expectMatchesReference("textview-" + std::to_string(depth) + ".png", s.pixels(),
                                   kWidth, kHeight,
                                   screenfx::referenceDir("screens", "tests/widgets"));
  delete dialog;
}

INSTANTIATE_TEST_SUITE_P(Depths, TextScreen, ::testing::Values(8, 32),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::to_string(i.param) + "bit";
                         });

}  // namespace
