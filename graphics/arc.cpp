/*
 * Prepares an elliptical arc or pie: arc_region unions one trimmed box per quadrant touched, clips
 * the result and records the triangles beside the straight edges. It then seeds integer error
 * terms at the middle row, which step and stepRow update as they move outward, so arc_region must
 * run first.
 */
#include "graphics/arc.h"

#include <algorithm>
#include <cmath>

namespace {

// For odd sizes neighbouring quadrants share the middle line: W = 5 gives columns X+2 to X+4 on
// the right and X to X+2 on the left.
GrRect quadrantBox(int q, int X, int Y, int W, int H) {
  q &= 3;
  GrRect r;
  if (q == 0 || q == 3) { r.x1 = X + W / 2; r.x2 = X + W; }
  else { r.x1 = X; r.x2 = X + (W + 1) / 2; }
  if (q == 0 || q == 1) { r.y1 = Y; r.y2 = Y + (H + 1) / 2; }
  else { r.y1 = Y + H / 2; r.y2 = Y + H; }
  return r;
}

GrPoint arcPoint(int a, int X, int Y, int W, int H) {
  // A half turn is 180 * 64 = 11520 units; scaling by W - 1 keeps the point inside the box, so
  // angle 0 with W = 11 gives X + 10.
  double t = a * M_PI / 11520.0;
  GrPoint p;
  p.x = int16_t(X + int(((W - 1) * (std::cos(t) + 1) + 1) / 2));
  p.y = int16_t(Y + int(((H - 1) * (1 - std::sin(t)) + 1) / 2));
  return p;
}

GrPoint centreCorner(int q, int X, int Y, int W, int H) {
  GrRect b = quadrantBox(q, X, Y, W, H);
  q &= 3;
  GrPoint z;
  z.x = int16_t((q == 0 || q == 3) ? b.x1 : b.x2 - 1);
  z.y = int16_t((q == 0 || q == 1) ? b.y2 - 1 : b.y1);
  return z;
}

}  // namespace

void arc_region(GrArcStepper* s, int X, int Y, int W, int H, int start, int extent,
                const GrRegion& clip) {
  s->region.setRect(GrRect{0, 0, 0, 0});
  s->cuts = 0;
  s->boxTop = Y;
  if (W < 1 || H < 1) return;
  int end;
  if (extent > -23040 && extent < 23040) {
    if (extent < 0) { start += extent; extent = -extent; }
    // Wraps into 0 to 23039, negatives too: -1 becomes 23039 and -23040 becomes 0.
    start = start >= 0 ? start % 23040 : 23039 - ((-start - 1) % 23040);
    end = start + extent;
  } else {
    start = 0;
    end = 23040;
  }
  int qs = start / 5760, qe = end / 5760;
  bool cutStart = start % 5760 != 0, cutEnd = end % 5760 != 0;
  GrPoint ps = arcPoint(start, X, Y, W, H), pe = arcPoint(end, X, Y, W, H);
  for (int q = qs; q <= qe; ++q) {
    // An end exactly on a quadrant boundary adds no box: 0 to 5760 uses quadrant 0 alone.
    if (q == qe && !cutEnd) break;
    GrRect b = quadrantBox(q, X, Y, W, H);
    int m = q & 3;
    if (q == qs && cutStart) {
      if (m <= 1) b.x2 = std::min(b.x2, ps.x + 1); else b.x1 = std::max(b.x1, int(ps.x));
      if (m == 0 || m == 3) b.y2 = std::min(b.y2, ps.y + 1); else b.y1 = std::max(b.y1, int(ps.y));
    }
    if (q == qe && cutEnd) {
      if (m <= 1) b.x1 = std::max(b.x1, int(pe.x)); else b.x2 = std::min(b.x2, pe.x + 1);
      if (m == 0 || m == 3) b.y1 = std::max(b.y1, int(pe.y)); else b.y2 = std::min(b.y2, pe.y + 1);
    }
    s->region.unionRect(b);
  }
  s->region.intersect(clip);
  // Triangles of the straight edges, for pies.
  if (cutStart && cutEnd && qs == qe) {
    s->tri[s->cuts++] = GrArcTriangle{{centreCorner(qs, X, Y, W, H), ps, pe}};
  } else {
    if (cutStart) {
      GrPoint z = centreCorner(qs, X, Y, W, H);
      // The third corner makes a right triangle that fills the wedge the trimmed box leaves out.
      GrPoint c = (qs & 1) == 0 ? GrPoint{z.x, ps.y} : GrPoint{ps.x, z.y};
      s->tri[s->cuts++] = GrArcTriangle{{z, ps, c}};
    }
    if (cutEnd) {
      GrPoint z = centreCorner(qe, X, Y, W, H);
      GrPoint c = (qe & 1) == 0 ? GrPoint{pe.x, z.y} : GrPoint{z.x, pe.y};
      s->tri[s->cuts++] = GrArcTriangle{{z, pe, c}};
    }
  }
  // Stepper start.
  int64_t w = W, h = H;
  s->left = X;
  s->right = X + W - 1;
  s->top = s->bottom = Y + H / 2;
  // For a 5 by 5 box T = 125, U = 25 and E = 31; three steps then reach the top row's centre.
  s->T = w * h * h;
  s->U = w * w;
  int64_t e = h * h * (2 * w - 1);
  if (H % 2 == 0) {
    s->top = Y + H / 2 - 1;
    s->U = 2 * w * w;
    e -= w * w;
  }
  // floor division by 4
  s->E = (e >= 0 ? e / 4 : -((-e + 3) / 4)) - s->U;
  s->A = 2 * w * w;
  s->B = 2 * h * h;
}

bool GrArcStepper::step() {
  if (right - left <= 1) {
    // Narrow boxes: the inward steps are done, keep drawing the two strokes up to the top.
    if (top <= boxTop) return false;
    --top;
    ++bottom;
    return true;
  }
  if (top <= boxTop) {
    // On the top row only inward steps remain.
    ++left;
    --right;
    return true;
  }
  if (E < 0) {
    ++left;
    --right;
    T -= B;
    E += T;
    if (E < 0) return true;
  }
  --top;
  ++bottom;
  U += A;
  E -= U;
  return true;
}

bool GrArcStepper::stepRow() {
  if (top <= boxTop) return false;
  // Unlike step, takes all pending inward moves first, so left and right are final for the row.
  while (E < 0 && right - left > 1) {
    ++left;
    --right;
    T -= B;
    E += T;
  }
  --top;
  ++bottom;
  U += A;
  E -= U;
  return true;
}
