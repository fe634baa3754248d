#include "engine/trails.h"

#include <algorithm>
#include <cstdlib>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/draworder.h"
#include "engine/effect_blocks.h"
#include "engine/explosions.h"
#include "engine/module.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "platform/render_world.h"
#include "kez/bh_corpse.h"
#include "kez/bh_light.h"
#include "npc/npc_access.h"
#include "kez/bh_projectile.h"
#include "kez/dynblocks.h"
#include "kez/hits.h"
#include "kez/hud_draw.h"
#include "kez/input_requests.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/shapenames.h"
#include "net/ghosts.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

TrailSegment TrailSegments[MaxTrailSegments];
int NumTrailSegments = 0;
Ripple Ripples[MaxRipples];
Particle RainDrops[MaxRainDrops];
int NextRipple = 0;

namespace {

// A dynamics block that floats on water.
constexpr uint32_t DynFlagFloating = 0x4000;
constexpr int TrailRecordBytes = 56;

SfxBlock SfxBlocks[MaxSfxBlocks];
SfxBlock* SfxFree[MaxSfxBlocks];
int NumSfxFree = 0;

int32_t R() { return Random_Next(); }

int Vision() { return std::clamp<int>(VisionMode, 0, 5); }

// The first row of an orientation.
Vector Row1(const Matrix& m) { return {m.m11, m.m12, m.m13}; }

void AddSegment(const DynBlock* block, int32_t back, Fixed width) {
  if (!block || NumTrailSegments >= MaxTrailSegments) return;
  TrailSegment& s = TrailSegments[NumTrailSegments++];
  s.Current = block->Position;
  s.Previous = block->PrevPosition;
  if (back) {
    // Both ends sit back along the second row of the orientation, by 1/64 of it.
    const Matrix& m = block->Orientation;
    const Vector b = {m.m21 >> 6, m.m22 >> 6, m.m23 >> 6};
    for (Vector* end : {&s.Current, &s.Previous}) *end = {end->x - b.x, end->y - b.y, end->z - b.z};
  }
  s.SideCurrent = Row1(block->Orientation);
  s.SidePrevious = Row1(block->PrevOrientation);
  s.HalfWidthCurrent = width;
  s.HalfWidthPrevious = width - 255 * PreviousFrameTime;
}

// A sprite of the kind drawn straight away, never pooled.
void Sprite(int kind, const Vector& at, uint32_t colour, int32_t size) {
  Particle p{};
  p.Kind = kind;
  p.Position = at;
  p.Offset = at;
  p.Colour = colour;
  p.Size = size;
  Particle_Draw(&p);
}

Vector Along(const Vector& p, const Vector& d, int32_t by) {
  return {p.x + Fixed_Mul(d.x, by), p.y + Fixed_Mul(d.y, by), p.z + Fixed_Mul(d.z, by)};
}

void GlowTrail(const Vector* p, const Vector* d, uint32_t colour) {
  int32_t size = 200;
  for (int i = 0; i < 16; ++i) {
    Sprite(4, Along(*p, *d, -50 * i), colour, size);
    size -= 10;
  }
}

}  // namespace

// ---- trail segments

void TrailSegment_AddDiscTrail(const DynBlock* block) { AddSegment(block, 0, 127 * ONE_FIXED); }

void TrailSegment_AddFromDynamics(const DynBlock* block) { AddSegment(block, 1, 508 * ONE_FIXED); }

