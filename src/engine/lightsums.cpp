#include "engine/lightsums.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/dblocks.h"

void LightLayout_Build(LightLayout* layout, LightBlock* const* lights, int count) {
  layout->Count = count;
  layout->WideExact = true;
  layout->AnyNoSpecular = false;
  constexpr double Scale = 1.0 / 65536;
  constexpr double IntensityLimit = WideIntensityLimit, ColourLimit = WideColourLimit * Scale;
  for (int i = 0; i < count; ++i) {
    const LightBlock* l = lights[i];
    layout->X[i] = l->ObjectPosition.x, layout->Y[i] = l->ObjectPosition.y, layout->Z[i] = l->ObjectPosition.z;
    layout->Range[i] = l->Range, layout->BrightnessOverRange[i] = l->BrightnessOverRange;
    layout->Red[i] = l->Red, layout->Green[i] = l->Green, layout->Blue[i] = l->Blue;
    const bool noSpecular = l->Flags & (LightFlag_Term800 | LightFlag_Term40);
    layout->NoSpecular[i] = noSpecular ? -1 : 0;
    layout->AnyNoSpecular |= noSpecular;
    const double brightness = l->BrightnessOverRange * Scale, red = l->Red * Scale, green = l->Green * Scale,
                 blue = l->Blue * Scale;
    layout->BrightnessD[i] = brightness, layout->RedD[i] = red, layout->GreenD[i] = green, layout->BlueD[i] = blue;
    // A light of no range reaches nothing: its other fields never count.
    // The intensity is at most Range * |BrightnessOverRange| / 65536 (a
    // double product rounds, but never across the limit, itself a double).
    const bool exact = std::abs(l->Range * brightness) < IntensityLimit &&
                       std::max({std::abs(red), std::abs(green), std::abs(blue)}) <= ColourLimit;
    if (l->Range > 0 && !exact) layout->WideExact = false;
  }
  for (int i = count; i & 3; ++i) layout->Range[i] = 0;
}

namespace {

// The engine's quick distance: the largest axis plus a quarter of the others.
inline int32_t QuickDistance(int32_t dx, int32_t dy, int32_t dz) {
  const int32_t x = std::abs(dx), y = std::abs(dy), z = std::abs(dz);
  if (y < x && z < x) return x + (y + z) / 4;
  if (y < x || z >= y) return z + (x + y) / 4;
  return y + (x + z) / 4;
}

// A lit point's intensity from a light at dist > 0 that its normal faces
// (w >= 1): a 64-bit division, kept scalar in both walks.
inline int64_t FacingIntensity(int64_t I, int64_t w, int32_t dist) {
  return (Fixed_MulDiv((int32_t)I, (int32_t)w, dist) + I / 4) / 2;
}

}  // namespace

LightColourSums LightColourSums_Plain(const LightLayout& a, const Vector& p, const Vector& n) {
  LightColourSums s{0, 0, 0, 0, 0, 0};
  const bool zeroNormal = (n.x | n.y | n.z) == 0;
  for (int i = 0; i < a.Count; ++i) {
    const int32_t dx = fixed_detail::Sub32(a.X[i], p.x), dy = fixed_detail::Sub32(a.Y[i], p.y),
                  dz = fixed_detail::Sub32(a.Z[i], p.z);
    const int32_t dist = QuickDistance(dx, dy, dz);
    if (dist >= a.Range[i]) continue;
    int64_t I = (int64_t)(a.Range[i] - dist) * a.BrightnessOverRange[i] / 65536;
    if (dist > 0) {
      // A point without a normal faces no light.
      const int64_t w = zeroNormal ? 0
                                   : ((int64_t)n.x * dx) / 65536 + ((int64_t)n.y * dy) / 65536 +
                                         ((int64_t)n.z * dz) / 65536;
      I = w < 1 ? I / 8 : FacingIntensity(I, w, dist);
    }
    const int64_t r = a.Red[i] * I / 65536, g = a.Green[i] * I / 65536, b = a.Blue[i] * I / 65536;
    s.R += r, s.G += g, s.B += b;
    if (a.NoSpecular[i]) [[unlikely]]
      s.NoSpecularR += r, s.NoSpecularG += g, s.NoSpecularB += b;
  }
  return s;
}

