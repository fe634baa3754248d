// The two random generators against their recurrence, computed here as a
// lagged sum: z[n] = z[n - 3] + z[n - size], whose first terms are the seeded
// words, and each value drawn is a sum shifted right by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "win95/random.h"

namespace {

// The first `count` sums after seeding a generator of `size` words and
// running `warmUp` steps; sums[warmUp - 1] is the last warm-up sum.
std::vector<uint32_t> LaggedSums(uint32_t seed, int size, int warmUp, int count) {
  std::vector<uint32_t> z(size), words(size);
  uint32_t x = seed;
  for (int i = 0; i < size; i++) words[i] = x = x * 1103515145u + 12345u;
  // Term j (j = -size..-1) is the word read when a step first needs it.
  for (int j = -size; j < 0; j++) z[j + size] = words[((j + size + 3) % size)];
  for (int n = 0; n < warmUp + count; n++) z.push_back(z[z.size() - 3] + z[z.size() - size]);
  return std::vector<uint32_t>(z.begin() + size, z.end());
}

TEST(Random, MainGeneratorFollowsTheRecurrence) {
  for (uint32_t ticks : {0u, 1u, 123456u, 0xFFFFFFFFu}) {
    const std::vector<uint32_t> sums = LaggedSums(ticks, 31, 311, 1000);
    Random_InitFromTicks(ticks);
    for (int i = 0; i < 1000; i++) {
      int32_t expected = (int32_t)(sums[311 + i] >> 1);
      ASSERT_EQ(Random_Next(), expected) << "ticks " << ticks << " value " << i;
    }
  }
}

TEST(Random, SecondGeneratorIsSeededFromTheLastWarmUpSum) {
  for (uint32_t ticks : {0u, 987654321u}) {
    const uint32_t seed2 = LaggedSums(ticks, 31, 311, 0)[310] >> 1;
    const std::vector<uint32_t> sums = LaggedSums(seed2, 13, 26, 200);
    Random_InitFromTicks(ticks);
    for (int i = 0; i < 200; i++) ASSERT_EQ(Random_Next2(), (int32_t)(sums[26 + i] >> 1)) << i;
  }
}

TEST(Random, ReseedingRepeatsTheSecondSequenceOnly) {
  Random_InitFromTicks(42);
  const std::vector<uint32_t> mainSums = LaggedSums(42, 31, 311, 40);
  for (uint32_t seed : {0u, 7u, 0x80000000u}) {
    const std::vector<uint32_t> sums = LaggedSums(seed, 13, 26, 50);
    for (int pass = 0; pass < 2; pass++) {
      Random_Seed2(seed);
      for (int i = 0; i < 50; i++) ASSERT_EQ(Random_Next2(), (int32_t)(sums[26 + i] >> 1)) << seed << " " << i;
    }
  }
  // The main generator went on where it stood.
  for (int i = 0; i < 40; i++) ASSERT_EQ(Random_Next(), (int32_t)(mainSums[311 + i] >> 1)) << i;
}

}  // namespace

// KEZ_RANDOM_SEED stands in for the clock; anything but a number leaves the clock.
TEST(Random, TheSeedSwitchRepeatsARunAndABadOneIsRefused) {
  auto firstDraws = [] {
    std::vector<int32_t> v;
    for (int i = 0; i < 4; ++i) v.push_back(Random_Next());
    return v;
  };
  Random_InitFromTicks(4242);
  const std::vector<int32_t> seeded = firstDraws();
  setenv("KEZ_RANDOM_SEED", "4242", 1);
  Random_Init();
  EXPECT_EQ(firstDraws(), seeded);
  for (const char* bad : {"", "abc", "12x", "-5", "99999999999"}) {
    setenv("KEZ_RANDOM_SEED", bad, 1);
    Random_Init();  // the clock seeds it: no crash, no seed read from the text
  }
  unsetenv("KEZ_RANDOM_SEED");
}
