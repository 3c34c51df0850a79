/*
 * Runs a work object that the application names by a number: the number is looked up among the
 * living objects, and the object found is run, its failure reported and the object deleted.
 */
#include "engine/external_op.h"

#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/live_objects.h"
#include "engine/volume_cache.h"

namespace {

live_objects<external_operation>& registry()
{
    // Built on first use, so even an object constructed during static initialisation can register.
    static live_objects<external_operation> live;
    return live;
}

} // namespace

external_operation::external_operation() { registry().add(this); }

external_operation::~external_operation() { registry().remove(this); }

external_operation* find_external_operation(uintptr_t value) { return registry().find(value); }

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
        report_fs_error(0, 0, PLACE_EXTERNAL_OPERATION, r);
        c.lastError = ERR_CHECK_FAILED;
    }
    // The destructor also removes the object from the registry.
    delete op;
}
