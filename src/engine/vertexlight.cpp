#include "engine/vertexlight.h"

#include <algorithm>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/emit.h"
#include "engine/lights.h"
#include "engine/lightsums.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/input_requests.h"
#include "platform/frametimer.h"
#include "win95/trig_tables.h"

Fixed CurrentAmbientLight;
Fixed LightIntensityScale = ONE_FIXED;
int32_t ObjectLightingOverride;
LightBlock* ObjectLights[MaxObjectLights];
int NumObjectLights;
VertexLightFunction CurrentVertexLight = VertexLight_Standard;

namespace {

struct VertexLightEntry {
  int32_t Stamp;
  uint8_t R, G, B, SpecularR, SpecularG, SpecularB;
};
VertexLightEntry VertexLightCache[MaxShapePoints];
int32_t VertexLightStamp;

// Writes the cached result of a point lit earlier for this object.
bool FromCache(ClipVertex* v, int point) {
  const VertexLightEntry& e = VertexLightCache[point];
  if (e.Stamp != VertexLightStamp) return false;
  v->R = e.R, v->G = e.G, v->B = e.B;
  v->SpecularR = e.SpecularR, v->SpecularG = e.SpecularG, v->SpecularB = e.SpecularB;
  return true;
}

inline __attribute__((always_inline)) void Store(ClipVertex* v, int point, int64_t r, int64_t g, int64_t b,
                                                 int64_t sr, int64_t sg, int64_t sb) {
  auto byte = [](int64_t x) { return (uint8_t)std::clamp<int64_t>(x, 0, 255); };
  v->R = byte(r), v->G = byte(g), v->B = byte(b);
  v->SpecularR = byte(sr), v->SpecularG = byte(sg), v->SpecularB = byte(sb);
  VertexLightCache[point] = {VertexLightStamp, v->R, v->G, v->B, v->SpecularR, v->SpecularG, v->SpecularB};
}

Vector PointOf(int point) { return CurrentObject.Points ? CurrentObject.Points[point] : Vector{0, 0, 0}; }

Vector NormalOf(int point) {
  return CurrentObject.VertexNormals ? CurrentObject.VertexNormals[point] : Vector{0, 0, 0};
}

// The engine's quick distance: the largest axis plus a quarter of the others.
int32_t QuickDistance(const Vector& d) {
  const int32_t x = std::abs(d.x), y = std::abs(d.y), z = std::abs(d.z);
  if (y < x && z < x) return x + (y + z) / 4;
  if (y < x || z >= y) return z + (x + y) / 4;
  return y + (x + z) / 4;
}

// Intensity of a light at the point before the facing term; -1 when out of range.
int64_t Intensity(const LightBlock* l, int32_t d) {
  if (d >= l->Range) return -1;
  return (int64_t)(l->Range - d) * l->BrightnessOverRange / 65536;
}

int64_t Facing(const Vector& n, const Vector& d) {
  return ((int64_t)n.x * d.x) / 65536 + ((int64_t)n.y * d.y) / 65536 + ((int64_t)n.z * d.z) / 65536;
}

int32_t ApproxLength(const Vector& d) { return Vector_ApproxLength(&d); }

// Calls visit(light, intensity, distance, facing) for each light of the
// object list whose range reaches the point; facing is the vertex normal
// dotted with the way to the light.
template <bool ZeroNormal, class Visit>
inline __attribute__((always_inline)) void WalkLights(const Vector& p, const Vector& n,
                                                      int32_t (*distance)(const Vector&), Visit& visit) {
  for (int i = 0; i < NumObjectLights; ++i) {
    const LightBlock* l = ObjectLights[i];
    Vector d;
    Vector_Sub(&l->ObjectPosition, &p, &d);
    const int32_t dist = distance(d);
    const int64_t I = Intensity(l, dist);
    if (I < 0) continue;
    visit(l, I, dist, ZeroNormal || dist <= 0 ? 0 : Facing(n, d));
  }
}

template <class Visit>
inline __attribute__((always_inline)) void ForLightsInReach(int point, int32_t (*distance)(const Vector&),
                                                            Visit visit) {
  const Vector p = PointOf(point), n = NormalOf(point);
  // A point without a normal faces no light: its walk has no facing terms.
  if ((n.x | n.y | n.z) == 0)
    WalkLights<true>(p, n, distance, visit);
  else
    WalkLights<false>(p, n, distance, visit);
}

struct LightSums {
  int64_t R, G, B, SR, SG, SB;
};

// The list's layout for the standard sums, built when the object's first
// point is lit: an object may be drawn with none.
static_assert(MaxObjectLights <= LightLayoutSize);
LightLayout ObjectLightLayout;
bool LayoutBuilt;
const LightLayout& Layout() {
  if (!LayoutBuilt) [[unlikely]] {
    LightLayout_Build(&ObjectLightLayout, ObjectLights, NumObjectLights);
    LayoutBuilt = true;
  }
  return ObjectLightLayout;
}

bool Burning() { return CurrentObject.Block && (CurrentObject.Block->Flags4 & DBFlag4_Burning); }

// The standard lights: colour and specular sums before scaling, for the
// cheat modes. Inlined into each: out of line, every lit point returned
// its sums through memory.
inline __attribute__((always_inline)) LightSums StandardSums(int point) {
  LightSums s{0, 0, 0, 0, 0, 0};
  const shapeheader* shape = CurrentObject.Shape;
  if (shape && (shape->Flags & ShapeFlag_VertexColours) && CurrentObject.VertexColours) {
    const uint32_t c = CurrentObject.VertexColours[point];
    s.R = ((c >> 16) & 255) * 257, s.G = ((c >> 8) & 255) * 257, s.B = (c & 255) * 257;
  }
  // The specular sums are the colour sums less the few lights that give
  // no specular: one set of sums over every light, not two.
  const LightColourSums l =
      (LightSumsWide ? LightColourSums_Wide : LightColourSums_Plain)(Layout(), PointOf(point), NormalOf(point));
  s.R += l.R, s.G += l.G, s.B += l.B;
  s.SR = l.R - l.NoSpecularR, s.SG = l.G - l.NoSpecularG, s.SB = l.B - l.NoSpecularB;
  if (Burning()) {
    s.R /= 2, s.G /= 2, s.B /= 2;
    s.SR /= 4, s.SG /= 4, s.SB /= 4;
  }
  return s;
}

// Sums of I over the lights without flag 0x40 (distance from the plain
// approximate length); facing selects the vision-mode-3 term.
struct VisionSums {
  int64_t G, F;
};
VisionSums VisionLightSums(int point, int32_t fFlag, bool facing) {
  VisionSums s{0, 0};
  const bool noFacing = CurrentObject.Block && (CurrentObject.Block->Flags3 & DBFlag3_NoHeatFacing);
  ForLightsInReach(point, ApproxLength, [&](const LightBlock* l, int64_t I, int32_t dist, int64_t w) {
    if (l->Flags & LightFlag_Term40) return;
    if (facing && !noFacing && dist > 0)
      I = w < 1 ? 0 : Fixed_MulDiv(Fixed_MulDiv((int32_t)I, (int32_t)w, dist), (int32_t)w, dist);
    s.G += I;
    if (l->Flags & fFlag) s.F += I;
  });
  return s;
}

int64_t DepthFade(int32_t z, int32_t limit, int64_t nearValue, int64_t numerator) {
  return z <= limit ? nearValue : numerator / ((int64_t)z - 5000);
}

int64_t SineSquared(int32_t angle) {
  const int64_t s = SineTable[angle & 4095];
  return s * s / 65536;
}

}  // namespace

