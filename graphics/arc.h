// Integer rasteriser of elliptical arcs and pie slices: the sector as a region of boxes,
// an integer ellipse stepper and the triangles of a pie's straight edges.
#pragma once

#include <cstdint>

#include "graphics/context.h"

struct GrArcTriangle {
  GrPoint p[3];
};

struct GrArcStepper {
  int left, top, right, bottom;
  int boxTop;
  GrRegion region;  // sector boxes intersected with the clip, device coordinates
  int64_t A, B, T, U, E;
  int cuts = 0;
  GrArcTriangle tri[2];

  // Next point set (outline); false when finished. The stepper keeps stepping outward
  // in narrow boxes until the top row is reached.
  bool step();
  // One row step of a fill: every inward step at once, then one row outward; false when
  // the top row has been reached.
  bool stepRow();
};

// Box (X, Y, W, H) in device coordinates; angles in 1/64 degree counter-clockwise from
// 3 o'clock. Leaves the region empty for W < 1 or H < 1.
void arc_region(GrArcStepper* s, int X, int Y, int W, int H, int start, int extent,
                const GrRegion& clip);
