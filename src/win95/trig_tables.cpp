#include "win95/trig_tables.h"

#include <cstdlib>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Power series, accurate to a few ulps for |t| <= pi/4.
constexpr double SeriesSin(double t) {
  double term = t, sum = t;
  for (int k = 1; k < 12; k++) {
    term *= -t * t / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

constexpr double SeriesCos(double t) {
  double term = 1, sum = 1;
  for (int k = 1; k < 12; k++) {
    term *= -t * t / ((2 * k - 1) * (2 * k));
    sum += term;
  }
  return sum;
}

// sin(2 pi n / 4096) for n = 0..1024, the first quarter turn, with the two
// ends exact. Every table below is derived from these values; the nearest
// true value to any rounding boundary is more than 1e-4 away, far beyond the
// error of the series.
struct QuarterSine {
  double v[1025];
};

constexpr QuarterSine BuildQuarterSine() {
  QuarterSine q{};
  for (int n = 0; n <= 1024; n++) {
    if (n <= 512)
      q.v[n] = SeriesSin(n * Pi / 2048);
    else
      q.v[n] = SeriesCos((1024 - n) * Pi / 2048);
  }
  q.v[0] = 0;
  q.v[1024] = 1;
  return q;
}

constexpr QuarterSine Quarter = BuildQuarterSine();

// sin of angle n for n = -1024..1024.
constexpr double SignedSine(int n) { return n < 0 ? -Quarter.v[-n] : Quarter.v[n]; }

constexpr double FullSine(int i) {
  int r = i & 1023;
  switch ((i >> 10) & 3) {
    case 0: return Quarter.v[r];
    case 1: return Quarter.v[1024 - r];
    case 2: return -Quarter.v[r];
    default: return -Quarter.v[1024 - r];
  }
}

// floor for values well inside the int32 range.
constexpr int32_t Floor(double x) {
  int32_t t = (int32_t)x;
  return (double)t > x ? t - 1 : t;
}

constexpr std::array<Fixed, 4096> BuildSine(int shift) {
  std::array<Fixed, 4096> t{};
  for (int i = 0; i < 4096; i++) t[i] = Floor(65536.0 * FullSine((i + shift) & 4095));
  return t;
}

constexpr std::array<Fixed, 4096> BuildSineTable() {
  std::array<Fixed, 4096> t = BuildSine(0);
  t[1024] = 65535;
  return t;
}

// Entry i stands for v = (i - 2048) / 2048. floor(asin v) is the largest
// angle n in -1024..1024 with sin n <= v; ceil(asin v) the smallest with
// sin n >= v, and floor(acos v) = 1024 - ceil(asin v). One upward sweep
// finds them all.
struct ArcTables {
  std::array<int16_t, 4096> cos{}, sin{};
};

constexpr ArcTables BuildArcTables() {
  ArcTables a{};
  int n = -1024;
  for (int i = 0; i < 4096; i++) {
    int j = i - 2048;  // v * 2048
    while (n < 1024 && 2048.0 * SignedSine(n + 1) <= j) n++;
    int ceiling = 2048.0 * SignedSine(n) == j ? n : n + 1;
    a.sin[i] = (int16_t)n;
    a.cos[i] = (int16_t)(1024 - ceiling);
  }
  a.cos[0] = 2047;
  a.cos[4095] = 0;
  a.sin[0] = -1023;
  a.sin[4095] = 1023;
  return a;
}

// trunc(atan(k / 256)): the largest angle n in 0..512 with
// 256 sin n <= k cos n.
constexpr std::array<int16_t, 256> BuildArcTanTable() {
  std::array<int16_t, 256> t{};
  int n = 0;
  for (int k = 0; k < 256; k++) {
    while (n < 512 && 256.0 * Quarter.v[n + 1] <= k * Quarter.v[1024 - (n + 1)]) n++;
    t[k] = (int16_t)n;
  }
  // The one entry kept a unit below the rule (atan(70/256) is 174.0002 units).
  t[70] = 173;
  return t;
}

constexpr ArcTables Arcs = BuildArcTables();

}  // namespace

constinit const std::array<Fixed, 4096> SineTable = BuildSineTable();
constinit const std::array<Fixed, 4096> CosineTable = BuildSine(1024);
constinit const std::array<int16_t, 4096> ArcCosTable = Arcs.cos;
constinit const std::array<int16_t, 4096> ArcSinTable = Arcs.sin;
constinit const std::array<int16_t, 256> ArcTanTable = BuildArcTanTable();
Fixed CosecantTable[4096];

static_assert(BuildSineTable()[1024] == 65535 && BuildSine(1024)[0] == 65536);
static_assert(BuildArcTanTable()[70] == 173 && BuildArcTanTable()[255] == 510);

static Fixed ClampArc(Fixed v) { return v < -65535 ? -65535 : v > 65535 ? 65535 : v; }

Angle Angle_ArcCos(Fixed v) { return ArcCosTable[((ClampArc(v) >> 5) + 2048) & 0xfff] & 0xfff; }

Angle Angle_ArcSin(Fixed v) { return ArcSinTable[((ClampArc(v) >> 5) + 2048) & 0xfff] & 0xfff; }

Angle Angle_ArcTan(int32_t a, int32_t b) {
  int32_t c;
  if (b == 0) {
    c = -1024;
  } else {
    // In 64 bits: |INT_MIN| and smaller * 256 do not fit in 32.
    int64_t absA = std::llabs((int64_t)a), absB = std::llabs((int64_t)b);
    if (absA == absB) {
      c = 512;
    } else {
      int64_t smaller = absA < absB ? absA : absB, larger = absA < absB ? absB : absA;
      int32_t t = ArcTanTable[(smaller * 256) / larger];
      c = absB > absA ? t : 1024 - t;
    }
  }
  Angle angle = ((a >= 0) == (b >= 0)) ? c : -c;
  if (b <= 0) angle += 2048;
  return angle & 0xfff;
}

void CosecantTable_Build() {
  for (int i = 0; i < 4096; i++) CosecantTable[i] = Fixed_Div(65536, SineTable[i] ? SineTable[i] : 100);
}

Fixed CosecantTable_Get(Angle angle) { return CosecantTable[angle & 0xfff]; }