void VertexLightCache_Reset() {
  for (VertexLightEntry& e : VertexLightCache) e.Stamp = 0;
  VertexLightStamp = 0;
}

void VertexLightCache_NextObject() { ++VertexLightStamp; }

namespace {

// The lights of the active blocks, in active-list order and each block's
// own order. The collect runs for every drawn section and few blocks carry
// lights, so the list is made again only when the active list or some
// block's lights change; what each light is (bright, coloured, flagged) is
// still read as it is now.
LightBlock* ActiveLights[MaxDisplayBlocks * MaxLightsPerBlock];
int NumActiveLights;
uint32_t ActiveLightsListChanges, ActiveLightsLightChanges;
int ActiveLightsBlockCount = -1;

void ActiveLights_Refresh() {
  if (ActiveLightsBlockCount == NumActiveDisplayBlocks && ActiveLightsListChanges == DisplayBlockListChanges &&
      ActiveLightsLightChanges == DisplayBlockLightChanges) [[likely]]
    return;
  NumActiveLights = 0;
  for (int b = 0; b < NumActiveDisplayBlocks; ++b) {
    const DisplayBlock* owner = ActiveDisplayBlocks[b];
    for (int i = 0; i < owner->NumLights; ++i) ActiveLights[NumActiveLights++] = owner->Lights[i];
  }
  ActiveLightsBlockCount = NumActiveDisplayBlocks;
  ActiveLightsListChanges = DisplayBlockListChanges;
  ActiveLightsLightChanges = DisplayBlockLightChanges;
}

}  // namespace

