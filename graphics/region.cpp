// Region operations. The result of a combination is built in a per-thread scratch list
// and then written back into the region's own arrays, whose storage is reused; band and
// span arrays grow in steps of ten entries.
#include "graphics/region.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kGrowth = 10;

// start indexes Scratch::spans in ints, while count is in spans, so a band owns the 2 * count ints
// from start. An index is kept because a pointer would dangle when the vector grows.
struct ScratchBand {
  int y1, y2, start, count;
};

struct Scratch {
  std::vector<int> spans;
  std::vector<ScratchBand> bands;
  std::vector<int> tmp;
};

// Reused by each combination on this thread, so its storage is kept between calls, and threads
// working on different regions do not meet here.
thread_local Scratch scratch;

// Callers store the result only after it returns, so when this throws the old block is still valid
// and still owned by the region. A null p makes a first allocation.
void* grow(void* p, int newCount, size_t elem) {
  void* q = std::realloc(p, size_t(newCount) * elem);
  if (!q) throw std::bad_alloc();
  return q;
}

// Rounds up to a multiple of ten: 0 stays 0, 1 and 10 give 10, 11 gives 20.
int roundUp(int n) { return (n + kGrowth - 1) / kGrowth * kGrowth; }

// Spans of a band as (x1, x2) pairs; each helper appends its result to out.
void spansUnion(const int* a, int na, const int* b, int nb, std::vector<int>& out) {
  int i = 0, j = 0;
  // Marks where this band's output begins; without it the first span could be joined to the last
  // span of the band before.
  size_t first = out.size();
  while (i < na || j < nb) {
    int x1, x2;
    // Takes whichever remaining span starts further left, so the output stays sorted. For a =
    // {0,5} and b = {3,8}, the second span starts at 3, before 5, and the result is {0,8}.
    if (j >= nb || (i < na && a[2 * i] <= b[2 * j])) {
      x1 = a[2 * i]; x2 = a[2 * i + 1]; ++i;
    } else {
      x1 = b[2 * j]; x2 = b[2 * j + 1]; ++j;
    }
    // Join with the previous span when they overlap; spans that only touch stay apart.
    if (out.size() > first && x1 < out.back()) {
      out.back() = std::max(out.back(), x2);
    } else {
      out.push_back(x1);
      out.push_back(x2);
    }
  }
}

void spansIntersect(const int* a, int na, const int* b, int nb, std::vector<int>& out) {
  int i = 0, j = 0;
  while (i < na && j < nb) {
    int x1 = std::max(a[2 * i], b[2 * j]);
    int x2 = std::min(a[2 * i + 1], b[2 * j + 1]);
    if (x1 < x2) { out.push_back(x1); out.push_back(x2); }
    // Moves past the span that ends first, since the other may still meet its successor: {0,10}
    // with {2,4, 6,12} gives {2,4, 6,10}.
    if (a[2 * i + 1] < b[2 * j + 1]) ++i; else ++j;
  }
}

void spansSubtract(const int* a, int na, const int* b, int nb, std::vector<int>& out) {
  int j = 0;
  for (int i = 0; i < na; ++i) {
    int x1 = a[2 * i], x2 = a[2 * i + 1];
    while (j < nb && b[2 * j + 1] <= x1) ++j;
    // k looks ahead while j stays, because one span of b can also cut the next span of a. For
    // {0,10} minus {2,4, 6,12}, the loop emits {0,2}, then {4,6}, and ends with x1 = 12, so no
    // tail is left.
    int k = j;
    while (x1 < x2 && k < nb && b[2 * k] < x2) {
      if (b[2 * k] > x1) { out.push_back(x1); out.push_back(b[2 * k]); }
      x1 = std::max(x1, b[2 * k + 1]);
      ++k;
    }
    if (x1 < x2) { out.push_back(x1); out.push_back(x2); }
  }
}

// Both row helpers need at least one band; the callers of combine test notEmpty on both operands
// first.
int firstRow(const GrRegion& r) { return r.bands[0].y1; }
int lastRow(const GrRegion& r) { return r.bands[r.bandCount - 1].y2; }

}  // namespace

GrRegion& GrRegion::operator=(const GrRegion& o) {
  if (&o == this) return *this;
  // Only the count is reset. The old bands keep their span arrays, which setSpans then refills.
  bandCount = 0;
  for (int i = 0; i < o.bandCount; ++i) {
    const GrRegionBand& s = o.bands[i];
    GrRegionBand* b = appendBand(s.y1, s.y2);
    setSpans(*b, s.spans, s.spanCount);
  }
  return *this;
}

void GrRegion::clear() {
  // Runs to the capacity, not the count: slots past bandCount may still own span arrays from
  // earlier, larger contents.
  for (int i = 0; i < bandCapacity; ++i) std::free(bands[i].spans);
  std::free(bands);
  bands = nullptr;
  bandCount = bandCapacity = 0;
}

