// The order of the sector writes of a FILE record rewritten where it lies. Every state
// between two writes is checked as the volume's readers would see it: the record must
// pass our validation, name the attributes of the old or the new record and give each of
// them the old or the new header fields and value; a stream may map each cluster to its
// old or its new place, which both hold its data until the relocation ends.
//
// The search is small: at each step, a sector written whole as the new record has it,
// when the state it leaves is sound, else a sector whose bytes the record in place does
// not use filled ahead with the new record's. A run list that crosses the sector boundary
// and changes on both sides cannot be rewritten so (each half's runs are counted from the
// other's last cluster): the new run list is then first written behind the bytes the old
// record uses, the attribute's header pointed at it in one write of the first sector, and
// from there the record reaches its new layout the same way.
#include "resizer/ntfs/fs_ntfs_rewrite.h"

#include <algorithm>
#include <cstring>

#include "resizer/ntfs/fs_ntfs.h"

namespace resizer::ntfs {

namespace {

constexpr uint32_t Stride = 512;

uint32_t align8(uint32_t v) { return (v + 7) & ~7u; }

void append(std::vector<uint8_t>& to, const uint8_t* from, size_t n) { to.insert(to.end(), from, from + n); }

// A compressed or sparse non-resident attribute has its compressed size at 0x40: its
// header is 72 bytes long.
bool has_compressed_size(const uint8_t* a) { return (AttrFlags(a) & 0x80FF) != 0; }

// The header fields of an attribute that its meaning depends on: all of the header but
// its length and the offsets of its name, value or runs.
std::vector<uint8_t> header_fields(const uint8_t* a)
{
    std::vector<uint8_t> f;
    append(f, a + AttFlags, 4); // flags, instance
    if (!AttrNonResident(a)) {
        append(f, a + AttValueLength, 4);
        append(f, a + 0x16, 2); // indexed flag
        return f;
    }
    append(f, a + AttHighestVcn, 8);
    append(f, a + 0x22, 2); // compression unit
    append(f, a + AttAllocatedSize, 24);
    if (has_compressed_size(a))
        append(f, a + 0x40, 8);
    return f;
}

// The LCN of `vcn` in `runs` (Sparse in a hole), with the clusters left in its run; false
// beyond the runs.
template <typename Run>
bool lcn_at(const std::vector<Run>& runs, uint64_t vcn, uint32_t& lcn, uint64_t& rest)
{
    auto it = std::upper_bound(runs.begin(), runs.end(), vcn, [](uint64_t v, const Run& r) { return v < r.vcn; });
    if (it == runs.begin())
        return false;
    --it;
    if (vcn >= it->vcn + it->length)
        return false;
    const uint64_t into = vcn - it->vcn;
    lcn = it->lcn == StoredRunlist::Sparse ? it->lcn : static_cast<uint32_t>(it->lcn + into);
    rest = it->length - into;
    return true;
}

} // namespace

RewriteOrder::RewriteOrder(NTFSProcessor& processor, const uint8_t* before, const uint8_t* after, uint32_t sectors)
    : processor_(processor), sectors_(sectors), size_(sectors * Stride), before_(before, before + sectors * Stride),
      after_(after, after + sectors * Stride)
{
    if (sectors < 2 || !FileRecord::ApplyFixupsOnRead(before_.data(), sectors) ||
        !FileRecord::ApplyFixupsOnRead(after_.data(), sectors) || !Decode(before_, old_) || !Decode(after_, new_))
        return;
    bothRead_ = true;
    Image state = before_;
    if (Reach(state, after_)) {
        found_ = true;
        return;
    }
    // A run list that changes on both sides of a sector boundary: through a layout that
    // keeps the new one behind what the old record uses.
    const uint32_t first = Get16(after_.data() + RecAttrOffset);
    for (uint32_t at = first; at + 8 <= size_ && AttrType(&after_[at]) != AttrEnd; at += AttrLength(&after_[at])) {
        if (!AttrNonResident(&after_[at]))
            continue;
        const Image behind = BehindOld(at);
        state = before_;
        writes_.clear();
        if (behind.empty() || !Reach(state, behind))
            continue;
        // Laid out as `after` when that can be reached, else left behind the old bytes.
        Reach(state, after_);
        found_ = true;
        return;
    }
    writes_.clear();
}

bool RewriteOrder::InSector(uint32_t i, uint32_t sector) const
{
    // The last word of every sector is kept in the update sequence array, in sector 0.
    if (i % Stride >= Stride - 2)
        return sector == 0;
    return i / Stride == sector;
}

RewriteOrder::Image RewriteOrder::OnDisk(const Image& image) const
{
    Image disk = image;
    FileRecord::ApplyFixupsOnWrite(disk.data(), sectors_, FileRecord::Stamp::Kept);
    return disk;
}

bool RewriteOrder::Decode(const Image& image, Meaning& meaning) const
{
    meaning = {};
    FileRecord record(processor_);
    try {
        record.Read(0, OnDisk(image).data());
    } catch (const Error&) {
        return false;
    }
    const uint8_t* d = record.Data();
    append(meaning.fields, d + RecSequence, 4);  // sequence, link count
    append(meaning.fields, d + RecFlags, 2);
    append(meaning.fields, d + RecBaseRecord, 10); // base record, next instance
    if (!record.InUse())
        return true;
    try {
        for (uint8_t* a = record.Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
            Attribute x;
            append(x.key, a, 4);
            append(x.key, AttrName(a), 2u * AttrNameLength(a));
            x.fields = header_fields(a);
            x.resident = !AttrNonResident(a);
            if (x.resident) {
                append(x.value, AttrValue(a), AttrValueLength(a));
            } else {
                append(x.key, a + AttLowestVcn, 8);
                const uint64_t lowest = Get64(a + AttLowestVcn), highest = Get64(a + AttHighestVcn);
                uint64_t vcn = lowest;
                // Beyond the volume's end too: the record may name clusters of the old
                // volume or of the new one; the comparison bounds them.
                RunlistReader reader(processor_, a, 0xFFFFFFFFu);
                uint32_t lcn, length;
                while (reader.Next(lcn, length)) {
                    x.runs.push_back({vcn, lcn, length});
                    vcn += length;
                }
                // The runs must describe the attribute's clusters, no more and no fewer.
                if (vcn != (highest + 1 >= lowest ? highest + 1 : lowest))
                    return false;
            }
            meaning.attributes.push_back(std::move(x));
        }
    } catch (const Error&) {
        return false;
    }
    return true;
}

bool RewriteOrder::Acceptable(const Image& state) const
{
    Meaning m;
    if (!Decode(state, m))
        return false;
    if (m.fields != old_.fields && m.fields != new_.fields)
        return false;
    auto keys = [](const Meaning& x) {
        std::vector<std::vector<uint8_t>> k;
        for (const Attribute& a : x.attributes)
            k.push_back(a.key);
        return k;
    };
    if (keys(m) != keys(old_) && keys(m) != keys(new_))
        return false;
    auto find = [](const Meaning& x, const std::vector<uint8_t>& key) -> const Attribute* {
        for (const Attribute& a : x.attributes)
            if (a.key == key)
                return &a;
        return nullptr;
    };
    for (const Attribute& a : m.attributes) {
        const Attribute* o = find(old_, a.key);
        const Attribute* n = find(new_, a.key);
        auto same = [&](const Attribute* x) {
            return x && x->resident == a.resident && x->fields == a.fields && (!a.resident || x->value == a.value);
        };
        if (!same(o) && !same(n))
            return false;
        if (a.resident)
            continue;
        // Each cluster where the old or the new record has it.
        const uint64_t end = a.runs.empty() ? 0 : a.runs.back().vcn + a.runs.back().length;
        for (uint64_t vcn = a.runs.empty() ? 0 : a.runs.front().vcn; vcn < end;) {
            uint32_t lcn = 0, other = 0;
            uint64_t rest = 0, otherRest = 0, step;
            lcn_at(a.runs, vcn, lcn, rest);
            step = rest;
            bool matched = false;
            for (const Attribute* x : {o, n}) {
                if (!x || x->resident || !lcn_at(x->runs, vcn, other, otherRest))
                    continue;
                step = std::min(step, otherRest);
                matched |= other == lcn;
            }
            if (!matched)
                return false;
            // Within `step` clusters every run involved goes on without a break, so the
            // match found at `vcn` holds for all of them.
            vcn += step;
        }
    }
    return true;
}

std::vector<bool> RewriteOrder::Used(const Image& image) const
{
    std::vector<bool> used(size_, true);
    const uint32_t inUse = Get32(image.data() + RecBytesInUse);
    if (!(Get16(image.data() + RecFlags) & RecordInUse) || inUse > size_)
        return used;
    auto unuse = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to && i < size_; ++i)
            used[i] = false;
    };
    unuse(inUse, size_);
    for (uint32_t at = Get16(image.data() + RecAttrOffset); at + 8 <= inUse;) {
        const uint8_t* a = image.data() + at;
        const uint32_t length = AttrLength(a);
        if (AttrType(a) == AttrEnd || length == 0 || at + length > inUse)
            break;
        if (!AttrNonResident(a)) {
            unuse(at + Get16(a + AttValueOffset) + AttrValueLength(a), at + length);
        } else {
            // Between the header (and its name) and the runs, and after their end.
            uint32_t header = has_compressed_size(a) ? 72 : 64;
            if (AttrNameLength(a))
                header = std::max<uint32_t>(header, Get16(a + AttNameOffset) + 2u * AttrNameLength(a));
            const uint32_t pairs = Get16(a + AttMappingPairs);
            unuse(at + header, at + pairs);
            uint32_t p = at + pairs;
            while (p < at + length && image[p] != 0)
                p += 1 + (image[p] & 0x0F) + (image[p] >> 4);
            unuse(p + 1, at + length);
        }
        at += length;
    }
    return used;
}

