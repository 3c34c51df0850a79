// The ext2 operations (a volume without a journal) against their peers.
//
// An ext2 volume (2 GiB by default) is made by mke2fs from a tree of 4 MiB files that
// fills it to about 90 %, and every other file is then deleted with debugfs, so that the
// used blocks lie in holes over the whole volume. Each run takes two fresh copies of it,
// one for ours and one for the peer (a copy row a third, for its bound), and
//   a. copies it to another image file, against dd copying its data span there (dd of
//      its used bytes in one stream printed beside it),
//   b. grows it in place by half, against resize2fs,
//   c. shrinks it in place to 60 %: the blocks of its upper part move down into the
//      holes, against resize2fs,
//   d. moves it past its own end inside its image, so that every used block moves,
//      against dd of its data span inside the same file, its result judged too.
// The copy and the move work on images with every sector written, as a real disk.
// Each line gives min / median / max of the seconds of ours and of the peer, and of the
// ratio of each pair (below 1: ours faster); each result of ours is judged by e2fsck -fn.
// A line passes when every run was clean and the median ratio is at most 1. The memory
// of a huge volume is measured by the ext3 bench: both kinds take the same road but for
// the journal.
// The runs use the page cache as it is (no cache is dropped, the copies are flushed
// before each run): the figures compare ours and the peer under the same conditions,
// they are not disk speeds.
//
// Usage: resizer_ext2_nojournal_relocation_bench [directory] [runs] [volume MiB] [0 copy]
//   defaults: /tmp, 3, 2048; `0 copy` at the end runs the copy rows alone. Needs mke2fs,
//   debugfs, resize2fs and e2fsck; the images are removed afterwards (the populated
//   image and its two copies take about 1.5 times the volume, on the copy and move rows,
//   whose copies are written whole, up to 6 times).
#include <cstdio>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"

namespace {

using namespace bench;

int rates(const std::string& dir, int runs, uint32_t volumeMiB, bool copyOnly)
{
    return ext_rates(dir, runs, volumeMiB, FS_EXT2, "mke2fs -q -F -t ext2 -b 4096 -I 128 -O ^resize_inode,^dir_index ",
                     copyOnly);
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments args = start(argc, argv, 3, 2048, 0, {RegisterExt2fsProcessor, RegisterExt3fsProcessor});
    const int status = rates(args.dir, args.runs, args.sizeMiB, args.copyOnly);
    std::puts(status ? "FAIL" : "PASS");
    return status;
}