// The returned pointer lasts only until the next append, which may move the array. A reused slot
// keeps its span array and capacity.
GrRegionBand* GrRegion::appendBand(int y1, int y2) {
  if (bandCount == bandCapacity) {
    int cap = bandCapacity + kGrowth;
    bands = static_cast<GrRegionBand*>(grow(bands, cap, sizeof(GrRegionBand)));
    // realloc leaves the new slots undefined, and both setSpans and clear rely on a null pointer
    // and zero capacity there.
    for (int i = bandCapacity; i < cap; ++i) bands[i] = GrRegionBand{0, 0, nullptr, 0, 0};
    bandCapacity = cap;
  }
  GrRegionBand* b = &bands[bandCount++];
  b->y1 = y1;
  b->y2 = y2;
  b->spanCount = 0;
  return b;
}

// The source must not lie in b's own array, which grow may move and memcpy must not overlap. A
// count of zero may come with a null source.
void GrRegion::setSpans(GrRegionBand& b, const int* spans, int count) {
  if (count > b.spanCapacity) {
    int cap = roundUp(count);
    b.spans = static_cast<int*>(grow(b.spans, cap, 2 * sizeof(int)));
    b.spanCapacity = cap;
  }
  if (count) std::memcpy(b.spans, spans, size_t(count) * 2 * sizeof(int));
  b.spanCount = count;
}

void GrRegion::setRect(const GrRect& r) {
  bandCount = 0;
  if (r.empty()) return;
  GrRegionBand* b = appendBand(r.y1, r.y2);
  int s[2] = {r.x1, r.x2};
  setSpans(*b, s, 1);
}

// The rectangle forms go through a per-thread one-band region, so that any thread may use
// them without sharing scratch storage.
namespace {
// The reference is overwritten by this thread's next rectangle operation, so it must not be kept.
// It is separate from the scratch lists that combine fills while reading it.
GrRegion& rectScratch(const GrRect& r) {
  thread_local GrRegion s;
  s.setRect(r);
  return s;
}
}  // namespace

void GrRegion::unionRect(const GrRect& r) {
  if (r.empty()) return;
  if (!notEmpty()) { setRect(r); return; }
  unite(rectScratch(r));
}

void GrRegion::subtractRect(const GrRect& r) {
  if (r.empty()) return;
  subtract(rectScratch(r));
}

void GrRegion::intersectRect(const GrRect& r) {
  if (r.empty()) { bandCount = 0; return; }
  intersect(rectScratch(r));
}

void GrRegion::unite(const GrRegion& o) {
  if (&o == this || !o.notEmpty()) return;
  if (!notEmpty()) { *this = o; return; }
  combine(o, kUnion);
}

void GrRegion::subtract(const GrRegion& o) {
  if (&o == this) { bandCount = 0; return; }
  if (!notEmpty() || !o.notEmpty()) return;
  combine(o, kSubtract);
}

void GrRegion::intersect(const GrRegion& o) {
  if (&o == this || !notEmpty()) return;
  if (!o.notEmpty()) { bandCount = 0; return; }
  combine(o, kIntersect);
}

// Sweeps down the rows in stretches [y, ny) within which neither operand changes band, and
// combines the two span lists once per stretch. With rows 0..10 and 5..15, a union visits 0..5,
// 5..10 and 10..15. Both operands are read until the sweep ends, so results go to scratch before
// this region's bands are overwritten.
void GrRegion::combine(const GrRegion& o, Op op) {
  int lo, hi;
  if (op == kUnion) {
    lo = std::min(firstRow(*this), firstRow(o));
    hi = std::max(lastRow(*this), lastRow(o));
  } else if (op == kSubtract) {
    lo = firstRow(*this);
    hi = lastRow(*this);
    if (lastRow(o) <= lo || firstRow(o) >= hi) return;  // no shared rows
  } else {
    lo = std::max(firstRow(*this), firstRow(o));
    hi = std::min(lastRow(*this), lastRow(o));
    if (lo >= hi) { bandCount = 0; return; }
  }
  Scratch& s = scratch;
  s.spans.clear();
  s.bands.clear();
  int ia = 0, ib = 0;
  for (int y = lo; y < hi;) {
    while (ia < bandCount && bands[ia].y2 <= y) ++ia;
    while (ib < o.bandCount && o.bands[ib].y2 <= y) ++ib;
    // Each operand can only shorten the stretch: to the end of its band if that covers y, else to
    // the start of its next band. Both lie beyond y, so the loop advances. Where neither covers y,
    // as in rows 2..5 between 0..2 and 5..7, an empty band is recorded to keep the rows
    // contiguous.
    int ny = hi;
    const int* sa = nullptr; int na = 0;
    const int* sb = nullptr; int nb = 0;
    if (ia < bandCount) {
      const GrRegionBand& b = bands[ia];
      if (b.y1 <= y) { sa = b.spans; na = b.spanCount; ny = std::min(ny, b.y2); }
      else ny = std::min(ny, b.y1);
    }
    if (ib < o.bandCount) {
      const GrRegionBand& b = o.bands[ib];
      if (b.y1 <= y) { sb = b.spans; nb = b.spanCount; ny = std::min(ny, b.y2); }
      else ny = std::min(ny, b.y1);
    }
    int start = int(s.spans.size());
    if (op == kUnion) spansUnion(sa, na, sb, nb, s.spans);
    else if (op == kSubtract) spansSubtract(sa, na, sb, nb, s.spans);
    else spansIntersect(sa, na, sb, nb, s.spans);
    int count = (int(s.spans.size()) - start) / 2;
    // Merge with the band written just before when the span lists are identical.
    if (!s.bands.empty()) {
      ScratchBand& p = s.bands.back();
      // The counts are compared first so that std::equal reads exactly the earlier band's spans.
      // On a match that band is extended and the duplicate spans are dropped.
      if (p.count == count &&
          std::equal(s.spans.begin() + start, s.spans.end(), s.spans.begin() + p.start)) {
        p.y2 = ny;
        s.spans.resize(start);
        y = ny;
        continue;
      }
    }
    s.bands.push_back({y, ny, start, count});
    y = ny;
  }
  // Bands without spans at either end carry nothing; drop them.
  size_t b0 = 0, b1 = s.bands.size();
  while (b0 < b1 && s.bands[b0].count == 0) ++b0;
  while (b1 > b0 && s.bands[b1 - 1].count == 0) --b1;
  bandCount = 0;
  for (size_t i = b0; i < b1; ++i) {
    GrRegionBand* b = appendBand(s.bands[i].y1, s.bands[i].y2);
    setSpans(*b, s.spans.data() + s.bands[i].start, s.bands[i].count);
  }
}

