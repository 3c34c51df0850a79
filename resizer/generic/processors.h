// The processor factory table and the registration of every file-system kind.
//
// Each processor defines its own Register...Processor function beside its class, which
// installs its factory and declares its capabilities with RegisterProcessorFactory. A kind nobody registered keeps an
// empty slot.
#pragma once

#include "resizer/generic/records.h"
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
