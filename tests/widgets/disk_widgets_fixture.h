// The disk widgets on a memory screen over the table engine: a borderless top window
// holding the widget under test, the build's catalogue, and a target that records what
// the widget tells it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/diskapp/diskapp_fixture.h"
#include "tests/fixture/screen.h"
#include "tests/widgets/disk_fake_engine.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXTopWindow.h"

namespace diskwt {

// Records (message type, data) of every message sent to it; refuses SEL_CHANGED when
// told to.
class Recorder : public FXObject {
public:
  long onDefault(FXObject*, FXSelector sel, void* ptr) override {
    heard.emplace_back(FXSELTYPE(sel), FXint(reinterpret_cast<std::intptr_t>(ptr)));
    return FXSELTYPE(sel) == SEL_CHANGED ? !refuseChanged : 1;
  }
  std::vector<std::pair<FXuint, FXint>> heard;
  bool refuseChanged = false;
};

// A disk of every kind of item: the master table, two primaries (FAT32 with usage known,
// Linux), the extended table, a logical NTFS partition and a free region at the end.
inline void typicalDisk(diskfake::engine& e) {
  using namespace diskfake;
  disk d;
  d.values[ATTR_DISK_LAST_SECTOR] = 2097151;
  d.items.push_back(table(0, true));
  item fat = partition(11, 2048, 409600, 0x0c, true, 1);
  fat.values[ATTR_FS_KIND] = 7;
  fat.values[ATTR_FS_HAS_BLOCKS] = 1;
  fat.values[ATTR_FS_SECTORS] = 409600;
  fat.values[ATTR_FS_FREE_SECTORS] = 409600 - 1024;  // 0.25 % used
  fat.values[ATTR_DRIVE_LETTER] = 'C';
  fat.values[ATTR_PART_ACTIVE] = 1;
  d.items.push_back(fat);
  item linux = partition(12, 411648, 409600, 0x83, true, 2);
  linux.values[ATTR_FS_KIND] = 3;
  linux.values[ATTR_FS_HAS_BLOCKS] = 1;
  linux.values[ATTR_FS_SECTORS] = 409600;
  linux.values[ATTR_FS_FREE_SECTORS] = 409600;  // nothing used
  d.items.push_back(linux);
  d.items.push_back(table(821248, false));
  item ntfs = partition(13, 823296, 819200, 0x07, false, 5);
  ntfs.values[ATTR_FS_KIND] = 4;
  ntfs.values[ATTR_DRIVE_LETTER] = '?';  // not a letter: none
  d.items.push_back(ntfs);
  d.items.push_back(free_region(1642496, 454656));
  e.disks.push_back(d);
  e.finish();
}

struct Stage {
  explicit Stage(int format = 4, FXint w = 640, FXint h = 240)
      : screen(format, screenfx::programFont(), w, h) {
    top = new FXTopWindow(&screen.app, FXWString(u"disk"), DECOR_NONE, 0, 0, w, h, 0, 0, 0, 0, 0, 0);
  }
  ~Stage() { delete top; }
  void open() {
    screen.app.create();
    top->show();
    screen.settle();
  }
  screenfx::ProgramScreen screen;
  FXTopWindow* top;
};

// Pointer events sent straight to a widget, as the display would deliver them.
struct Pointer {
  FXWindow* w;
  long send(FXuint type, FXint x) {
    FXEvent ev;
    ev.type = type;
    ev.win_x = x;
    ev.win_y = w->getHeight() / 2;
    ev.click_count = 1;
    return w->handle(nullptr, FXSEL(type, 0), &ev);
  }
  // Over x, press, move through the steps, release at the last place.
  void drag(FXint x, std::initializer_list<FXint> steps) {
    send(SEL_MOTION, x);
    send(SEL_LEFTBUTTONPRESS, x);
    FXint at = x;
    for (FXint s : steps) send(SEL_MOTION, at = s);
    send(SEL_LEFTBUTTONRELEASE, at);
  }
};

// The table engine must be back where it was: no marker open, no fault, the same
// selection.
#define EXPECT_ENGINE_UNCHANGED(e, before)        \
  do {                                            \
    EXPECT_EQ((e).depth(), 0);                    \
    EXPECT_EQ((e).faults, 0);                     \
    EXPECT_EQ((e).selection(), (before));         \
  } while (0)

}  // namespace diskwt