void TrailSegment_Draw(const TrailSegment* s) {
  const int32_t wc = s->HalfWidthCurrent >> 16, wp = s->HalfWidthPrevious >> 16;
  const Vector corners[4] = {
      {s->Current.x + s->SideCurrent.x * wc / 65536, s->Current.y + s->SideCurrent.y * wc / 65536,
       s->Current.z + s->SideCurrent.z * wc / 65536},
      {s->Current.x - s->SideCurrent.x * wc / 65536, s->Current.y - s->SideCurrent.y * wc / 65536,
       s->Current.z - s->SideCurrent.z * wc / 65536},
      {s->Previous.x - s->SidePrevious.x * wp / 65536, s->Previous.y - s->SidePrevious.y * wp / 65536,
       s->Previous.z - s->SidePrevious.z * wp / 65536},
      {s->Previous.x + s->SidePrevious.x * wp / 65536, s->Previous.y + s->SidePrevious.y * wp / 65536,
       s->Previous.z + s->SidePrevious.z * wp / 65536},
  };
  const int e = ElapsedTimeUnits & 4095;
  int32_t uvs[4][2];
  for (int i = 0; i < 4; ++i) {
    const Vector& c = corners[i];
    // Texel coordinates only matter within the texture: they wrap.
    uvs[i][0] = (int32_t)(uint32_t)((uint32_t)(c.x + c.z) * 8192u + (uint32_t)(CosineTable[e] * 128));
    uvs[i][1] = (int32_t)(uint32_t)((uint32_t)(c.y + c.z) * 8192u + (uint32_t)(SineTable[e] * 128));
  }
  const uint32_t ac = (uint32_t)std::clamp(wc, 0, 255) << 24, ap = (uint32_t)std::clamp(wp, 0, 255) << 24;
  const uint32_t colours[4] = {ac | 0xFFFFFF, ac | 0xFFFFFF, ap | 0xFFFFFF, ap | 0xFFFFFF};
  DrawTexturedWorldQuad(corners, uvs, colours, ParticleFxImage, 4);
}

void TrailSegments_Update() {
  const int32_t fade = 255 * FrameTime;
  for (int i = 0; i < NumTrailSegments;) {
    TrailSegment& s = TrailSegments[i];
    s.HalfWidthCurrent = std::max(0, s.HalfWidthCurrent - fade);
    s.HalfWidthPrevious -= fade;
    if (s.HalfWidthPrevious < 0) {
      // The last segment fills the gap and is handled next.
      s = TrailSegments[--NumTrailSegments];
      continue;
    }
    TrailSegment_Draw(&s);
    ++i;
  }
}

void TrailSegments_DrawAll() {
  for (int i = 0; i < NumTrailSegments; ++i) TrailSegment_Draw(&TrailSegments[i]);
}

void TrailSegments_Clear() { NumTrailSegments = 0; }

void TrailSegments_Save() {
  SaveWriter w(nullptr, 0);
  if (!EffectBlock_Begin(EffectBlock_Trails, EffectBlockHeaderBytes, TrailRecordBytes, NumTrailSegments, &w)) return;
  for (int i = 0; i < NumTrailSegments; ++i) {
    const TrailSegment& s = TrailSegments[i];
    for (const Vector* v : {&s.Current, &s.Previous, &s.SideCurrent, &s.SidePrevious}) w.Vec(*v);
    w.I32(s.HalfWidthCurrent);
    w.I32(s.HalfWidthPrevious);
  }
}

void TrailSegments_Load(const uint8_t* block) {
  int32_t count = 0;
  SaveReader r = EffectBlock_Records(block, EffectBlockHeaderBytes, TrailRecordBytes, &count);
  for (int32_t i = 0; i < count && NumTrailSegments < MaxTrailSegments; ++i) {
    TrailSegment& s = TrailSegments[NumTrailSegments++];
    for (Vector* v : {&s.Current, &s.Previous, &s.SideCurrent, &s.SidePrevious}) *v = r.Vec();
    s.HalfWidthCurrent = r.I32();
    s.HalfWidthPrevious = r.I32();
  }
}

// ---- ripples and water

void Ripple_Start(int32_t x, int32_t z) {
  if (NextRipple < 0 || NextRipple >= MaxRipples) NextRipple = 0;
  Ripple& r = Ripples[NextRipple];
  NextRipple = (NextRipple + 1) % MaxRipples;
  r.Active = 1;
  r.X = x;
  r.Z = z;
  r.Amplitude = 100;
  r.Radius = 200;
  r.WaveFactor = Fixed_Div(4090, r.Radius);
}

void Ripples_Grow() {
  for (Ripple& r : Ripples) {
    if (!r.Active) continue;
    r.Radius += Fixed_Mul(2400, FrameTime);
    r.WaveFactor = Fixed_Div(4090, r.Radius);
    r.Amplitude -= Fixed_Mul(50, FrameTime);
    if (r.Amplitude < 0) r.Active = 0;
  }
}

