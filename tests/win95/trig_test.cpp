// Angle tables and the arc and cosecant functions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "win95/fixed.h"
#include "win95/trig_tables.h"

namespace {

// floor(v), with values within rounding noise of an integer taken as that
// integer (the exact points: multiples of a quarter turn, asin 0).
int64_t RuleFloor(double v) {
  // At entry 3072 the cosine comes out near -1.2e-11 after scaling, and a plain floor would turn
  // it into -1 instead of 0.
  double r = std::round(v);
  return std::fabs(v - r) < 1e-6 ? (int64_t)r : (int64_t)std::floor(v);
}

TEST(TrigTables, EveryEntryFollowsTheRuleOutsideTheNamedOnes) {
  // Converts radians to angle units, 4096 to the full turn.
  const double units = 4096 / (2 * M_PI);
  for (int i = 0; i < 4096; i++) {
    double a = 2 * M_PI * i / 4096;
    // The rule gives 65536 at the quarter turn but the table holds 65535; NamedEntries checks that
    // value.
    if (i != 1024) {
      EXPECT_EQ(SineTable[i], RuleFloor(65536 * std::sin(a))) << "sine " << i;
    }
    EXPECT_EQ(CosineTable[i], RuleFloor(65536 * std::cos(a))) << "cosine " << i;
    // The arc tables' ends are pinned to other values than the rule's: at index 0 the arc-cosine
    // rule gives 2048 where the table has 2047, and at 4095 it gives 20 where the table has 0.
    if (i == 0 || i == 4095) continue;
    // Index 2048 stands for zero and a step is 32/65536, so index 1024 is -0.5, whose arc-sine of
    // -341.33 floors to -342.
    double v = (i - 2048) * 32 / 65536.0;
    EXPECT_EQ(ArcCosTable[i], RuleFloor(std::acos(v) * units)) << "arc-cosine " << i;
    EXPECT_EQ(ArcSinTable[i], RuleFloor(std::asin(v) * units)) << "arc-sine " << i;
  }
  for (int k = 0; k < 256; k++) {
    // The rule lands just above 174 here (about 174.0002), while the table holds 173.
    if (k != 70) {
      EXPECT_EQ(ArcTanTable[k], (int)std::trunc(std::atan(k / 256.0) * units)) << "arc-tangent " << k;
    }
  }
}

TEST(TrigTables, NamedEntries) {
  struct Case {
    const char* name;
    int value;
    int expected;
  };
  const Case cases[] = {
      {"sin[0]", SineTable[0], 0},           {"sin[1024]", SineTable[1024], 65535},
      {"sin[2048]", SineTable[2048], 0},     {"sin[3072]", SineTable[3072], -65536},
      {"sin[1]", SineTable[1], 100},         {"sin[4095]", SineTable[4095], -101},
      {"cos[0]", CosineTable[0], 65536},     {"cos[1024]", CosineTable[1024], 0},
      {"cos[2048]", CosineTable[2048], -65536}, {"cos[3072]", CosineTable[3072], 0},
      {"sin[512]", SineTable[512], 46340},   {"cos[512]", CosineTable[512], 46340},
      {"acos[0]", ArcCosTable[0], 2047},     {"acos[4095]", ArcCosTable[4095], 0},
      {"acos[2048]", ArcCosTable[2048], 1024}, {"asin[0]", ArcSinTable[0], -1023},
      {"asin[4095]", ArcSinTable[4095], 1023}, {"asin[2048]", ArcSinTable[2048], 0},
      {"asin[1024]", ArcSinTable[1024], -342}, {"atan[0]", ArcTanTable[0], 0},
      {"atan[70]", ArcTanTable[70], 173},    {"atan[128]", ArcTanTable[128], 302},
      {"atan[255]", ArcTanTable[255], 510},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

// Arguments are 16.16 fixed point, and results are masked to 0..4095: the arc-sine of -65536 is
// -1023 in the table and comes back as 3073. An input of 31 is still within the table step of 0,
// so it gives 1024, while -1 falls in the step below and its arc-sine of -1 becomes 4095.
TEST(TrigTables, ArcFunctionsClampAndMask) {
  struct Case {
    bool cosine;
    Fixed v;
    Angle expected;
  };
  const Case cases[] = {
      {true, 65536, 0},       {true, -65536, 2047},    {true, 0, 1024},        {true, INT_MAX, 0},
      {true, INT_MIN, 2047},  {true, 32768, 682},      {true, -32768, 1365},   {true, 31, 1024},
      {false, -65536, 3073},  {false, 65536, 1023},    {false, 0, 0},          {false, INT_MIN, 3073},
      {false, -32768, 3754},  {false, 32768, 341},     {false, -1, 4095},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.cosine ? Angle_ArcCos(c.v) : Angle_ArcSin(c.v), c.expected) << (c.cosine ? "acos " : "asin ") << c.v;
}

TEST(TrigTables, ArcTan) {
  struct Case {
    int32_t a, b;
    Angle expected;
  };
  // The first argument acts as the sine and the second as the cosine. With 256 and 70 the
  // smaller-to-larger ratio picks entry 70, and 1024 - 173 gives 851. Equal magnitudes give
  // exactly 512, beyond the table's last entry of 510.
  const Case cases[] = {
      {0, 1, 0},
      {1, 0, 1024},
      {0, -1, 2048},
      {-1, 0, 3072},
      {0, 0, 1024},
      {5, 5, 512},
      {-5, 5, 3584},
      {5, -5, 1536},
      {-5, -5, 2560},
      {70, 256, 173},
      {256, 70, 851},
      {-70, -256, 2048 + 173},
      // Magnitudes whose smaller * 256 leaves 32 bits.
      {10000000, 20000000, 302},
      {-20000000, 10000000, 4096 - (1024 - 302)},
      {INT_MIN, INT_MIN, 2560},
      {INT_MIN, 1, 3072},
      {1, INT_MIN, 2048},
      {INT_MAX, INT_MIN, 1538},
  };
  for (const Case& c : cases) EXPECT_EQ(Angle_ArcTan(c.a, c.b), c.expected) << c.a << ", " << c.b;
}

// Every quadrant and octant comes back; a table step near the axes is 2.55
// units of angle.
TEST(TrigTables, ArcTanInvertsSineAndCosineAllRound) {
  for (int t = 0; t < 4096; t++) {
    // The larger scale still fits 32 bits, as 65536 * 30000 is 1966080000.
    for (int scale : {1, 30000}) {
      Angle a = Angle_ArcTan(SineTable[t] * scale, CosineTable[t] * scale);
      // Wraps the difference into -2048..2047, so that 4095 against 0 counts as -1 and not 4095.
      int diff = ((a - t + 2048) & 0xfff) - 2048;
      EXPECT_LE(std::abs(diff), 3) << "angle " << t << " scale " << scale;
    }
  }
}

TEST(TrigTables, Cosecant) {
  CosecantTable_Build();
  struct Case {
    Angle angle;
    Fixed expected;
  };
  // The values are 2^32 divided by the sine entry, truncated toward zero: 2^32 / -101 gives
  // -42524428. Where the sine is 0, the result expected is that of a sine of 100. Angles outside
  // one turn wrap, so -1024 reads as 3072.
  const Case cases[] = {
      {0, 42949672},     {2048, 42949672}, {1, 42949672},  {4095, -42524428},
      {1024, 65537},     {3072, -65536},   {4096 + 1024, 65537}, {-1024, -65536},
  };
  for (const Case& c : cases) EXPECT_EQ(CosecantTable_Get(c.angle), c.expected) << c.angle;
}

}  // namespace
