// The file objects over POSIX files: path joining, listing, finding, opening and
// creating, the error codes each failure leaves, the defaults of the interfaces, and
// the mended faults: partial writes retried, directories refused as files, create not
// following a planted link, link loops reported as failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "resources/posix.h"
#include "tests/fixture/image.h"
#include "tests/resources/support.h"

using support::u16;

namespace {

// Walks a fresh iterator to its end and checks how the end looks: the error becomes
// FILE_SHORT_READ and name() is null. The set makes the result independent of the order in which
// the system returns entries.
std::set<std::string> list(i_dir& dir) {
  std::set<std::string> names;
  std::unique_ptr<i_dir::iterator> it(dir.iterate());
  // A value no expected set contains, so a listing that could not start shows up in the caller's
  // comparison.
  if (!it) return {"<error>"};
  for (; it->error == FILE_OK; it->next()) names.insert(support::narrow(it->name()));
  EXPECT_EQ(it->error, FILE_SHORT_READ);
  EXPECT_EQ(it->name(), nullptr);
  return names;
}

}  // namespace

TEST(PosixFiles, PathsJoinAndNormalise) {
  // Joining works on the text alone; none of these directories has to exist. ".." at the root
  // stays there, so "/a" with "../.." goes to "/" and remains. An absolute second path replaces
  // the base, and empty or "." parts disappear.
  const struct { const char* base; const char* rel; const char* want; } cases[] = {
      {"/a", "../..", "/"},
      {"/a", "b//./c/", "/a/b/c"},
      {"/a/b", "/x", "/x"},
      {"/", "..", "/"},
      {"/", "x/../y", "/y"},
      {"/a/b", "..", "/a"},
      {"/a", ".", "/a"},
      {"/a", "", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(posix_dir::join(c.base, c.rel), c.want) << c.base << " + " << c.rel;
}

TEST(PosixFiles, ListingSkipsDotEntriesAndEndsWith2) {
  fixture::temp_dir t;
  support::write_file(t.file("one"), "1");
  support::write_file(t.file(".hidden"), "h");
  ASSERT_EQ(::mkdir(t.file("sub").c_str(), 0755), 0);
  posix_dir d(t.path());
  EXPECT_EQ(list(d), (std::set<std::string>{"one", ".hidden", "sub"}));
  // list() used up an iterator of its own, so the details need a new one.
  std::unique_ptr<i_dir::iterator> it(d.iterate());
  for (; it->error == FILE_OK; it->next()) {
    std::string name = support::narrow(it->name());
    EXPECT_EQ(it->is_hidden(), name == ".hidden");
    EXPECT_EQ(it->type(), name == "sub" ? ENTRY_DIRECTORY : ENTRY_REGULAR) << name;
    EXPECT_EQ(std::u16string(it->display_name()), std::u16string(it->name()));
    // Only the file has a size known in advance; that of a directory depends on the file system.
    if (name == "one") {
      EXPECT_EQ(it->size(), 1u);
    }
  }
  // A directory that does not exist opens; listing it fails with 7.
  std::unique_ptr<i_dir> missing(d.open_dir(u"nowhere"));
  ASSERT_TRUE(missing);
  // No iterator comes back, so the error is left on the directory object.
  EXPECT_EQ(missing->iterate(), nullptr);
  EXPECT_EQ(missing->error, FILE_CANNOT_OPEN);
}

TEST(PosixFiles, FindAndSelfDescribeOneEntry) {
  fixture::temp_dir t;
  support::write_file(t.file("f"), "12345");
  posix_dir d(t.path());
  // The iterator from find() stands on a single entry. Moving on is therefore FILE_UNSUPPORTED
  // below, not the FILE_SHORT_READ that ends a listing.
  std::unique_ptr<i_dir::iterator> it(d.find(u"f"));
  ASSERT_TRUE(it);
  EXPECT_EQ(it->size(), 5u);
  EXPECT_EQ(it->mode() & S_IFMT, S_IFREG);
  std::unique_ptr<dir_identifier> id(it->identifier());
  ASSERT_TRUE(id);
  it->next();
  EXPECT_EQ(it->error, FILE_UNSUPPORTED);
  EXPECT_EQ(d.find(u"absent"), nullptr);
  // A failed find leaves a different code from a failed open_file, which gives FILE_CANNOT_OPEN.
  EXPECT_EQ(d.error, FILE_READ_ERROR);
  std::unique_ptr<i_dir::iterator> self(d.self());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->type(), ENTRY_DIRECTORY);
  // Identifiers outlive the iterator and find the entry again.
  std::unique_ptr<dir_identifier> copy(id->clone());
  // Destroyed before the clone is used, so a clone that still leaned on the iterator would show
  // here.
  it.reset();
  std::unique_ptr<i_dir::iterator> again(d.find(copy.get()));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 5u);
  EXPECT_EQ(d.compare(id.get(), copy.get()), 0);
  // The length 5 is four characters and the terminating zero.
  binary_identifier escape("../f", 5);
  EXPECT_EQ(d.find(&escape), nullptr);  // an identifier names an entry, not a path
}

