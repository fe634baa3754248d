#include "win95/fixed.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win95/fixed_product.h"
#include "win95/trig_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Sums of products wrap in 32 bits like the products themselves.
using fixed_detail::Add32;
using fixed_detail::Sub32;
using fixed_detail::Abs64;
using fixed_detail::Saturate;
using fixed_detail::Dot3;
inline int32_t Neg32(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
inline int32_t Shl32(int32_t a, int n) { return (int32_t)((uint32_t)a << n); }

// 64-bit quotient cut to 32 bits; the one quotient that overflows 64 bits
// (INT64_MIN / -1) wraps like the others.
inline int32_t Divide64(int64_t n, int32_t d) {
  if (d == -1) return (int32_t)(0u - (uint32_t)(uint64_t)n);
  return (int32_t)(n / d);
}

// Nearest, ties to even in the default rounding mode: the instruction
// llrint itself comes down to here, without the call.
inline int64_t RoundToNearest(double v) {
#if defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(v));
#else
  return std::llrint(v);
#endif
}

inline int32_t RoundToInt(double v) { return Saturate(RoundToNearest(v)); }

Vector Row1(const Matrix* m) { return {m->m11, m->m12, m->m13}; }
Vector Row2(const Matrix* m) { return {m->m21, m->m22, m->m23}; }
Vector Row3(const Matrix* m) { return {m->m31, m->m32, m->m33}; }
void SetRow1(Matrix* m, const Vector& v) { m->m11 = v.x, m->m12 = v.y, m->m13 = v.z; }
void SetRow2(Matrix* m, const Vector& v) { m->m21 = v.x, m->m22 = v.y, m->m23 = v.z; }
void SetRow3(Matrix* m, const Vector& v) { m->m31 = v.x, m->m32 = v.y, m->m33 = v.z; }

Vector Negated(const Vector& v) { return {Neg32(v.x), Neg32(v.y), Neg32(v.z)}; }

// The unit normal of the plane through the origin, u and v: u x v scaled
// to 65536.
Vector UnitCross(const Vector& u, const Vector& v) {
  const Vector origin{0, 0, 0};
  Vector n;
  Vector_PlaneNormal(&origin, &u, &v, &n);
  return n;
}

// The angle with sine s and cosine c. Near +-1 a component is turned into an
// angle through the better-conditioned table: arc-cosine while |c| is below
// the limit (or at it, when inclusive), else arc-sine.
Angle AngleFromSinCos(Fixed s, Fixed c, bool inclusive) {
  int64_t absC = Abs64(c);
  if (inclusive ? absC <= 46341 : absC < 46341) {
    Angle a = Angle_ArcCos(c);
    return s < 0 ? -a & 0xfff : a;
  }
  Angle a = Angle_ArcSin(s);
  return c < 0 ? (2048 - a) & 0xfff : a;
}

}  // namespace

Fixed Fixed_Div(int32_t a, int32_t b) {
  if (b == 0) {
    printf("DEBUG THIS: a = %d, b = %d\n", a, 0);
    return 0;
  }
  return (Fixed)((int64_t)a * 65536 / b);
}

int32_t Fixed_Sqrt(int32_t x) {
  if (x <= 0) return 0;
  return (int32_t)std::lrintf(std::sqrt((float)x));
}

int32_t Fixed_SumOfProductsDiv(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  if (e == 0) return 0;
  // Two products of -2^31 * -2^31 sum to 2^63: wrap rather than overflow.
  int64_t sum = (int64_t)((uint64_t)((int64_t)a * b) + (uint64_t)((int64_t)c * d));
  return Divide64(sum, e);
}

static int64_t PairValue(const Int64Pair* p) { return (int64_t)(((uint64_t)(uint32_t)p->hi << 32) | p->lo); }

static void SetPair(Int64Pair* p, int64_t v) {
  p->lo = (uint32_t)v;
  p->hi = (int32_t)(v >> 32);
}

void Int64_Add(Int64Pair* a, const Int64Pair* b) {
  SetPair(a, (int64_t)((uint64_t)PairValue(a) + (uint64_t)PairValue(b)));
}

int Int64_Compare(const Int64Pair* a, const Int64Pair* b) {
  if (a->hi != b->hi) return a->hi > b->hi ? 1 : -1;
  if (a->lo != b->lo) return a->lo > b->lo ? 1 : -1;
  return 0;
}

