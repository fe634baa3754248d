#include "win95/random.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "win95/logfile.h"

namespace {

// Words summed pairwise: the write cursor runs three words ahead of the read
// cursor, both wrapping at the generator's size.
struct Generator {
  uint32_t Words[31];
  int Size;
  int Write;
  int Read;
};

Generator MainGenerator{{}, 31, 3, 0};
Generator SecondGenerator{{}, 13, 3, 0};

uint32_t Step(Generator& g) {
  uint32_t sum = g.Words[g.Write] + g.Words[g.Read];
  g.Words[g.Write] = sum;
  if (++g.Write == g.Size) g.Write = 0;
  if (++g.Read == g.Size) g.Read = 0;
  return sum;
}

// Fills the words from the seed and runs the warm-up steps; answers the
// last step's sum.
uint32_t Seed(Generator& g, uint32_t seed, int warmUpSteps) {
  uint32_t x = seed;
  for (int i = 0; i < g.Size; i++) {
    x = x * 1103515145u + 12345u;
    g.Words[i] = x;
  }
  g.Write = 3;
  g.Read = 0;
  uint32_t sum = 0;
  for (int i = 0; i < warmUpSteps; i++) sum = Step(g);
  return sum;
}

uint32_t TicksSinceStart() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

}  // namespace

void Random_InitFromTicks(uint32_t ticks) { Random_Seed2(Seed(MainGenerator, ticks, 311) >> 1); }

void Random_Init() {
  // KEZ_RANDOM_SEED stands in for the clock, so that a test run repeats.
  const char* text = std::getenv("KEZ_RANDOM_SEED");
  if (text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long seed = std::strtoull(text, &end, 10);
    if (*text >= '0' && *text <= '9' && end && *end == 0 && errno == 0 && seed <= 0xFFFFFFFFull) {
      Random_InitFromTicks(uint32_t(seed));
      return;
    }
    Log_Printf("RANDOM: KEZ_RANDOM_SEED \"%s\" is not a number from 0 to 4294967295; the clock seeds the game", text);
  }
  Random_InitFromTicks(TicksSinceStart());
}

int32_t Random_Next() { return (int32_t)(Step(MainGenerator) >> 1); }

void Random_Seed2(uint32_t seed) { Seed(SecondGenerator, seed, 26); }

int32_t Random_Next2() { return (int32_t)(Step(SecondGenerator) >> 1); }

int32_t Random_NextNonZero() {
  for (int i = 0; i < 4; ++i)
    if (const int32_t r = Random_Next()) return r;
  return 1;
}
