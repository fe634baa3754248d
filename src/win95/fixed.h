#pragma once
// Signed 16.16 fixed point (65536 = 1.0) and the shared maths types.
#include <cstdint>

typedef int32_t Fixed;
typedef int32_t Angle;

constexpr Fixed ONE_FIXED = 65536;