int32_t Ripple_HeightAt(int32_t x, int32_t z) {
  const int32_t e = ElapsedTimeUnits;
  int64_t h = (SineTable[(uint32_t)(e / 2 + x - 2 * (int64_t)z) & 4095] >> 12) +
              (SineTable[(uint32_t)((int64_t)x + z + e) & 4095] >> 11);
  for (const Ripple& r : Ripples) {
    if (!r.Active) continue;
    const int64_t dx = std::llabs((int64_t)x - r.X), dz = std::llabs((int64_t)z - r.Z);
    const int64_t d = std::max(dx, dz) + std::min(dx, dz) / 2;
    if (d >= r.Radius) continue;
    const int32_t angle = (int32_t)(((int64_t)r.WaveFactor * d) >> 16) & 4095;
    h += ((int64_t)SineTable[angle] * r.Amplitude) >> 16;
  }
  return (int32_t)std::clamp<int64_t>(h, -256, 256);
}

void Water_HandleObjectsInBox(int32_t minX, int32_t maxX, int32_t minZ, int32_t maxZ, int32_t waterY) {
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    StrategyBlock* sb = block ? block->Strategy : nullptr;
    DynBlock* dyn = sb ? sb->DynPtr : nullptr;
    if (!dyn || (dyn->Flags & DynFlagFloating)) continue;
    const Vector& a = dyn->PrevPosition;
    const Vector& b = dyn->Position;
    if (a.x == b.x && a.y == b.y && a.z == b.z) continue;
    const int32_t r = block->Radius;
    if (std::max(a.x, b.x) + r < minX || std::min(a.x, b.x) - r > maxX) continue;
    if (std::max(a.z, b.z) + r < minZ || std::min(a.z, b.z) - r > maxZ) continue;
    if (std::max(a.y, b.y) + r < waterY || std::min(a.y, b.y) - r > waterY) continue;
    block->Flags4 &= ~DBFlag4_Burning;
    if (sb->BehaviourType == 42) {
      dyn->Flags = (dyn->Flags & ~DynFlag_Gravity) | DynFlagFloating;
      dyn->Elasticity = 0;
      const Vector up = {0, -65536, 0};
      MakeOrientationFromDirection(&up, &dyn->Orientation);
    }
    if (block == PlayerDisplayBlock && PlayerStatusPtr) PlayerStatusPtr->Status |= 0x100;
    Ripple_Start(b.x, b.z);
  }
}

namespace {

bool OutsideRainArea(const Vector& p) {
  if (p.x < -77000 || p.x > 134000 || p.z < -145000 || p.z > 48706 || p.y >= 3001) return true;
  // Two sheltered zones.
  if (p.x >= -10417 && p.y >= -4029 && p.z >= -11599 && p.z <= 35069) return true;
  return p.x >= -45485 && p.x <= -29902 && p.y >= -5999 && p.z >= -70129 && p.z <= -50657;
}

void MoveDrop(Particle& d) {
  d.Position.x += Fixed_Mul(d.Velocity.x, FrameTime);
  d.Position.y += Fixed_Mul(d.Velocity.y, FrameTime);
  d.Position.z += Fixed_Mul(d.Velocity.z, FrameTime);
}

}  // namespace

void Rain_UpdateOutdoor(int n) {
  n = std::clamp(n, 0, MaxRainDrops);
  for (int i = 0; i < n; ++i) {
    Particle& d = RainDrops[i];
    if (OutsideRainArea(d.Position)) {
      d.Position.y = -10000;
      d.Position.x = (R() % 211000) - 77000;
      d.Position.z = (R() % 194000) - 145000;
      d.Velocity.y = 15000 + (R() & 0x1FFF);
      d.Velocity.x = 5000 + (R() & 255);
      d.Velocity.z = (R() & 255) - 128;
      // The side vector, across the fall, 20 units long.
      Vector side = {-d.Velocity.z, 0, d.Velocity.x};
      Vector_NormaliseFixed(&side);
      d.Offset = {Fixed_Mul(side.x, 20), 0, Fixed_Mul(side.z, 20)};
    }
    const Vector old = d.Position;
    MoveDrop(d);
    Render_RainStreak(&d, &old);
  }
}