void Light_CollectForObject(const DisplayBlock* block) {
  NumObjectLights = 0;
  LayoutBuilt = false;
  if (!block) return;
  const int32_t radius = block->ShapeHeader ? block->ShapeHeader->Radius : block->Radius;
  Matrix toObject = block->Orientation;
  Matrix_Transpose(&toObject);
  auto consider = [&](LightBlock* l) {
    Vector offset;
    Vector_Sub(&l->Position, &block->Position, &offset);
    // A reflected copy is lit by the lights' reflections.
    if (MirroredDrawing) offset.x = MirrorConstant - l->Position.x - block->Position.x;
    if (Vector_ApproxLength(&offset) >= (int64_t)l->Range + radius) return;
    Vector_Rotate(&offset, &toObject);
    l->ObjectPosition = offset;
    ObjectLights[NumObjectLights++] = l;
  };
  ActiveLights_Refresh();
  for (int i = 0; i < NumActiveLights; ++i) {
    LightBlock* l = ActiveLights[i];
    if (!l->Brightness || (!l->Red && !l->Green && !l->Blue)) continue;
    if ((l->Flags & LightFlag_Term40) && (VisionMode == 2 || (block->Flags3 & DBFlag3_IgnoreLights40))) continue;
    consider(l);
    if (NumObjectLights == MaxObjectLights) return;
  }
  for (int i = 0; i < NumLightElements && NumObjectLights < MaxObjectLights; ++i) consider(&LightElements[i].Light);
}

Fixed Light_LevelAt(const Vector* point) {
  int64_t sum = 0;
  for (int b = 0; b < NumActiveDisplayBlocks; ++b) {
    const DisplayBlock* owner = ActiveDisplayBlocks[b];
    for (int i = 0; i < owner->NumLights; ++i) {
      const LightBlock* l = owner->Lights[i];
      Vector offset;
      Vector_Sub(&l->Position, point, &offset);
      const int32_t d = Vector_ApproxLength(&offset);
      if (d < l->Range) sum += Fixed_MulDiv(l->Brightness, l->Range - d, l->Range);
    }
  }
  if (sum > 65536) return 65536;
  return (Fixed)std::max<int64_t>({sum, CurrentAmbientLight, 2560});
}

namespace {
// Out of line so that a point found in the cache costs no more than the look.
[[gnu::noinline]] void LightStandard(ClipVertex* v, int point) {
  const shapeheader* shape = CurrentObject.Shape;
  const uint32_t colour = shape && (shape->Flags & ShapeFlag_VertexColours) && CurrentObject.VertexColours
                              ? CurrentObject.VertexColours[point] & 0xFFFFFF
                              : 0;
  uint8_t b[8];
  (LightSumsWide ? StandardLightBytes_Wide : StandardLightBytes_Plain)(Layout(), PointOf(point), NormalOf(point),
                                                                      colour, Burning(), b);
  v->R = b[0], v->G = b[1], v->B = b[2];
  v->SpecularR = b[3], v->SpecularG = b[4], v->SpecularB = b[5];
  VertexLightCache[point] = {VertexLightStamp, b[0], b[1], b[2], b[3], b[4], b[5]};
}
}  // namespace

