// The zip reader: stored and deflated members read byte-exact in one read or many, the
// CRC checked by the read that delivers the last byte, names matched without regard to
// case or separator, archives appended to other files and with long comments found,
// and malformed or unsupported archives rejected with a clear code, never read
// outside the data (run under ASan these cases also show no over-read).
#include <gtest/gtest.h>

#include <memory>

#include "resources/memory_file.h"
#include "resources/posix.h"
#include "resources/zip.h"
#include "tests/fixture/image.h"
#include "tests/resources/support.h"

using support::archive;
using support::member;

namespace {

// The zip reader is given a bare pointer to the file, and the file one to the bytes, so the three
// travel together. Members are destroyed in reverse order of declaration: the reader goes first,
// then the file, then the bytes.
struct opened {
  std::string bytes;
  std::unique_ptr<memory_file> file;
  std::unique_ptr<zip_file> zip;
};

// The bytes are copied into the struct before the file is made over them, so a caller can pass a
// temporary such as a.build().
opened open_archive(const std::string& bytes) {
  opened o;
  o.bytes = bytes;
  o.file = std::make_unique<memory_file>(o.bytes.data(), o.bytes.size());
  o.zip = std::make_unique<zip_file>(o.file.get());
  return o;
}

struct result {
  std::string bytes;
  // The member's own error after the last read, or -1 when read_member got no member object at
  // all.
  int error;
  bool operator==(const result& o) const { return bytes == o.bytes && error == o.error; }
};
// Keeps failures short: the sizes, the first differing offset, the error.
void PrintTo(const result& r, std::ostream* os) {
  *os << "{" << r.bytes.size() << " bytes, error " << r.error << "}";
}

// Expects error 0 after the whole member has been read, so a request that runs past the end, or
// gets nothing there, must not count as a failure.
result ok(const std::string& bytes) { return {bytes, 0}; }

// Reads a member to its end in pieces of `chunk` bytes; returns the bytes and the
// member's final error.
result read_member(zip_file* zip, const char* name, uint32_t chunk) {
  std::unique_ptr<si_file> f(zip->open_file(support::u16(name).c_str()));
  if (!f) return {"", -1};
  std::string out;
  std::vector<char> buffer(chunk);
  // The error is tested before each read, so a member that opened with an error is not read. Bytes
  // from a read that fails are still appended, since the error is looked at only on the next turn.
  while (f->error == FILE_OK) {
    uint32_t got = 0;
    f->read(buffer.data(), chunk, &got);
    if (got == 0) break;
    out.append(buffer.data(), got);
  }
  return {out, f->error};
}

}  // namespace

TEST(ZipReader, StoredAndDeflatedMembersReadExactlyInOneOrManyReads) {
  archive a;
  std::string text(100000, 'x');
  // Every seventh byte becomes a letter that depends on its position ('a' at 0, 'h' at 7, 'c' at
  // 28), so the text still compresses well but a piece delivered at the wrong offset shows.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  // Method 8 is deflate; the members without a number are stored. The empty one must end on its
  // very first read.
  a.members = {{"stored.bin", support::noise(70000)},
               {"deflated.txt", text, 8},
               {"noise.z", support::noise(100000, 7), 8},
               {"empty", ""}};
  auto o = open_archive(a.build());
  ASSERT_EQ(o.zip->error, FILE_OK);
  EXPECT_EQ(o.zip->entry_count(), 4u);
  // The sizes meet the end of a member differently: 1000 divides 70000 and 100000, so a last full
  // read lands exactly on the end; 32768 leaves a short piece (70000 = 2 * 32768 + 4464); 200000
  // is more than any member holds.
  for (uint32_t chunk : {1u, 1000u, 32768u, 200000u}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(read_member(o.zip.get(), "stored.bin", chunk), ok(a.members[0].data));
    EXPECT_EQ(read_member(o.zip.get(), "deflated.txt", chunk), ok(text));
    EXPECT_EQ(read_member(o.zip.get(), "noise.z", chunk), ok(a.members[2].data));
    EXPECT_EQ(read_member(o.zip.get(), "empty", chunk), ok(std::string()));
  }
  // The size of a deflated member is that of its unpacked data. Going back to the start is refused
  // through the member's error.
  std::unique_ptr<si_file> f(o.zip->open_file(u"deflated.txt"));
  EXPECT_EQ(f->size(), text.size());
  f->rewind();
  EXPECT_EQ(f->error, FILE_UNSUPPORTED);
}