void Rain_UpdateInModule(const Module* module, int32_t waterY, int32_t startY, int n) {
  if (!module) return;
  n = std::clamp(n, 0, MaxRainDrops);
  const int32_t x0 = module->WorldPosition.x + module->MinX, x1 = module->WorldPosition.x + module->MaxX;
  const int32_t z0 = module->WorldPosition.z + module->MinZ, z1 = module->WorldPosition.z + module->MaxZ;
  const int32_t spanX = std::max(1, x1 - x0), spanZ = std::max(1, z1 - z0);
  for (int i = 0; i < n; ++i) {
    Particle& d = RainDrops[i];
    if (d.Lifetime <= 0) {
      d.Position = {x0 + R() % spanX, startY, z0 + R() % spanZ};
      d.Velocity = {(R() & 1023) - 512, 15000 + (R() & 0x1FFF), (R() & 1023) - 512};
      d.Lifetime = 100 * ONE_FIXED;
      d.Kind = 7;
      d.Size = 20;
      d.Colour = ParticleKind_Colour(7);
    } else {
      d.Lifetime -= FrameTime;
    }
    MoveDrop(d);
    if (d.Position.x < x0 || d.Position.x > x1 || d.Position.z < z0 || d.Position.z > z1) {
      d.Lifetime = 0;
      continue;
    }
    if (d.Position.y > waterY) {
      // A splash for one frame and a ripple where it fell.
      d.Position.y = waterY;
      d.Velocity.y = -d.Velocity.y;
      d.Lifetime = 1;
      d.Size = 100;
      Ripple_Start(d.Position.x, d.Position.z);
    }
    d.Offset = {d.Position.x - d.Velocity.x / 16, d.Position.y - d.Velocity.y / 16, d.Position.z - d.Velocity.z / 16};
    Particle_Draw(&d);
  }
}

void RainAndRipples_Reset() {
  for (Particle& d : RainDrops) {
    d.Lifetime = 0;
    d.Position.y = INT32_MAX;
  }
  for (Ripple& r : Ripples) r.Active = 0;
  NextRipple = 0;
}

// ---- special-effect blocks

void Sfx_InitPool() {
  NumSfxFree = 0;
  for (SfxBlock& b : SfxBlocks) {
    b = SfxBlock{};
    SfxFree[NumSfxFree++] = &b;
  }
}

SfxBlock* Sfx_TakeBlock() {
  if (NumSfxFree <= 0) {
    TracePrint("No Free SFX blocks!\n");
    return nullptr;
  }
  return SfxFree[--NumSfxFree];
}

DisplayBlock* Sfx_TakeWithDisplayBlock(int kind) {
  DisplayBlock* block = DisplayBlock_Alloc();
  if (!block) return nullptr;
  SfxBlock* sfx = Sfx_TakeBlock();
  if (!sfx) {
    DisplayBlock_Free(block);
    return nullptr;
  }
  sfx->Kind = kind;
  sfx->Toggle = 0;
  block->Sfx = sfx;
  return block;
}

void Sfx_ReturnBlock(SfxBlock* block) {
  if (!block || block < SfxBlocks || block >= SfxBlocks + MaxSfxBlocks || NumSfxFree >= MaxSfxBlocks) return;
  for (int i = 0; i < NumSfxFree; ++i)
    if (SfxFree[i] == block) return;
  SfxFree[NumSfxFree++] = block;
}

int Sfx_NumFree() { return NumSfxFree; }

void Sfx_Draw(DisplayBlock* block) {
  if (!block || !block->Sfx) return;
  SfxBlock& sfx = *block->Sfx;
  const Vector& p = block->Position;
  const Vector d = {block->Orientation.m31, block->Orientation.m32, block->Orientation.m33};
  switch (sfx.Kind) {
    case 1:
      Sfx_DrawMuzzleFlash(&p, &d, 0);
      break;
    case 2: case 6: {
      const bool draw = !(sfx.Toggle & 1);
      sfx.Toggle ^= 1;
      if (draw) Sfx_DrawMuzzleFlash(&p, &d, sfx.Kind == 2 ? 1 : 2);
      break;
    }
    case 3: Sfx_DrawGlowTrailTinted(&p, &d); break;
    case 4: Sfx_DrawFlashGlow(&p, &d); break;
    case 5: Sfx_DrawGlowTrail(&p, &d); break;
    default: break;
  }
}

