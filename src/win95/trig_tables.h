#pragma once
// Sine, cosine, arc and cosecant tables, and the angle functions built on them.
// Angles run 4096 units per turn; every table index is masked with 0xfff.
#include <array>
#include <cstdint>

#include "win95/fixed.h"

// floor(65536 sin(2 pi i / 4096)), except entry 1024, which is 65535.
extern const std::array<Fixed, 4096> SineTable;
// floor(65536 cos(2 pi i / 4096)); entry 0 is 65536.
extern const std::array<Fixed, 4096> CosineTable;
// Entry i is the angle of the Fixed value (i - 2048) * 32, rounded down.
extern const std::array<int16_t, 4096> ArcCosTable;
extern const std::array<int16_t, 4096> ArcSinTable;
// Entry k is trunc(atan(k / 256)) in angle units, 0..510, except entry 70,
// which holds 173.
extern const std::array<int16_t, 256> ArcTanTable;
// 65536 / sin, filled by CosecantTable_Build.
extern Fixed CosecantTable[4096];

// Arc functions clamp v to -65535..65535 and answer 0..4095.
Angle Angle_ArcCos(Fixed v);
Angle Angle_ArcSin(Fixed v);
// The angle whose sine lies along a and whose cosine lies along b, 0..4095.
Angle Angle_ArcTan(int32_t a, int32_t b);

// Fills the cosecant table; called by InitialiseSystem.
void CosecantTable_Build();
Fixed CosecantTable_Get(Angle angle);
