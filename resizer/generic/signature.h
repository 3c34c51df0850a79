// The cheap test that comes before every recogniser: the first bytes of a place, as far as
// the caller has them at hand, tested in memory for the marks a kind's recogniser looks
// at first (boot-sector marks, a superblock magic, a swap signature). A kind whose test
// fails would refuse the place, so the place need not be opened as that kind; a test
// that passes says nothing more than that the recogniser must look.
//
// Header only: the disk engine and the search hand views to the file-system engine
// through its link table without linking it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace resizer {

class SignatureView {
public:
    explicit SignatureView(uint32_t sectorSize) : sectorSize_(sectorSize) {}
    virtual ~SignatureView() = default;

    uint32_t SectorSize() const { return sectorSize_; }
    // The `length` bytes at byte `offset` of the place, or null when they are not at
    // hand: beyond what the caller has, or in a sector that could not be read. A range
    // must lie inside one 512-byte piece, so that it lies inside one sector of any size.
    const uint8_t* Bytes(uint32_t offset, uint32_t length)
    {
        if (offset % 512 + length > 512)
            return nullptr;
        const uint8_t* sector = Sector(offset / sectorSize_);
        return sector ? sector + offset % sectorSize_ : nullptr;
    }
    // True when `text` (of `length` bytes) stands at `offset`.
    bool Holds(uint32_t offset, const char* text, uint32_t length)
    {
        const uint8_t* b = Bytes(offset, length);
        if (!b)
            return false;
        for (uint32_t i = 0; i < length; ++i)
            if (b[i] != static_cast<uint8_t>(text[i]))
                return false;
        return true;
    }
    // True when a sector asked for could not be read: a failed test then proves nothing,
    // and the recogniser must run to meet the read error itself.
    bool Unreadable() const { return unreadable_; }

protected:
    // Sector `index` of the place (0 = its first), or null (set `unreadable_` when it
    // could not be read).
    virtual const uint8_t* Sector(uint32_t index) = 0;
    bool unreadable_ = false;

private:
    uint32_t sectorSize_;
};

// A kind's test: false only when its recogniser would answer "not this kind" at the
// place. A view holds every byte the recogniser could read there; a byte it does not
// hold lies beyond the place, where the recogniser cannot look either (a view that met
// an unreadable sector says so instead).
using SignatureTest = bool (*)(SignatureView& place);

// A mark a kind's test cannot pass without: `length` bytes (1 to 4) at byte `offset` of
// the place, inside one 512-byte piece. A kind names the marks of its test so that a
// caller holding many places in memory (a whole chunk of a disk) can look for the few
// bytes first and run the tests only where a mark stands: the test passes only where at
// least one of its kind's marks does.
struct SignatureMark {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint8_t bytes[4] = {};
};

// The marks of a PC boot sector: a jump at its start and 55 AA at its end.
inline bool HasBootSignature(const uint8_t* s)
{
    return (s[0] == 0xE9 || s[0] == 0xEB) && s[510] == 0x55 && s[511] == 0xAA;
}
// The mark the tests of the kinds that begin with a boot sector look for.
constexpr SignatureMark BootSignatureMark{510, 2, {0x55, 0xAA}};

} // namespace resizer
