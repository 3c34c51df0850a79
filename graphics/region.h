// Regions: sets of pixels kept as horizontal bands of sorted spans.
#pragma once

struct GrRect {
  int x1, y1, x2, y2;  // half-open: x1 <= x < x2, y1 <= y < y2
  bool empty() const { return x1 >= x2 || y1 >= y2; }
};

struct GrRegionBand {
  int y1;
  int y2;
  int* spans;  // pairs (x1, x2), half-open
  int spanCount;
  int spanCapacity;
};

// Invariants after every operation: bands are in increasing y order, do not overlap and
// cover one contiguous range of rows (a vertical gap is an explicit band with no spans);
// spans of a band are increasing and do not overlap (touching spans may stay apart); a
// band whose spans equal the band written just before it is merged into it. Users rely
// only on the pixel set, never on one representation.
class GrRegion {
 public:
  GrRegion() = default;
  GrRegion(const GrRegion& o) { *this = o; }
  explicit GrRegion(const GrRect& r) { setRect(r); }
  ~GrRegion() { clear(); }
  GrRegion& operator=(const GrRegion& o);

  void clear();  // frees all storage, leaves the region empty
  void setRect(const GrRect& r);
  void unionRect(const GrRect& r);
  void subtractRect(const GrRect& r);
  void intersectRect(const GrRect& r);
  void unite(const GrRegion& o);
  void subtract(const GrRegion& o);
  void intersect(const GrRegion& o);
  void offset(int dx, int dy);
  bool contains(int x, int y) const;
  bool notEmpty() const;
  void bounds(GrRect* out) const;
  void firstPoint(int* x, int* y) const;
  const GrRegionBand* bandAt(int y) const;

  GrRegionBand* bands = nullptr;
  int bandCount = 0;
  int bandCapacity = 0;

 private:
  enum Op { kUnion, kSubtract, kIntersect };
  void combine(const GrRegion& o, Op op);
  GrRegionBand* appendBand(int y1, int y2);
  void setSpans(GrRegionBand& b, const int* spans, int count);
};

// Checks the band invariants; used by tests and debug traces. Returns null when sound,
// else a text naming the first broken rule.
const char* region_check_invariants(const GrRegion& r);