TEST(ZipReader, CrcMismatchIsReportedByTheReadThatDeliversTheLastByte) {
  for (uint16_t method : {0, 8}) {
    SCOPED_TRACE(method);
    archive a;
    // The CRC recorded for the member is 0x12345678, not that of its data; size and method are
    // right.
    a.members = {{"m", support::noise(5000), method, 0, true, 0x12345678}};
    auto o = open_archive(a.build());
    std::unique_ptr<si_file> f(o.zip->open_file(u"m"));
    ASSERT_TRUE(f);
    // A wrong CRC can't be known at opening, so the member opens without error and the read below
    // has to report it.
    ASSERT_EQ(f->error, FILE_OK);
    std::string buffer(5000, '\0');
    uint32_t got = 0;
    f->read(buffer.data(), 5000, &got);  // exactly the size, as every caller reads
    EXPECT_EQ(f->error, FILE_BAD_FORMAT);
  }
}

TEST(ZipReader, AFlippedDataByteGivesBadFormat) {
  archive a;
  a.members = {{"m", std::string(3000, 'q')}};
  std::string bytes = a.build();
  // The local header takes 30 bytes and the name 1, so this is byte 1500 of the 3000 stored ones.
  // No size changes, which leaves the CRC as the means to notice it.
  bytes[30 + 1 + 1500] ^= 0x01;  // inside the stored data of "m"
  auto o = open_archive(bytes);
  EXPECT_EQ(read_member(o.zip.get(), "m", 3000).error, FILE_BAD_FORMAT);
}

TEST(ZipReader, NamesMatchWithoutCaseAndWithEitherSeparator) {
  archive a;
  // The third member is not looked up itself; the two failing lookups below have to walk past its
  // non-ASCII name.
  a.members = {{"main16.png", "png"}, {"dir\\x.png", "x"}, {"Ünï", "u"}};
  auto o = open_archive(a.build());
  EXPECT_EQ(read_member(o.zip.get(), "MAIN16.PNG", 10).bytes, "png");
  EXPECT_EQ(read_member(o.zip.get(), "dir/x.png", 10).bytes, "x");
  EXPECT_EQ(read_member(o.zip.get(), "DIR\\X.PNG", 10).bytes, "x");
  // One character too few here and one too many below: a match needs the whole name, not a common
  // beginning.
  EXPECT_EQ(o.zip->open_file(u"main16.pn"), nullptr);
  EXPECT_EQ(o.zip->error, FILE_SHORT_READ);  // walked to the end
  EXPECT_EQ(o.zip->open_file(u"main16.pngx"), nullptr);
}

TEST(ZipReader, ArchiveAppendedToAnotherFileIsRead) {
  archive a;
  // The literal is split after \x7f because E and F are hex digits and would otherwise be taken
  // into the escape. The archive proper starts at offset 50004.
  a.prefix = "\x7f" "ELF" + support::noise(50000);
  a.members = {{"recover.msg", "catalogue", 8}};
  auto o = open_archive(a.build());
  ASSERT_EQ(o.zip->error, FILE_OK);
  EXPECT_EQ(read_member(o.zip.get(), "recover.msg", 100).bytes, "catalogue");
}

TEST(ZipReader, CommentsUpToTheFormatsLimitAreHandled) {
  // With the 22-byte end record, 65513 and 65514 make a tail of 65535 and 65536 bytes, either side
  // of 64 KiB. 65535 is the most the 16-bit length field can hold.
  for (size_t length : {0u, 1000u, 65513u, 65514u, 65535u}) {
    SCOPED_TRACE(length);
    archive a;
    a.members = {{"a", "alpha"}};
    a.comment = std::string(length, 'c');
    auto o = open_archive(a.build());
    EXPECT_EQ(o.zip->error, FILE_OK);
    EXPECT_EQ(read_member(o.zip.get(), "a", 100).bytes, "alpha");
  }
}

TEST(ZipReader, AnEndRecordSignatureInsideTheCommentIsSkipped) {
  archive a;
  a.members = {{"a", "alpha"}};
  // A search from the end of the file meets this signature before the real one. Read as an end
  // record it has a comment length of 0, yet 22 of the 44 comment bytes still follow it, so it
  // does not fit the end of the file.
  a.comment = std::string("PK\x05\x06", 4) + std::string(40, '\0');
  auto o = open_archive(a.build());
  ASSERT_EQ(o.zip->error, FILE_OK);
  EXPECT_EQ(read_member(o.zip.get(), "a", 100).bytes, "alpha");
}