void Int64_Multiply32(int32_t a, int32_t b, Int64Pair* out) { SetPair(out, (int64_t)a * b); }

int32_t Int64_Divide32(const Int64Pair* pair, int32_t d) {
  if (d == 0) return 0;
  return Divide64(PairValue(pair), d);
}

void Vector_Add(const Vector* a, Vector* b) {
  b->x = Add32(b->x, a->x);
  b->y = Add32(b->y, a->y);
  b->z = Add32(b->z, a->z);
}

void Vector_SubInPlace(const Vector* a, Vector* b) { Vector_Sub(b, a, b); }

void Vector_Copy(const Vector* a, Vector* out) { *out = *a; }

int32_t Vector_CrossMagnitude(const Vector* a, const Vector* b) {
  Vector c;
  Vector_Cross(a, b, &c);
  return Vector_Length(&c);
}

int32_t Vector_Distance(const Vector* a, const Vector* b) {
  Vector d;
  Vector_Sub(a, b, &d);
  return Vector_Length(&d);
}

int32_t Vector_BoxDistance(const Vector* p, const Vector* q) {
  int64_t dx = std::llabs((int64_t)p->x - q->x), dy = std::llabs((int64_t)p->y - q->y),
          dz = std::llabs((int64_t)p->z - q->z);
  int64_t s = dx + dy + 2 * (dx > dy ? dx : dy);
  int64_t t = 3 * dz;
  return Saturate(s + t + 2 * (s > t ? s : t));
}

void Vector_ToViewSpace(const Vector* p, const Vector* origin, const Matrix* m, Vector* out) {
  Vector d;
  Vector_Sub(p, origin, &d);
  *out = {Dot3(m->m11, m->m12, m->m13, d.x, d.y, d.z), Dot3(m->m21, m->m22, m->m23, d.x, d.y, d.z),
          Dot3(m->m31, m->m32, m->m33, d.x, d.y, d.z)};
}

int PointInPolygon2D(const int32_t* point, const int32_t* vertices, int count, int stride) {
  if (count < 3) return 0;
  const int64_t px = point[0], py = point[1];
  int counted = 0;
  const int32_t* prev = vertices + (ptrdiff_t)(count - 1) * stride;
  for (int k = 0; k < count; k++) {
    const int32_t* cur = vertices + (ptrdiff_t)k * stride;
    const int64_t x0 = prev[0], y0 = prev[1], x1 = cur[0], y1 = cur[1];
    prev = cur;
    int h;
    if (x0 < px && px <= x1)
      h = 1;
    else if (x1 < px && px <= x0)
      h = -1;
    else
      continue;
    if (py < y0 && py < y1) {
      counted++;
    } else if (py <= y0 || py <= y1) {
      // Which side of the edge the point lies on. The products are exact
      // for any coordinates: extents up to 2^32 give products up to 2^64.
      __int128 lhs = (__int128)(px - x0) * (y1 - y0), rhs = (__int128)(py - y0) * (x1 - x0);
      int side = lhs > rhs ? 1 : lhs < rhs ? -1 : 0;
      if (side == h) counted++;
    }
  }
  return counted & 1;
}

int32_t Vector_Length(const Vector* v) {
  double x = v->x, y = v->y, z = v->z;
  return RoundToInt(std::sqrt(x * x + y * y + z * z));
}

void Vector_PlaneNormal(const Vector* first, const Vector* second, const Vector* third, Vector* out) {
  double ux = (double)second->x - first->x, uy = (double)second->y - first->y, uz = (double)second->z - first->z;
  double vx = (double)third->x - first->x, vy = (double)third->y - first->y, vz = (double)third->z - first->z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length == 0) {
    *out = {0, 0, 0};
    return;
  }
  double scale = 65536.0 / length;
  *out = {RoundToInt(nx * scale), RoundToInt(ny * scale), RoundToInt(nz * scale)};
}

void Vector_NormaliseFixed(Vector* v) {
  double x = v->x, y = v->y, z = v->z;
  double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0) return;
  double scale = 65536.0 / length;
  *v = {RoundToInt(x * scale), RoundToInt(y * scale), RoundToInt(z * scale)};
}