namespace {

// Four lights' sums in doubles: every value is an integer held exactly,
// each truncating division a multiplication by a power of two and a
// rounding toward zero, as the plain walk's integer division.
struct WideSums {
  __m256d R, G, B, SR, SG, SB;  // colour, and the part of it from lights that give specular
};

__attribute__((target("avx2"))) inline __m256d TowardZero(__m256d x) {
  return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Lights i..i+3. Lanes out of reach may hold anything (the padding and
// stale lights past the count): their terms are masked off before the sums.
template <bool ZeroNormal, bool NoSpecular>
__attribute__((target("avx2"))) inline void WideQuad(const LightLayout& a, int i, __m128i px, __m128i py, __m128i pz,
                                                     __m256d nx, __m256d ny, __m256d nz, WideSums& s) {
  const __m128i dx = _mm_sub_epi32(_mm_load_si128((const __m128i*)(a.X + i)), px);
  const __m128i dy = _mm_sub_epi32(_mm_load_si128((const __m128i*)(a.Y + i)), py);
  const __m128i dz = _mm_sub_epi32(_mm_load_si128((const __m128i*)(a.Z + i)), pz);
  const __m128i ax = _mm_abs_epi32(dx), ay = _mm_abs_epi32(dy), az = _mm_abs_epi32(dz);
  const __m128i most = _mm_max_epi32(ax, _mm_max_epi32(ay, az));
  const __m128i others = _mm_sub_epi32(_mm_add_epi32(ax, _mm_add_epi32(ay, az)), most);
  const __m128i dist = _mm_add_epi32(most, _mm_srai_epi32(others, 2));
  const __m128i range = _mm_load_si128((const __m128i*)(a.Range + i));
  const __m128i reach32 = _mm_cmpgt_epi32(range, dist);
  if (_mm_testz_si128(reach32, reach32)) return;
  const __m256d reach = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(reach32));
  const __m256d away = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(dist, _mm_setzero_si128())));
  __m256d I = TowardZero(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(range, dist)),
                                       _mm256_load_pd(a.BrightnessD + i)));
  const __m256d eighth = TowardZero(_mm256_mul_pd(I, _mm256_set1_pd(0.125)));
  if constexpr (ZeroNormal) {
    I = _mm256_blendv_pd(I, eighth, away);
  } else {
    const __m256d w = _mm256_add_pd(_mm256_add_pd(TowardZero(_mm256_mul_pd(nx, _mm256_cvtepi32_pd(dx))),
                                                  TowardZero(_mm256_mul_pd(ny, _mm256_cvtepi32_pd(dy)))),
                                    TowardZero(_mm256_mul_pd(nz, _mm256_cvtepi32_pd(dz))));
    const __m256d facing = _mm256_and_pd(_mm256_cmp_pd(w, _mm256_set1_pd(1), _CMP_GE_OQ), away);
    I = _mm256_blendv_pd(I, eighth, _mm256_andnot_pd(facing, away));
    if (int lanes = _mm256_movemask_pd(_mm256_and_pd(facing, reach))) {
      alignas(32) double Is[4], ws[4];
      alignas(16) int32_t ds[4];
      _mm256_store_pd(Is, I), _mm256_store_pd(ws, w), _mm_store_si128((__m128i*)ds, dist);
      for (; lanes; lanes &= lanes - 1) {
        const int k = __builtin_ctz(lanes);
        Is[k] = (double)FacingIntensity((int64_t)Is[k], (int64_t)ws[k], ds[k]);
      }
      I = _mm256_load_pd(Is);
    }
  }
  const __m256d r = _mm256_and_pd(TowardZero(_mm256_mul_pd(I, _mm256_load_pd(a.RedD + i))), reach);
  const __m256d g = _mm256_and_pd(TowardZero(_mm256_mul_pd(I, _mm256_load_pd(a.GreenD + i))), reach);
  const __m256d b = _mm256_and_pd(TowardZero(_mm256_mul_pd(I, _mm256_load_pd(a.BlueD + i))), reach);
  s.R = _mm256_add_pd(s.R, r), s.G = _mm256_add_pd(s.G, g), s.B = _mm256_add_pd(s.B, b);
  if constexpr (NoSpecular) {
    const __m256d none = _mm256_load_pd((const double*)(a.NoSpecular + i));
    s.SR = _mm256_add_pd(s.SR, _mm256_andnot_pd(none, r));
    s.SG = _mm256_add_pd(s.SG, _mm256_andnot_pd(none, g));
    s.SB = _mm256_add_pd(s.SB, _mm256_andnot_pd(none, b));
  }
}

// The four lanes of a, b, c and d summed: {a, b, c, d}.
__attribute__((target("avx2"))) inline __m256d Totals(__m256d a, __m256d b, __m256d c, __m256d d) {
  const __m256d ab = _mm256_hadd_pd(a, b), cd = _mm256_hadd_pd(c, d);
  return _mm256_add_pd(_mm256_permute2f128_pd(ab, cd, 0x20), _mm256_permute2f128_pd(ab, cd, 0x31));
}

