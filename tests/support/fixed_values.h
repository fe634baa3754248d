#pragma once
// Fixed-point values many tests use, defined once: test files built together
// in one unity batch must not each define their own.
#include "win95/fixed.h"

namespace kez_test {

constexpr Matrix Identity{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};

// A fixed-point value from a real number.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536); }

}  // namespace kez_test