void Matrix_Copy(const Matrix* m, Matrix* out) { *out = *m; }

void Matrix_MultiplyNarrow(const Matrix* a, const Matrix* b, Matrix* out) {
  // Row i of b times column j of a, into a copy so out may be a or b.
  Matrix r;
  r.m11 = Dot3(b->m11, b->m12, b->m13, a->m11, a->m21, a->m31);
  r.m12 = Dot3(b->m11, b->m12, b->m13, a->m12, a->m22, a->m32);
  r.m13 = Dot3(b->m11, b->m12, b->m13, a->m13, a->m23, a->m33);
  r.m21 = Dot3(b->m21, b->m22, b->m23, a->m11, a->m21, a->m31);
  r.m22 = Dot3(b->m21, b->m22, b->m23, a->m12, a->m22, a->m32);
  r.m23 = Dot3(b->m21, b->m22, b->m23, a->m13, a->m23, a->m33);
  r.m31 = Dot3(b->m31, b->m32, b->m33, a->m11, a->m21, a->m31);
  r.m32 = Dot3(b->m31, b->m32, b->m33, a->m12, a->m22, a->m32);
  r.m33 = Dot3(b->m31, b->m32, b->m33, a->m13, a->m23, a->m33);
  *out = r;
}

#if defined(__x86_64__)
namespace {

// Row i of the product: b's elements of row i times the rows of a, three
// 64-bit products at once. Each product's bits 16 to 47 are Fixed_Mul's
// answer, and 32-bit lanes add with Add32's wrap.
__attribute__((target("avx2"))) __m256i ProductTerm(int32_t bi, __m256i ai) {
  return _mm256_srli_epi64(_mm256_mul_epi32(_mm256_set1_epi32(bi), ai), 16);
}

__attribute__((target("avx2"))) __m128i ProductRow(const int32_t* bRow, __m256i a1, __m256i a2, __m256i a3) {
  const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(ProductTerm(bRow[0], a1), ProductTerm(bRow[1], a2)),
                                       ProductTerm(bRow[2], a3));
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(sum, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
}

}  // namespace

__attribute__((target("avx2"))) void Matrix_MultiplyWide(const Matrix* a, const Matrix* b, Matrix* out) {
  static_assert(sizeof(Matrix) == 9 * sizeof(int32_t));
  const auto* e = reinterpret_cast<const int32_t*>(a);
  // Rows one and two with the element after each; row three from m23 on
  // (no reading past the matrix), turned into place.
  const __m256i a1 = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e)));
  const __m256i a2 = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 3)));
  const __m256i a3 = _mm256_cvtepi32_epi64(
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 5)), _MM_SHUFFLE(0, 3, 2, 1)));
  const auto* f = reinterpret_cast<const int32_t*>(b);
  int32_t r[12];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(r), ProductRow(f, a1, a2, a3));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(r + 3), ProductRow(f + 3, a1, a2, a3));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(r + 6), ProductRow(f + 6, a1, a2, a3));
  std::memcpy(out, r, sizeof(Matrix));
}

bool Matrix_HasWideMultiply() { return __builtin_cpu_supports("avx2"); }

namespace {
// Before this is set (while statics are made) the narrow way serves.
const bool WideMultiply = Matrix_HasWideMultiply();
}  // namespace

void Matrix_Multiply(const Matrix* a, const Matrix* b, Matrix* out) {
  if (WideMultiply)
    Matrix_MultiplyWide(a, b, out);
  else
    Matrix_MultiplyNarrow(a, b, out);
}
#else
bool Matrix_HasWideMultiply() { return false; }
void Matrix_Multiply(const Matrix* a, const Matrix* b, Matrix* out) { Matrix_MultiplyNarrow(a, b, out); }
#endif

