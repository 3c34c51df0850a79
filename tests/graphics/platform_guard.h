// Included by every graphics test: before any test runs, every platform operation is
// replaced by a refusal, so that no test reaches the machine's console, framebuffer, VGA
// ports, gpm or "halt". Each test then installs the emulations it needs.
#pragma once

#include "graphics/platform.h"

namespace grtest {
inline const bool platform_guarded = (gr_platform_guard(), true);
}
