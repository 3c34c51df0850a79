// A small file list on the memory screen for the list-view tests: three columns (a
// stretching, sortable name; a right-aligned, sortable size; a stretching type), rows that
// answer by column and compare sizes as numbers, in a borderless top window.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/menus_fixture.h"
#include "tests/fixture/screen.h"
#include "toolkit/FXTopWindow.h"
#include "widgets/FXQListView.h"

namespace lvt {

enum : FXint { COL_NAME = 1, COL_SIZE = 2, COL_TYPE = 4 };

struct File {
  const char16_t* name;
  FXint size;
  const char16_t* type;
};

inline std::vector<File> sampleFiles() {
  return {{u"delta.txt", 300, u"Text"},  {u"alpha.img", 4096, u"Disk image"},
          {u"echo", 12, u"Program"},     {u"charlie.log", 77, u"Log file of the last run"},
          {u"bravo.doc", 4096, u"Letter"}};
}

class FileRow : public FXQListViewItem {
public:
  explicit FileRow(const File& f) : FXQListViewItem(f.name), file(f) {}
  bool getColumnText(FXint id, FXWString& text, FXint) override {
    if (id == COL_NAME) text = FXWString(file.name);
    if (id == COL_SIZE) text = FXWString(std::to_string(file.size).c_str());
    if (id == COL_TYPE) text = FXWString(file.type);
    return !text.isEmpty();
  }
  bool getColumnTip(FXint id, FXWString& text) override {
    if (id != COL_TYPE) return false;
    text = FXWString(u"Kind: ") + FXWString(file.type);
    return true;
  }
  FXint compare(const FXQListViewItem* other, FXint id) const override {
    const File& o = static_cast<const FileRow*>(other)->file;
    if (id == COL_SIZE) return file.size < o.size ? -1 : (file.size > o.size ? 1 : 0);
    return FXQListViewItem::compare(other, id);
  }
  File file;
};

// Columns as a derived view describes them; `columns` may be changed before create.
class FileList : public FXQListView {
public:
  FileList(FXComposite* p, FXuint opts = LAYOUT_FILL_X | LAYOUT_FILL_Y)
      : FXQListView(p, nullptr, 0, opts) {}
  void createColumns() override {
    for (const FXQListViewColumn& c : columns) addColumn(c.id);
  }
  bool getColumnInfo(FXQListViewColumn& column) override {
    for (const FXQListViewColumn& c : columns)
      if (c.id == column.id) {
        column = c;
        return true;
      }
    return false;
  }
  void fillItems() override {
    ++fills;
    for (const File& f : files) appendItem(new FileRow(f));
  }
  static FXQListViewColumn column(FXint id, const char16_t* caption, FXuint opts, FXint width = -1,
                                  FXint minimum = -1) {
    FXQListViewColumn c;
    c.id = id;
    c.caption = FXWString(caption);
    c.options = opts;
    c.width = width;
    c.minWidth = minimum;
    return c;
  }
  std::vector<FXQListViewColumn> columns = {
      column(COL_NAME, u"Name", LISTCOLUMN_STRETCH | LISTCOLUMN_SORTABLE | LISTCOLUMN_FIXED),
      column(COL_SIZE, u"Size", LISTCOLUMN_RIGHT | LISTCOLUMN_SORTABLE),
      column(COL_TYPE, u"Type", LISTCOLUMN_STRETCH)};
  std::vector<File> files = sampleFiles();
  int fills = 0;
};

// The program's font when it was built, else the small test font.
inline std::string font() { return screenfx::programFont(); }

// A screen with one borderless top window of w x h at (0, 0) holding the list.
struct Stage : menus::Screen {
  Stage(FXint w, FXint h, int format = 4, FXuint opts = 0)
      : menus::Screen(format, w, h, font()) {
    top = new FXTopWindow(&app, FXWString(u"files"), DECOR_NONE, 0, 0, w, h, 0, 0, 0, 0, 0, 0);
    view = new FileList(top, LAYOUT_FILL_X | LAYOUT_FILL_Y | opts);
  }
  ~Stage() { delete top; }
  // Creates and shows the window with the rows filled in first.
  void open() {
    view->fillItems();
    app.create();
    top->show();
    screenfx::settle(app, port);
  }
  // Turns the loop (timers, the update walk) without waiting.
  void turns(int n = 200) {
    for (int i = 0; i < n; ++i) app.runOneEvent(false);
  }
  FXQList* list() const { return view->getList(); }
  FXQHeader* header() const { return view->getHeader(); }
  std::vector<FXint> widths() const {
    std::vector<FXint> out;
    for (FXint i = 0; i < header()->getNumItems(); ++i) out.push_back(header()->getItemSize(i));
    return out;
  }
  std::vector<std::u16string> names() const {
    std::vector<std::u16string> out;
    for (FXint i = 0; i < view->getNumRows(); ++i)
      out.emplace_back(static_cast<FileRow*>(view->getRow(i))->file.name);
    return out;
  }
  // The header item's centre on the screen.
  void clickHeader(FXint index, FXuint press = GR_LEFT_PRESS, FXuint release = GR_LEFT_RELEASE) {
    FXint x = 0, y = 0;
    app.getRootWindow()->translateCoordinatesFrom(x, y, header(), header()->getItemOffset(index) +
                                                                      header()->getItemSize(index) / 2,
                                                  header()->getHeight() / 2);
    pointer(press, x, y);
    pointer(release, x, y);
    screenfx::settle(app, port);
  }
  FXTopWindow* top;
  FileList* view;
};

}  // namespace lvt