TEST(PosixFiles, RelationComparesPaths) {
  // relation() gives 0 for the same path, 1 when the argument lies below this directory and 2 for
  // everything else, including a parent and null. "/ab" begins with the text "/a" without being
  // below it, so a plain prefix comparison would be wrong. The root needs its own check because
  // its path already ends in the separator.
  posix_dir a("/a"), other_a("/a"), ab("/ab"), a_b("/a/b"), root("/");
  EXPECT_EQ(a.relation(&ab), 2);
  EXPECT_EQ(a.relation(&a_b), 1);
  EXPECT_EQ(a.relation(&other_a), 0);
  EXPECT_EQ(a.relation(&a), 0);
  EXPECT_EQ(a.relation(nullptr), 2);
  EXPECT_EQ(root.relation(&a_b), 1);
  EXPECT_EQ(a_b.relation(&a), 2);
}

TEST(PosixFiles, OpenReadWriteAndTheirErrors) {
  fixture::temp_dir t;
  posix_dir d(t.path());
  std::unique_ptr<ro_file> w(d.create(u"new.txt"));
  ASSERT_TRUE(w);
  // One mebibyte in a single call, which must report the full count even if the system takes it in
  // pieces.
  std::string big = support::noise(1 << 20);
  uint32_t put = 0;
  w->write(big.data(), static_cast<uint32_t>(big.size()), &put);
  EXPECT_EQ(put, big.size());
  w->flush();
  EXPECT_EQ(w->error, FILE_OK);
  // Closes the file before its contents are read back by path.
  w.reset();
  EXPECT_EQ(support::read_file(t.file("new.txt")), big);

  std::unique_ptr<si_file> r(d.open_file(u"new.txt"));
  ASSERT_TRUE(r);
  // open_file returns the sequential interface; seeking needs the random-access one, which a
  // regular file also has to offer.
  auto* ra = dynamic_cast<ri_file*>(r.get());
  ASSERT_TRUE(ra);
  // Moves off the start so that the check after size() can tell a kept position from a reset one.
  ra->seek(100);
  EXPECT_EQ(r->size(), big.size());
  EXPECT_EQ(ra->seek_current(0), 100u);  // asking the size keeps the position
  r->rewind();
  EXPECT_EQ(ra->seek_current(0), 0u);

  EXPECT_EQ(d.open_file(u"absent"), nullptr);
  EXPECT_EQ(d.error, FILE_CANNOT_OPEN);
  // join() turns an empty name into the directory itself, so it must fail like any other
  // directory.
  EXPECT_EQ(d.open_file(u""), nullptr);
  EXPECT_EQ(d.error, FILE_CANNOT_OPEN);
  std::unique_ptr<si_file> again(d.open_file(u"new.txt"));
  EXPECT_EQ(d.error, FILE_OK);  // a successful open clears the directory's error

  // A directory is not a file, whatever its name.
  ASSERT_EQ(::mkdir(t.file("recover.msg").c_str(), 0755), 0);
  EXPECT_EQ(d.open_file(u"recover.msg"), nullptr);
  EXPECT_EQ(d.error, FILE_CANNOT_OPEN);
}

TEST(PosixFiles, ReadAfterAFailedReadTouchesNothing) {
  // With the write end closed, a real read would reach the end of the pipe at once instead of
  // blocking. The error staying FILE_READ_ERROR shows that the earlier failure was kept.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  posix_file f(fds[0]);
  char c;
  // Starts at a value read() would not leave, so the 0 below must have been stored by the call.
  uint32_t got = 9;
  f.error = FILE_READ_ERROR;  // as a failed read leaves it
  f.read(&c, 1, &got);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f.error, FILE_READ_ERROR);
  // A descriptor that is not readable fails with 1.
  posix_file bad(::open("/dev/null", O_WRONLY));
  bad.read(&c, 1, &got);
  EXPECT_EQ(bad.error, FILE_READ_ERROR);
  EXPECT_EQ(got, 0u);
}