void Matrix_FromEuler(const Euler* e, Matrix* out) {
  const Fixed sx = SineTable[e->x & 0xfff], cx = CosineTable[e->x & 0xfff];
  const Fixed sy = SineTable[e->y & 0xfff], cy = CosineTable[e->y & 0xfff];
  const Fixed sz = SineTable[e->z & 0xfff], cz = CosineTable[e->z & 0xfff];
  const Fixed sxsy = Fixed_Mul(sx, sy), sxcy = Fixed_Mul(sx, cy);
  out->m11 = Add32(Fixed_Mul(sz, sxsy), Fixed_Mul(cy, cz));
  out->m12 = Add32(Fixed_Mul(sz, -cy), Fixed_Mul(cz, sxsy));
  out->m13 = Fixed_Mul(cx, sy);
  out->m21 = Fixed_Mul(cx, sz);
  out->m22 = Fixed_Mul(cx, cz);
  out->m23 = -sx;
  out->m31 = Add32(Fixed_Mul(cz, -sy), Fixed_Mul(sz, sxcy));
  out->m32 = Add32(Fixed_Mul(sy, sz), Fixed_Mul(cz, sxcy));
  out->m33 = Fixed_Mul(cx, cy);
}

void Matrix_ToEuler(const Matrix* m, Euler* out) {
  if (m->m32 < -65499 || m->m32 > 65499) {
    // Within about 2 degrees of straight up or down: the roll is folded
    // into the yaw.
    out->x = m->m32 <= 0 ? 1024 : 3072;
    out->y = AngleFromSinCos(Neg32(m->m13), m->m11, true);
    out->z = 0;
    return;
  }
  // Divide the y and z terms by cos x in 14-bit precision.
  const int32_t s = -m->m32 >> 2;
  int32_t c = Fixed_Sqrt(16383 * 16383 - ((s * s) >> 14) * 16383);
  if (c == 0) c = 1;
  if (c > 16383) c = 16383;
  auto scaled = [c](Fixed element) { return Shl32(Fixed_MulDiv(element >> 2, 16383, c), 2); };
  out->x = AngleFromSinCos(Shl32(s, 2), Shl32(c, 2), false);
  out->y = AngleFromSinCos(scaled(m->m31), scaled(m->m33), false);
  out->z = AngleFromSinCos(scaled(m->m12), scaled(m->m22), false);
}

void Matrix_FromQuat(const Quat* q, Matrix* out) {
  // Each doubled product (2a * b) >> 16, taken as (a * b) >> 15 so that it
  // cannot overflow whatever the components (a quaternion far from unit
  // length gives a matrix of wrapped values, never undefined behaviour).
  auto d = [](Fixed a, Fixed b) { return (Fixed)(((int64_t)a * b) >> 15); };
  const Fixed w = q->w, x = q->x, y = q->y, z = q->z;
  out->m11 = Sub32(Sub32(ONE_FIXED, d(y, y)), d(z, z));
  out->m12 = Sub32(d(x, y), d(z, w));
  out->m13 = Add32(d(x, z), d(y, w));
  out->m21 = Add32(d(x, y), d(z, w));
  out->m22 = Sub32(Sub32(ONE_FIXED, d(x, x)), d(z, z));
  out->m23 = Sub32(d(y, z), d(x, w));
  out->m31 = Sub32(d(x, z), d(y, w));
  out->m32 = Add32(d(y, z), d(x, w));
  out->m33 = Sub32(Sub32(ONE_FIXED, d(x, x)), d(y, y));
}

void Matrix_LookAlong(const Vector* v, Matrix* out) {
  Vector row1{v->z, 0, Neg32(v->x)};
  Vector_NormaliseFixed(&row1);
  const Vector row3 = *v;
  SetRow1(out, row1);
  SetRow2(out, Negated(UnitCross(row1, row3)));
  SetRow3(out, row3);
}

void Matrix_Orthonormalise(Matrix* m) {
  Vector r1 = Row1(m), r2 = Row2(m), r3 = Row3(m);
  const Fixed a = Vector_Dot(&r1, &r2), b = Vector_Dot(&r1, &r3), c = Vector_Dot(&r2, &r3);
  // The least orthogonal pair decides which row is kept; the other two are
  // rebuilt, each step using the row just replaced.
  if (a > b && a > c) {
    r3 = UnitCross(r1, r2);
    r2 = Negated(UnitCross(r1, r3));
  } else if (b > a && b > c) {
    r2 = Negated(UnitCross(r1, r3));
    r3 = UnitCross(r1, r2);
  } else {
    r1 = UnitCross(r2, r3);
    r3 = Negated(UnitCross(r2, r1));
  }
  SetRow1(m, r1);
  SetRow2(m, r2);
  SetRow3(m, r3);
}