void Sfx_DrawMuzzleFlash(const Vector* position, const Vector* direction, int style) {
  const uint32_t colour = ParticleKind_Colour(4);
  const int32_t size = ParticleDescTable[4].Size;
  if (style == 1 || style == 2) {
    const int32_t step = style == 1 ? 100 : 20;
    for (int i = 0; i < 3; ++i) Sprite(4, Along(*position, *direction, step * i), colour, size);
    const Vector base = Along(*position, *direction, 100);
    for (int i = 0; i < 16; ++i) {
      const Vector at = {base.x + (R() & 127) - 64, base.y + (R() & 127) - 64, base.z + (R() & 127) - 64};
      Sprite(4, at, colour, 20);
    }
    return;
  }
  Matrix m;
  MakeOrientationFromDirection(direction, &m);
  // The core: sprites running forward with random steps, shrinking.
  Vector at = *position;
  int32_t s = 64;
  for (int i = 0; i < 16; ++i) {
    at = Along(at, *direction, 4 + (R() & 15));
    Sprite(4, at, colour, s);
    s = std::max(8, s - 3);
  }
  // Twelve prongs 30 degrees apart around the direction.
  for (int prong = 0; prong < 12; ++prong) {
    const int32_t a = prong * 4096 / 12;
    Vector v = {CosineTable[a], SineTable[a], 0};
    Vector_Rotate(&v, &m);
    Vector q = *position;
    int32_t grow = 16;
    const int n = (prong & 1) ? 8 : 16;
    for (int i = 0; i < n; ++i) {
      const int32_t step = 16 + (R() & 31);
      q = {q.x + (int32_t)((int64_t)v.x * step / 65536), q.y + (int32_t)((int64_t)v.y * step / 65536),
           q.z + (int32_t)((int64_t)v.z * step / 65536)};
      grow += R() & 15;
      Sprite(4, q, colour, grow);
    }
  }
}

void Sfx_DrawGlowTrail(const Vector* position, const Vector* direction) { GlowTrail(position, direction, 0xFFFFFFFFu); }

void Sfx_DrawGlowTrailTinted(const Vector* position, const Vector* direction) {
  GlowTrail(position, direction, 0xFF32FFFFu);
}

void Sfx_DrawFlashGlow(const Vector* position, const Vector* direction) {
  (void)direction;
  Sprite(33, *position, 0x80FFFFFFu, 200);
  Sprite(4, *position, 0x40FFFFFFu, 1000);
  Sprite(4, *position, 0x40FFFFFFu, 1000);
}

void Sfx_UpdateObject(DisplayBlock* block) {
  if (!block) return;
  if (block->Flags4 & DBFlag4_Burning) Sfx_BurningObject(block);
  StrategyBlock* sb = block->Strategy;
  if (!sb || sb->BehaviourType != 57 || !sb->DataPtr) return;
  const CorpseStatus* corpse = static_cast<const CorpseStatus*>(sb->DataPtr);
  if (!(corpse->Flags & 2)) return;
  if ((block->Flags4 & DBFlag4_Visibility) && block->Flags2 < 65536) return;
  if ((R() & 255) != 0) return;
  for (int i = 0; i < 2; ++i) {
    const Vector v = {(R() & 2047) - 1024, (R() & 2047) - 1024, (R() & 2047) - 1024};
    Particle_Make(&block->Position, &v, 20);
  }
  LightElement_New(&block->Position, 6);
}

void Sfx_BurningObject(DisplayBlock* block) {
  if (!block) return;
  const int32_t radius = block->ShapeHeader ? block->ShapeHeader->Radius : block->Radius;
  if (radius <= EffectSizeThreshold) return;
  const int n = Particles_Count(), c = Particles_Capacity();
  const int high = c * 55 / 100, low = c * 20 / 100;
  const int base = block == PlayerDisplayBlock ? 300 : 60;
  int rate = 0;
  if (n <= low)
    rate = base;
  else if (n < high)
    rate = base * (high - n) / (high - low);
  const int32_t x = rate * FrameTime;
  int count = x >> 16;
  if ((R() & 0xFFFF) < (x & 0xFFFF)) ++count;
  Vector v{};
  const StrategyBlock* sb = block->Strategy;
  if (sb && sb->DynPtr && FrameTime > 0) {
    const DynBlock* dyn = sb->DynPtr;
    const Vector moved = {dyn->Position.x - dyn->PrevPosition.x, dyn->Position.y - dyn->PrevPosition.y,
                          dyn->Position.z - dyn->PrevPosition.z};
    v = {(int32_t)((int64_t)3 * moved.x * 65536 / (4 * (int64_t)FrameTime)),
         (int32_t)((int64_t)3 * moved.y * 65536 / (4 * (int64_t)FrameTime)),
         (int32_t)((int64_t)3 * moved.z * 65536 / (4 * (int64_t)FrameTime))};
  }
  const bool faded = block->Flags4 & DBFlag4_Visibility;
  for (int kind : {16, 11}) {
    for (int i = 0; i < count; ++i) {
      if (kind == 11 && (R() & 0xFFFF) <= 0x8000) continue;
      if (faded && (R() & 0xFFFF) >= block->Flags2) continue;
      const Vector at = {block->Position.x + (R() & 255) - 128, block->Position.y + (R() & 255) - 128,
                         block->Position.z + (R() & 255) - 128};
      Particle_Make(&at, &v, kind);
    }
  }
}