bool RewriteOrder::Reach(Image& state, const Image& target)
{
    const Image start = state;
    const size_t written = writes_.size();
    const Image goal = OnDisk(target);
    for (int step = 0; step < 4 * static_cast<int>(sectors_); ++step) {
        const Image disk = OnDisk(state);
        if (disk == goal)
            return true;
        bool moved = false;
        // A sector written whole as the target has it, then one whose unused bytes take
        // the target's.
        for (int ahead = 0; ahead < 2 && !moved; ++ahead) {
            const std::vector<bool> used = Used(state);
            for (uint32_t s = 0; s < sectors_ && !moved; ++s) {
                Image next = state;
                for (uint32_t i = 0; i < size_; ++i)
                    if (InSector(i, s) && (!ahead || !used[i]))
                        next[i] = target[i];
                const Image nextDisk = OnDisk(next);
                const size_t at = static_cast<size_t>(s) * Stride;
                if (std::equal(nextDisk.begin() + at, nextDisk.begin() + at + Stride, disk.begin() + at) ||
                    !Acceptable(next))
                    continue;
                writes_.push_back({s, std::vector<uint8_t>(nextDisk.begin() + at, nextDisk.begin() + at + Stride)});
                state = std::move(next);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    state = start;
    writes_.resize(written);
    return false;
}

RewriteOrder::Image RewriteOrder::BehindOld(uint32_t at) const
{
    const uint8_t* a = after_.data() + at;
    const uint32_t length = AttrLength(a), pairs = Get16(a + AttMappingPairs);
    const uint32_t inUse = Get32(after_.data() + RecBytesInUse);
    if (at + length > inUse)
        return {};
    uint32_t end = at + pairs;
    while (end < at + length && after_[end] != 0)
        end += 1 + (after_[end] & 0x0F) + (after_[end] >> 4);
    if (end >= at + length)
        return {};
    const uint32_t runBytes = end + 1 - (at + pairs);
    const uint32_t behind = align8(std::max(Get32(before_.data() + RecBytesInUse), at + pairs));
    const uint32_t newLength = align8(behind + runBytes - at);
    const uint32_t rest = inUse - (at + length);
    if (static_cast<uint64_t>(at) + newLength + rest > size_ || behind - at > 0xFFFF)
        return {};
    // What lies between the header and the runs is the old record's, so that the sectors
    // of the second half need no write there.
    Image image = before_;
    std::copy(after_.begin(), after_.begin() + at + pairs, image.begin());
    std::copy(after_.begin() + at + pairs, after_.begin() + end + 1, image.begin() + behind);
    std::fill(image.begin() + behind + runBytes, image.begin() + at + newLength, 0);
    std::copy(after_.begin() + at + length, after_.begin() + inUse, image.begin() + at + newLength);
    uint8_t* x = image.data() + at;
    Put32(x + AttLength, newLength);
    Put16(x + AttMappingPairs, static_cast<uint16_t>(behind - at));
    Put32(image.data() + RecBytesInUse, at + newLength + rest);
    return image;
}

} // namespace resizer::ntfs
