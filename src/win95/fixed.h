#pragma once
// Signed 16.16 fixed point (65536 = 1.0) and the shared maths types: vectors,
// matrices, Euler angles, quaternions and 64-bit pairs.
#include <cmath>
#include <cstdint>

typedef int32_t Fixed;
typedef int32_t Angle;  // 4096 units per turn

constexpr Fixed ONE_FIXED = 65536;

// A position in world units or a Fixed direction (unit length 65536).
struct Vector {
  int32_t x, y, z;
};

// A rotation of Fixed values, row by row.
struct Matrix {
  Fixed m11, m12, m13;
  Fixed m21, m22, m23;
  Fixed m31, m32, m33;
};

struct Euler {
  Angle x, y, z;
};

struct Quat {
  Fixed w, x, y, z;
};

// A 64-bit value as it crosses 32-bit code.
struct Int64Pair {
  uint32_t lo;
  int32_t hi;
};

// The product of two Fixed values (or a Fixed and an integer): the 64-bit
// product shifted right arithmetically by 16, cut to 32 bits.
inline Fixed Fixed_Mul(int32_t a, int32_t b) { return (Fixed)(((int64_t)a * b) >> 16); }

// Wrapping 32-bit arithmetic and the per-component dot product of the
// inline vector helpers below.
namespace fixed_detail {
inline int32_t Add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t Sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int64_t Abs64(int32_t v) { return v < 0 ? -(int64_t)v : v; }
inline int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }
// The three Fixed products of a dot product, each shifted on its own.
inline Fixed Dot3(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz) {
  return Add32(Add32(Fixed_Mul(ax, bx), Fixed_Mul(ay, by)), Fixed_Mul(az, bz));
}
}  // namespace fixed_detail

// The nearest integer, halves away from zero: std::lround's answer without
// its library call (the model and shape transforms round every vertex).
// Exact: a double's fraction is exact, and magnitudes past 2^62 take the
// library's path.
inline long Round_HalfAway(double v) {
  if (!(v < 0x1p62 && v > -0x1p62)) return std::lround(v);
  const int64_t i = (int64_t)v;
  const double f = v - (double)i;
  return (long)(i + (int64_t)(f >= 0.5) - (int64_t)(f <= -0.5));
}

// (a * 65536) / b truncated; prints a line and answers 0 when b is 0.
Fixed Fixed_Div(int32_t a, int32_t b);
// a * b / c truncated, with a 64-bit intermediate; 0 when c is 0.
// Inline, as the small vector helpers below: the lighting and model loops
// call them for every point.
inline int32_t Fixed_MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  return (int32_t)((int64_t)a * b / c);
}
// Nearest integer to the square root of x; 0 for x below 0.
int32_t Fixed_Sqrt(int32_t x);
// (a*b + c*d) / e in 64 bits, truncated and cut to 32 bits; 0 when e is 0.
int32_t Fixed_SumOfProductsDiv(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);

void Int64_Add(Int64Pair* a, const Int64Pair* b);  // a += b
int Int64_Compare(const Int64Pair* a, const Int64Pair* b);
void Int64_Multiply32(int32_t a, int32_t b, Int64Pair* out);
int32_t Int64_Divide32(const Int64Pair* pair, int32_t d);  // 0 when d is 0

