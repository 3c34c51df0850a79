// The wizard on the framebuffer modes a firmware leaves: a PC booted by UEFI hands the
// kernel the mode its firmware set (efifb), from 640x480 to 1920x1080, in 16, 24 or 32
// bits per pixel, often with lines longer than a row and sometimes with red in a pixel's
// low byte. On the memory screen in each
// mode the wizard's mode page is whole and readable, and on a screen larger than the
// wizard it stands in the middle. Nothing is written to the disk.
#include "tests/recover/wizard_run.h"

using namespace wizard_test;

namespace {

struct firmware_mode {
    const char* name;
    const char* mode;    // QV_FB_MODE: WIDTHxHEIGHTxDEPTH[/LINE][,rgb]
    const char* picture; // the reference, shared by the two channel orders of a mode
};
void PrintTo(const firmware_mode& m, std::ostream* os) { *os << m.name; }

class FirmwareModes : public WizardRun, public ::testing::WithParamInterface<firmware_mode> {};

} // namespace

TEST_P(FirmwareModes, TheWizardIsWholeAndCentred)
{
    REQUIRE_TOOL("sfdisk");
    const std::string disk = dir.file("disk.img");
    make_image(disk, 65536);
    sfdisk_apply(disk, "label: dos\nstart=2048, size=16384, type=83\n");
    const std::string before = sha(disk), shot = dir.file("mode.ppm");
    wizard_run r = start(disk, "wait page 0\npress next\nwait page 2\nshot " + shot +
                                   "\npress cancel\nwait modal FXQMessageBox\npress button 1\n",
                         std::string("QV_FB_MODE=") + GetParam().mode);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    expect_screen(shot, std::string("firmware-mode-") + GetParam().picture + ".png");
    EXPECT_EQ(sha(disk), before);
}

// 1280x800: what OVMF sets on qemu's standard VGA; 1366x768: a laptop's panel, whose
// firmware pads each line to 1376 pixels. The red-low modes ("rgb": red in a pixel's low
// byte, as some firmware has it) must look exactly as their usual twins.
INSTANTIATE_TEST_SUITE_P(Efifb, FirmwareModes,
                         ::testing::Values(firmware_mode{"640x480x16", "640x480x16", "640x480x16"},
                                           firmware_mode{"800x600x24", "800x600x24", "800x600x24"},
                                           firmware_mode{"800x600x24rgb", "800x600x24,rgb", "800x600x24"},
                                           firmware_mode{"1024x768x32", "1024x768x32", "1024x768x32"},
                                           firmware_mode{"1280x800x32", "1280x800x32", "1280x800x32"},
                                           firmware_mode{"1280x800x32rgb", "1280x800x32,rgb", "1280x800x32"},
                                           firmware_mode{"1366x768x32", "1366x768x32/5504", "1366x768x32"},
                                           firmware_mode{"1920x1080x32", "1920x1080x32", "1920x1080x32"}),
                         [](const ::testing::TestParamInfo<firmware_mode>& i) { return std::string(i.param.name); });
