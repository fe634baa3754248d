#pragma once
// Random numbers.

// Seeds the generators from the millisecond clock; once, at start-up.
void Random_Init();
