// File names between UTF-16 and the local encoding, each locale in a child process of
// its own (the converter is chosen once per process): a name holding a byte the locale
// cannot decode lists as a byte-carrying code point and reopens by that name, the fast
// path and the converter give the same bytes, and ordinary characters convert.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <memory>

#include "resources/filename.h"
#include "resources/posix.h"
#include "tests/fixture/image.h"
#include "tests/resources/support.h"

namespace {

// Runs `body` in a child whose process locale is `locale`; the child's gtest
// failures come back as its exit status.
void in_locale(const char* locale, const std::function<void()>& body) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!std::setlocale(LC_ALL, locale)) ::_exit(3);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << locale;
  REQUIRE_INSTALLED(WEXITSTATUS(status) != 3, std::string("the locale ") + locale);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failures in locale " << locale;
}

void undecodable_byte_round_trips() {
  fixture::temp_dir t;
  support::write_file(t.file("caf\xE9"), "latin-1 name");
  posix_dir d(t.path());
  std::unique_ptr<i_dir::iterator> it(d.iterate());
  ASSERT_TRUE(it);
  ASSERT_EQ(it->error, FILE_OK);
  EXPECT_EQ(std::u16string(it->name()), u"caf\uF8E9");
  std::unique_ptr<si_file> f(d.open_file(it->name()));
  ASSERT_TRUE(f) << "error " << d.error;
  char buffer[32];
  uint32_t got = 0;
  f->read(buffer, sizeof buffer, &got);
  EXPECT_EQ(std::string(buffer, got), "latin-1 name");
}

}  // namespace

TEST(FileNames, ByteCarryingCodePointsNeedNoConverter) {
  // Before any other name: U+F8E9 is the byte 0xE9, ASCII is itself.
  auto bytes = filename_to_bytes(u"a\uF8E9b");
  ASSERT_TRUE(bytes);
  EXPECT_STREQ(bytes.get(), "a\xE9" "b");
  EXPECT_EQ(filename_widen_bytes("x\x80\xFF"), u"x\uF880\uF8FF");
  EXPECT_EQ(filename_to_bytes(nullptr), nullptr);
  EXPECT_EQ(filename_from_bytes(nullptr), nullptr);
}

TEST(FileNames, UndecodableBytesRoundTripInTheCLocale) {
  in_locale("C", [] {
    undecodable_byte_round_trips();
    // ICU reads an ASCII locale as UTF-8, so other characters still have bytes.
    auto bytes = filename_to_bytes(u"caf\u00E9");
    ASSERT_TRUE(bytes);
    EXPECT_STREQ(bytes.get(), "caf\xC3\xA9");
    // An unpaired surrogate has no bytes anywhere: the name cannot be opened (6).
    posix_dir d("/tmp");
    const char16_t broken[] = {u'x', 0xD800, 0};
    EXPECT_EQ(d.open_file(broken), nullptr);
    EXPECT_EQ(d.error, FILE_NO_MEMORY);
  });
}

TEST(FileNames, UndecodableBytesRoundTripInAUtf8Locale) {
  in_locale("C.UTF-8", [] {
    undecodable_byte_round_trips();
    // Ordinary characters convert; mixed with byte-carrying ones, run by run.
    auto bytes = filename_to_bytes(u"caf\u00E9-\uF8E9");
    ASSERT_TRUE(bytes);
    EXPECT_STREQ(bytes.get(), "caf\xC3\xA9-\xE9");
    auto back = filename_from_bytes("caf\xC3\xA9-\xE9");
    EXPECT_EQ(std::u16string(back.get()), u"caf\u00E9-\uF8E9");
    // A name that spells a byte-carrying code point in UTF-8 keeps its own bytes.
    fixture::temp_dir t;
    support::write_file(t.file("\xEF\xA3\xA9"), "x");
    posix_dir d(t.path());
    std::unique_ptr<i_dir::iterator> it(d.iterate());
    ASSERT_TRUE(it);
    std::unique_ptr<si_file> f(d.open_file(it->name()));
    EXPECT_TRUE(f) << "error " << d.error;
  });
}