TEST(PosixFiles, WritesToAFullDeviceFailWith3) {
  // On Linux every write to /dev/full fails with "no space left on device"; systems without it
  // skip the test.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this machine has no writable /dev/full";
  posix_file f(::open("/dev/full", O_WRONLY));
  uint32_t put = 7;
  f.write("abc", 3, &put);
  EXPECT_EQ(f.error, FILE_WRITE_ERROR);
  // The object already carries an error, so this second write must report 0 bytes and replace the
  // 7 or whatever the first call left.
  f.write("abc", 3, &put);
  EXPECT_EQ(put, 0u);
}

TEST(PosixFiles, CreateNeverFollowsAPlantedLink) {
  fixture::temp_dir t;
  support::write_file(t.file("victim"), "precious");
  ASSERT_EQ(::symlink(t.file("victim").c_str(), t.file("settings").c_str()), 0);
  posix_dir d(t.path());
  // The link exists under the requested name, so create must fail instead of opening what it
  // points to. The victim's contents are compared too, because an open that truncated first and
  // failed later would still have destroyed them.
  EXPECT_EQ(d.create(u"settings"), nullptr);
  EXPECT_EQ(d.error, FILE_CREATE_ERROR);
  EXPECT_EQ(support::read_file(t.file("victim")), "precious");
}

TEST(PosixFiles, RemoveRenameAndDirectories) {
  fixture::temp_dir t;
  posix_dir d(t.path());
  // The steps build on each other: "a" becomes "b", so the second rename has no source and the
  // second remove no target. Their order matters.
  support::write_file(t.file("a"), "A");
  d.rename(u"a", u"b");
  EXPECT_EQ(d.error, FILE_OK);
  EXPECT_EQ(support::read_file(t.file("b")), "A");
  d.rename(u"a", u"c");
  EXPECT_EQ(d.error, FILE_RENAME_ERROR);
  d.remove(u"b");
  EXPECT_EQ(d.error, FILE_OK);
  d.remove(u"b");
  EXPECT_EQ(d.error, FILE_NO_SUCH_FILE);
  // An empty name gets FILE_REMOVE_ERROR rather than FILE_NO_SUCH_FILE.
  d.remove(u"");
  EXPECT_EQ(d.error, FILE_REMOVE_ERROR);
  d.make_dir(u"sub");
  EXPECT_EQ(d.error, FILE_OK);
  d.make_dir(u"sub");
  EXPECT_EQ(d.error, FILE_CREATE_ERROR);
  std::unique_ptr<o_dir> sub(d.open_subdir(u"sub"));
  ASSERT_TRUE(sub);
  std::unique_ptr<o_file> inner(sub->create(u"inner"));
  EXPECT_TRUE(inner);
  inner.reset();
  // The directory still holds "inner"; only after that is removed through `sub` does the same call
  // succeed.
  d.remove_dir(u"sub");
  EXPECT_EQ(d.error, FILE_REMOVE_ERROR);  // not empty
  sub->remove(u"inner");
  d.remove_dir(u"sub");
  EXPECT_EQ(d.error, FILE_OK);
  EXPECT_EQ(d.reserved_forward(nullptr), 0);
  EXPECT_EQ(d.error, FILE_UNSUPPORTED);
}

TEST(PosixFiles, OpenParentOfMovesToTheLeaf) {
  fixture::temp_dir t;
  posix_dir d(t.path());
  std::u16string path = u"x/y/leaf.txt";
  // p points into `path`, which must stay alive and unchanged. open_parent_of moves p past the
  // last separator, from "x/y/leaf.txt" to "leaf.txt".
  const char16_t* p = path.c_str();
  std::unique_ptr<posix_dir> parent(d.open_parent_of(&p));
  // x and y were never made, so opening the parent does not require it to exist.
  ASSERT_TRUE(parent);
  EXPECT_EQ(std::u16string(p), u"leaf.txt");
  EXPECT_EQ(parent->byte_path(), t.path() + "/x/y");
  const char16_t* plain = u"file";
  // Without a separator the parent is the directory itself and the pointer stays where it was.
  std::unique_ptr<posix_dir> same(d.open_parent_of(&plain));
  EXPECT_EQ(same->byte_path(), t.path());
  EXPECT_EQ(std::u16string(plain), u"file");
}

