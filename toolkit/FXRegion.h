// Regions: sets of pixels for clips, window shapes and damaged areas. A thin owner of one
// graphics-layer region; copies never share it.
#pragma once

#include "toolkit/fxdefs.h"

class GrRegion;

class FXRegion {
public:
  FXRegion();
  // One rectangle, half-open; empty when w or h is not positive.
  FXRegion(FXint x, FXint y, FXint w, FXint h);
  explicit FXRegion(const FXRectangle& r);
  FXRegion(const FXRegion& r);
  FXRegion& operator=(const FXRegion& r);
  ~FXRegion();

  bool empty() const;
  bool contains(FXint x, FXint y) const;
  // Bounding box as x, y, width, height; all zero for an empty region.
  void bounds(FXRectangle& r) const;
  FXRegion& offset(FXint dx, FXint dy);

  FXRegion& operator+=(const FXRegion& r);  // union
  FXRegion& operator*=(const FXRegion& r);  // intersection
  FXRegion& operator-=(const FXRegion& r);  // difference
  FXRegion& operator^=(const FXRegion& r);  // symmetric difference
  FXRegion operator+(const FXRegion& r) const;
  FXRegion operator*(const FXRegion& r) const;
  FXRegion operator-(const FXRegion& r) const;
  FXRegion operator^(const FXRegion& r) const;
  bool operator==(const FXRegion& r) const;
  bool operator!=(const FXRegion& r) const { return !(*this == r); }

  GrRegion& gr() { return *region; }
  const GrRegion& gr() const { return *region; }

private:
  GrRegion* region;
};