// Vectors; each component is computed on its own in 32 bits.
void Vector_Add(const Vector* a, Vector* b);               // b += a
inline void Vector_Sub(const Vector* a, const Vector* b, Vector* out) {  // out := a - b
  using namespace fixed_detail;
  *out = {Sub32(a->x, b->x), Sub32(a->y, b->y), Sub32(a->z, b->z)};
}
void Vector_SubInPlace(const Vector* a, Vector* b);        // b -= a
void Vector_Copy(const Vector* a, Vector* out);
inline bool Vector_Equal(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Each product shifted on its own; the sum wraps in 32 bits like them.
// Inline: the ray tests take it for every polygon.
inline Fixed Vector_Dot(const Vector* a, const Vector* b) {
  return (Fixed)((uint32_t)Fixed_Mul(a->x, b->x) + (uint32_t)Fixed_Mul(a->y, b->y) + (uint32_t)Fixed_Mul(a->z, b->z));
}
inline void Vector_Cross(const Vector* a, const Vector* b, Vector* out) {
  using fixed_detail::Sub32;
  *out = {Sub32(Fixed_Mul(a->y, b->z), Fixed_Mul(b->y, a->z)), Sub32(Fixed_Mul(a->z, b->x), Fixed_Mul(a->x, b->z)),
          Sub32(Fixed_Mul(a->x, b->y), Fixed_Mul(b->x, a->y))};
}
int32_t Vector_CrossMagnitude(const Vector* a, const Vector* b);
// Vector_CrossMagnitude(a, b) > limit, without the square root where it can.
// Inline: the rays ask it of every model section they pass.
inline bool Vector_CrossMagnitudeExceeds(const Vector* a, const Vector* b, int32_t limit) {
  using fixed_detail::Abs64;
  // The rounded length exceeds limit exactly when the square of the exact
  // length exceeds limit * limit + limit; with every component within
  // limit <= 2^20 the squares are exact in 64 bits.
  if (limit < 0 || limit > (1 << 20)) return Vector_CrossMagnitude(a, b) > limit;
  Vector c;
  Vector_Cross(a, b, &c);
  const int64_t x = Abs64(c.x), y = Abs64(c.y), z = Abs64(c.z);
  if (x > limit || y > limit || z > limit) return true;
  return x * x + y * y + z * z > int64_t(limit) * limit + limit;
}
int32_t Vector_Distance(const Vector* a, const Vector* b);
inline int32_t Vector_ApproxLength(const Vector* v) {
  using namespace fixed_detail;
  const int64_t ax = Abs64(v->x), ay = Abs64(v->y), az = Abs64(v->z);
  int64_t largest, others;
  // On a tie the later component counts as the largest.
  if (az >= ax && az >= ay)
    largest = az, others = ax + ay;
  else if (ay >= ax)
    largest = ay, others = ax + az;
  else
    largest = ax, others = ay + az;
  return Saturate(largest + (others >> 2));
}
int32_t Vector_BoxDistance(const Vector* p, const Vector* q);
inline void Vector_RotateInto(const Vector* v, const Matrix* m, Vector* out) {
  using fixed_detail::Dot3;
  *out = {Dot3(v->x, v->y, v->z, m->m11, m->m21, m->m31), Dot3(v->x, v->y, v->z, m->m12, m->m22, m->m32),
          Dot3(v->x, v->y, v->z, m->m13, m->m23, m->m33)};
}
inline void Vector_Rotate(Vector* v, const Matrix* m) { Vector_RotateInto(v, m, v); }  // v := v * m (row vector)
void Vector_ToViewSpace(const Vector* p, const Vector* origin, const Matrix* m, Vector* out);
// 1 when (point[0], point[1]) lies inside the polygon by the even-odd rule.
// Each vertex starts with x, y; stride is in 32-bit words.
int PointInPolygon2D(const int32_t* point, const int32_t* vertices, int count, int stride);

// In floating point, rounded to the nearest integer.
int32_t Vector_Length(const Vector* v);
// Unit normal (length 65536) of the plane through three points; (0, 0, 0)
// when they lie on one line.
void Vector_PlaneNormal(const Vector* first, const Vector* second, const Vector* third, Vector* out);
// Scales v to length 65536; a zero vector stays zero.
void Vector_NormaliseFixed(Vector* v);

void Matrix_Copy(const Matrix* m, Matrix* out);
inline bool Matrix_Equal(const Matrix& a, const Matrix& b) {
  return a.m11 == b.m11 && a.m12 == b.m12 && a.m13 == b.m13 && a.m21 == b.m21 && a.m22 == b.m22 &&
         a.m23 == b.m23 && a.m31 == b.m31 && a.m32 == b.m32 && a.m33 == b.m33;
}
inline void Matrix_Transpose(Matrix* m) {
  Fixed t = m->m12;
  m->m12 = m->m21, m->m21 = t;
  t = m->m13;
  m->m13 = m->m31, m->m31 = t;
  t = m->m23;
  m->m23 = m->m32, m->m32 = t;
}
// out := b * a; out may be a or b.
void Matrix_Multiply(const Matrix* a, const Matrix* b, Matrix* out);
void Matrix_FromEuler(const Euler* e, Matrix* out);
// Reads the transposed layout of Matrix_FromEuler: the transpose of
// Matrix_FromEuler(e) gives e back.
void Matrix_ToEuler(const Matrix* m, Euler* out);
void Matrix_FromQuat(const Quat* q, Matrix* out);
// Third row v, first row horizontal, second their normal.
void Matrix_LookAlong(const Vector* v, Matrix* out);
void Matrix_Orthonormalise(Matrix* m);
