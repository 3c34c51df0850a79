// The stamp a full check leaves in a volume's record: an FNV-1a digest of what names
// the volume's layout, by which planning sees whether the disk still holds the volume
// the record was made from. Never 0, which stands for "no stamp".
#pragma once

#include <cstddef>
#include <cstdint>

namespace resizer {

class Digest {
public:
    void Bytes(const uint8_t* data, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            h_ = (h_ ^ data[i]) * 16777619u;
    }
    // A 32-bit value, low byte first.
    void Word(uint32_t v)
    {
        for (int k = 0; k < 4; ++k, v >>= 8)
            h_ = (h_ ^ (v & 0xFF)) * 16777619u;
    }
    uint32_t Stamp() const { return h_ ? h_ : 1; }

private:
    uint32_t h_ = 2166136261u;
};

} // namespace resizer
