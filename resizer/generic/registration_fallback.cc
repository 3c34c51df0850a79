// Do-nothing registrations for kinds whose processor is not built in. This unit is a
// library of its own that links after the file-system engine: the linker takes one of
// these weak definitions only when no processor defines the real registration.
#include "resizer/generic/processors.h"

#define RESIZER_FALLBACK(name) __attribute__((weak)) void name() {}

RESIZER_FALLBACK(RegisterNoFSProcessor)
RESIZER_FALLBACK(RegisterReiserFSProcessor)
RESIZER_FALLBACK(RegisterExt3fsProcessor)
RESIZER_FALLBACK(RegisterExt2fsProcessor)
RESIZER_FALLBACK(RegisterNTFSProcessor)
RESIZER_FALLBACK(RegisterHPFSProcessor)
RESIZER_FALLBACK(RegisterFAT16Processor)
RESIZER_FALLBACK(RegisterFAT32Processor)
RESIZER_FALLBACK(RegisterLinuxSwapProcessor)
