/*
 * Steps, draws, ages, saves and restores a fixed pool of short-lived particles. Each frame
 * Particles_UpdateFrame runs KindStep on the whole pool, draws it with DrawnStepsOn set so that a
 * particle drawn in that pass also takes DrawnStep, and then ages it and drops the expired ones.
 * Live particles fill the front of Particles, and a removal moves the last one into the gap, so an
 * index does not name the same particle across frames. Depths runs parallel to the pool and marks
 * what is already drawn. The burst and trail makers all go through Particle_Make, which may
 * quietly make nothing.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/decals.h"
#include "engine/effect_blocks.h"
#include "engine/emit.h"
#include "engine/explosions.h"
#include "engine/lights.h"
#include "engine/primitives.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "engine/vision_colours.h"
#include "frontend/cheatmodes.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/input_requests.h"
#include "kez/gameflow_services.h"
#include "kez/pointcollide.h"
#include "kez/savegame.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

// A row from texel coordinates, the size, mode and alpha, the colour of each
// vision mode and the flags.
static constexpr ParticleDesc Row(int u0, int v0, int u1, int v1, int32_t size, int32_t mode, uint8_t alpha,
                                  const VisionColours& rgb, uint8_t flags) {
  // Texel coordinates are kept in 16.16 fixed point, so texel 63 is stored as 4128768. The colour
  // arrays start empty and are filled from the vision colours on the next line.
  ParticleDesc row{u0 << 16, v0 << 16, u1 << 16, v1 << 16, size, mode, alpha, {}, {}, {}, flags};
  SetVisionColours(row, rgb);
  return row;
}

// A row's position is its kind number. The switches below and the saved records use those numbers
// directly, so inserting or reordering rows would change the meaning of both. The low byte of a
// row's mode is also the group in which Particles_DrawBeyondDepth draws it, and that function
// covers groups 0 to 7.
const ParticleDesc ParticleDescTable[NumParticleKinds] = {
    Row(0, 64, 63, 127, 200, 4, 0x80, {0x00FF00, 0x00FF00, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0x000000}, 0),  // 0
    Row(0, 64, 63, 127, 50, 4, 0x80, {0xFFFF00, 0xFFFF00, 0x00FF00, 0x1000FF, 0xFFFFFF, 0x000000}, 1),  // 1
    Row(0, 63, 63, 127, 50, 2, 0xFF, {0x00FFFF, 0x00FFFF, 0x004000, 0x004040, 0x00FFFF, 0x000000}, 0),  // 2
    Row(0, 63, 63, 127, 50, 4, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, 1),  // 3
    Row(64, 64, 127, 127, 200, 4, 0xFF, {0xFFC080, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x000000}, 0),  // 4
    Row(64, 0, 127, 63, 800, 4, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x000000}, 0),  // 5
    Row(0, 64, 63, 127, 80, 4, 0x40, {0xC8E6FF, 0xC8E6FF, 0x00F000, 0x000078, 0x000000, 0x000000}, 1),  // 6
    Row(0, 64, 63, 127, 1600, 4, 0x20, {0x6482FF, 0xC8E6FF, 0xF0F0F0, 0x787878, 0x787878, 0x787878}, 0),  // 7
    Row(0, 130, 28, 157, 200, 2, 0xFF, {0x404040, 0x404040, 0x404040, 0x404040, 0x404040, 0x000000}, 0),  // 8
    Row(128, 0, 195, 63, 200, 4, 0x40, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0040, 0x404000, 0x000000}, 0),  // 9
    Row(0, 130, 28, 157, 100, 4, 0x40, {0x808080, 0x808080, 0x808080, 0x808080, 0x404000, 0x000000}, 0),  // 10
    Row(0, 130, 28, 157, 100, 2, 0xFF, {0x404040, 0x404040, 0x404040, 0x404040, 0x404040, 0x000000}, 0),  // 11
    Row(128, 0, 195, 63, 32, 4, 0x40, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0040, 0x404000, 0x000000}, 1),  // 12
    Row(64, 0, 191, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 13
    Row(64, 0, 191, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 14
    Row(64, 0, 191, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 15
    Row(0, 0, 63, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 16
    Row(0, 0, 48, 63, 800, 4, 0xFF, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 17
    Row(64, 0, 191, 63, 800, 4, 0xFF, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 18
    Row(64, 0, 191, 63, 800, 4, 0xFF, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 19
    Row(1, 1, 64, 64, 25, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x000000}, 0),  // 20
    Row(1, 1, 64, 64, 25, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFFFF, 0x000000}, 0),  // 21
    Row(224, 192, 255, 223, 50, 4, 0xFF, {0xFFFFFF, 0x404040, 0x404040, 0x404040, 0x404040, 0x000000}, 0),  // 22
    Row(224, 192, 255, 223, 50, 4, 0xFF, {0xFFFFFF, 0x404040, 0x404040, 0x404040, 0x404040, 0x004000}, 0),  // 23
    Row(64, 64, 127, 127, 50, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 24
    Row(32, 0, 32, 63, 50, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 25
    Row(192, 224, 223, 255, 50, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 26
    Row(32, 0, 32, 63, 16, 4, 0x40, {0xFFFF40, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x000000}, 0),  // 27
    Row(64, 64, 127, 127, 200, 4, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 2),  // 28
    Row(64, 64, 127, 127, 200, 4, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 4),  // 29
    Row(64, 64, 127, 127, 100, 1, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 30
    Row(128, 64, 191, 127, 1000, 4, 0xFF, {0x808080, 0x404040, 0x404040, 0x404040, 0x004000, 0x000000}, 1),  // 31
    Row(224, 160, 255, 191, 500, 4, 0xFF, {0xFFFFFF, 0x404040, 0x404040, 0x404040, 0x404000, 0x00FF00}, 0),  // 32
    Row(64, 128, 127, 191, 2000, 4, 0xFF, {0xFFFFFF, 0x404040, 0x404040, 0x404040, 0x404000, 0x00FF00}, 0),  // 33
    Row(1, 1, 64, 64, 25, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 34
    Row(1, 1, 64, 64, 25, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 35
    Row(64, 64, 127, 127, 100, 1, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 36
    Row(64, 64, 127, 127, 50, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00}, 0),  // 37
    Row(64, 0, 191, 63, 0, 4, 0x40, {0xFF8040, 0xFF8040, 0xFFFFFF, 0x8040FF, 0x804000, 0x008000}, 0),  // 38
};

// Entries 0 to NumActiveParticles - 1 are live, in no lasting order; whatever lies beyond them is
// stale.
Particle Particles[MaxParticles];
int NumActiveParticles = 0;
// Counts live particles of kinds 0 to 3. Particle_Make raises it, the ageing loop lowers it and a
// load recounts it, so new code that removes a particle must keep it in step.
int NumBloodParticles = 0;
// World y grows downwards, so a particle whose y is greater than this is under the water; kind 7
// ends there.
int32_t SceneWaterHeight = 0;

namespace {

constexpr int BlockType = 12;
// The records start at this offset. The blood count that Particles_SaveBlock writes just before
// them is the header's last word.
constexpr int HeaderBytes = 16;
// Fourteen 4-byte words: ToDraw, Kind, Lifetime, nine for the three vectors, Colour and Size. It
// must change together with ReadParticle and WriteParticle.
constexpr int RecordBytes = 56;
// The "no depth" mark of a particle already drawn this frame.
constexpr int32_t DepthDrawn = INT32_MIN;

// View depth of each particle while the frame draws; the first
// NumDepthsTaken entries hold one.
int32_t Depths[MaxParticles];
int NumDepthsTaken = 0;
// Set while the drawing pass runs from the effects pass: drawn particles
// then take their drawn step.
bool DrawnStepsOn = false;

// The clamp keeps the result usable as an index into the per-mode colour arrays, whatever
// VisionMode holds.
int Vision() { return std::clamp<int>(VisionMode, 0, NumVisionModes - 1); }

int32_t R() { return Random_Next(); }

// (R & (2n - 1)) - n: a random value in -n..n-1.
int32_t PlusMinus(int32_t n) { return (R() & (2 * n - 1)) - n; }

// Each channel is cut to its low 8 bits, so larger values wrap instead of saturating. The ramps
// below rely on this: for u from 256 to 510, u + 1 becomes a channel value of 1 to 255.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 255) << 24) | ((r & 255) << 16) | ((g & 255) << 8) | (b & 255);
}

// The red, green and blue of the kind's colour for the vision mode, no alpha.
uint32_t KindRgb(int kind) { return ParticleKind_Colour(kind) & 0xFFFFFF; }

// The share of a per-second rate that falls in this frame. With FrameTime at 16384, a quarter of a
// second, Ft(10000) is 2500.
int32_t Ft(int32_t v) { return Fixed_Mul(v, FrameTime); }

// These kinds have a row in the table, but Particle_Make refuses them, so they do not enter the
// pool through it.
bool NeverPooled(int kind) {
  switch (kind) {
    case 4: case 5: case 19: case 25: case 26: case 28: case 29:
      return true;
    default:
      return false;
  }
}

// A random unit direction (Fixed): an angle and a height on the sphere.
Vector RandomDirection(int32_t angleValue, int32_t heightValue) {
  // The height is uniform in -65536..65535 and the angle is one of 4096 steps, which spreads the
  // directions evenly over the sphere. The circle at height h has radius sqrt(1 - h * h): a
  // heightValue of 65536 gives z = 0 and the full radius. The max keeps the square root's argument
  // from going below zero.
  const int32_t z = (heightValue & 0x1FFFF) - 65536;
  const double h = z / 65536.0;
  const double r = std::sqrt(std::max(0.0, 1.0 - h * h));
  return {(int32_t)std::lround(CosineTable[angleValue & 4095] * r), (int32_t)std::lround(SineTable[angleValue & 4095] * r),
          z};
}

// With d a unit vector in fixed point, the result has length by: {65536, 0, 0} scaled by 6000 is
// {6000, 0, 0}. The products are taken in 64 bits because they would overflow 32.
Vector Scaled(const Vector& d, int32_t by) {
  return {(int32_t)((int64_t)d.x * by / 65536), (int32_t)((int64_t)d.y * by / 65536), (int32_t)((int64_t)d.z * by / 65536)};
}

Vector Plus(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

void PlaySoundAt(int index, const Vector* p) { GameSound_Start(index, "d", p); }

// ---- colour ramps

int Ramp(int u, int over, int under) { return u > 255 ? over : under; }

// The callers pass u from 510 at full life down to 0. Above 255 the colour is opaque and fades
// from white to the mode's tint; from 255 down the alpha is u itself, so the tint fades out. The
// two halves meet at u = 255 with full alpha.
uint32_t RampA(int u) {
  const int s = u / 2;
  switch (Vision()) {
    case 2: return u > 255 ? Argb(255, s, s, s) : Argb(u, s, s, 0x80);
    case 3: return u > 255 ? Argb(255, u + 1, 255, 255) : Argb(u, 0, u, u);
    case 4: case 5: return u > 255 ? Argb(255, 255, 255, u + 1) : Argb(u, u, u, 0);
    default: return u > 255 ? Argb(255, s, s, 255) : Argb(u, s, s, u);
  }
}

// Ramp B, and with modes45Cyan ramp C.
uint32_t RampB(int u, bool rampC) {
  int mode = Vision();
  // Ramp C differs from ramp B in modes 4 and 5 alone, where it borrows the colours of mode 3.
  if (rampC && (mode == 4 || mode == 5)) mode = 3;
  switch (mode) {
    case 2: return u > 255 ? Argb(255, u / 2, u / 2, u / 2) : Argb(u, u / 2, u / 2, 0x80);
    case 3: return u > 255 ? Argb(255, u + 1, 255, 255) : Argb(u, 0, u, u);
    case 4: case 5: return u > 255 ? Argb(255, 255, 255, u + 1) : Argb(u, u, u, 0);
    default: return u > 255 ? Argb(255, 255, 255, u + 1) : Argb(u, 255, u, 0);
  }
}

// Expects a life below 65536, which KindStep checks first. Then e is at most 255, and the largest
// sums, h + 128 and 3 * e / 4 + 64, also stop at 255, so no channel wraps.
uint32_t RampD(int kind, Fixed life) {
  const int e = life / 256, h = e / 2, q = life / 1024;
  switch (Vision()) {
    case 2: return Argb(e, h, h, h);
    case 3: return kind == 37 ? Argb(e, 255, h, h) : Argb(e, q, h, 255);
    case 4: case 5: return Argb(e, 255, h, q);
    default: return kind == 37 ? Argb(e, 255, h + 128, 3 * e / 4 + 64) : Argb(e, q, h, 255);
  }
}

// Takes the same 510 to 0 range as the other ramps. In the default mode the opaque half runs from
// red 0x20 + 127 = 159 down to 0x20, and after that only the alpha falls.
uint32_t RampE(int u) {
  const int h = u / 2;
  switch (Vision()) {
    case 2: return Argb(Ramp(u, 255, u), h, h, h);
    case 3: case 4: case 5: return u > 255 ? Argb(255, u + 1, 255, 255) : Argb(u, 0, u, u);
    default: return u > 255 ? Argb(255, 0x20 + (u - 255) / 2, 0, 0) : Argb(u, 0x20, 0, 0);
  }
}

// ---- per-kind steps

// Rising smoke that slows sideways and swirls; kind 12 runs at 1/64 speed
// with its own swirl angles.
void SmokeDrift(Particle& p, int32_t rise) {
  // The shortened time applies to the velocity changes, the rise and the sideways slowing.
  // Positions still move by the full FrameTime.
  const bool slow = p.Kind == 12;
  const int32_t ft = slow ? FrameTime / 64 : FrameTime;
  p.Position.y += Ft(p.Velocity.y);
  // Upwards is negative y. The push stops once the speed has passed -1299, which bounds the rise
  // to about that speed plus one frame's push.
  if (p.Velocity.y >= -1299) p.Velocity.y -= Fixed_Mul(rise, ft);
  const int32_t slowing = Fixed_Mul(2000, ft);
  // The clamp at zero stops the slowing from turning the particle back the way it came.
  for (int32_t* v : {&p.Velocity.x, &p.Velocity.z}) {
    if (*v > 0) *v = std::max(0, *v - slowing);
    else if (*v < 0) *v = std::min(0, *v + slowing);
  }
  // The swirl angle comes from the particle's own position, one full turn per 4096 units, and
  // Offset sets its strength for each axis. No swirl state needs to be stored.
  int32_t ax = (p.Position.y + p.Position.z) & 4095;
  // The shift by 4 makes kind 12 complete a turn every 256 units instead of 4096.
  if (slow) ax = ((p.Position.z + (p.Position.y & 255)) << 4) & 4095;
  p.Position.x += Ft(Fixed_Mul(p.Offset.x, -SineTable[ax] / 4) + p.Velocity.x);
  // This uses the x already moved above, so swapping the two axis steps would change the paths.
  int32_t az = (p.Position.y + p.Position.x) & 4095;
  if (slow) az = (((p.Position.y & 255) + p.Position.x) << 4) & 4095;
  p.Position.z += Ft(p.Velocity.z + Fixed_Mul(CosineTable[az] / 4, p.Offset.z));
}

// The ledge the waterfall spray bounces off.
void WaterfallLedge(Particle& p, int32_t oldY) {
  int32_t ledge;
  if (p.Position.z < 54885 && p.Position.x < 179427) {
    ledge = 4742;
  } else if (p.Position.z >= 54885 && p.Position.z < 58600) {
    // Between the two z bounds, which are 3715 apart, t goes from 0 to 1. The edge in x moves from
    // 179427 to 175545 while the ledge drops from y 4742 to 8635. Outside both areas there is no
    // ledge.
    const Fixed t = Fixed_Div(p.Position.z - 54885, 3715);
    if (p.Position.x >= 179427 - Fixed_Mul(t, 3882)) return;
    ledge = 4742 + Fixed_Mul(t, 3893);
  } else {
    return;
  }
  // Only a downward crossing within this step counts, so spray that is already below the ledge is
  // not lifted back onto it.
  if (oldY < ledge && p.Position.y > ledge) {
    p.Position.y = ledge;
    // The masked random value is either 0 or 0x4000, so the bounce returns either a half or a
    // quarter of the falling speed.
    p.Velocity.y = -(int32_t)(((int64_t)p.Velocity.y * (0x8000 - (R() & 0x4000))) >> 16);
  }
}

// Each axis moves and then loses its own share of speed.
void MoveDamped(Particle& p) {
  // Walks x, y and z through a pointer to x, so it depends on the three lying next to each other
  // in Vector. With FrameTime at 16384, a speed of 4000 moves the particle 1000 and drops to 3000.
  for (int i = 0; i < 3; ++i) {
    int32_t* pos = &p.Position.x + i;
    int32_t* vel = &p.Velocity.x + i;
    *pos += Ft(*vel);
    *vel -= Ft(*vel);
  }
}

// Moves without any collision test, unlike the kinds that go through Dynamics_MoveParticle.
void MoveBy(Particle& p, const Vector& v) {
  p.Position.x += Ft(v.x);
  p.Position.y += Ft(v.y);
  p.Position.z += Ft(v.z);
}

// Only marks the particle. It keeps its slot until the ageing loop of Particles_UpdateFrame, so
// the loops over the pool can carry on by index and it can still be drawn this frame.
void End(Particle& p) { p.Lifetime = 0; }

// Runs for every live particle before drawing, whether it will be drawn or not. Kinds 0 to 3, 13
// to 16 and 38 change only their look here; they move in DrawnStep, so they stand still while
// undrawn although their life runs on.
void KindStep(Particle& p) {
  const Fixed life = p.Lifetime;
  switch (p.Kind) {
    case 0: case 1: case 2: case 3:
      // Offset is a second point, a sixteenth of a second of travel ahead of the position.
      p.Offset = {p.Position.x + p.Velocity.x / 16, p.Position.y + p.Velocity.y / 16, p.Position.z + p.Velocity.z / 16};
      p.Size = 64 - (R() & 31);
      break;
    case 6:
      // The colour is looked up again at every step so that a change of vision mode shows on
      // particles already in flight.
      p.Colour = ParticleKind_Colour(6);
      MoveBy(p, p.Velocity);
      p.Velocity.y += Ft(10000);
      break;
    case 7: {
      p.Colour = ParticleKind_Colour(7);
      // The height before the move is kept so that WaterfallLedge can tell whether this step
      // crossed the ledge.
      const int32_t oldY = p.Position.y;
      MoveBy(p, p.Velocity);
      p.Velocity.y += Ft(10000 + (R() & 511));
      WaterfallLedge(p, oldY);
      p.Offset = {p.Position.x - p.Velocity.x / 4, p.Position.y - p.Velocity.y / 4, p.Position.z - p.Velocity.z / 4};
      if (p.Position.y > SceneWaterHeight) End(p);
      break;
    }
    case 8: case 11:
      SmokeDrift(p, 3000);
      // The multiplication copies one grey level into all three channels. The life starts below
      // 98304, so the level starts at 47 or less and darkens to opaque black.
      p.Colour = 0xFF000000u + (uint32_t)((life >> 11) & 255) * 0x010101u;
      break;
    case 9:
      SmokeDrift(p, 4000);
      p.Colour = ((uint32_t)((life >> 10) & 255) << 24) | KindRgb(9);
      // Grows as the life runs out: 150 at a life of 32768 and 250 at the end.
      p.Size = (int32_t)(((int64_t)(65536 - life) * 200) >> 16) + 50;
      break;
    case 10:
      SmokeDrift(p, 4000);
      // The alpha stays between 17 and 20, because the life of this kind starts below 65536.
      p.Colour = ((uint32_t)(((life >> 14) + 0x11) & 255) << 24) | KindRgb(10);
      break;
    case 12:
      SmokeDrift(p, 4000);
      p.Size = (int32_t)(((int64_t)(65536 - life) * 48) >> 16);
      p.Colour = ((uint32_t)((life >> 11) & 255) << 24) | 0x202020u;
      break;
    case 13: case 15: case 38:
      // The life starts at 0x8000, so the size grows from 20 to 532.
      p.Size = (0x8000 - life) / 64 + 20;
      // Ageing comes after this step, so the first step still sees the exact starting life and
      // gives the particle an opening colour for its first frame. A different starting life in
      // Particle_Make would lose that colour.
      if (life == 0x8000) {
        switch (Vision()) {
          case 2: p.Colour = 0x89002000u; break;
          case 3: p.Colour = 0x89000080u; break;
          case 4: case 5: p.Colour = 0x89C08020u; break;
          default: p.Colour = 0x89101080u; break;
        }
      } else {
        // Or-ing in 9 keeps the alpha from reaching zero before the particle ends.
        p.Colour = ((uint32_t)(((life >> 8) & 255) | 9) << 24) | KindRgb(p.Kind);
      }
      break;
    case 14:
      p.Size = (0x8000 - life) / 64 + 20;
      break;
    case 16:
      p.Size = 300 - (R() & 127);
      break;
    case 17: {
      Vector normal;
      int32_t module = 0;
      // One contact in 16 leaves a decal and ends the particle; after the others it carries on.
      if (Dynamics_MoveParticle(&p, &normal, &module) && (R() & 15) == 0) {
        Decal_Add(1, &normal, &p.Position, module);
        End(p);
      }
      break;
    }
    case 18: {
      p.Colour = ((uint32_t)(((life >> 10) & 255) | 9) << 24) | KindRgb(18);
      p.Velocity.y += Ft(8000);
      Vector normal;
      int32_t module = 0;
      Dynamics_MoveParticle(&p, &normal, &module);
      p.Size = 800 - (R() & 255);
      break;
    }
    case 20: case 34: case 35: {
      // Offset keeps the position from before the move, so the two points span this step's path.
      p.Offset = p.Position;
      if (p.Kind == 20) {
        p.Position.x += Ft(p.Velocity.x);
        p.Velocity.x -= Ft(p.Velocity.x);
        p.Position.y += Ft(p.Velocity.y);
        p.Velocity.y += Ft(5000);
        p.Position.z += Ft(p.Velocity.z);
        p.Velocity.z -= Ft(p.Velocity.z);
      } else {
        Vector normal;
        int32_t module = 0;
        if (Dynamics_MoveParticle(&p, &normal, &module)) {
          // A module of -1 means that an object was struck rather than a module, and no decal is
          // made. The particle ends either way.
          if (module != -1) Decal_Add(1, &normal, &p.Position, module);
          End(p);
        }
      }
      // A life of 65536 gives 510 and half of that gives 255, so the particle is opaque for the
      // first half of its life and fades over the second.
      p.Colour = RampA((int)(((int64_t)2 * life * 255) >> 16));
      break;
    }
    case 21:
      p.Offset = p.Position;
      MoveDamped(p);
      p.Colour = RampB((int)(((int64_t)8 * life * 255) >> 16), false);
      break;
    case 22: case 23:
      p.Offset = p.Position;
      MoveDamped(p);
      // The factors match the starting lives: 22 starts at 16384 and 23 at 8192, and both give
      // 510. A changed life in Particle_Make needs a changed factor here.
      p.Colour = RampB((int)(((int64_t)(p.Kind == 22 ? 8 : 16) * life * 255) >> 16), true);
      break;
    case 24: case 37: {
      const int e = life / 256;
      // A fresh particle passes this test only with the full life of 65536, where e is 256. That
      // is the first step of kind 37, which shows a flash colour and does not move yet; kind 24
      // starts at half that life and fades from the outset.
      if (e > 255) {
        const int mode = Vision();
        if (mode == 2) p.Colour = 0xFF00FF00u;
        else if (mode == 4 || mode == 5) p.Colour = 0xFFFF8040u;
        else if (mode == 3 && p.Kind == 37) p.Colour = 0xFFFF0000u;
        else p.Colour = p.Kind == 37 ? 0xFFFFFFFFu : 0xFF0000FFu;
      } else {
        MoveBy(p, p.Velocity);
        p.Size = 32 + (R() & 31);
        p.Colour = RampD(p.Kind, life);
      }
      break;
    }
    case 30: case 36:
      p.Colour = RampE((int)(((int64_t)(life / 4) * 255) >> 16));
      // For these kinds Offset.y is a flag: Particle_Make sets it to 1 for in flight, and 0 means
      // stuck, after which the particle stays put and only fades.
      if (p.Offset.y != 0) {
        // The move is given the particle itself and can change its velocity, so a copy is kept to
        // put back when it sticks.
        const Vector before = p.Velocity;
        Vector normal;
        int32_t module = 0;
        if (Dynamics_MoveParticle(&p, &normal, &module)) {
          if (module == -1) {
            End(p);
          } else {
            // It sticks where it struck, just off the surface.
            p.Velocity = before;
            p.Position = {p.Position.x + (before.x >> 10), p.Position.y + (before.y >> 10), p.Position.z + (before.z >> 10)};
            p.Offset.y = 0;
          }
        }
      }
      break;
    case 31:
      // The first half of the life holds the alpha at 0x40. Below that life / 8192 takes over at
      // 63, so the fade begins without a visible jump. The size grows from 477 to 1500.
      p.Colour = life > 0x7FFFF ? 0x40FFFFFFu : (((uint32_t)(life / 8192) & 255) << 24) | 0xFFFFFFu;
      p.Size = 1500 - (life >> 10);
      Dynamics_ApplyFanWindToPoint(&p.Position, &p.Velocity, 2048);
      break;
    case 33:
      // From a life of 0x7FFF the size goes from 2248 to 4296 while the alpha falls from 255 to 0.
      p.Size = (65536 - life) / 16 + 200;
      p.Colour = (((uint32_t)(life / 128) & 255) << 24) | 0xFFFFFFu;
      break;
    default:
      break;
  }
}

// A falling drop's end on the surface it struck: none on an object.
void DropStrikes(Particle& p, int decalKind, const Vector& normal, int32_t module) {
  if (module != -1) Decal_Add(decalKind, &normal, &p.Position, module);
  End(p);
}

void Splash(const Particle& p, const Vector& normal) {
  Matrix m;
  MakeOrientationFromDirection(&normal, &m);
  // The particle leaves along local z at 255 to 510 with up to 512 sideways, and the matrix made
  // from the normal turns that away from the surface.
  Vector v = {PlusMinus(512), PlusMinus(512), 255 + (R() & 255)};
  Vector_Rotate(&v, &m);
  // Particle_Make does not report whether it made anything. Without this comparison a full pool
  // would lead the lines below to overwrite some other particle's life and offset.
  const int before = NumActiveParticles;
  Particle_Make(&p.Position, &v, 11);
  if (NumActiveParticles > before) {
    Particle& s = Particles[NumActiveParticles - 1];
    s.Lifetime = ONE_FIXED + (R() & 0x7FFF);
    s.Offset.x = PlusMinus(1024);
    s.Offset.z = PlusMinus(1024);
  }
}

// Called just after a particle is drawn in the effects pass, so the drawn image shows the position
// before this move.
void DrawnStep(Particle& p) {
  Vector normal{};
  int32_t module = 0;
  switch (p.Kind) {
    case 0: case 1: case 2: case 3:
      if (Dynamics_MoveParticle(&p, &normal, &module)) {
        if (p.Kind == 1 && module != -1) {
          Splash(p, normal);
          DropStrikes(p, 1, normal, module);
        } else {
          static const int DecalOfKind[4] = {3, 1, 5, 6};
          DropStrikes(p, DecalOfKind[p.Kind], normal, module);
        }
      }
      p.Velocity.y += Ft(10000);
      Dynamics_ApplyFanWindToPoint(&p.Position, &p.Velocity, 512);
      break;
    case 9: {
      Vector w{};
      // The wind goes into a scratch velocity and moves the position directly, leaving the
      // particle's own velocity to SmokeDrift.
      Dynamics_ApplyFanWindToPoint(&p.Position, &w, 8);
      // The shift grows with the square of the frame time: a FrameTime of 16384 gives 16384, while
      // 8192 gives 4096.
      const int32_t f = (int32_t)(((int64_t)4 * FrameTime * FrameTime) >> 16);
      p.Position = Plus(p.Position, {Fixed_Mul(w.x, f), Fixed_Mul(w.y, f), Fixed_Mul(w.z, f)});
      break;
    }
    case 13: case 15: case 38:
      // One contact in 16 leaves a decal, though not for kind 15 or on an object. Unlike a drop,
      // the particle lives on.
      if (Dynamics_MoveParticle(&p, &normal, &module) && (R() & 15) == 0 && p.Kind != 15 && module != -1)
        Decal_Add(1, &normal, &p.Position, module);
      p.Velocity.y -= Ft(8000);
      break;
    case 14:
      MoveBy(p, p.Velocity);
      p.Velocity.y -= Ft(8000);
      break;
    case 16:
      MoveBy(p, p.Velocity);
      p.Velocity.y -= Ft(4000);
      break;
    default:
      break;
  }
}

int32_t ViewDepth(const Particle& p) {
  Vector v = p.Position;
  TransformPointToView(&v);
  // The drawn mark is kept for particles already drawn.
  return v.z == DepthDrawn ? DepthDrawn + 1 : v.z;
}

// The listed particles of one DrawBeyondDepth call.
int Listed[MaxParticles];

// Reads the fields in exactly the order in which WriteParticle puts them out; a change to one
// needs the same change to the other.
void ReadParticle(SaveReader& r, Particle& p) {
  p.ToDraw = r.I32();
  p.Kind = r.I32();
  p.Lifetime = r.I32();
  for (int32_t* v : {&p.Position.x, &p.Position.y, &p.Position.z, &p.Velocity.x, &p.Velocity.y, &p.Velocity.z,
                     &p.Offset.x, &p.Offset.y, &p.Offset.z})
    *v = r.I32();
  p.Colour = r.U32();
  p.Size = r.I32();
}

void WriteParticle(SaveWriter& w, const Particle& p) {
  w.I32(p.ToDraw);
  w.I32(p.Kind);
  w.I32(p.Lifetime);
  for (int32_t v : {p.Position.x, p.Position.y, p.Position.z, p.Velocity.x, p.Velocity.y, p.Velocity.z, p.Offset.x,
                    p.Offset.y, p.Offset.z})
    w.I32(v);
  w.U32(p.Colour);
  w.I32(p.Size);
}

// A loaded block is read here whole before it replaces the pool.
Particle Loaded[MaxParticles];

}  // namespace

// An unknown kind gives 0, which is fully transparent.
uint32_t ParticleKind_Colour(int kind) {
  if (kind < 0 || kind >= NumParticleKinds) return 0;
  const ParticleDesc& d = ParticleDescTable[kind];
  const int m = Vision();
  return Argb(d.Alpha, d.Red[m], d.Green[m], d.Blue[m]);
}

// Returns without a word when the kind is out of range or refused, a pointer is null, or the pool
// or the blood allowance is full. A caller that wants to adjust the new particle must compare
// NumActiveParticles before and after; the new one is the last entry.
void Particle_Make(const Vector* position, const Vector* velocity, int kind) {
  // The kind indexes the table of kinds.
  if (kind < 0 || kind >= NumParticleKinds || !position || !velocity) return;
  if (kind <= 3 && NumBloodParticles > MaxBloodParticles) return;
  if (NumActiveParticles >= MaxParticles || NeverPooled(kind)) return;
  Particle& p = Particles[NumActiveParticles++];
  // The slot may still hold an expired particle, so it is cleared before the fields are set.
  p = Particle{};
  p.Kind = kind;
  p.Position = *position;
  p.Velocity = *velocity;
  p.Colour = ParticleKind_Colour(kind);
  p.Size = ParticleDescTable[kind].Size;
  switch (kind) {
    case 0: case 1: case 2: case 3:
      p.Lifetime = ONE_FIXED;
      p.Offset = *position;
      ++NumBloodParticles;
      break;
    case 6: case 13: case 14: case 15: case 24: case 38:
      p.Lifetime = ONE_FIXED / 2;
      if (kind == 24) p.Offset = *position;
      else if (kind != 6) p.Offset = {R() & 4095, (R() & 0x7FFF) - 0x4000, 0};
      break;
    case 7: p.Lifetime = 10 * ONE_FIXED; break;
    case 8: case 11:
      p.Lifetime = ONE_FIXED + (R() & 0x7FFF);
      p.Offset.x = 2 * (R() & 0x3FF) - 1024;
      p.Offset.z = 2 * (R() & 0x3FF) - 1024;
      break;
    case 9: case 10:
      p.Lifetime = ONE_FIXED / 2 + (R() & 0x7FFF);
      p.Offset.x = (R() & 0x1FFF) - 4096;
      p.Offset.z = (R() & 0x1FFF) - 4096;
      break;
    case 12:
      p.Lifetime = ONE_FIXED / 2 + (R() & 0x7FFF);
      p.Offset.x = (R() & 0x3FF) - 512;
      p.Offset.z = (R() & 0x3FF) - 512;
      break;
    case 16: p.Lifetime = ONE_FIXED / 2 + (R() & 0x3FFF); break;
    case 17: p.Lifetime = ONE_FIXED / 4; p.Offset = *position; break;
    case 18: p.Lifetime = 2 * ONE_FIXED - (R() & 0x7FFF); break;
    case 20: case 34: case 35: p.Lifetime = ONE_FIXED; break;
    case 21: case 22: p.Lifetime = ONE_FIXED / 4; break;
    case 23: p.Lifetime = ONE_FIXED / 8; break;
    // With a life of 0, kinds 27 and 32 last a single frame, since Particles_UpdateFrame draws
    // before it removes.
    case 27: p.Lifetime = 0; p.Offset = *velocity; break;
    case 30: case 36: p.Lifetime = 8 * ONE_FIXED; p.Offset.y = 1; break;
    case 31: p.Lifetime = 0xFFFFF; p.Offset = {R() & 4095, (R() & 0x3FFF) - 8192, 0}; break;
    case 32: p.Lifetime = 0; break;
    case 33: p.Lifetime = 0x7FFF; break;
    case 37: p.Lifetime = ONE_FIXED; p.Offset = *position; break;
    default: break;
  }
}

void Particles_MakeBurst(const Vector* p, int32_t spread, const Vector* q, int count, int kind) {
  // A spread below 1 places every particle at the point rather than divide by it.
  const int32_t s = std::max<int32_t>(spread, 1);
  const int64_t dx = (int64_t)p->x - q->x, dy = (int64_t)p->y - q->y, dz = (int64_t)p->z - q->z;
  for (int i = 0; i < count; ++i) {
    // The random numbers are drawn in separate declarations because the order in which function
    // arguments are evaluated is not fixed.
    const int32_t r1 = R(), r2 = R(), r3 = R();
    Vector d = RandomDirection(r1, r3);
    // A direction that points towards q is reversed, so the whole burst fills the half sphere
    // facing away from q.
    if (d.x * dx + d.y * dy + d.z * dz < 0) d = {-d.x, -d.y, -d.z};
    const Vector at = Plus(*p, Scaled(d, R() % s));
    // The particle flies along the same direction in which it was displaced, at a speed of 6000 to
    // 10095.
    const Vector v = Scaled(d, 6000 + (r2 & 4095));
    Particle_Make(&at, &v, kind);
  }
}

void Particles_MakeSlowBurst(const Vector* p, const Vector* q, int count, int kind) {
  const int64_t dx = (int64_t)p->x - q->x, dy = (int64_t)p->y - q->y, dz = (int64_t)p->z - q->z;
  for (int i = 0; i < count; ++i) {
    const int32_t r1 = R(), r3 = R();
    Vector d = RandomDirection(r1, r3);
    if (d.x * dx + d.y * dy + d.z * dz < 0) d = {-d.x, -d.y, -d.z};
    const Vector at = Plus(*p, Scaled(d, R() % 127));
    const Vector v = Scaled(d, R() & 2047);
    Particle_Make(&at, &v, kind);
  }
}

void Particles_MakeSeededBurst(const Vector* p, int32_t seed) {
  int kind = 36;
  // A seed of 0 means that the burst starts here: a seed is chosen and sent out, and the particles
  // are of kind 30. Any other seed replays a given burst with kind 36. This is why the chosen seed
  // must not be 0.
  if (seed == 0) {
    seed = Random_NextNonZero();
    kind = 30;
    NetMsg_AddParticleBurst(p, seed);
  }
  // The directions below come from the second generator alone, so the same seed gives the same 100
  // particles wherever the burst is replayed. Drawing any of them from R() would break that.
  Random_Seed2((uint32_t)seed);
  PlaySoundAt(90, p);
  if (!FLOW(Module_FindContaining)(p, nullptr)) return;
  for (int i = 0; i < 100; ++i) {
    const int32_t a = Random_Next2() & 4095;
    const int32_t h = Random_Next2() & 0xFFFF;
    const double hf = h / 65536.0;
    const double r = std::sqrt(1.0 - hf * hf);
    // The height is negated because upwards is negative y, so all of the directions lie in the
    // upper half.
    const Vector v = {(int32_t)std::lround(CosineTable[a] * r), -h, (int32_t)std::lround(SineTable[a] * r)};
    Particle_Make(p, &v, kind);
  }
  LightElement_New(p, 4);
}

void Particles_MakeFlashBurst(const Vector* p, const Vector* q, int kind) {
  if (Kez.NetworkMode != 0) NetMsg_AddLineEffect(p, q, kind);
  const Vector zero{};
  Particle_Make(p, &zero, 32);
  // The kind given here selects an effect and is not a particle kind: 3 sprays kind 22 and 4
  // sprays kind 23, both at q and away from p. Other values give just the flash and the light at
  // p.
  if (kind == 3) {
    Particles_MakeBurst(q, 127, p, 200, 22);
    PlaySoundAt(91, p);
  } else if (kind == 4) {
    Particles_MakeSlowBurst(q, p, 100, 23);
    PlaySoundAt(92, p);
  }
  LightElement_New(p, 1);
}

void Particles_MakeBlastFlash(const Vector* p) {
  const Vector zero{};
  PlaySoundAt(147, p);
  // If the flash is made, it lands at this index.
  const int before = NumActiveParticles;
  Particle_Make(p, &zero, 33);
  // The flash is a streak of no length: both ends at the point.
  if (NumActiveParticles > before) Particles[before].Offset = *p;
  LightElement_New(p, 5);
}

void Particles_MakeRandomPuff9(const DynBlock* block) {
  if (!block) return;
  Vector v = {PlusMinus(1024), PlusMinus(1024), 2000 + 2 * (R() & 255)};
  Vector_Rotate(&v, &block->Orientation);
  Particle_Make(&block->Position, &v, 9);
}

namespace {
// Particles of the kind along P..Q at (n - i)/16 of the way, i = 0..n.
void SegmentTrail(const Vector* p, const Vector* q, int n, int kind) {
  if (p->x == q->x && p->y == q->y && p->z == q->z) return;
  const Vector d = {q->x - p->x, q->y - p->y, q->z - p->z};
  for (int i = 0; i <= n; ++i) {
    // The divisor is fixed at 16. With n = 16 the trail runs the whole way from Q back to P, but
    // with n = 8 it starts at the midpoint and covers only the half nearer P.
    const int k = n - i;
    const Vector at = {p->x + (int32_t)((int64_t)k * d.x / 16), p->y + (int32_t)((int64_t)k * d.y / 16),
                       p->z + (int32_t)((int64_t)k * d.z / 16)};
    const Vector v = {PlusMinus(512), PlusMinus(512), PlusMinus(512)};
    Particle_Make(&at, &v, kind);
  }
}

// n + 1 particles from the block's position back to its previous one.
void PathTrail(const DynBlock* block, int steps, int kind, int32_t divisor, int shift, int32_t mask, int32_t half) {
  if (!block) return;
  const int n = std::max(steps, 0);
  const Vector& a = block->Position;
  const Vector& b = block->PrevPosition;
  for (int i = 0; i <= n; ++i) {
    // With no steps there is one particle at the block's position, and the division by n is
    // avoided.
    const Vector at = n == 0 ? a
                             : Vector{a.x + (int32_t)((int64_t)(b.x - a.x) * i / n),
                                      a.y + (int32_t)((int64_t)(b.y - a.y) * i / n),
                                      a.z + (int32_t)((int64_t)(b.z - a.z) * i / n)};
    const int32_t r1 = R(), r3 = R();
    const Vector d = RandomDirection(r1, r3);
    // The z part is a separate random value and not the direction's own z.
    const Vector v = {d.x / divisor, d.y / divisor, ((R() >> shift) & mask) - half};
    Particle_Make(&at, &v, kind);
  }
}
}  // namespace

void Particles_MakeSegmentTrail8(const Vector* p, const Vector* q) { SegmentTrail(p, q, 16, 8); }
void Particles_MakeSegmentTrail9(const Vector* p, const Vector* q) { SegmentTrail(p, q, 8, 9); }
// The numbers give every axis the same range: a unit direction over 128 is up to 512 either way,
// and the shifted, masked value less 512 is -512 to 511. Kind 37 below uses half of that.
void Particles_MakePathTrail24(const DynBlock* block, int steps) { PathTrail(block, steps, 24, 128, 7, 1023, 512); }
void Particles_MakePathTrail37(const DynBlock* block, int steps) { PathTrail(block, steps, 37, 256, 8, 511, 256); }

void Particles_MakeDecalSparks(const Matrix* orientation, const Vector* p) {
  for (int i = 0; i < 5; ++i) {
    Vector v = {PlusMinus(512), PlusMinus(512), 255 + (R() & 255)};
    Vector_Rotate(&v, orientation);
    Particle_Make(p, &v, 11);
  }
}

void Particles_MakeImpactSparks(const Vector* velocity, const Vector* normal, const Vector* p) {
  const Fixed k = Vector_Dot(velocity, normal);
  // Mirrors the velocity about the surface and keeps an eighth of it; the normal must have unit
  // length. A velocity of -8000 straight into a surface gives k = -8000, a mirrored 8000 and a
  // result of 1000.
  Vector v = {(velocity->x - 2 * Fixed_Mul(k, normal->x)) / 8, (velocity->y - 2 * Fixed_Mul(k, normal->y)) / 8,
              (velocity->z - 2 * Fixed_Mul(k, normal->z)) / 8};
  for (int i = 0; i < 5; ++i) {
    // The random part adds up from one spark to the next, so later sparks may stray further from
    // the mirrored direction.
    v = Plus(v, {PlusMinus(1024), PlusMinus(1024), PlusMinus(1024)});
    Particle_Make(p, &v, 21);
  }
  GameSound_PlayRandomOf4At(p);
}

void Particles_MakeSparkShower(const Matrix* orientation, const Vector* position) {
  for (int i = 0; i < 15; ++i) {
    Vector v = {PlusMinus(1024), R() & 2047, -(R() & 2047) - 1024};
    Vector_Rotate(&v, orientation);
    Particle_Make(position, &v, 20);
  }
  LightElement_New(position, 6);
}

int Particles_Capacity() { return MaxParticles; }
int Particles_Count() { return NumActiveParticles; }

void Particles_UpdateFrame() {
  Ripples_Grow();
  Decals_Grow();
  RenderWorld.Render_DecalOffsetOff();
  for (int i = 0; i < NumActiveParticles; ++i) {
    Particles[i].ToDraw = 1;
    KindStep(Particles[i]);
  }
  // The flag is up for this one call, so a call to Particles_DrawAll from elsewhere draws the
  // particles without moving them.
  DrawnStepsOn = true;
  Particles_DrawAll();
  DrawnStepsOn = false;
  // The index advances only past survivors, because a removal puts an untested particle into the
  // same slot.
  for (int i = 0; i < NumActiveParticles;) {
    Particle& p = Particles[i];
    p.Lifetime -= FrameTime;
    if (p.Lifetime > 0) {
      ++i;
      continue;
    }
    if (p.Kind >= 0 && p.Kind <= 3) --NumBloodParticles;
    // About one in 16 of these leaves a kind 11 particle behind. That one is appended at the end,
    // so the removal below moves it straight into the slot being freed. The dying particle still
    // counts here, hence the check for a free slot.
    if ((p.Kind == 14 || p.Kind == 18) && (R() & 0xFFFF) <= 4095 && NumActiveParticles < MaxParticles) {
      const Vector zero{};
      const Vector at = p.Position;
      Particle_Make(&at, &zero, 11);
    }
    // The last particle fills the gap and is handled next.
    Particles[i] = Particles[--NumActiveParticles];
  }
  TrailSegments_Update();
  VolExplosions_UpdateAll();
  RenderWorld.Render_DecalOffsetOff();
}

// Takes fresh depths for the whole pool, which also clears the drawn marks of the previous pass.
// No particle is drawn directly here; that is done by Particles_DrawBeyondDepth.
void Particles_DrawAll() {
  for (int i = 0; i < NumActiveParticles; ++i) {
    Particles[i].ToDraw = 1;
    Depths[i] = ViewDepth(Particles[i]);
  }
  NumDepthsTaken = NumActiveParticles;
  Render_LevelSpecialScenes();
  Decals_Draw();
  TranslucentList_Draw();
  VolExplosions_DrawAll();
  TrailSegments_DrawAll();
  for (int i = NumOnScreenBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = OnScreenBlocks[i];
    if (!block) continue;
    if (block->ShapeIndex == 0 && block->Sfx) Sfx_Draw(block);
    SectionDecals_Draw(block, nullptr);
    Sfx_DrawObjectGlows(block);
  }
}

void Particles_DrawMirrored() {
  for (int i = 0; i < NumActiveParticles; ++i) {
    const int kind = Particles[i].Kind;
    if (!((kind >= 8 && kind <= 11) || kind == 31)) continue;
    // The mirror works on a copy, so the pool, the depths and the drawn marks are untouched and
    // the particle is still drawn normally. With a MirrorConstant of 10000, x 3000 becomes 7000.
    Particle reflected = Particles[i];
    reflected.Position.x = MirrorConstant - reflected.Position.x;
    Particle_Draw(&reflected);
  }
  for (int i = NumOnScreenBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = OnScreenBlocks[i];
    if (!block || block->ShapeIndex != 0 || !block->Sfx) continue;
    // The reflection flashes on the frames the effect itself does: the
    // every-other-frame toggle is left for the block's own draw.
    const int32_t toggle = block->Sfx->Toggle;
    View_MirrorObject(block);
    Sfx_Draw(block);
    // Mirroring a second time puts the block back where it was.
    View_MirrorObject(block);
    block->Sfx->Toggle = toggle;
  }
}

// Draws what lies farther than the given depth and has not been drawn since the depths were taken.
// Calls with falling depths therefore draw the pool in slices from back to front, and other
// translucent things can be drawn in between.
void Particles_DrawBeyondDepth(int32_t depth) {
  int n = 0;
  for (int i = 0; i < NumActiveParticles; ++i) {
    if (i >= NumDepthsTaken) {
      // Made since the depths were taken: measured now, once.
      Depths[i] = ViewDepth(Particles[i]);
      NumDepthsTaken = i + 1;
    }
    if (Depths[i] == DepthDrawn || Depths[i] <= depth) continue;
    // Marking the particle here stops a later call with a smaller depth from drawing and stepping
    // it again.
    Depths[i] = DepthDrawn;
    Listed[n++] = i;
  }
  // Within a slice the particles are grouped by mode and not sorted by depth. DrawnStep may append
  // particles during this loop; they are not listed yet, and the next call measures them. Nothing
  // is removed while drawing, so the listed indexes stay valid.
  for (int group = 0; group < 8; ++group) {
    for (int k = 0; k < n; ++k) {
      Particle& p = Particles[Listed[k]];
      if (p.Kind < 0 || p.Kind >= NumParticleKinds || (ParticleDescTable[p.Kind].Mode & 0xFF) != group) continue;
      if (p.Kind == 30 || p.Kind == 36)
        Particle_DrawOrientedQuad(&p);
      else
        Particle_Draw(&p);
      if (DrawnStepsOn) {
        p.ToDraw = 0;
        DrawnStep(p);
      }
    }
  }
}

void Particles_Reset() {
  // Setting the counts to zero is enough to empty the pool, since Particle_Make clears a slot
  // before using it.
  NumActiveParticles = 0;
  NumBloodParticles = 0;
  NumDepthsTaken = 0;
  TrailSegments_Clear();
  VolExplosions_Reset();
  RainAndRipples_Reset();
  Decals_Clear();
  BuildSphereTables();
}

void Particles_SaveBlock() {
  SaveWriter w(nullptr, 0);
  if (!EffectBlock_Begin(BlockType, HeaderBytes, RecordBytes, NumActiveParticles, &w)) return;
  // Still written although the loader recounts it, because the records must begin at HeaderBytes.
  w.I32(NumBloodParticles);
  for (int i = 0; i < NumActiveParticles; ++i) WriteParticle(w, Particles[i]);
}

// Loads all or nothing: a bad count, a bad kind or a short read returns before the live pool has
// been touched.
void Particles_LoadBlock(const uint8_t* block) {
  // The blood count in the block is not used: it is recounted from the
  // records. The pool holds 5000.
  const int32_t count = EffectBlock_Count(block, HeaderBytes, RecordBytes);
  if (count < 0 || count > MaxParticles) return;
  SaveReader r(block + HeaderBytes, (size_t)RecordBytes * count);
  int blood = 0;
  for (int32_t i = 0; i < count; ++i) {
    ReadParticle(r, Loaded[i]);
    // The kind indexes the table of kinds.
    if (Loaded[i].Kind < 0 || Loaded[i].Kind >= NumParticleKinds) return;
    if (Loaded[i].Kind <= 3) ++blood;
  }
  if (!r.Ok()) return;
  std::memcpy(Particles, Loaded, sizeof(Particle) * (size_t)count);
  NumActiveParticles = count;
  NumBloodParticles = blood;
  // The old depths and drawn marks belong to the particles just replaced. With none taken,
  // Particles_DrawBeyondDepth measures the new ones itself.
  NumDepthsTaken = 0;
}
