#include "resizer/generic/processors.h"

#include <atomic>

#include "resizer/generic/error.h"

namespace resizer {

namespace {
// Written at start-up, read by every operation afterwards.
std::atomic<ProcessorFactory> factories[FS_KIND_SLOTS];
std::atomic<uint32_t> capabilities[FS_KIND_SLOTS];
std::atomic<SignatureTest> signatures[FS_KIND_SLOTS];
} // namespace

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
    if ((ProcessorCapabilities(kind) & needed) != needed)
        throw Error(ErrNotSupported);
}

ProcessorFactory ProcessorFactoryOf(uint32_t kind)
{
    return kind < FS_KIND_SLOTS ? factories[kind].load() : nullptr;
}

} // namespace resizer