TEST(PosixFiles, LinksResolveToTheirTargetAndLoopsFail) {
  fixture::temp_dir t;
  support::write_file(t.file("target"), "t");
  // The links form a chain, l2 to l1 to target, with relative targets that count from the
  // directory holding the link. loop-a and loop-b name each other and never reach a file.
  ASSERT_EQ(::symlink("target", t.file("l1").c_str()), 0);
  ASSERT_EQ(::symlink("l1", t.file("l2").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b", t.file("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", t.file("loop-b").c_str()), 0);
  posix_dir d(t.path());
  std::unique_ptr<i_dir::iterator> it(d.find(u"l2"));
  ASSERT_TRUE(it);
  // find() reports the link itself; following it is left to resolve_link.
  EXPECT_EQ(it->type(), ENTRY_SYMLINK);
  i_dir* dir = nullptr;
  dir_identifier* id = nullptr;
  ASSERT_TRUE(it->resolve_link(&dir, &id));
  // resolve_link hands both objects to the caller, so they get owners at once. The later calls
  // reuse dir and id only as output arguments.
  std::unique_ptr<i_dir> owned_dir(dir);
  std::unique_ptr<dir_identifier> owned_id(id);
  EXPECT_EQ(static_cast<posix_dir*>(dir)->byte_path(), t.path());
  std::unique_ptr<i_dir::iterator> target(dir->find(id));
  ASSERT_TRUE(target);
  // A regular file, not another link, shows that the whole chain was followed.
  EXPECT_EQ(target->type(), ENTRY_REGULAR);

  std::unique_ptr<i_dir::iterator> loop(d.find(u"loop-a"));
  ASSERT_TRUE(loop);
  EXPECT_FALSE(loop->resolve_link(&dir, &id));
  EXPECT_EQ(loop->error, FILE_CANNOT_OPEN);
  // A regular file is no link.
  std::unique_ptr<i_dir::iterator> plain(d.find(u"target"));
  EXPECT_FALSE(plain->resolve_link(&dir, &id));
}

TEST(PosixFiles, SpaceOfTheFileSystem) {
  fixture::temp_dir t;
  posix_dir d(t.path());
  uint64_t total = 0, free = 0, avail = 0;
  d.space(&total, &free, &avail);
  EXPECT_EQ(d.error, FILE_OK);
  EXPECT_GT(total, 0u);
  // File systems may reserve blocks for the superuser, so the space open to ordinary users can be
  // less than the free space.
  EXPECT_GE(free, avail);
  posix_dir missing(t.file("none"));
  missing.space(&total, &free, &avail);
  EXPECT_EQ(missing.error, FILE_READ_ERROR);
  // The variables still held the first call's values, so a sum of 0 shows that the failing call
  // cleared them.
  EXPECT_EQ(total + free + avail, 0u);
}

// The interfaces' defaults: control, label, separators.
TEST(PosixFiles, InterfaceDefaults) {
  fixture::temp_dir t;
  posix_dir d(t.path());
  password_request request;
  d.control(&request);
  EXPECT_EQ(d.error, FILE_UNSUPPORTED);
  d.error = FILE_READ_ERROR;
  d.control(&request);
  EXPECT_EQ(d.error, FILE_READ_ERROR);  // an earlier error stays
  char16_t label[4] = {u'x', u'x', 0, 0};
  // The error is still FILE_READ_ERROR at this point. Unlike control(), label() replaces it with
  // FILE_UNSUPPORTED, and it empties the buffer as well.
  d.label(label, 4);
  EXPECT_EQ(label[0], 0);
  EXPECT_EQ(d.error, FILE_UNSUPPORTED);
  EXPECT_TRUE(d.is_separator(u'/'));
  EXPECT_FALSE(d.is_separator(u'\\'));
  EXPECT_EQ(d.separator(), u'/');
  EXPECT_EQ(d.reserved_mask(), 15);
  // path() ends in a separator, and the root must not get a second one.
  EXPECT_EQ(std::u16string(d.path()), u16(t.path() + "/"));
  EXPECT_EQ(std::u16string(posix_dir("/").path()), u"/");
}

TEST(PosixFiles, CurrentDirIsTheWorkingDirectory) {
  char buffer[4096];
  ASSERT_TRUE(::getcwd(buffer, sizeof buffer));
  // The absolute path from getcwd replaces the "/" base, so join only normalises it.
  EXPECT_EQ(current_dir()->byte_path(), posix_dir::join("/", buffer));
  // Repeated calls return the same object.
  EXPECT_EQ(current_dir(), current_dir());
}