// The point's sums as {R, G, B, SR} and {SG, SB, -, -}, SR..SB the
// specular part.
template <bool ZeroNormal, bool NoSpecular>
__attribute__((target("avx2"), always_inline)) inline void WideWalk(const LightLayout& a, const Vector& p,
                                                                    const Vector& n, __m256d& t1, __m256d& t2) {
  WideSums s{};
  const __m128i px = _mm_set1_epi32(p.x), py = _mm_set1_epi32(p.y), pz = _mm_set1_epi32(p.z);
  __m256d nx{}, ny{}, nz{};
  if constexpr (!ZeroNormal) {
    nx = _mm256_set1_pd(n.x / 65536.0), ny = _mm256_set1_pd(n.y / 65536.0), nz = _mm256_set1_pd(n.z / 65536.0);
  }
  for (int i = 0; i < a.Count; i += 4) WideQuad<ZeroNormal, NoSpecular>(a, i, px, py, pz, nx, ny, nz, s);
  if constexpr (NoSpecular) {
    t1 = Totals(s.R, s.G, s.B, s.SR), t2 = Totals(s.SG, s.SB, s.SB, s.SB);
  } else {
    t1 = Totals(s.R, s.G, s.B, s.R), t2 = Totals(s.G, s.B, s.B, s.B);
  }
}

// Each lane of x scaled, rounded down and clamped to a byte.
__attribute__((target("avx2"))) inline __m128i ScaledBytes(__m256d x, __m256d scale) {
  const __m256d low = _mm256_setzero_pd(), high = _mm256_set1_pd(255);
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_floor_pd(_mm256_mul_pd(x, scale)), low), high));
}

// False where the wide sums are not exact: the point then takes the plain.
__attribute__((target("avx2"), always_inline)) inline bool WideTotals(const LightLayout& a, const Vector& p,
                                                                      const Vector& n, __m256d& t1, __m256d& t2) {
  if (!a.WideExact) return false;
  if ((n.x | n.y | n.z) == 0) {
    if (a.AnyNoSpecular) WideWalk<true, true>(a, p, n, t1, t2);
    else WideWalk<true, false>(a, p, n, t1, t2);
    return true;
  }
  if (std::max({std::abs((int64_t)n.x), std::abs((int64_t)n.y), std::abs((int64_t)n.z)}) > WideNormalLimit)
    return false;
  if (a.AnyNoSpecular) WideWalk<false, true>(a, p, n, t1, t2);
  else WideWalk<false, false>(a, p, n, t1, t2);
  return true;
}

}  // namespace

__attribute__((target("avx2"))) LightColourSums LightColourSums_Wide(const LightLayout& a, const Vector& p,
                                                                    const Vector& n) {
  __m256d t1, t2;
  if (!WideTotals(a, p, n, t1, t2)) return LightColourSums_Plain(a, p, n);
  alignas(32) double t[8];
  _mm256_store_pd(t, t1), _mm256_store_pd(t + 4, t2);
  const int64_t r = (int64_t)t[0], g = (int64_t)t[1], b = (int64_t)t[2];
  return {r, g, b, r - (int64_t)t[3], g - (int64_t)t[4], b - (int64_t)t[5]};
}

void StandardLightBytes_Plain(const LightLayout& a, const Vector& p, const Vector& n, uint32_t colour, bool burning,
                              uint8_t out[8]) {
  const LightColourSums s = LightColourSums_Plain(a, p, n);
  const int64_t r = s.R + ((colour >> 16) & 255) * 257, g = s.G + ((colour >> 8) & 255) * 257,
                b = s.B + (colour & 255) * 257;
  // Burning's halving (quartering) and the scaling compose into one
  // division each; a shift in its place differs only below 0, where the
  // byte is 0 either way.
  const int c = 8 + burning, sp = 10 + 2 * burning;
  auto byte = [](int64_t x) { return (uint8_t)std::clamp<int64_t>(x, 0, 255); };
  out[0] = byte(r >> c), out[1] = byte(g >> c), out[2] = byte(b >> c);
  out[3] = byte((s.R - s.NoSpecularR) >> sp), out[4] = byte((s.G - s.NoSpecularG) >> sp);
  out[5] = byte((s.B - s.NoSpecularB) >> sp);
  out[6] = out[7] = 0;
}

__attribute__((target("avx2"))) void StandardLightBytes_Wide(const LightLayout& a, const Vector& p, const Vector& n,
                                                            uint32_t colour, bool burning, uint8_t out[8]) {
  __m256d t1, t2;
  if (!WideTotals(a, p, n, t1, t2)) return StandardLightBytes_Plain(a, p, n, colour, burning, out);
  // As the plain: the vertex colour added, a scale by a power of two and
  // a rounding down for each shift, then the clamp.
  const __m128i bytes = _mm_cvtsi32_si128((int)colour);
  const __m256d vertex = _mm256_mul_pd(
      _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, 1, -1, -1,
                                                               -1, 2))),
      _mm256_set1_pd(257));
  const double c = burning ? 1.0 / 512 : 1.0 / 256, sp = burning ? 1.0 / 4096 : 1.0 / 1024;
  const __m128i first = ScaledBytes(_mm256_add_pd(t1, vertex), _mm256_set_pd(sp, c, c, c));
  const __m128i second = ScaledBytes(t2, _mm256_set1_pd(sp));
  _mm_storel_epi64((__m128i*)out, _mm_packus_epi16(_mm_packs_epi32(first, second), _mm_setzero_si128()));
}

bool LightColourSums_WideSupported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool LightSumsWide = LightColourSums_WideSupported();
