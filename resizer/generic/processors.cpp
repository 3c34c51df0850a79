#include "resizer/generic/processors.h"

#include <atomic>

namespace resizer {

namespace {
// Written at start-up, read by every operation afterwards.
std::atomic<ProcessorFactory> factories[FS_KIND_SLOTS];
} // namespace

void RegisterProcessorFactory(uint32_t kind, ProcessorFactory factory)
{
    if (kind < FS_KIND_SLOTS)
        factories[kind].store(factory);
}

ProcessorFactory ProcessorFactoryOf(uint32_t kind)
{
    return kind < FS_KIND_SLOTS ? factories[kind].load() : nullptr;
}

} // namespace resizer
