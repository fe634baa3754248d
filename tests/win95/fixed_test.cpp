// Fixed-point scalars, 64-bit pairs, vectors and matrices.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win95/fixed.h"
#include "win95/fixed_product.h"
#include "win95/trig_tables.h"

namespace {

// The value 1.0 with 16 fraction bits, that is 65536. Plain small integers in the cases below are
// therefore tiny fractions, so that 1 stands for 1/65536.
constexpr Fixed One = ONE_FIXED;

// The expected values follow a * 65536 / b, cut toward zero and kept in 32 bits. For -1 / 3 that
// is -65536 / 3 = -21845.33, giving -21845, whereas rounding down would give -21846. INT_MIN /
// 65536 returns INT_MIN itself, which works only if the scaled dividend is wider than 32 bits.
TEST(FixedScalars, DivTruncatesTowardZero) {
  struct Case {
    int32_t a, b;
    Fixed expected;
  };
  const Case cases[] = {
      {1, 3, 21845},     {-1, 3, -21845},           {1, -3, -21845},   {-7, 2, -229376},
      {65536, 65536, One}, {32767, 1, 2147418112},  {INT_MIN, 65536, INT_MIN},
      {65536, 100, 42949672},
  };
  for (const Case& c : cases) EXPECT_EQ(Fixed_Div(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// Division by zero has two visible effects, a line on stdout and a zero result, and both are
// pinned. The sign of the dividend must not change the answer, hence one positive and one negative
// value.
TEST(FixedScalars, DivByZeroPrintsTheLineAndAnswersZero) {
  for (int32_t a : {65536, -5}) {
    // Capture has to start before the call and is ended by GetCapturedStdout, so each dividend
    // gets its own capture and its text cannot run into the next one.
    testing::internal::CaptureStdout();
    Fixed r = Fixed_Div(a, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "DEBUG THIS: a = " + std::to_string(a) + ", b = 0\n");
  }
}

// A product is formed in full and then shifted right by 16. For 46341 * 46341 the product is
// 2147488281, just past INT_MAX, and the shift brings it back to 32768; a 32-bit multiply would
// already have gone negative. Unlike division, -1 * 1 gives -1 and not 0, because the shift rounds
// down.
TEST(FixedScalars, Products) {
  struct Case {
    int32_t a, b;
    Fixed expected;
  };
  const Case cases[] = {
      {One, One, One},  {-1, 1, -1},  // arithmetic shift: rounds down, also below zero
      {1, 1, 0},        {-One, 32768, -32768}, {46341, 46341, 32768},  // product above 2^31
      {INT_MAX, One, INT_MAX}, {INT_MIN, One, INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(Fixed_Mul(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(FixedScalars, MulDivSqrtAndSumOfProducts) {
  EXPECT_EQ(Fixed_MulDiv(65536, 65536, 65536), 65536);  // 2^32 in the middle
  // The product 3000000000 does not fit a signed 32-bit value, yet the quotient 428571428.57 does,
  // and it is cut to 428571428.
  EXPECT_EQ(Fixed_MulDiv(100000, 30000, 7), 428571428);
  // -21 / 2 is cut toward zero to -10, as in Fixed_Div and unlike the downward rounding of
  // Fixed_Mul.
  EXPECT_EQ(Fixed_MulDiv(-7, 3, 2), -10);
  EXPECT_EQ(Fixed_MulDiv(5, 5, 0), 0);

  struct SqrtCase {
    int32_t x, expected;
  };
  // Roots are rounded to the nearest integer and not cut: the root of 3 is 1.73 and gives 2, while
  // that of 12 is 3.46 and gives 3. 2147395600 is 46340 squared, and the root of INT_MAX is about
  // 46340.95, so the largest answer is 46341. A negative input gives 0.
  const SqrtCase roots[] = {{0, 0},   {1, 1},   {2, 1},          {3, 2},          {12, 3}, {56, 7},
                            {16, 4},  {-4, 0},  {2147395600, 46340}, {INT_MAX, 46341}};
  for (const SqrtCase& c : roots) EXPECT_EQ(Fixed_Sqrt(c.x), c.expected) << c.x;

  // The arguments are a, b, c, d and the divisor, for (a * b + c * d) / divisor. Here two products
  // of 2^32 are summed before the division brings them back into range.
  EXPECT_EQ(Fixed_SumOfProductsDiv(65536, 65536, 65536, 65536, 65536), 131072);
  // 15 - 8 = 7, and 7 / 2 is cut to 3. The next line has -15 / 2, which is cut toward zero to -7.
  EXPECT_EQ(Fixed_SumOfProductsDiv(3, 5, -4, 2, 2), 3);
  EXPECT_EQ(Fixed_SumOfProductsDiv(-3, 5, 0, 0, 2), -7);
  EXPECT_EQ(Fixed_SumOfProductsDiv(1, 1, 0, 0, -1), -1);
  EXPECT_EQ(Fixed_SumOfProductsDiv(1, 1, 1, 1, 0), 0);
  EXPECT_EQ(Fixed_SumOfProductsDiv(INT_MIN, INT_MIN, 0, 0, -1), 0);  // -2^62, cut to 32 bits
}

// The inline rounding must give the library's answer everywhere: halves
// both ways, the doubles either side of a half, the edge where the
// fraction runs out, and magnitudes past its own path.
TEST(FixedScalars, RoundHalfAwayIsTheLibrarysRounding) {
  // The value just under 0.5 catches the shortcut of adding 0.5 and truncating: the sum rounds up
  // to 1.0 as a double, so the shortcut gives 1 where the right answer is 0. 4503599627370495.5 is
  // 2^52 - 0.5, and from 2^52 upward a double has no fraction left to round.
  const double cases[] = {0.0,    -0.0,   0.5,         -0.5,         1.5,          -1.5,
                          2.5,    -2.5,   0.49999999999999994, -0.49999999999999994,
                          std::nextafter(2.5, 0.0), std::nextafter(-2.5, 0.0), 1e9 + 0.5, -1e9 - 0.5,
                          4503599627370495.5, -4503599627370495.5, 0x1p52, 0x1p62, -0x1p62, 0x1p62 - 1024,
                          12345.4999, -12345.5001, 3e18};
  for (double v : cases) EXPECT_EQ(Round_HalfAway(v), std::lround(v)) << v;
  // 2^23 - 0.5 is the last float that still holds a half, so both sides must give 8388608.
  const float f = 8388607.5f;  // float sums are rounded through their double
  EXPECT_EQ(Round_HalfAway(f), std::lround(f));
}

// An Int64Pair is a 64-bit two's complement number held as an unsigned low word and a signed high
// word, in that order in the braces. -6 is therefore lo 0xFFFFFFFA with hi -1, and INT_MIN
// squared, 2^62, is lo 0 with hi 0x40000000.
TEST(FixedScalars, Int64Pairs) {
  Int64Pair p;
  Int64_Multiply32(-2, 3, &p);
  EXPECT_EQ(p.lo, 0xFFFFFFFAu);
  EXPECT_EQ(p.hi, -1);
  Int64_Multiply32(INT_MIN, INT_MIN, &p);
  EXPECT_EQ(p.lo, 0u);
  EXPECT_EQ(p.hi, 0x40000000);

  // Int64_Add writes the sum into its first argument, so the second addition below starts from the
  // result of this one.
  Int64Pair a{0xFFFFFFFFu, 0}, one{1, 0};
  Int64_Add(&a, &one);  // carry into the high word
  EXPECT_EQ(a.lo, 0u);
  EXPECT_EQ(a.hi, 1);
  // Adding -1 to 2^32 must give 2^32 - 1. The low words 0 and 0xFFFFFFFF add without a carry, and
  // the high words 1 and -1 add to 0.
  Int64Pair minusOne{0xFFFFFFFFu, -1};
  Int64_Add(&a, &minusOne);
  EXPECT_EQ(a.lo, 0xFFFFFFFFu);
  EXPECT_EQ(a.hi, 0);

  struct CompareCase {
    Int64Pair a, b;
    int expected;
  };
  const CompareCase compares[] = {
      {{0xFFFFFFFFu, 0}, {0, 1}, -1},  // high words first
      {{0xFFFFFFFFu, 0}, {1, 0}, 1},   // low words unsigned
      {{0, -1}, {0, 0}, -1},           // high words signed
      {{7, -3}, {7, -3}, 0},
  };
  // Just the sign convention -1, 0, 1 is accepted, with the first argument on the left of the
  // comparison.
  for (const CompareCase& c : compares) EXPECT_EQ(Int64_Compare(&c.a, &c.b), c.expected);

  // A high word of 256 is worth 256 * 2^32 = 2^40, and dividing by 1024 leaves 2^30, which fits 32
  // bits again. A zero divisor gives 0.
  Int64Pair big{0, 256};  // 2^40
  EXPECT_EQ(Int64_Divide32(&big, 1024), 1 << 30);
  EXPECT_EQ(Int64_Divide32(&big, -1024), -(1 << 30));
  EXPECT_EQ(Int64_Divide32(&big, 0), 0);
  // The lowest 64-bit value divided by -1 is 2^63, one more than a signed 64-bit number can hold,
  // so this quotient needs its own handling: a plain signed division would overflow.
  Int64Pair lowest{0, INT_MIN};
  EXPECT_EQ(Int64_Divide32(&lowest, -1), 0);  // 2^63, cut to 32 bits
}

// Compares exactly, with no tolerance, so rounding in the vector functions is pinned to the last
// bit.
bool SameVector(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(FixedVectors, SumsAndProducts) {
  // The same three vectors run through the whole sequence, so the order of calls matters.
  // Vector_Add and Vector_SubInPlace change their second argument: b becomes b + a and later b -
  // a, which restores {10, 20, 30}. Vector_Sub stores a - b in out and leaves both inputs alone.
  Vector a{1, 2, 3}, b{10, 20, 30}, out;
  Vector_Add(&a, &b);
  EXPECT_TRUE(SameVector(b, {11, 22, 33}));
  Vector_Sub(&a, &b, &out);
  EXPECT_TRUE(SameVector(out, {-10, -20, -30}));
  Vector_SubInPlace(&a, &b);
  EXPECT_TRUE(SameVector(b, {10, 20, 30}));
  Vector_Copy(&a, &out);
  EXPECT_TRUE(SameVector(out, a));

  // Each product is shifted on its own: three -1/65536 terms are -3, not -1.
  Vector m{-1, -1, -1}, u{1, 1, 1};
  EXPECT_EQ(Vector_Dot(&m, &u), -3);
  Vector big{One, One, One};
  EXPECT_EQ(Vector_Dot(&big, &big), 3 * One);

  // x cross y is +z and y cross x is -z, which fixes the handedness and the order of the
  // arguments.
  Vector x{One, 0, 0}, y{0, One, 0};
  Vector_Cross(&x, &y, &out);
  EXPECT_TRUE(SameVector(out, {0, 0, One}));
  Vector_Cross(&y, &x, &out);
  EXPECT_TRUE(SameVector(out, {0, 0, -One}));
  // With p as the output too, all three components must be computed before one is stored. Storing
  // x = 39 - 55 = -16 early would spoil y and z, which still need the old p.x.
  Vector p{2 * One, 3 * One, 5 * One}, q{7 * One, 11 * One, 13 * One};
  Vector_Cross(&p, &q, &p);  // output may be an input
  EXPECT_TRUE(SameVector(p, {(3 * 13 - 11 * 5) * One, (5 * 7 - 2 * 13) * One, (2 * 11 - 7 * 3) * One}));

  // A unit vector crossed with a perpendicular one of length 2.0 has magnitude 2.0.
  Vector y2{0, 2 * One, 0};
  EXPECT_EQ(Vector_CrossMagnitude(&x, &y2), 2 * One);
  // The differences are 3, 4 and 0, so the distance is exactly 5 in the same units as the inputs.
  Vector d1{1, 2, 3}, d2{4, 6, 3};
  EXPECT_EQ(Vector_Distance(&d1, &d2), 5);
}

// Vector_CrossMagnitudeExceeds must answer just as if the rounded Vector_CrossMagnitude had been
// compared with the limit, and the comparison is strict: a limit equal to the length is not
// exceeded.
TEST(FixedVectors, CrossMagnitudeExceedsAgreesWithTheRoundedLength) {
  // Random lines and limits, and limits at the rounding boundary of each.
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed start, so each run sees the same vectors. The
  // shift drops the low eight bits, which repeat soonest in such a generator, and leaves at most
  // 24 bits, so the cast is never negative and the remainder lies in 0 to range - 1.
  auto next = [&seed](int32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t(seed >> 8) % range;
  };
  for (int i = 0; i < 20000; ++i) {
    const Vector a{next(200000) - 100000, next(200000) - 100000, next(200000) - 100000};
    // These components lie between -1.0 and just under 1.0 in fixed point, like those of a
    // direction, while a holds plain coordinates.
    const Vector b{next(131072) - 65536, next(131072) - 65536, next(131072) - 65536};
    const int32_t length = Vector_CrossMagnitude(&a, &b);
    // The limits one below, at and one above the length catch a test that skips the rounding. -1
    // lies below every length. The last limit, 1048577, is above any length these ranges can give,
    // about 300000 at most.
    for (int32_t limit : {length - 1, length, length + 1, next(200000), -1, (1 << 20) + 1})
      ASSERT_EQ(Vector_CrossMagnitudeExceeds(&a, &b, limit), length > limit)
          << a.x << "," << a.y << "," << a.z << " x " << b.x << "," << b.y << "," << b.z << " limit " << limit;
  }
}

// The approximate lengths agree with the largest component plus a quarter of the other two, cut to
// an integer: {4, 4, 1} gives 4 + 5 / 4 = 5. The exact length is rounded to nearest: the root of
// 33 is 5.74 and gives 6. The absolute value of INT_MIN does not fit 32 bits, which is why the
// last case needs saturation.
TEST(FixedVectors, Lengths) {
  struct Case {
    Vector v;
    int32_t approx, length;
  };
  const Case cases[] = {
      {{3, -4, 0}, 4, 5},
      {{4, 4, 1}, 5, 6},  // tie of the largest
      {{-4, -4, -4}, 6, 7},
      {{1, 1, 0}, 1, 1},
      {{-46341, 0, 0}, 46341, 46341},
      {{100000, 100000, 100000}, 150000, 173205},
      {{INT_MIN, INT_MIN, INT_MIN}, INT_MAX, INT_MAX},  // saturated, not wrapped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Vector_ApproxLength(&c.v), c.approx) << c.v.x << "," << c.v.y << "," << c.v.z;
    EXPECT_EQ(Vector_Length(&c.v), c.length) << c.v.x << "," << c.v.y << "," << c.v.z;
  }

  struct BoxCase {
    Vector p, q;
    int32_t expected;
  };
  // In the last case each difference is 2^32 - 1, beyond a signed 32-bit value, so the subtraction
  // has to be done wider and the answer held at INT_MAX.
  const BoxCase boxes[] = {
      {{0, 0, 0}, {3, -4, 5}, 60},  // s = 3 + 4 + 8, t = 15
      {{0, 0, 0}, {1, 0, 0}, 9},
      {{5, 5, 5}, {5, 5, 4}, 9},    // s = 0, t = 3
      {{INT_MIN, INT_MIN, INT_MIN}, {INT_MAX, INT_MAX, INT_MAX}, INT_MAX},
  };
  for (const BoxCase& c : boxes) EXPECT_EQ(Vector_BoxDistance(&c.p, &c.q), c.expected);
}

TEST(FixedVectors, NormalsAndNormalising) {
  struct Case {
    Vector a, b, c, expected;
  };
  // Swapping b and c turns the normal round, so the winding of the three points decides its sign.
  // In the last case b.x - a.x is 4000000000; if it wrapped to 32 bits it would turn negative and
  // flip the expected -One.
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, One}},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -One}},
      {{5, 5, 5}, {6, 5, 5}, {7, 5, 5}, {0, 0, 0}},  // on one line: no direction
      // Differences beyond 32 bits.
      {{-2000000000, 0, 0}, {2000000000, 0, 0}, {0, 0, 2000000000}, {0, -One, 0}},
  };
  for (const Case& c : cases) {
    Vector n;
    Vector_PlaneNormal(&c.a, &c.b, &c.c, &n);
    EXPECT_TRUE(SameVector(n, c.expected)) << n.x << "," << n.y << "," << n.z;
  }

  struct NormCase {
    Vector v, expected;
  };
  // Components are scaled to length 1.0 and rounded to nearest: 3 / 5 * 65536 is 39321.6 and gives
  // 39322. The zero vector has no direction and stays zero instead of dividing by its length, and
  // INT_MIN must survive having its sign removed.
  const NormCase norms[] = {
      {{3, 4, 0}, {39322, 52429, 0}},
      {{0, -7, 0}, {0, -One, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{INT_MIN, 0, 0}, {-One, 0, 0}},
  };
  for (const NormCase& c : norms) {
    // The function works in place and the table is const, so it gets a copy.
    Vector v = c.v;
    Vector_NormaliseFixed(&v);
    EXPECT_TRUE(SameVector(v, c.expected)) << v.x << "," << v.y << "," << v.z;
  }
}

TEST(FixedVectors, RowVectorTimesMatrixAndViewSpace) {
  // Whole multiples of One make each shifted product exact, and the components 1, 10 and 100 let
  // the digits of a result show which elements were used: 741 is 1 * 1 + 10 * 4 + 100 * 7.
  const Matrix m{1 * One, 2 * One, 3 * One, 4 * One, 5 * One, 6 * One, 7 * One, 8 * One, 9 * One};
  Vector v{1, 10, 100}, out;
  Vector_RotateInto(&v, &m, &out);  // columns: v.x m11 + v.y m21 + v.z m31 ...
  EXPECT_TRUE(SameVector(out, {1 + 40 + 700, 2 + 50 + 800, 3 + 60 + 900}));
  Vector_Rotate(&v, &m);
  EXPECT_TRUE(SameVector(v, out));

  // p - origin is again {1, 10, 100}, but here it meets the rows: 1 + 20 + 300 = 321 instead of
  // 741. The two functions thus use transposed matrices of each other, and for a rotation one
  // undoes the other.
  Vector p{11, 20, 300}, origin{10, 10, 200};
  Vector_ToViewSpace(&p, &origin, &m, &out);  // rows: m11 d.x + m12 d.y + m13 d.z ...
  EXPECT_TRUE(SameVector(out, {1 + 20 + 300, 4 + 50 + 600, 7 + 80 + 900}));
}

// Polygons are flat arrays of coordinates, and stride is the number of ints from one vertex to the
// next, so a z value after each pair is skipped with stride 3. Either winding must give the same
// answer.
TEST(FixedVectors, PointInPolygon) {
  const int32_t square[] = {0, 0, 10, 0, 10, 10, 0, 10};
  const int32_t squareWithZ[] = {0, 0, 99, 10, 0, 99, 10, 10, 99, 0, 10, 99};  // stride 3
  const int32_t clockwise[] = {0, 0, 0, 10, 10, 10, 10, 0};
  const int32_t notch[] = {0, 0, 10, 0, 10, 10, 5, 3, 0, 10};  // concave
  const int32_t triangle[] = {0, 0, 10, 0, 0, 10};
  // Beyond 46340 the 32-bit products would overflow.
  const int32_t bigTriangle[] = {0, 0, 200000, 0, 0, 200000};
  // The long edge is x + y = 200000. The point (99999, 100000) falls one unit inside it and
  // (100001, 100000) one unit outside, while the products reach about 2 * 10^10.
  const int32_t bigReversed[] = {0, 200000, 200000, 0, 0, 0};
  // The sloping edge is y = x, and the two points tested lie one unit either side of it.
  // Coordinate differences reach 4 * 10^9 and their products 1.6 * 10^19, which is more than even
  // a signed 64-bit integer holds.
  const int32_t huge[] = {-2000000000, -2000000000, 2000000000, -2000000000, 2000000000, 2000000000};
  struct Case {
    const char* name;
    const int32_t* vertices;
    int count, stride;
    int32_t px, py;
    int expected;
  };
  // A point on the right edge of the square counts and one on the left edge does not, so of two
  // squares side by side only one claims a point on the edge they share. Fewer than three vertices
  // enclose nothing and give 0.
  const Case cases[] = {
      {"inside", square, 4, 2, 5, 5, 1},
      {"right of it", square, 4, 2, 15, 5, 0},
      {"above it", square, 4, 2, 5, -1, 0},
      {"right edge counts", square, 4, 2, 10, 5, 1},
      {"left edge does not", square, 4, 2, 0, 5, 0},
      {"two vertices", square, 2, 2, 5, 0, 0},
      {"stride 3", squareWithZ, 4, 3, 5, 5, 1},
      {"stride 3 outside", squareWithZ, 4, 3, 11, 5, 0},
      {"clockwise", clockwise, 4, 2, 5, 5, 1},
      {"in the notch", notch, 5, 2, 5, 8, 0},
      {"below the notch", notch, 5, 2, 5, 2, 1},
      {"on the sloping edge", triangle, 3, 2, 5, 5, 0},
      {"big inside", bigTriangle, 3, 2, 99999, 100000, 1},
      {"big outside", bigTriangle, 3, 2, 100001, 100000, 0},
      {"big reversed inside", bigReversed, 3, 2, 99999, 100000, 1},
      {"big reversed outside", bigReversed, 3, 2, 100001, 100000, 0},
      {"huge inside", huge, 3, 2, 1999999999, 1999999998, 1},
      {"huge outside", huge, 3, 2, 1999999998, 1999999999, 0},
  };
  for (const Case& c : cases) {
    const int32_t point[2] = {c.px, c.py};
    EXPECT_EQ(PointInPolygon2D(point, c.vertices, c.count, c.stride), c.expected) << c.name;
  }
}

// The difference is taken in 32 bits, so the two matrices must be close enough for it not to
// overflow. Matrices with extreme elements are compared with memcmp instead. A tolerance of 0 asks
// for equality.
bool Near(const Matrix& a, const Matrix& b, int tolerance) {
  const Fixed ea[] = {a.m11, a.m12, a.m13, a.m21, a.m22, a.m23, a.m31, a.m32, a.m33};
  const Fixed eb[] = {b.m11, b.m12, b.m13, b.m21, b.m22, b.m23, b.m31, b.m32, b.m33};
  for (int i = 0; i < 9; i++)
    if (std::abs(ea[i] - eb[i]) > tolerance) return false;
  return true;
}

// The text for failure messages. Nine numbers of at most 11 characters and 12 of punctuation make
// 111, plus the terminator, so the buffer has room for any matrix.
std::string Show(const Matrix& m) {
  char s[160];
  snprintf(s, sizeof s, "[%d %d %d; %d %d %d; %d %d %d]", m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32,
           m.m33);
  return s;
}

const Matrix Identity{One, 0, 0, 0, One, 0, 0, 0, One};

TEST(FixedMatrices, FromEulerPinned) {
  struct Case {
    Euler e;
    Matrix expected;
  };
  // A full turn is 4096 units, so 1024 is 90 degrees and 512 is 45. In the last case m11 is the
  // sum of 46340 * 46340 >> 16 = 32766 and 32766 * 46340 >> 16 = 23168, which makes 55934, and m12
  // is -32767 + 23168 = -9599. A changed order of shifts or sums would show here.
  const Case cases[] = {
      {{0, 0, 0}, Identity},
      {{4096, -4096, 8192}, Identity},  // angles are masked
      // sin[1024] is 65535.
      {{1024, 0, 0}, {One, 0, 0, 0, 0, -65535, 0, 65535, 0}},
      {{0, 1024, 0}, {0, 0, 65535, 0, One, 0, -65535, 0, 0}},
      {{0, 0, 1024}, {0, -65535, 0, 65535, 0, 0, 0, 0, One}},
      // sin = cos = 46340; -46340 * 46340 >> 16 rounds down to -32767.
      {{512, 512, 512}, {55934, -9599, 32766, 32766, 32766, -46340, -9599, 55934, 32766}},
  };
  for (const Case& c : cases) {
    Matrix m;
    Matrix_FromEuler(&c.e, &m);
    EXPECT_TRUE(Near(m, c.expected, 0)) << Show(m);
  }
}

TEST(FixedMatrices, MultiplyIsBTimesAAndMayAlias) {
  const Euler ex{1024, 0, 0}, ey{0, 1024, 0};
  Matrix a, b, out;
  Matrix_FromEuler(&ex, &a);
  Matrix_FromEuler(&ey, &b);
  // Quarter turns leave one factor in most sums, so the products can be followed by hand. 65535 *
  // 65535 >> 16 is 65534, while with one negative factor the shift rounds down to -65535.
  const Matrix bTimesA{0, 65534, 0, 0, 0, -65535, -65535, 0, 0};
  const Matrix aTimesB{0, 0, 65535, 65534, 0, 0, 0, 65535, 0};
  Matrix_Multiply(&a, &b, &out);
  EXPECT_TRUE(Near(out, bTimesA, 0)) << Show(out);
  Matrix_Multiply(&b, &a, &out);
  EXPECT_TRUE(Near(out, aTimesB, 0)) << Show(out);

  // The output is laid over the first input, then the second, then both at once. This holds only
  // if no element is stored while a later one still needs the old value, and the copies are
  // renewed because each call destroys one.
  Matrix a2 = a, b2 = b;
  Matrix_Multiply(&a2, &b2, &a2);
  EXPECT_TRUE(Near(a2, bTimesA, 0)) << Show(a2);
  a2 = a;
  Matrix_Multiply(&a2, &b2, &b2);
  EXPECT_TRUE(Near(b2, bTimesA, 0)) << Show(b2);
  a2 = a;
  Matrix_Multiply(&a2, &a2, &a2);  // 180 degrees about x; -65535 * 65535 >> 16 is -65535
  EXPECT_TRUE(Near(a2, Matrix{One, 0, 0, 0, -65535, 0, 0, 0, -65535}, 0)) << Show(a2);

  // General angles: each element is a 32-bit sum of separately shifted products.
  const Euler e1{300, 1700, 2500}, e2{3900, 100, 1234};
  Matrix m1, m2;
  Matrix_FromEuler(&e1, &m1);
  Matrix_FromEuler(&e2, &m2);
  Matrix_Multiply(&m1, &m2, &out);
  // Element 23 is row 2 of the second argument times column 3 of the first. Adding the full
  // products and shifting once could differ by a unit or two, so the expected value goes through
  // Fixed_Mul term by term.
  EXPECT_EQ(out.m23, Fixed_Mul(m2.m21, m1.m13) + Fixed_Mul(m2.m22, m1.m23) + Fixed_Mul(m2.m23, m1.m33));
  EXPECT_EQ(out.m31, Fixed_Mul(m2.m31, m1.m11) + Fixed_Mul(m2.m32, m1.m21) + Fixed_Mul(m2.m33, m1.m31));
}

// The product's two ways give the same answers, wrapped sums and extreme
// elements included, and either may write over a or b.
TEST(FixedMatrices, WideAndNarrowProductsAgree) {
  // The wide version may only be called where this check says the processor supports it, so the
  // test is skipped elsewhere instead of failing.
  if (!Matrix_HasWideMultiply()) GTEST_SKIP() << "the processor has no AVX2";
  std::vector<Matrix> ms = {{INT32_MIN, INT32_MAX, -1, 1, 0, 65536, -65536, INT32_MAX, INT32_MIN},
                            {One, 0, 0, 0, One, 0, 0, 0, One},
                            {-1, -1, -1, -1, -1, -1, -1, -1, -1}};
  uint32_t seed = 99;
  const auto next = [&seed] { return (int32_t)(seed = seed * 1664525u + 1013904223u); };
  for (int i = 0; i < 12; ++i) {
    Matrix m;
    // Odd rounds use the full 32-bit range, where sums wrap. Even rounds shift down to 18 bits,
    // which is -2.0 to just under 2.0 and closer to the elements of real rotations.
    for (int32_t* e : {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22, &m.m23, &m.m31, &m.m32, &m.m33})
      *e = i % 2 ? next() : next() >> 14;  // the full range, and near unit size
    ms.push_back(m);
  }
  for (const Matrix& a : ms)
    for (const Matrix& b : ms) {
      // The narrow result is the reference for the three wide ones. overA and overB are scratch
      // copies, since a and b refer into the list and must stay intact for the other pairs.
      Matrix narrow, wide, overA = a, overB = b;
      Matrix_MultiplyNarrow(&a, &b, &narrow);
      Matrix_MultiplyWide(&a, &b, &wide);
      Matrix_MultiplyWide(&overA, &b, &overA);
      Matrix_MultiplyWide(&a, &overB, &overB);
      // Elements far apart: compared as bits, not by their difference.
      EXPECT_EQ(std::memcmp(&wide, &narrow, sizeof(Matrix)), 0) << Show(a) << " " << Show(b);
      EXPECT_EQ(std::memcmp(&overA, &narrow, sizeof(Matrix)), 0) << Show(a) << " " << Show(b);
      EXPECT_EQ(std::memcmp(&overB, &narrow, sizeof(Matrix)), 0) << Show(a) << " " << Show(b);
    }
}

TEST(FixedMatrices, TransposeAndCopy) {
  Matrix m{1, 2, 3, 4, 5, 6, 7, 8, 9}, copy;
  // The copy is taken first, so it also shows that the in-place transpose leaves it untouched.
  Matrix_Copy(&m, &copy);
  Matrix_Transpose(&m);
  EXPECT_TRUE(Near(m, Matrix{1, 4, 7, 2, 5, 8, 3, 6, 9}, 0)) << Show(m);
  EXPECT_TRUE(Near(copy, Matrix{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0)) << Show(copy);
}

// The signed difference by the shorter way round, from -2048 to 2047. For a = 5 and b = 4090 the
// sum is -2037, the mask makes it 2059, and the result is 11 and not -4085. Without this, angles
// on either side of zero would look a full turn apart.
int AngleDiff(Angle a, Angle b) { return ((a - b + 2048) & 0xfff) - 2048; }

// Matrix_ToEuler reads the transpose of what Matrix_FromEuler builds, so each trip through both
// has a Matrix_Transpose in between.
TEST(FixedMatrices, ToEulerRoundTrip) {
  // Pitches with cos x > 0 outside the pole band. Within 10 degrees of a pole
  // the 14-bit division by cos x costs up to about 2 degrees.
  const int pitches[] = {0, 100, -100, 300, -300, 512, -512, 700, -700, 900, -900, 960, -960, 1000, -1000};
  for (int x : pitches) {
    // In units of 4096 to a turn, 900 is about 79 degrees. The tolerance of 2 is under 0.2
    // degrees, and 24 is about 2.1 degrees.
    const int tolerance = std::abs(x) <= 900 ? 2 : 24;
    for (int y = 0; y < 4096; y += 293) {
      for (int z = 0; z < 4096; z += 331) {
        // The mask turns a negative pitch into its equal in 0 to 4095: -100 becomes 3996.
        const Euler e{x & 0xfff, y, z};
        Matrix m;
        Matrix_FromEuler(&e, &m);
        Matrix_Transpose(&m);
        Euler back;
        Matrix_ToEuler(&m, &back);
        EXPECT_LE(std::abs(AngleDiff(back.x, e.x)), tolerance) << x << " " << y << " " << z;
        EXPECT_LE(std::abs(AngleDiff(back.y, e.y)), tolerance) << x << " " << y << " " << z;
        EXPECT_LE(std::abs(AngleDiff(back.z, e.z)), tolerance) << x << " " << y << " " << z;
      }
    }
  }
}

TEST(FixedMatrices, ToEulerNearThePoles) {
  // Within about 2 degrees of straight up or down the roll folds into the yaw.
  for (int x : {1024, 1020, 1030, 3072, 3068, 3078}) {
    for (int y = 0; y < 4096; y += 97) {
      const Euler e{x, y, 0};
      Matrix m;
      Matrix_FromEuler(&e, &m);
      Matrix_Transpose(&m);
      Euler back;
      Matrix_ToEuler(&m, &back);
      // The pitch snaps to exactly 1024 or 3072 even when the input was a few units off, and the
      // roll is reported as 0.
      EXPECT_EQ(back.x, x < 2048 ? 1024 : 3072) << x << " " << y;
      EXPECT_EQ(back.z, 0);
      EXPECT_LE(std::abs(AngleDiff(back.y, y)), 3) << x << " " << y;
    }
  }
  // With a roll, the rebuilt rotation still matches.
  const Euler rolled{1024, 700, 300};
  Matrix m, rebuilt;
  Matrix_FromEuler(&rolled, &m);
  Matrix_Transpose(&m);
  Euler back;
  Matrix_ToEuler(&m, &back);
  EXPECT_EQ(back.x, 1024);
  EXPECT_EQ(back.z, 0);
  // At this pole yaw and roll turn about the same axis, so only their difference survives: 700 -
  // 300 = 400.
  EXPECT_LE(std::abs(AngleDiff(back.y, 400)), 3);
  Matrix_FromEuler(&back, &rebuilt);
  Matrix_Transpose(&rebuilt);
  // The yaw may be off by 3 units, which is 3 * 2 pi / 4096 = 0.0046 radians or about 300 in fixed
  // point, hence the tolerance.
  EXPECT_TRUE(Near(rebuilt, m, 300)) << Show(rebuilt) << " vs " << Show(m);
}

TEST(FixedMatrices, FromQuat) {
  struct Case {
    Quat q;
    Matrix expected;
  };
  // The scalar part comes first in a Quat. 46341 is 65536 divided by the root of 2, rounded up;
  // twice its square shifted by 16 is exactly 65536, so the diagonal elements cancel to 0. With
  // 46340 they would be left at 3.
  const Case cases[] = {
      {{One, 0, 0, 0}, Identity},
      {{46341, 0, 0, 46341}, {0, -One, 0, One, 0, 0, 0, 0, One}},  // 90 degrees about z
      {{46341, 46341, 0, 0}, {One, 0, 0, 0, 0, -One, 0, One, 0}},  // 90 degrees about x
      {{0, One, 0, 0}, {One, 0, 0, 0, -One, 0, 0, 0, -One}},       // 180 degrees about x
  };
  for (const Case& c : cases) {
    Matrix m;
    Matrix_FromQuat(&c.q, &m);
    EXPECT_TRUE(Near(m, c.expected, 0)) << Show(m);
  }
  // Components at the ends of int32 give wrapped elements, not an overflow
  // of the doubled products: 2 x INT32_MIN x INT32_MIN >> 16 is 2^47.
  const Quat extreme = {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
  Matrix m;
  Matrix_FromQuat(&extreme, &m);
  // m11 is 1 - 2yy - 2zz. With these ends of the range the two subtracted terms are 2^47 and 2^47
  // - 2^17, so the sum is 65536 + 131072 - 2^48, and its low 32 bits are 196608.
  EXPECT_EQ(m.m11, (int32_t)(uint32_t)(One - (int64_t(1) << 47) - ((int64_t(INT32_MAX) * INT32_MAX) >> 15)));
}

// Each row must have length 1.0 and each pair of rows a dot product of 0, within the tolerance. A
// mirrored matrix passes as well, so callers that care about handedness compare the elements too.
void ExpectOrthonormalRows(const Matrix& m, int tolerance) {
  const Vector r[3] = {{m.m11, m.m12, m.m13}, {m.m21, m.m22, m.m23}, {m.m31, m.m32, m.m33}};
  for (int i = 0; i < 3; i++) {
    EXPECT_LE(std::abs(Vector_Length(&r[i]) - One), tolerance) << "row " << i + 1 << " " << Show(m);
    for (int j = i + 1; j < 3; j++)
      EXPECT_LE(std::abs(Vector_Dot(&r[i], &r[j])), tolerance) << "rows " << i + 1 << "," << j + 1 << " " << Show(m);
  }
}

TEST(FixedMatrices, LookAlong) {
  struct Case {
    Vector v;
    Matrix expected;
  };
  // The direction becomes the third row, and looking along +z changes nothing. Looking along +x
  // keeps the second row upright and turns the first to -z.
  const Case cases[] = {
      {{0, 0, One}, Identity},
      {{One, 0, 0}, {0, 0, -One, 0, One, 0, One, 0, 0}},
  };
  for (const Case& c : cases) {
    Matrix m;
    Matrix_LookAlong(&c.v, &m);
    EXPECT_TRUE(Near(m, c.expected, 0)) << Show(m);
  }

  Vector v{30000, -20000, 40000};
  // The third row is the direction itself, so the vector is brought to unit length before the rows
  // can be expected to be orthonormal.
  Vector_NormaliseFixed(&v);
  Matrix m;
  Matrix_LookAlong(&v, &m);
  EXPECT_EQ(m.m12, 0);  // the first row is horizontal
  EXPECT_TRUE(SameVector({m.m31, m.m32, m.m33}, v));
  ExpectOrthonormalRows(m, 3);

  const Vector up{0, -One, 0};  // no horizontal direction: rows 1 and 2 stay empty
  Matrix_LookAlong(&up, &m);
  EXPECT_TRUE(Near(m, Matrix{0, 0, 0, 0, 0, 0, 0, -One, 0}, 0)) << Show(m);
}

TEST(FixedMatrices, OrthonormaliseEachBranch) {
  const Euler e{300, 700, 1500};
  Matrix r;
  Matrix_FromEuler(&e, &r);
  const Vector r1{r.m11, r.m12, r.m13}, r2{r.m21, r.m22, r.m23};
  // Adds a fiftieth of one row to another, which raises the dot product of that pair from about 0
  // to about 1310 and leaves the other pairs nearly alone. This decides which pair is the largest,
  // and so the branch taken. Elements are passed one by one because a Matrix has no row type.
  auto nudge = [](Fixed& x, Fixed& y, Fixed& z, const Vector& toward) {
    x += toward.x / 50, y += toward.y / 50, z += toward.z / 50;
  };
  struct Case {
    const char* name;
    Matrix m;
  };
  // Each variant spoils one row of the same rotation, so all of them share r as the expected
  // result.
  Matrix row2TowardRow1 = r, row3TowardRow1 = r, row3TowardRow2 = r;
  nudge(row2TowardRow1.m21, row2TowardRow1.m22, row2TowardRow1.m23, r1);  // row1.row2 largest
  nudge(row3TowardRow1.m31, row3TowardRow1.m32, row3TowardRow1.m33, r1);  // row1.row3 largest
  nudge(row3TowardRow2.m31, row3TowardRow2.m32, row3TowardRow2.m33, r2);  // row2.row3 largest
  const Case cases[] = {
      {"row 2 toward row 1", row2TowardRow1},
      {"row 3 toward row 1", row3TowardRow1},
      {"row 3 toward row 2", row3TowardRow2},
      {"already orthonormal", r},
  };
  for (const Case& c : cases) {
    Matrix m = c.m;
    Matrix_Orthonormalise(&m);
    ExpectOrthonormalRows(m, 3);
    // The rows rebuilt keep their handedness: the rotation comes back.
    EXPECT_TRUE(Near(m, r, 3)) << c.name << " " << Show(m) << " vs " << Show(r);
  }
  Matrix id = Identity;  // every dot product 0: the tie rebuilds rows 1 and 3
  Matrix_Orthonormalise(&id);
  EXPECT_TRUE(Near(id, Identity, 0)) << Show(id);
}

}  // namespace
