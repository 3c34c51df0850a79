/*
 * Wraps the graphics layer's region in a value type. Each constructor allocates a GrRegion and the
 * destructor frees it, so the methods use the pointer without a null check. The compound operators
 * change that region in place, and the plain ones work on a copy.
 */
#include "toolkit/FXRegion.h"

#include "graphics/region.h"

FXRegion::FXRegion() : region(new GrRegion) {}

FXRegion::FXRegion(FXint x, FXint y, FXint w, FXint h) : region(new GrRegion) {
  // GrRect takes corners, not a size: 10, 20, 30, 40 becomes 10, 20, 40, 60.
  if (w > 0 && h > 0) region->setRect(GrRect{x, y, x + w, y + h});
}

FXRegion::FXRegion(const FXRectangle& r) : FXRegion(r.x, r.y, r.w, r.h) {}

FXRegion::FXRegion(const FXRegion& r) : region(new GrRegion(*r.region)) {}

FXRegion& FXRegion::operator=(const FXRegion& r) {
  if (this != &r) *region = *r.region;
  return *this;
}

FXRegion::~FXRegion() { delete region; }

bool FXRegion::empty() const { return !region->notEmpty(); }

bool FXRegion::contains(FXint x, FXint y) const { return region->contains(x, y); }

void FXRegion::bounds(FXRectangle& r) const {
  if (empty()) {
    r = FXRectangle{0, 0, 0, 0};
    return;
  }
  GrRect b;
  region->bounds(&b);
  r.x = static_cast<FXshort>(b.x1);
  r.y = static_cast<FXshort>(b.y1);
  r.w = static_cast<FXshort>(b.x2 - b.x1);
  r.h = static_cast<FXshort>(b.y2 - b.y1);
}

FXRegion& FXRegion::offset(FXint dx, FXint dy) {
  region->offset(dx, dy);
  return *this;
}

FXRegion& FXRegion::operator+=(const FXRegion& r) {
  if (this != &r) region->unite(*r.region);
  return *this;
}

FXRegion& FXRegion::operator*=(const FXRegion& r) {
  if (this != &r) region->intersect(*r.region);
  return *this;
}

FXRegion& FXRegion::operator-=(const FXRegion& r) {
  // A region minus itself is empty, so this case is settled without passing the region to itself.
  if (this == &r)
    region->clear();
  else
    region->subtract(*r.region);
  return *this;
}

FXRegion& FXRegion::operator^=(const FXRegion& r) {
  if (this == &r) {
    region->clear();
    return *this;
  }
  // The copy must lose our pixels before we lose those of r, or the overlap would survive in it.
  // For {1,2} and {2,3}, other becomes {3}, this becomes {1}, and the union is {1,3}.
  GrRegion other(*r.region);
  other.subtract(*region);
  region->subtract(*r.region);
  region->unite(other);
  return *this;
}

FXRegion FXRegion::operator+(const FXRegion& r) const { return FXRegion(*this) += r; }
FXRegion FXRegion::operator*(const FXRegion& r) const { return FXRegion(*this) *= r; }
FXRegion FXRegion::operator-(const FXRegion& r) const { return FXRegion(*this) -= r; }
FXRegion FXRegion::operator^(const FXRegion& r) const { return FXRegion(*this) ^= r; }

bool FXRegion::operator==(const FXRegion& r) const {
  // Both differences are needed: {1} - {1,2} is empty although the regions differ.
  return (*this - r).empty() && (r - *this).empty();
}