namespace {

// The three sight lasers' lights and the two arm lasers of a Mekrax.
void DrawMekraxLights(const StrategyBlock* sb) {
  const MekraxLaser* guns;
  const MekraxLaser* sights;
  if (!Npc_MekraxLasers(sb, &guns, &sights)) return;
  const int mode = Vision();
  for (int i = 0; i < MekraxSightLasers; ++i) {
    const MekraxLaser& sight = sights[i];
    if (!sight.Active) continue;
    uint32_t colour;
    if (sight.OnPlayer)
      colour = mode == 2 ? 0xFFFFFFFFu : mode >= 3 ? 0xFFFF8000u : 0xFFFF0000u;
    else
      colour = mode >= 3 ? 0x40FF8000u : 0x40FFFFFFu;
    DrawFlareSprite(&sight.Source, colour);
    Particle streak{};
    streak.Kind = 25;
    streak.Position = sight.Source;
    streak.Offset = sight.End;
    streak.Colour = 0xFFFFFFFFu;
    streak.Size = 20;
    Particle_Draw(&streak);
  }
  for (int i = 0; i < MekraxGunLasers; ++i) {
    const MekraxLaser& gun = guns[i];
    if (!gun.Active) continue;
    const LaserRecord beam = {gun.Source, gun.End, gun.OnPlayer};
    LaserBeam_Draw(&beam);
  }
}

// A Vorrak's sight: its three dots where they lie, or one red mark at the
// gun while a dot is on the player.
void DrawVorrakSight(const StrategyBlock* sb) {
  int shown = 0;
  const VorrakLaserSight* sight = Npc_VorrakLaserSight(sb, &shown);
  if (!sight) return;
  if (shown) {
    LaserDot dots[3];
    for (int i = 0; i < 3; ++i) dots[i] = {sight->Dots[i], sight->Normals[i]};
    LaserSight_DrawDots(dots);
  } else if (sight->DotsOnPlayer) {
    DrawFlareSprite(&sight->Source, 0xFFFF0000u);
  }
}

// The spear shape at the struck point of a stuck spear or an impaled piece.
void DrawSpear(const DisplayBlock* block, const SpearData& spear) {
  const int shape = get_shape_index_by_name("spear");
  shapeheader* header = shape >= 0 ? GetShapeListEntry(shape) : nullptr;
  if (!header) return;
  DisplayBlock drawn{};
  drawn.ShapeIndex = shape;
  drawn.ShapeHeader = header;
  drawn.Position = block->Position;
  Vector_Add(&spear.TipOffset, &drawn.Position);
  drawn.Orientation = spear.Orientation;
  RenderDisplayBlock_GlobalView(&drawn);
}

// A placed light's glow, while it shines in a room drawn this frame.
void DrawPlacedLightGlow(const DisplayBlock* block, const StrategyBlock* sb, const PlacedLightStatus& light) {
  const LightBlock* l = light.Light;
  if (!(DetailFeatureBits & 0x2) || !l || light.State == PlacedLightState_Off) return;
  const Module* module = sb->containingModule;
  if (!module || !ModuleVisibility || module->Index < 0 || module->Index >= ModuleVisibilityCount ||
      ModuleVisibility[module->Index] != ModuleVis_Visible)
    return;
  if (l->Red == 0 && l->Green == 0 && l->Blue == 0) return;
  Vector at = l->ObjectPosition;
  Vector_Rotate(&at, &block->Orientation);
  Vector_Add(&block->Position, &at);
  const auto channel = [](Fixed c) { return (uint32_t)std::clamp(c >> 8, 0, 255); };
  const uint32_t alpha = (uint32_t)std::clamp(l->Brightness >> 8, 0, 255);
  DrawFlareSprite(&at, alpha << 24 | channel(l->Red) << 16 | channel(l->Green) << 8 | channel(l->Blue));
}

// A skeeter disc's glow, when it sees the camera.
void DrawDiscGlow(DisplayBlock* block) {
  if (Los_PointSeesPlayer(block, &block->Position))
    DrawFlareSprite(&block->Position, Vision() >= 3 ? 0x40FF8000u : 0x40FFFFFFu);
}

}  // namespace

