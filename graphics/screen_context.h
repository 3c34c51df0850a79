// Factories of the framebuffer context families (clip in screen coordinates).
#pragma once

#include "graphics/context.h"

GrContext* new_screen_context8(const GrRegion& clip, int originX, int originY);
GrContext* new_screen_context15(const GrRegion& clip, int originX, int originY);
GrContext* new_screen_context16(const GrRegion& clip, int originX, int originY);
GrContext* new_screen_context24(const GrRegion& clip, int originX, int originY);
GrContext* new_screen_context32(const GrRegion& clip, int originX, int originY);
// The same with red in the low byte of a pixel.
GrContext* new_screen_context24_red_low(const GrRegion& clip, int originX, int originY);
GrContext* new_screen_context32_red_low(const GrRegion& clip, int originX, int originY);
