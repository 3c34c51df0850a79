// Volumes whose first sector is lost, as their backup boot sectors name them.
//
// A recogniser that reads a backup boot sector (NTFS keeps one in its last sector, FAT32
// among its reserved sectors) learns where its volume begins: the backup's place less
// the distance the backup itself names. When the volume checks out from there although
// its own first sector holds no boot sector any more, the recogniser notes the place
// here; a later recogniser at that start then reads the boot sector from the backup, and
// a restore writes it back. A note is only a hint where to look: whoever uses it reads
// and checks the backup again, so a note that no longer holds finds nothing.
#pragma once

#include <cstdint>

class simpledisk;

namespace resizer {

// Notes that the volume beginning at sector `start` of `drive` has its boot sector's copy
// `copy` sectors later.
void NoteLostStart(const simpledisk* drive, uint32_t start, uint32_t copy);
// The distance from `start` to the copy of its boot sector, as noted; 0 when none.
uint32_t NotedBootCopy(const simpledisk* drive, uint32_t start);
// The start of the volume whose backup boot sector was noted at sector `lba`, or
// 0xFFFFFFFF when none.
uint32_t LostStartNamedAt(const simpledisk* drive, uint32_t lba);
// Forgets every note (a new engine, a test).
void ForgetLostStarts();

} // namespace resizer
