// The UTF-16 layer over the platform's file-system, environment and wide formatting
// calls: conversions are bounded by the caller's buffer and always terminated. File
// operations run only inside a temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tests/fixture/image.h"
#include "toolkit/fxwchar.h"

namespace {

// Only the c_str() pointer is passed on, so text after an embedded NUL would be lost.
FXWString W(const std::string& s) { return FXWString::fromUtf8(s.c_str()); }

TEST(WideLayer, WidenAndNarrow) {
  wchar_t w[8];
  fxwiden(w, u"ab\u00e9");
  EXPECT_EQ(std::wstring(w), L"ab\u00e9");
  // The prefilled x's and the NUL at index 5 show what the next call leaves alone: only n[0] and
  // n[1] change.
  FXwchar n[8] = {'x', 'x', 'x', 'x', 'x', 0};
  fxnarrown(n, L"ab", 5);  // stops before the NUL, no terminator written
  EXPECT_EQ(FXWString(n), FXWString(u"abxxx"));
  fxnarrow(n, L"\U00010000z");  // 32-bit units are cut to their low 16 bits
  // 0x10000 has none of its low 16 bits set, so the first unit becomes 0 even though a z follows.
  EXPECT_EQ(n[0], 0);
}

TEST(WideLayer, FormattedTextIsBoundedAndTerminated) {
  FXwchar out[6];
  // The result is the full length, 3 + 1 + 5 = 9 for "key=12345", although only five units and the
  // terminator fit. A result of 6 or more therefore means the text was cut.
  EXPECT_EQ(fxwsprintf(out, 6, u"%s=%d", u"key", 12345), 9);
  EXPECT_EQ(FXWString(out), FXWString(u"key=1"));  // cut to the capacity, terminated
  EXPECT_EQ(fxwsprintf(out, 6, u"%d", 7), 1);
  EXPECT_EQ(FXWString(out), FXWString(u"7"));

  double d = 0;
  EXPECT_EQ(fxwsscanf(u"42", L"%lf", &d), 1);
  EXPECT_DOUBLE_EQ(d, 42.0);
  int a = 0, b = 0;
  EXPECT_EQ(fxwsscanf2(u"3x4", u"%dx%d", &a, &b), 2);
  EXPECT_EQ(a * b, 12);

  // tm_year counts from 1900 and tm_mon from 0, so 100, 0 and 2 give 2 January 2000.
  struct tm t = {};
  t.tm_year = 100;
  t.tm_mon = 0;
  t.tm_mday = 2;
  FXwchar day[16];
  EXPECT_EQ(fxwstrftime(day, 16, FXWString(u"%Y-%m-%d"), &t), 10);
  EXPECT_EQ(FXWString(day), FXWString(u"2000-01-02"));
  // The date needs 10 units plus a terminator. On failure the earlier text in day is replaced by
  // an empty string.
  EXPECT_EQ(fxwstrftime(day, 5, FXWString(u"%Y-%m-%d"), &t), 0);  // does not fit
  EXPECT_EQ(day[0], 0);
}

TEST(WideLayer, EnvironmentValuesOfAnyLength) {
  ::unsetenv("QV_TEST_UNSET");
  EXPECT_EQ(fxwgetenv(u"QV_TEST_UNSET"), nullptr);
  ::setenv("QV_TEST_SHORT", "caf\xc3\xa9", 1);
  const FXwchar* v1 = fxwgetenv(u"QV_TEST_SHORT");
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(FXWString(v1), FXWString(u"caf\u00e9"));
  // A repeated call hands back the same storage, so a caller that needs a value beyond the next
  // call must copy it.
  EXPECT_EQ(fxwgetenv(u"QV_TEST_SHORT"), v1);  // same static buffer
  std::string longValue(5000, 'p');
  ::setenv("QV_TEST_LONG", longValue.c_str(), 1);
  const FXwchar* v2 = fxwgetenv(u"QV_TEST_LONG");
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(fxstrlen(v2), 5000);
  EXPECT_EQ(fxwgetenv(FXWString()), nullptr);
}

// The steps build on each other: the file written first is later renamed, linked and listed, and
// sub must end up empty.
TEST(WideLayer, FileSystemCallsInATemporaryDirectory) {
  fixture::temp_dir tmp;
  FXWString dir = W(tmp.path());
  FXWString file = W(tmp.file("f\xc3\xa9.txt"));
  struct stat st;
  EXPECT_EQ(fxwstat(FXWString(), &st), -1);  // empty path: fails, never a null to the platform

  FILE* f = fxwfopen(file, FXWString(u"w"));
  ASSERT_NE(f, nullptr);
  std::fputs("line one\nline two\n", f);
  std::fclose(f);
  EXPECT_EQ(fxwstat(file, &st), 0);
  // Two lines of 9 bytes each, counted after fclose has flushed them.
  EXPECT_EQ(st.st_size, 18);
  EXPECT_EQ(fxwchmod(file, 0600), 0);
  EXPECT_EQ(fxwaccess(file, R_OK), 0);

  f = fxwfopen(file, FXWString(u"r"));
  FXwchar line[32] = {'u', 0};
  ASSERT_NE(fxwfgets(line, 32, f), nullptr);
  EXPECT_EQ(FXWString(line), FXWString(u"line one\n"));
  ASSERT_NE(fxwfgets(line, 5, f), nullptr);  // at most n - 1 bytes
  EXPECT_EQ(FXWString(line), FXWString(u"line"));
  // Reads off the remaining " two" and its newline, so that the next call starts at the end of the
  // file.
  while (fxwfgets(line, 32, f)) {
  }
  line[0] = 'u';
  EXPECT_EQ(fxwfgets(line, 32, f), nullptr);
  EXPECT_EQ(line[0], 'u');  // untouched at the end
  std::fclose(f);

  FXWString sub = dir + FXWString(u"/sub");
  EXPECT_EQ(fxwmkdir(sub, 0700), 0);
  FXWString moved = sub + FXWString(u"/g.txt");
  EXPECT_EQ(fxwrename(file, moved), 0);
  FXWString hard = sub + FXWString(u"/h.txt");
  EXPECT_EQ(fxwlink(moved, hard), 0);
  FXWString link = sub + FXWString(u"/l");
  EXPECT_EQ(fxwsymlink(moved, link), 0);
  FXwchar target[512];
  int n = fxwreadlink(link, target, 512);
  EXPECT_EQ(n, static_cast<int>(moved.utf8().size()));
  EXPECT_EQ(FXWString(target), moved);
  FXwchar tiny[4];
  EXPECT_EQ(fxwreadlink(link, tiny, 4), -1);  // does not fit: refused, terminated
  EXPECT_EQ(tiny[0], 0);
  FXWString fifo = sub + FXWString(u"/p");
  EXPECT_EQ(fxwmkfifo(fifo, 0600), 0);
  FXWString node = sub + FXWString(u"/n");
  // On Linux a FIFO node can be made without the privileges a device node needs.
  EXPECT_EQ(fxwmknod(node, S_IFIFO | 0600, 0), 0);
  int fd = fxwopen(sub + FXWString(u"/o"), O_WRONLY | O_CREAT, 0600);
  EXPECT_GE(fd, 0);
  ::close(fd);

  DIR* d = fxwopendir(sub);
  ASSERT_NE(d, nullptr);
  int entries = 0;
  bool sawMoved = false;
  // Directory order is unspecified, so the loop counts entries and looks for one name instead of
  // comparing a sequence.
  while (fxwdirent* e = fxwreaddir(d)) {
    ++entries;
    if (FXWString(e->d_name) == FXWString(u"g.txt")) sawMoved = true;
  }
  ::closedir(d);
  EXPECT_EQ(entries, 8);  // . .. g h l p n o
  EXPECT_TRUE(sawMoved);

  // The directory can only be removed once empty. By the time /l is reached its target is gone,
  // but removal acts on the link itself.
  for (const char16_t* name : {u"/g.txt", u"/h.txt", u"/l", u"/p", u"/n", u"/o"})
    EXPECT_EQ(fxwremove(sub + FXWString(name)), 0);
  EXPECT_EQ(fxwrmdir(sub), 0);
}

TEST(WideLayer, WorkingDirectoryIsBounded) {
  fixture::temp_dir tmp;
  // The working directory belongs to the whole process, so the starting one is kept for the chdir
  // at the end.
  char* old = ::getcwd(nullptr, 0);
  ASSERT_EQ(fxwchdir(W(tmp.path())), 0);
  FXwchar* cwd = fxwgetcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  // Compared with the platform's own answer, not tmp.path(), which could differ if it runs through
  // a symbolic link.
  char* real = ::getcwd(nullptr, 0);
  EXPECT_EQ(FXWString(cwd).utf8(), real);
  FXwchar small[4];
  EXPECT_EQ(fxwgetcwd(small, 4), nullptr);  // never writes past size
  // Each buffer goes back to its own allocator: free for the platform's getcwd, fxfree for the one
  // fxwgetcwd allocated.
  std::free(real);
  fxfree(cwd);
  ASSERT_EQ(::chdir(old), 0);
  std::free(old);
}

}  // namespace
