#pragma once
// The standard vertex lighting's sums over the object's light list, laid
// out field by field so that a point's walk can take several lights at a
// time, and the bytes they make.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dblocks.h"
#include "win95/fixed.h"

// Room for the object light list, at most 100: a multiple of four.
constexpr int LightLayoutSize = 100;

// The object's lights as arrays, filled by the light collection alongside
// the list. The wide sums take four lights at a time: from Count to the
// next multiple of four the lights have no range.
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
extern LightLayout ObjectLightLayout;

// The wide sums work in doubles, exact while every product stays within
// 53 bits. A light's intensity within 2^24 and its colours within 2^22
// keep each colour product within 2^46; a facing light's intensity comes
// from a 32-bit quotient, within 2^30 + 2^21, so its products stay within
// 2^53 too, and a hundred of their sums well inside. A normal's components
// within 2^21 keep the facing products within 2^52.
constexpr int64_t WideIntensityLimit = int64_t{1} << 24;
constexpr int64_t WideColourLimit = int64_t{1} << 22;
constexpr int32_t WideNormalLimit = int32_t{1} << 21;

// Empties the layout; then each light of the list is added in order and
// the layout finished. Inline: the collection adds every light it takes.
inline void LightLayout_Clear(LightLayout* layout) {
  layout->Count = 0;
  layout->WideExact = true;
  layout->AnyNoSpecular = false;
}

inline void LightLayout_Add(LightLayout* layout, const LightBlock* l) {
  const int i = layout->Count++;
  layout->X[i] = l->ObjectPosition.x, layout->Y[i] = l->ObjectPosition.y, layout->Z[i] = l->ObjectPosition.z;
  layout->Range[i] = l->Range, layout->BrightnessOverRange[i] = l->BrightnessOverRange;
  layout->Red[i] = l->Red, layout->Green[i] = l->Green, layout->Blue[i] = l->Blue;
  const bool noSpecular = l->Flags & (LightFlag_Term800 | LightFlag_Term40);
  layout->NoSpecular[i] = noSpecular ? -1 : 0;
  layout->AnyNoSpecular |= noSpecular;
  constexpr double Scale = 1.0 / 65536;
  layout->BrightnessD[i] = l->BrightnessOverRange * Scale;
  layout->RedD[i] = l->Red * Scale, layout->GreenD[i] = l->Green * Scale, layout->BlueD[i] = l->Blue * Scale;
  // A light of no range reaches nothing: its other fields never count.
  // The intensity is at most Range * |BrightnessOverRange| / 65536 (a
  // double product rounds, but never across the limit, itself a double).
  constexpr double IntensityLimit = WideIntensityLimit, ColourLimit = WideColourLimit * Scale;
  const double colour = std::max({std::abs(layout->RedD[i]), std::abs(layout->GreenD[i]), std::abs(layout->BlueD[i])});
  const bool exact = std::abs(l->Range * layout->BrightnessD[i]) < IntensityLimit && colour <= ColourLimit;
  if (l->Range > 0 && !exact) layout->WideExact = false;
}

inline void LightLayout_Finish(LightLayout* layout) {
  for (int i = layout->Count; i & 3; ++i) layout->Range[i] = 0;
}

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
