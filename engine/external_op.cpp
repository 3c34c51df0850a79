#include "engine/external_op.h"

#include <mutex>
#include <unordered_set>

#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/volume_cache.h"

namespace {

// The objects alive now. Applications may make them on any thread.
std::mutex registry_mutex;
std::unordered_set<uintptr_t>& registry()
{
    static std::unordered_set<uintptr_t> live;
    return live;
}

} // namespace

external_operation::external_operation()
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    registry().insert(reinterpret_cast<uintptr_t>(this));
}

external_operation::~external_operation()
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    registry().erase(reinterpret_cast<uintptr_t>(this));
}

external_operation* find_external_operation(uintptr_t value)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    // Only compared, never followed, until it is known to be a living object.
    return registry().count(value) ? reinterpret_cast<external_operation*>(value) : nullptr;
}

void run_external_operation(uintptr_t value)
{
    engine_context& c = get_engine_context();
    external_operation* op = find_external_operation(value);
    if (!op) {
        c.lastError = ERR_NO_COMPUTER;
        return;
    }
    const ErrorRecord* r = op->run(engine_stop_byte(), call_subprogress_hook);
    // The record may belong to the object: report it before the object goes.
    if (r && r->code != ErrCanceled) {
        call_error_hook(0, 0, PLACE_EXTERNAL_OPERATION, r->code, r->text(), 0);
        c.lastError = ERR_CHECK_FAILED;
    }
    delete op;
}
