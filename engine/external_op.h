// The operation object an application hands to ATTR_EXTERNAL_OPERATION: work of its
// own (an image written, a disk surface read) that the engine runs with its stop flag
// and its sub-progress call-back, and then deletes.
//
// The value arrives as a number. Every object registers itself while it lives, so that
// the engine only ever calls an object it knows: a null value or one that names no
// living object is refused without being followed.
#pragma once

#include <cstdint>

#include "engine/records.h"

class external_operation {
public:
    external_operation();
    virtual ~external_operation();
    external_operation(const external_operation&) = delete;
    external_operation& operator=(const external_operation&) = delete;

    // Does the work; null on success, a record on failure (ErrCanceled when stopped).
    // `stop` is the engine's stop byte, polled during the work.
    virtual const ErrorRecord* run(const uint8_t* stop, void (*subprogress)(uint32_t done, uint32_t total)) = 0;
};

// The living object at this address, or null.
external_operation* find_external_operation(uintptr_t value);

// ATTR_EXTERNAL_OPERATION: runs and deletes the object. A null or unknown value gives
// ERR_NO_COMPUTER; a failure other than a stop goes to the error call-back and gives
// ERR_CHECK_FAILED.
void run_external_operation(uintptr_t value);
