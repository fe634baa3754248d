#pragma once
// The standard vertex lighting's sums over the object's light list, laid
// out field by field so that a point's walk can take several lights at a
// time, and the bytes they make.
#include <cstdint>

#include "win95/fixed.h"

struct LightBlock;

// Room for the object light list, at most 100: a multiple of four.
constexpr int LightLayoutSize = 100;

// The object's lights as arrays. The wide sums take four lights at a
// time: from Count to the next multiple of four the lights have no range.
struct LightLayout {
  int Count;
  // Every light within the bounds under which the wide sums are exact.
  bool WideExact;
  // Some light gives no specular.
  bool AnyNoSpecular;
  alignas(32) int32_t X[LightLayoutSize], Y[LightLayoutSize], Z[LightLayoutSize];
  alignas(32) int32_t Range[LightLayoutSize], BrightnessOverRange[LightLayoutSize];
  alignas(32) int32_t Red[LightLayoutSize], Green[LightLayoutSize], Blue[LightLayoutSize];
  alignas(32) int64_t NoSpecular[LightLayoutSize];  // all ones for a light without specular
  // The brightness and colours in doubles, divided by 65536.
  alignas(32) double BrightnessD[LightLayoutSize], RedD[LightLayoutSize], GreenD[LightLayoutSize],
      BlueD[LightLayoutSize];
};

// The wide sums work in doubles, exact while every product stays within
// 53 bits. A light's intensity within 2^24 and its colours within 2^22
// keep each colour product within 2^46; a facing light's intensity comes
// from a 32-bit quotient, within 2^30 + 2^21, so its products stay within
// 2^53 too, and a hundred of their sums well inside. A normal's components
// within 2^21 keep the facing products within 2^52.
constexpr int64_t WideIntensityLimit = int64_t{1} << 24;
constexpr int64_t WideColourLimit = int64_t{1} << 22;
constexpr int32_t WideNormalLimit = int32_t{1} << 21;

// The layout of a light list (at most LightLayoutSize).
void LightLayout_Build(LightLayout* layout, LightBlock* const* lights, int count);

// The colour sums of the lights reaching a point with normal n, and the
// part of them from lights that give no specular.
struct LightColourSums {
  int64_t R, G, B, NoSpecularR, NoSpecularG, NoSpecularB;
};
LightColourSums LightColourSums_Plain(const LightLayout& layout, const Vector& p, const Vector& n);
// Four lights at a time; only where LightColourSums_WideSupported.
LightColourSums LightColourSums_Wide(const LightLayout& layout, const Vector& p, const Vector& n);
bool LightColourSums_WideSupported();

// The standard lighting's bytes of a point: the sums with the vertex
// colour's bytes (0x00RRGGBB, 0 for none) added 257 times over to the
// colour, colour halved and specular quartered when burning, scaled to
// bytes and clamped: R, G, B, SpecularR, SpecularG, SpecularB in the first
// six of out.
void StandardLightBytes_Plain(const LightLayout& layout, const Vector& p, const Vector& n, uint32_t colour,
                              bool burning, uint8_t out[8]);
void StandardLightBytes_Wide(const LightLayout& layout, const Vector& p, const Vector& n, uint32_t colour,
                             bool burning, uint8_t out[8]);

// Whether the lighting takes the wide sums: where the processor has them
// (tests set either).
extern bool LightSumsWide;