void Sfx_DrawObjectGlows(DisplayBlock* block) {
  const StrategyBlock* sb = block ? block->Strategy : nullptr;
  if (!sb) return;
  int type = sb->BehaviourType;
  // A ghost glows as what it stands for.
  if (type == 40 && sb->DataPtr) {
    const int32_t kind = static_cast<const NetGhostData*>(sb->DataPtr)->Kind;
    if (kind == 42 || kind == 69) type = kind;
  }
  switch (type) {
    case 7:
      DrawVorrakSight(sb);
      break;
    case 8:
      DrawMekraxLights(sb);
      break;
    case 32:
      if (sb->DataPtr) DrawSpear(block, *static_cast<const SpearData*>(sb->DataPtr));
      break;
    case 42:
      if (DetailFeatureBits & 0x2) Light_DrawGlow(block);
      break;
    case 60:
      if (sb->DataPtr) DrawPlacedLightGlow(block, sb, *static_cast<const PlacedLightStatus*>(sb->DataPtr));
      break;
    case 69:
      DrawDiscGlow(block);
      break;
    default:
      break;
  }
}

void Light_DrawGlow(DisplayBlock* block) {
  if (!block || !Los_PointSeesPlayer(block, &block->Position)) return;
  const LightBlock* light = block->NumLights > 0 ? block->Lights[0] : nullptr;
  uint32_t colour;
  const int mode = Vision();
  if (mode == 2) {
    colour = 0xFFFFFFFFu;
  } else if (mode >= 3) {
    const int64_t sum = light ? (int64_t)light->Red + light->Green + light->Blue : 0;
    const int32_t d = (int32_t)std::min<int64_t>(255, (light ? light->Brightness : 0) * sum >> 26);
    colour = 0xFF000000u | ((uint32_t)d << 16) | ((uint32_t)(d / 2) << 8);
  } else {
    const int32_t b = light ? light->Brightness : 0;
    const uint32_t a = b >= 65536 ? 255u : (uint32_t)std::max(0, b >> 8);
    colour = (a << 24) | 0xFFC8FFu;
  }
  DrawFlareSprite(&block->Position, colour);
}

void LaserBeam_Draw(const LaserRecord* laser) {
  if (!laser) return;
  if (laser->Hit) {
    const int mode = Vision();
    DrawFlareSprite(&laser->First, mode == 2 ? 0xFFFFFFFFu : mode >= 3 ? 0xFFFF8000u : 0xFF0000FFu);
    DrawFlareSprite(&laser->First, 0xFFFFFFFFu);
    return;
  }
  Particle p{};
  p.Kind = 26;
  p.Position = laser->First;
  p.Offset = laser->Second;
  p.Colour = 0xFFFFFFFFu;
  p.Size = 32;
  Particle_Draw(&p);
}

// ---- cheat mode 12

void TimeScale_AutoSlowdown() {
  Fixed target = ONE_FIXED;
  for (int i = 0; i < NumOnScreenBlocks; ++i) {
    const StrategyBlock* sb = OnScreenBlocks[i] ? OnScreenBlocks[i]->Strategy : nullptr;
    if (!sb) continue;
    const int t = sb->BehaviourType;
    if ((t >= 4 && t <= 11) || t == 19)
      target = Fixed_Mul(target, 52428);
    else if (t == 27 || t == 29 || t == 41 || t == 45 || t == 69)
      target = Fixed_Mul(target, 45875);
  }
  for (int i = VolExplosions_NumActive(); i > 0; --i) target /= 2;
  if (target < ONE_FIXED) target = Fixed_Mul(target, 52428);
  target = std::max<Fixed>(target, 6553);
  if (TimeScale < target)
    TimeScale = std::min(target, TimeScale + UnscaledFrameTime / 8);
  else if (TimeScale > target)
    TimeScale = std::max(target, TimeScale - UnscaledFrameTime);
}