void GrRegion::offset(int dx, int dy) {
  if (!dx && !dy) return;
  for (int i = 0; i < bandCount; ++i) {
    GrRegionBand& b = bands[i];
    b.y1 += dy;
    b.y2 += dy;
    for (int k = 0; k < 2 * b.spanCount; ++k) b.spans[k] += dx;
  }
}

// The search leaves lo as the number of bands starting at or above row y, so lo - 1 is the only
// candidate. With bands 0..5 and 5..9, row 5 finds the second and row 9 returns null. The band
// found may have no spans.
const GrRegionBand* GrRegion::bandAt(int y) const {
  int lo = 0, hi = bandCount;  // last band with y1 <= y
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (bands[mid].y1 <= y) lo = mid + 1; else hi = mid;
  }
  if (lo == 0) return nullptr;
  const GrRegionBand* b = &bands[lo - 1];
  return y < b->y2 ? b : nullptr;
}

bool GrRegion::contains(int x, int y) const {
  const GrRegionBand* b = bandAt(y);
  if (!b) return false;
  // Same search over span starts; of the touching spans {0,5} and {5,9}, x = 5 falls in the
  // second.
  int lo = 0, hi = b->spanCount;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (b->spans[2 * mid] <= x) lo = mid + 1; else hi = mid;
  }
  return lo > 0 && x < b->spans[2 * (lo - 1) + 1];
}

// Bands alone do not count: a region made only of spanless bands is empty.
bool GrRegion::notEmpty() const {
  for (int i = 0; i < bandCount; ++i)
    if (bands[i].spanCount) return true;
  return false;
}

void GrRegion::bounds(GrRect* out) const {
  bool any = false;
  GrRect r{0, 0, 0, 0};
  for (int i = 0; i < bandCount; ++i) {
    const GrRegionBand& b = bands[i];
    if (!b.spanCount) continue;
    // Spans are sorted, so the first start and the last end give the band's whole extent.
    int x1 = b.spans[0], x2 = b.spans[2 * b.spanCount - 1];
    if (!any) { r = GrRect{x1, b.y1, x2, b.y2}; any = true; }
    r.x1 = std::min(r.x1, x1);
    r.x2 = std::max(r.x2, x2);
    // Bands run downwards, so the last one with spans sets the bottom. An empty region yields an
    // all-zero rectangle.
    r.y2 = b.y2;
  }
  *out = r;
}

// Gives the leftmost pixel of the topmost row that has any. An empty region gives (0, 0), which
// can also be a real point, so callers must test notEmpty to tell them apart.
void GrRegion::firstPoint(int* x, int* y) const {
  for (int i = 0; i < bandCount; ++i) {
    if (bands[i].spanCount) { *x = bands[i].spans[0]; *y = bands[i].y1; return; }
  }
  *x = *y = 0;
}

const char* region_check_invariants(const GrRegion& r) {
  for (int i = 0; i < r.bandCount; ++i) {
    const GrRegionBand& b = r.bands[i];
    if (b.y1 >= b.y2) return "band with no rows";
    if (i > 0 && r.bands[i - 1].y2 != b.y1) return "bands not contiguous";
    for (int k = 0; k < b.spanCount; ++k) {
      if (b.spans[2 * k] >= b.spans[2 * k + 1]) return "empty span";
      // Equality passes, because touching spans are allowed.
      if (k > 0 && b.spans[2 * k] < b.spans[2 * k - 1]) return "spans overlap or unsorted";
    }
    if (b.spanCount > b.spanCapacity) return "span count above capacity";
  }
  return nullptr;
}