void VertexLight_Standard(ClipVertex* v, int point) {
  if (FromCache(v, point)) return;
  LightStandard(v, point);
}

void VertexLight_CheatMode11(ClipVertex* v, int point) {
  if (FromCache(v, point)) return;
  const LightSums s = StandardSums(point);
  Store(v, point, s.R / 256, s.G / 256, s.B / 256, s.SR / 1024, s.SG / 1024, std::max<int64_t>(s.SB, 4LL * v->Z) / 1024);
}

void VertexLight_CheatMode8(ClipVertex* v, int point) {
  if (FromCache(v, point)) return;
  const LightSums s = StandardSums(point);
  const int32_t T = ElapsedTimeUnits;
  const Vector o = CurrentObject.Block ? CurrentObject.Block->Position : Vector{0, 0, 0};
  const Vector p = PointOf(point);
  const int64_t su = SineSquared(o.x + p.x + T), sv = SineSquared(T / 2 + o.y + p.y), sw = SineSquared(o.z + 3 * T + p.z);
  const int64_t W = s.R + s.G + s.B, S = s.SR + s.SG + s.SB;
  Store(v, point, W * su >> 24, W * sv >> 24, W * sw >> 24, S * su >> 26, S * sv >> 26, S * sw >> 26);
}

void VertexLight_VisionMode1(ClipVertex* v, int point) {
  if (!FromCache(v, point)) {
    const int64_t grey = DepthFade(v->Z, 6024, 255, 261120);
    Store(v, point, grey, grey, grey, 0, 0, 0);
  }
  v->SpecularR = v->SpecularG = v->SpecularB = 0;
}

void VertexLight_VisionMode2(ClipVertex* v, int point) {
  if (FromCache(v, point)) return;
  int64_t E = 0;
  ForLightsInReach(point, QuickDistance, [&](const LightBlock*, int64_t I, int32_t dist, int64_t w) {
    if (dist > 0) I = w < 1 ? I / 4 : Fixed_MulDiv((int32_t)I, (int32_t)w, dist) + I / 4;
    E += I;
  });
  const int64_t grey = std::min<int64_t>(E / 128, 254);
  Store(v, point, 0, DepthFade(v->Z, 9096, 255, 1044480), 0, grey, grey, grey);
}

void VertexLight_VisionMode3(ClipVertex* v, int point) {
  if (FromCache(v, point)) return;
  const VisionSums s = VisionLightSums(point, LightFlag_Term2000, true);
  const int64_t green = (s.G < 65536 ? s.G / 256 : 255) / 2;
  const int64_t blue = v->Z <= 9096 ? 128 : (134217728LL / ((int64_t)v->Z - 5000)) / 256;
  const int64_t grey = s.F / 64;
  Store(v, point, 0, green, blue, grey, grey, grey);
}

void VertexLight_VisionMode4(ClipVertex* v, int point) {
  if (FromCache(v, point)) return;
  const VisionSums s = VisionLightSums(point, LightFlag_Term1000, false);
  const int64_t red = v->Z <= 9096 ? 64 : (134217728LL / ((int64_t)v->Z - 5000)) / 512;
  const int64_t grey = s.F / 1024;
  Store(v, point, red, s.G / 2048, 0, grey, grey, grey);
}

void VertexLight_VisionMode5(ClipVertex* v, int point) {
  if (FromCache(v, point)) return;
  const VisionSums s = VisionLightSums(point, ~0, false);
  const int64_t green = v->Z <= 9096 ? 255 : (268431360LL / ((int64_t)v->Z - 5000)) / 256;
  Store(v, point, 255, green, 255, 255, s.G / 512, 255);
}

VertexLightFunction VertexLight_Choose() {
  if (ActiveCheatMode == 8 || ActiveCheatMode == 9) return VertexLight_CheatMode8;
  if (ActiveCheatMode == 11) return VertexLight_CheatMode11;
  switch (VisionMode) {
    case 1: return VertexLight_VisionMode1;
    case 2: return VertexLight_VisionMode2;
    case 3: return VertexLight_VisionMode3;
    case 4: return VertexLight_VisionMode4;
    case 5: return VertexLight_VisionMode5;
    default: return VertexLight_Standard;
  }
}
