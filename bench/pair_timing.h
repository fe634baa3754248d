#pragma once
// Timing a pair in one run: each iteration times our side and its peer
// back to back, and the benchmark reports the median of the per-iteration
// ratios (ours / peer), which holds on a busy machine where absolute
// times do not. The iteration time is ours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <vector>

namespace kez_bench {

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The seconds a side took: what it answers when it measures itself (a
// double), else the time the call took.
template <class F>
double TimeSide(F& f) {
  auto t0 = std::chrono::steady_clock::now();
  if constexpr (std::is_same_v<decltype(f()), double>) {
    return f();
  } else {
    f();
    return Seconds(t0, std::chrono::steady_clock::now());
  }
}

// Runs ours and peer once per iteration (order alternating), sets the
// manual iteration time to ours and the counters "ratio" (median of
// ours / peer), "ours_ms" and "peer_ms" (medians).
template <class Ours, class Peer>
void TimePair(benchmark::State& state, Ours&& ours, Peer&& peer) {
  std::vector<double> ratios, oursTimes, peerTimes;
  bool oursFirst = true;
  for (auto _ : state) {
    double o = 0, p = 0;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == oursFirst)
        o = TimeSide(ours);
      else
        p = TimeSide(peer);
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(o);
    if (p > 0) ratios.push_back(o / p);
    oursTimes.push_back(o);
    peerTimes.push_back(p);
  }
  state.counters["ratio"] = Median(ratios);
  state.counters["ours_ms"] = Median(oursTimes) * 1e3;
  state.counters["peer_ms"] = Median(peerTimes) * 1e3;
}

}  // namespace kez_bench
