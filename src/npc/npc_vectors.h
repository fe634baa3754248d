#pragma once
// Small vector steps the NPC services share.
#include <cstdint>

#include "win95/fixed.h"

namespace npc_vec {

inline bool IsZero(const Vector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

inline Vector Plus(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector Minus(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector Negated(const Vector& v) { return {-v.x, -v.y, -v.z}; }

// v made unit length (zero stays zero).
inline Vector Unit(Vector v) {
  Vector_NormaliseFixed(&v);
  return v;
}

// A unit vector times a length in world units.
inline Vector Scaled(const Vector& unit, int64_t length) {
  return {int32_t(unit.x * length / ONE_FIXED), int32_t(unit.y * length / ONE_FIXED),
          int32_t(unit.z * length / ONE_FIXED)};
}

// v less its component along the unit axis, made unit (zero stays zero).
inline Vector WithoutComponent(const Vector& v, const Vector& axis) {
  const Fixed along = Vector_Dot(&v, &axis);
  return Unit({v.x - Fixed_Mul(along, axis.x), v.y - Fixed_Mul(along, axis.y), v.z - Fixed_Mul(along, axis.z)});
}

// Row 0 (side), 1 (own down) or 2 (facing) of an orientation.
inline Vector Row(const Matrix& m, int r) {
  return r == 0 ? Vector{m.m11, m.m12, m.m13} : r == 1 ? Vector{m.m21, m.m22, m.m23} : Vector{m.m31, m.m32, m.m33};
}

}  // namespace npc_vec
