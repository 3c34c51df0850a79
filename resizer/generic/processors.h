// The processor factory table and the registration of every file-system kind.
//
// Each processor defines its own Register...Processor function beside its class, which
// installs its factory and declares its capabilities with RegisterProcessorFactory. A kind nobody registered keeps an
// empty slot.
#pragma once

#include <initializer_list>

#include "engine/records.h"
#include "resizer/generic/signature.h"

namespace resizer {

class FSProcessor;

using ProcessorFactory = FSProcessor* (*)();

// Installs the factory of a kind (slots 0 to 9) with what its processor can do (a set of
// FSCapability); a later call replaces the earlier one.
void RegisterProcessorFactory(uint32_t kind, ProcessorFactory factory, uint32_t capabilities);
// The factory of a kind, or null for an empty slot or a kind beyond the table.
ProcessorFactory ProcessorFactoryOf(uint32_t kind);
// The declared capabilities of a kind (none for an empty slot).
uint32_t ProcessorCapabilities(uint32_t kind);
// Throws Error(ErrNotSupported) unless the kind offers every capability of `needed`.
void RequireCapabilities(uint32_t kind, uint32_t needed);
// Installs the cheap test that comes before a kind's recogniser (null: none, the
// recogniser always runs). It stays until replaced, whatever factory the kind gets.
void RegisterSignatureTest(uint32_t kind, SignatureTest test);
SignatureTest SignatureTestOf(uint32_t kind);
// Names the marks of a kind's test (at most four; see SignatureMark). Keep them in step
// with the test: a test that passes where none of them stands loses finds.
void RegisterSignatureMarks(uint32_t kind, std::initializer_list<SignatureMark> marks);
// The marks of every registered kind (1 to 9), each once, into `out` (room for
// `capacity`); their number, or -1 when some kind has no test or names no marks (every
// place must then be tested).
int VolumeMarks(SignatureMark* out, uint32_t capacity);
// True when a volume of some registered kind (1 to 9) may begin at the place: the test
// of a kind passes, a kind has no test, or the view met a sector it could not read.
bool MayBeginVolume(SignatureView& place);

} // namespace resizer

// Registrations, one a kind.
void RegisterNoFSProcessor();
void RegisterReiserFSProcessor();
void RegisterExt3fsProcessor();
void RegisterExt2fsProcessor();
void RegisterNTFSProcessor();
void RegisterHPFSProcessor();
void RegisterFAT16Processor();
void RegisterFAT32Processor();
void RegisterLinuxSwapProcessor();
