// The maths helpers run many times per object per frame: each should stay a
// handful of integer instructions, the arc functions a table lookup.
#include <benchmark/benchmark.h>

#include "win95/fixed.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

static void BM_RandomNext(benchmark::State& state) {
  // The fixed seed restarts the same sequence on each call, so runs time the same draws.
  Random_InitFromTicks(1234);
  for (auto _ : state) benchmark::DoNotOptimize(Random_Next());
}
BENCHMARK(BM_RandomNext);

static void BM_AngleArcTan(benchmark::State& state) {
  int32_t a = 1;
  for (auto _ : state) {
    // Once a passes 40000 the second argument turns negative, so both signs are timed.
    benchmark::DoNotOptimize(Angle_ArcTan(a, 40000 - a));
    // 977 is odd, so a takes every value from 0 to 65535 before one repeats.
    a = (a + 977) & 0xFFFF;
  }
}
BENCHMARK(BM_AngleArcTan);

static void BM_MatrixFromEulerMultiply(benchmark::State& state) {
  Euler e{100, 200, 300};
  Matrix a, b;
  Matrix_FromEuler(&e, &b);
  for (auto _ : state) {
    // y goes from 200 to 207 and on to 4092, then the mask wraps it to 3.
    e.y = (e.y + 7) & 0xfff;
    Matrix_FromEuler(&e, &a);
    // The product overwrites its own left operand.
    Matrix_Multiply(&a, &b, &a);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_MatrixFromEulerMultiply);

static void BM_MatrixToEuler(benchmark::State& state) {
  Euler e{300, 200, 100}, out;
  Matrix m;
  for (auto _ : state) {
    e.y = (e.y + 7) & 0xfff;
    Matrix_FromEuler(&e, &m);
    Matrix_ToEuler(&m, &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MatrixToEuler);

static void BM_VectorRotate(benchmark::State& state) {
  const Euler e{300, 200, 100};
  Matrix m;
  Matrix_FromEuler(&e, &m);
  Vector v{1000, 2000, 3000};
  for (auto _ : state) {
    // Rotated in place, so each pass starts from the last one's result.
    Vector_Rotate(&v, &m);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_VectorRotate);
