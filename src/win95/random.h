#pragma once
// Random numbers: two additive lagged generators. The main one is seeded once
// at start-up; the second is re-seeded by effects that must repeat a sequence.
#include <cstdint>

// Seeds both generators from the millisecond clock, or from KEZ_RANDOM_SEED
// when it is set; once, at start-up.
void Random_Init();
// Random_Init with a given tick count.
void Random_InitFromTicks(uint32_t ticks);
// Next value of the main generator, 0..0x7FFFFFFF.
int32_t Random_Next();
// Re-seeds the second generator so that its sequence repeats.
void Random_Seed2(uint32_t seed);
// Next value of the second generator, 0..0x7FFFFFFF.
int32_t Random_Next2();
// A non-zero value of the main generator, for seeds where 0 means "none".
// Never waits on the generator: before Random_Init it answers only zeros,
// so after a few zero draws the answer is 1.
int32_t Random_NextNonZero();
