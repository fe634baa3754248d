#pragma once
// The per-vision-mode colour columns of the built-in effect tables, written
// as 0xRRGGBB values and split into byte columns at compile time.
#include <array>
#include <cstdint>

#include "engine/particles.h"

using VisionColours = std::array<uint32_t, NumVisionModes>;

template <int Shift>
constexpr void SplitVisionColours(const VisionColours& rgb, uint8_t (&out)[NumVisionModes]) {
  for (int i = 0; i < NumVisionModes; ++i) out[i] = uint8_t(rgb[i] >> Shift);
}

// Fills red, green and blue columns from the packed colours.
template <class Row>
constexpr void SetVisionColours(Row& row, const VisionColours& rgb) {
  SplitVisionColours<16>(rgb, row.Red);
  SplitVisionColours<8>(rgb, row.Green);
  SplitVisionColours<0>(rgb, row.Blue);
}