TEST(ZipReader, UnsupportedMembersOpenWithError14) {
  archive a;
  // Method 12 is bzip2, and bit 0 of the flags marks an encrypted member.
  a.members = {{"bzip2", "data", 12}, {"crypt", "data", 0, 0x0001}, {"ok", "fine"}};
  auto o = open_archive(a.build());
  for (const char* name : {"bzip2", "crypt"}) {
    std::unique_ptr<si_file> f(o.zip->open_file(support::u16(name).c_str()));
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->error, FILE_UNSUPPORTED) << name;
    // Starts at 7 so that the check below proves the refused read wrote 0 to it.
    uint32_t got = 7;
    char c;
    f->read(&c, 1, &got);
    EXPECT_EQ(got, 0u);
  }
  EXPECT_EQ(read_member(o.zip.get(), "ok", 100).bytes, "fine");
}

// Every field that the reader trusts, made wrong: the archive is rejected (13) or the
// member fails to open or read, without reading outside the bytes.
TEST(ZipReader, MalformedArchivesAreRejected) {
  archive a;
  a.members = {{"first", support::noise(300)}, {"second", std::string(2000, 'z'), 8}};
  const std::string good = a.build();
  // The end record is 22 bytes when there is no comment. Before it lie two directory entries of 46
  // bytes plus the name, 5 for "first" and 6 for "second", so cd is end - 103.
  const size_t end = good.size() - 22;
  const size_t cd = end - (46 + 5) - (46 + 6);
  struct mutation {
    const char* what;
    size_t at;
    std::string bytes;
  };
  auto le16 = [](uint32_t v) { std::string s; support::put16(s, v); return s; };
  auto le32 = [](uint32_t v) { std::string s; support::put32(s, v); return s; };
  // Cases with two values overwrite neighbouring fields. A count of 9 in both passes the
  // comparison of the two, so the directory itself must show it is too large; 0x80000000 twice
  // adds up to 0 in 32 bits.
  const mutation cases[] = {
      {"entry count differs between the two fields", end + 8, le16(3)},
      {"entry count larger than the directory", end + 8, le16(9) + le16(9)},
      {"no entries", end + 8, le16(0) + le16(0)},
      {"disk number not 0", end + 4, le16(1)},
      {"directory size beyond the start", end + 12, le32(0xFFFFFF00)},
      {"size plus offset wraps in 32 bits", end + 12, le32(0x80000000) + le32(0x80000000)},
      {"directory offset beyond the record", end + 16, le32(0xFFFFFFF0)},
      {"central signature wrong", cd, le32(0x02014b51)},
      {"name length runs past the directory", cd + 28, le16(0xFFFF)},
      {"comment length runs past the directory", cd + 32, le16(500)},
  };
  for (const auto& m : cases) {
    SCOPED_TRACE(m.what);
    std::string bytes = good;
    // As many bytes are replaced as are written, so all other offsets stay valid.
    bytes.replace(m.at, m.bytes.size(), m.bytes);
    auto o = open_archive(bytes);
    EXPECT_EQ(o.zip->error, FILE_BAD_FORMAT);
    EXPECT_EQ(o.zip->open_file(u"first"), nullptr);
    // The failed lookup must leave the archive's error as it was, not turn it into the one for a
    // name not found.
    EXPECT_EQ(o.zip->error, FILE_BAD_FORMAT);
  }
  // The directory can still be walked here, so the archive opens without error and the damage
  // shows when "first" is opened. Offset 22 is the unpacked size in its local header, 7 instead of
  // 300.
  const mutation member_cases[] = {
      {"local offset beyond the file", cd + 42, le32(0x7FFFFFF0)},
      {"local signature wrong", 0, le32(0x04034b55)},
      {"local sizes differ from the central ones", 22, le32(7)},
      {"compressed size beyond the file", cd + 20, le32(0x7FFFFFF0)},
  };
  for (const auto& m : member_cases) {
    SCOPED_TRACE(m.what);
    std::string bytes = good;
    bytes.replace(m.at, m.bytes.size(), m.bytes);
    auto o = open_archive(bytes);
    ASSERT_EQ(o.zip->error, FILE_OK);
    std::unique_ptr<si_file> f(o.zip->open_file(u"first"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->error, FILE_BAD_FORMAT);
  }
  // Deflated data cut short: the member ends early.
  std::string bytes = good;
  size_t second_data = 30 + 5 + 300 + 30 + 6;
  // The first byte of the deflate stream of "second", at offset 371. 0xff sets both block type
  // bits, a value deflate reserves, so unpacking can't begin.
  bytes[second_data] = '\xff';
  auto o = open_archive(bytes);
  EXPECT_EQ(read_member(o.zip.get(), "second", 4096).error, FILE_BAD_FORMAT);
}

TEST(ZipReader, TinyOrSignaturelessFilesAreRejected) {
  // Nothing at all, a signature without the rest of its record, one byte more than a record but no
  // signature, and more zeros than the longest possible tail of 22 + 65535 bytes.
  for (std::string bytes : {std::string(), std::string("PK\x05\x06", 4), std::string(23, 'a'),
                            std::string(100000, '\0')}) {
    auto o = open_archive(bytes);
    EXPECT_EQ(o.zip->error, FILE_BAD_FORMAT) << bytes.size();
    EXPECT_EQ(o.zip->iterate(), nullptr);
    EXPECT_EQ(o.zip->error, FILE_BAD_FORMAT);
  }
}

TEST(ZipReader, IteratorListsEveryMemberAndEndsWith2) {
  archive a;
  a.members = {{"one", "1"}, {"two", "22", 8}, {"three", "333"}};
  auto o = open_archive(a.build());
  std::unique_ptr<i_dir::iterator> it(o.zip->iterate());
  ASSERT_TRUE(it);
  std::vector<std::string> names;
  // The iterator stands on the first entry as soon as it is made, so next() comes after the use of
  // each entry. Past the last one its error is set and its name is null.
  for (; it->error == FILE_OK; it->next()) {
    names.push_back(support::narrow(it->name()));
    EXPECT_EQ(it->type(), ENTRY_REGULAR);
  }
  EXPECT_EQ(it->error, FILE_SHORT_READ);
  EXPECT_EQ(it->name(), nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(o.zip->relation(o.zip.get()), 0);
  EXPECT_EQ(o.zip->relation(nullptr), 2);
  EXPECT_EQ(o.zip->self(), nullptr);
  EXPECT_EQ(o.zip->error, FILE_UNSUPPORTED);
}

// One I/O error on the shared archive file does not fail the members read after it.
TEST(ZipReader, AnArchiveErrorDoesNotStickToLaterMembers) {
  archive a;
  a.members = {{"a", "alpha"}, {"b", "beta"}};
  auto o = open_archive(a.build());
  o.file->error = FILE_READ_ERROR;  // as left by a failed read of another member
  EXPECT_EQ(read_member(o.zip.get(), "b", 100), ok(std::string("beta")));
}

// An archive made by the real zip tool reads the same through a POSIX file.
TEST(ZipReader, ArchiveMadeByZipToolIsReadThroughAFile) {
  REQUIRE_TOOL("zip");
  fixture::temp_dir dir;
  std::string big = support::noise(200000);
  support::write_file(dir.file("big.bin"), big);
  support::write_file(dir.file("text.txt"), std::string(50000, 't'));
  // The second zip run replaces text.txt with a stored copy (-0) and leaves big.bin as the first
  // run wrote it.
  ASSERT_TRUE(fixture::run("cd " + fixture::sh_quote(dir.path()) +
                           " && zip -q -X a.zip big.bin text.txt && zip -q -0 -X a.zip text.txt")
                  .ok());
  posix_dir d(dir.path());
  std::unique_ptr<si_file> file(d.open_file(u"a.zip"));
  ASSERT_TRUE(file);
  // The reader works on the file opened above, which is declared first and so outlives it.
  zip_file zip(dynamic_cast<ri_file*>(file.get()));
  ASSERT_EQ(zip.error, FILE_OK);
  EXPECT_EQ(read_member(&zip, "big.bin", 65536), ok(big));
  // 777 does not divide 50000, so the last piece is a short one of 272 bytes.
  EXPECT_EQ(read_member(&zip, "TEXT.TXT", 777), ok(std::string(50000, 't')));
}
