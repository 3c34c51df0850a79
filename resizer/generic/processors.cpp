/*
 * Keeps, for each file-system kind, a factory, capability bits, a cheap signature test and up to
 * four marks in parallel tables indexed by kind. Registrations fill the tables at start-up, before
 * operations look them up. The factory decides whether a kind counts: both volume scans pass over
 * slots without one, whatever test or marks remain there.
 */
#include "resizer/generic/processors.h"

#include <atomic>
#include <cstring>

#include "resizer/generic/error.h"

namespace resizer {

namespace {
// Written at start-up, read by every operation afterwards.
std::atomic<ProcessorFactory> factories[FS_KIND_SLOTS];
std::atomic<uint32_t> capabilities[FS_KIND_SLOTS];
std::atomic<SignatureTest> signatures[FS_KIND_SLOTS];
constexpr uint32_t MARKS_PER_KIND = 4;
SignatureMark marks[FS_KIND_SLOTS][MARKS_PER_KIND];
std::atomic<uint32_t> markCounts[FS_KIND_SLOTS];

bool SameMark(const SignatureMark& a, const SignatureMark& b)
{
    return a.offset == b.offset && a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}
} // namespace

void RegisterSignatureMarks(uint32_t kind, std::initializer_list<SignatureMark> list)
{
    // A list of five is dropped whole, leaving the kind's earlier marks and count standing.
    if (kind >= FS_KIND_SLOTS || list.size() > MARKS_PER_KIND)
        return;
    uint32_t n = 0;
    for (const SignatureMark& m : list)
        marks[kind][n++] = m;
    // Stored after the marks, so on a first registration a reader of the count finds them written.
    markCounts[kind].store(n);
}

int VolumeMarks(SignatureMark* out, uint32_t capacity)
{
    uint32_t n = 0;
    for (uint32_t kind = 1; kind < FS_KIND_SLOTS; ++kind) {
        if (!factories[kind].load())
            continue;
        uint32_t count = markCounts[kind].load();
        if (!signatures[kind].load() || count == 0)
            return -1;
        for (uint32_t i = 0; i < count; ++i) {
            const SignatureMark& m = marks[kind][i];
            bool known = false;
            for (uint32_t j = 0; j < n && !known; ++j)
                known = SameMark(out[j], m);
            if (known)
                continue;
            // Duplicates were passed over above, so a full `out` fails only on a new mark; a
            // shortened list would miss volumes.
            if (n == capacity)
                return -1;
            out[n++] = m;
        }
    }
    return int(n);
}

void RegisterSignatureTest(uint32_t kind, SignatureTest test)
{
    if (kind < FS_KIND_SLOTS)
        signatures[kind].store(test);
}

SignatureTest SignatureTestOf(uint32_t kind) { return kind < FS_KIND_SLOTS ? signatures[kind].load() : nullptr; }

bool MayBeginVolume(SignatureView& place)
{
    for (uint32_t kind = 1; kind < FS_KIND_SLOTS; ++kind) {
        if (!factories[kind].load())
            continue;
        SignatureTest test = signatures[kind].load();
        if (!test || test(place))
            return true;
    }
    // Asked last, because the tests' own reads may meet the bad sector.
    return place.Unreadable();
}

void RegisterProcessorFactory(uint32_t kind, ProcessorFactory factory, uint32_t caps)
{
    if (kind < FS_KIND_SLOTS) {
        capabilities[kind].store(factory ? caps : 0);
        factories[kind].store(factory);
    }
}

uint32_t ProcessorCapabilities(uint32_t kind)
{
    return kind < FS_KIND_SLOTS ? capabilities[kind].load() : 0;
}

void RequireCapabilities(uint32_t kind, uint32_t needed)
{
    // All bits must be present: needed 6 against declared 2 leaves 2 and throws, while needed 0
    // passes even an empty slot.
    if ((ProcessorCapabilities(kind) & needed) != needed)
        throw Error(ErrNotSupported);
}

ProcessorFactory ProcessorFactoryOf(uint32_t kind)
{
    return kind < FS_KIND_SLOTS ? factories[kind].load() : nullptr;
}

} // namespace resizer
