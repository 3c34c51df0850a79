// The order in which a FILE record of several sectors is rewritten where it lies, one
// sector a write, so that a disk that stops between two writes leaves a record that
// still says what the old one or the new one says.
#pragma once

#include <cstdint>
#include <vector>

namespace resizer {

class NTFSProcessor;

namespace ntfs {

// The sector writes that turn the on-disk image `before` of a record into `after` (both
// of `sectors` 512-byte sectors, stamped with the same update sequence number). After
// each write the record reads, holds the attributes of one of the two with the values of
// one of the two, and maps every cluster of each stream to the cluster the old or the new
// record gives it: while a relocation rewrites its records the data lies at both places.
//
// A change within one sector is one write. Otherwise the sectors are tried whole, and
// bytes the record in place does not use are filled ahead with the new record's; when
// a run list crosses the sector boundary and both of its halves change, the new run
// list is first put behind the old record's bytes and the attribute pointed at it, and
// the record is then laid out as `after` says in the old run list's place. A record
// that has no room for both run lists finds no order.
class RewriteOrder {
public:
    struct Write {
        uint32_t sector;
        std::vector<uint8_t> bytes; // 512, as the sector is to hold them
    };

    RewriteOrder(NTFSProcessor& processor, const uint8_t* before, const uint8_t* after, uint32_t sectors);

    bool Found() const { return found_; }
    // Whether the old and the new image both read as records: without an order between
    // two such, a stop may leave a record that says neither.
    bool BothRead() const { return bothRead_; }
    const std::vector<Write>& Writes() const { return writes_; }

private:
    using Image = std::vector<uint8_t>; // a record with its update sequence undone
    struct Run {
        uint64_t vcn;
        uint32_t lcn, length;
    };
    // What a record says: its header's fields, and each attribute's header fields with
    // its value (resident) or its runs (non-resident).
    struct Attribute {
        std::vector<uint8_t> key;    // type, name, lowest VCN
        std::vector<uint8_t> fields; // the header fields that are neither length nor offsets
        std::vector<uint8_t> value;
        std::vector<Run> runs;
        bool resident = true;
    };
    struct Meaning {
        std::vector<uint8_t> fields;
        std::vector<Attribute> attributes;
    };

    bool Decode(const Image& image, Meaning& meaning) const;
    // Whether `state` says what the old or the new record says (see above).
    bool Acceptable(const Image& state) const;
    // The bytes `image` depends on, each true.
    std::vector<bool> Used(const Image& image) const;
    // Whether logical byte i of a record lands in sector `sector` when it is written.
    bool InSector(uint32_t i, uint32_t sector) const;
    Image OnDisk(const Image& image) const;
    // Appends to `writes_` the writes from `state` to `target`; false when none found.
    bool Reach(Image& state, const Image& target);
    // `after` with one run list moved behind what `before` uses; empty when it does not fit.
    Image BehindOld(uint32_t attributeOffset) const;

    NTFSProcessor& processor_;
    const uint32_t sectors_, size_;
    Image before_, after_;
    Meaning old_, new_;
    std::vector<Write> writes_;
    bool found_ = false;
    bool bothRead_ = false;
};

} // namespace ntfs
} // namespace resizer
