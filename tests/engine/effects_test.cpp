// Volumetric explosions, trail segments, ripples, special-effect blocks, the
// cheat-12 time scale, and save blocks 14 and 15 with the rejection of
// malformed effect blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/explosions.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "engine/trails.h"
#include "frontend/cheatmodes.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/savegame.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "support/effects_world.h"
#include "win95/random.h"
#include "le_bytes.h"

namespace {

using Effects = engine_test::EffectsTest;

using engine_test::Centre;
using engine_test::NoModule;

using engine_test::SavedBlock;

// The bytes are read lowest first, as the save blocks store them. The top byte is widened to
// unsigned before its shift, because a byte of 0x80 or more shifted left by 24 does not fit a
// signed int. There is no bounds check: the caller must see to it that at + 3 lies inside the
// vector, which is why the tests assert the block's size first.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  return (int32_t)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24);
}

// One expected 32-bit word of a saved block: its byte offset from the start of the block and the
// value it must hold. The name is there for the failure message.
struct Field {
  const char* name;
  size_t at;
  int32_t value;
};

// EXPECT rather than ASSERT, so one run reports each field that has moved and not just the first.
void ExpectFields(const std::vector<uint8_t>& b, std::initializer_list<Field> fields) {
  for (const Field& f : fields) EXPECT_EQ(I32At(b, f.at), f.value) << f.name << " at " << f.at;
}

// Frames of the effects pass until the slot is free; the time it took.
Fixed RunUntilFree(const VolExplosion& e) {
  // The slot is watched through a reference while Particles_UpdateFrame counts it down. The cap of
  // four seconds turns an explosion that never ends into a failed comparison instead of a hang.
  // The result is a sum of whole frame times, so the exact durations the tests expect hold only
  // when the frames add up to them.
  Fixed t = 0;
  while (e.Timer != 0 && t < 4 * ONE_FIXED) {
    Particles_UpdateFrame();
    t += FrameTime;
  }
  return t;
}

TEST_F(Effects, ExplosionsLastTheirTimeAndLightAwayFromThePlayer) {
  // Kinds 0 and 6 last half a second (0x8000) and kinds 1 and 7 a full one (0x10000). Within each
  // pair the first collides with the world and the second does not.
  struct Case {
    int kind;
    Fixed lasts;
    int collides;
  } cases[] = {{0, 0x8000, 1}, {6, 0x8000, 0}, {1, 0x10000, 1}, {7, 0x10000, 0}};
  DisplayBlock player{};
  PlayerDisplayBlock = &player;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The pool and the light elements are both emptied for each kind, so that the new explosion
    // lands in slot 0 and a light count of 1 can only be its own.
    Particles_Reset();
    LightElements_Clear();
    player.Position = {5, 5, 5};
    Explosion_Make(&Centre, c.kind);
    const VolExplosion& e = VolExplosions[0];
    EXPECT_EQ(e.Collides, c.collides);
    EXPECT_EQ(e.NumMoving, SpherePoints);
    EXPECT_EQ(NumLightElements, 1);
    EXPECT_EQ(RunUntilFree(e), c.lasts);
    // Once free it is neither drawn nor saved.
    EXPECT_TRUE(SavedBlock(VolExplosions_Save).empty());
  }
  // At the player's own position: no light.
  Particles_Reset();
  LightElements_Clear();
  // The position must match the explosion's exactly for the light to be left out. The explosion
  // itself is still made, as its running timer shows.
  player.Position = Centre;
  Explosion_Make(&Centre, 0);
  EXPECT_EQ(NumLightElements, 0);
  EXPECT_NE(VolExplosions[0].Timer, 0);
  // The player block is a local of this test, so the global pointer has to be cleared before the
  // block goes out of scope.
  PlayerDisplayBlock = nullptr;
}

TEST_F(Effects, AClosedRoomStopsKindZeroButNotKindSix) {
  // The same explosion is run to its end with and without collision. The slot's counters are still
  // readable after its timer reaches 0, so how many points the walls stopped can be checked
  // afterwards.
  for (int kind : {0, 6}) {
    SCOPED_TRACE(kind);
    Particles_Reset();
    Explosion_Make(&Centre, kind);
    RunUntilFree(VolExplosions[0]);
    if (kind == 6)
      EXPECT_EQ(VolExplosions[0].NumMoving, SpherePoints);
    else
      EXPECT_LT(VolExplosions[0].NumMoving, SpherePoints);
    // Each stopped point sets its own flag and takes one off NumMoving, so flags and counter must
    // add up to SpherePoints. A point counted twice would break the sum.
    int stopped = 0;
    for (int s : VolExplosions[0].Stopped) stopped += s;
    EXPECT_EQ(stopped, SpherePoints - VolExplosions[0].NumMoving);
  }
}

TEST_F(Effects, AnExplosionPointSlidesAlongTheFloorAndIsCountedOnce) {
  // The slot is wiped and filled by hand so that one point alone has a position and a direction.
  // The rest sit at the origin with no direction, which leaves point 0 as the one change expected
  // in the count.
  VolExplosion& e = *VolExplosion_Alloc();
  e = VolExplosion{};
  e.Set = 1;
  e.Collides = 1;
  e.Timer = 0xFFFF;
  e.NumMoving = SpherePoints;
  e.Positions[0] = {0, -30, 0};
  e.Directions[0] = {46341, 46341, 0};  // down and along x, 45 degrees
  // Six updates carry the point well past its first contact. The later ones must neither take it
  // off NumMoving again nor halt its sideways motion: the floor removes the y part of the
  // direction and keeps the x part.
  for (int frame = 0; frame < 6; ++frame) VolExplosion_Update(&e);
  EXPECT_EQ(e.Stopped[0], 1);
  EXPECT_EQ(e.NumMoving, SpherePoints - 1);
  EXPECT_EQ(e.Directions[0].y, 0);
  EXPECT_GT(e.Positions[0].x, 100);
  // Up is negative y and the floor is at 0, so the point must end strictly above the floor and no
  // higher than the -30 it started from.
  EXPECT_LT(e.Positions[0].y, 0);
  EXPECT_GE(e.Positions[0].y, -30);
}

TEST_F(Effects, KindTwoIsACloudOnlyInsideAModule) {
  // Kind 2 makes no volumetric explosion but a hundred particles of kind 18.
  Explosion_Make(&Centre, 2);
  EXPECT_EQ(NumActiveParticles, 100);
  EXPECT_EQ(Particles[0].Kind, 18);
  Particles_Reset();
  // With a finder that knows no module, each of the five kinds must give up before making
  // particles, a light or an explosion.
  Flow.Module_FindContaining = NoModule;
  for (int kind : {0, 1, 2, 6, 7}) Explosion_Make(&Centre, kind);
  EXPECT_EQ(NumActiveParticles, 0);
  EXPECT_EQ(NumLightElements, 0);
  EXPECT_EQ(VolExplosions_NumActive(), 0);
}

TEST_F(Effects, TheEleventhExplosionTakesTheOldestSlot) {
  // Explosion i sits at x = 100 * i, so the x of a slot tells which one holds it. The ten slots
  // take 0 to 900; the eleventh, at 1000, replaces slot 0, leaves slot 1 at 100 and moves the next
  // index on to 1.
  for (int i = 0; i < 11; ++i) {
    const Vector at{i * 100, -1000, 0};
    Explosion_Make(&at, 6);
  }
  EXPECT_EQ(VolExplosions[0].Positions[0].x, 1000);
  EXPECT_EQ(VolExplosions[1].Positions[0].x, 100);
  EXPECT_EQ(NextVolExplosion, 1);
}

TEST_F(Effects, RippleHeightsStayWithinBounds) {
  for (int i = 0; i < 100; ++i) {
    // A hundred starts fill the whole ring. The amplitude is overwritten after each start because
    // Ripple_Start sets one of its own.
    Ripple_Start(0, 0);
    Ripples[i].Amplitude = 30000;  // far beyond a real ripple
  }
  for (int e : {0, 333, 1024, 4000})
    for (int32_t x : {0, 10, 150, -199}) {
      ElapsedTimeUnits = e;
      const int32_t h = Ripple_HeightAt(x, x / 2);
      EXPECT_LE(h, 256);
      EXPECT_GE(h, -256);
    }
  Ripple_Start(1, 1);
  EXPECT_EQ(Ripples[0].X, 1);  // the ring wraps onto the oldest
}

TEST_F(Effects, RainInARoomSplashesOnTheWaterAndRipples) {
  Module m{};
  m.MinX = m.MinZ = -1000, m.MaxX = m.MaxZ = 1000;
  bool splashed = false;
  // Twelve updates are enough for a drop to fall from -3000 to the water at 0. A size of 100 marks
  // a drop that has become a splash, and the ripple checked after the loop is the one such a
  // splash started.
  for (int frame = 0; frame < 12; ++frame) {
    recorder->clear();
    Rain_UpdateInModule(&m, 0, -3000, 4);
    for (int i = 0; i < 4; ++i) {
      const Particle& d = RainDrops[i];
      EXPECT_LE(d.Position.y, 0);  // never below the water
      // Only drops still alive are held to the module's x limits.
      if (d.Lifetime > 0) {
        EXPECT_GE(d.Position.x, -1000);
        EXPECT_LE(d.Position.x, 1000);
      }
      splashed = splashed || d.Size == 100;
    }
    EXPECT_FALSE(recorder->calls().empty());
  }
  EXPECT_TRUE(splashed);
  EXPECT_EQ(Ripples[0].Active, 1);
  EXPECT_EQ(Ripples[0].Amplitude, 100);
}

TEST_F(Effects, SpecialEffectBlocks) {
  // Kinds 2 and 6 draw on every other call.
  for (int kind : {2, 6}) {
    SCOPED_TRACE(kind);
    DisplayBlock* block = Sfx_TakeWithDisplayBlock(kind);
    ASSERT_NE(block, nullptr);
    // The number of drawing calls of four successive draws: something, nothing, something,
    // nothing. The recorder is cleared before each draw so that the counts don't add up.
    std::vector<size_t> counts;
    for (int frame = 0; frame < 4; ++frame) {
      recorder->clear();
      Sfx_Draw(block);
      counts.push_back(recorder->calls().size());
    }
    EXPECT_GT(counts[0], 0u);
    EXPECT_EQ(counts[1], 0u);
    EXPECT_GT(counts[2], 0u);
    EXPECT_EQ(counts[3], 0u);
    // Freeing the display block must also give back its effect block, which the count of free
    // blocks after the loop relies on.
    DisplayBlock_Free(block);
  }
  // Ten blocks; the eleventh is refused and its display block given back.
  EXPECT_EQ(Sfx_NumFree(), MaxSfxBlocks);
  for (int i = 0; i < MaxSfxBlocks; ++i) ASSERT_NE(Sfx_TakeWithDisplayBlock(1), nullptr);
  const int blocks = NumActiveDisplayBlocks;
  // Static storage lets the hook's lambda use the string without a capture. The text is cleared
  // first because a static string outlives one run of the test.
  static std::string trace;
  trace.clear();
  TracePrintHook = [](const char* text) { trace += text; };
  EXPECT_EQ(Sfx_TakeWithDisplayBlock(1), nullptr);
  TracePrintHook = nullptr;
  EXPECT_EQ(NumActiveDisplayBlocks, blocks);
  EXPECT_EQ(trace, "No Free SFX blocks!\n");
}

TEST_F(Effects, CheatTwelveEasesTheTimeScaleTowardsItsTarget) {
  // The scale rises by 1000 a call here, an eighth of the 8000 frame time, so 30000 becomes 31000,
  // and 65000 stops at 65536 rather than 66000.
  UnscaledFrameTime = 8000;
  TimeScale = 30000;
  TimeScale_AutoSlowdown();  // nothing in view: the target is 1.0
  EXPECT_EQ(TimeScale, 31000);
  TimeScale = 65000;
  TimeScale_AutoSlowdown();
  EXPECT_EQ(TimeScale, 65536);
  // An active explosion halves it, then 0.8: 26214; down by a whole frame time.
  Explosion_Make(&Centre, 6);
  TimeScale_AutoSlowdown();
  EXPECT_EQ(TimeScale, 65536 - 8000);
  // From 57536 the scale needs four more steps of at most 8000 to reach 26214. The remaining calls
  // show that it stops there and does not overshoot.
  for (int i = 0; i < 10; ++i) TimeScale_AutoSlowdown();
  EXPECT_EQ(TimeScale, 26214);
}

TEST_F(Effects, ADiscTrailFadesInAboutHalfASecond) {
  DynBlock dyn{};
  // The disc has moved 100 units along z since its previous position, which gives the segment a
  // length.
  dyn.Position = {0, -1000, 100};
  dyn.PrevPosition = {0, -1000, 0};
  dyn.Orientation = dyn.PrevOrientation = Matrix{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  PreviousFrameTime = FrameTime;
  TrailSegment_AddDiscTrail(&dyn);
  ASSERT_EQ(NumTrailSegments, 1);
  Fixed t = 0;
  while (NumTrailSegments > 0 && t < 2 * ONE_FIXED) {
    Particles_UpdateFrame();
    t += FrameTime;
  }
  // The accepted span is 0x7000 to 0x8000, that is 0.4375 to 0.5 seconds.
  EXPECT_GE(t, 0x7000);
  EXPECT_LE(t, 0x8000);
}

TEST_F(Effects, TrailBlocksRoundTripAndAppendUpToFiveHundred) {
  EXPECT_TRUE(SavedBlock(TrailSegments_Save).empty());
  for (int i = 0; i < 300; ++i) {
    TrailSegment& s = TrailSegments[NumTrailSegments++];
    // The values depend on i, so a record saved in the wrong place or with swapped vectors shows
    // up. Segment 1, for example, holds current (1, 2, 3) and previous (4, 5, -1).
    s = TrailSegment{{i, 2 * i, 3}, {4, 5, -i}, {65536, 0, 0}, {0, 65536, 0}, 127 << 16, (120 - i) << 16};
  }
  const std::vector<uint8_t> first = SavedBlock(TrailSegments_Save);
  ASSERT_EQ(first.size(), 12u + 56u * 300);
  // The header, then segment 1's vectors in order and its two half widths.
  const size_t one = 12 + 56;
  ExpectFields(first, {{"type", 0, 14}, {"size", 4, 12 + 56 * 300}, {"count", 8, 300},
                       {"current y", one + 4, 2}, {"previous z", one + 20, -1}, {"side x", one + 24, 65536},
                       {"previous side y", one + 40, 65536}, {"half width", one + 48, 127 << 16},
                       {"previous half width", one + 52, 119 << 16}});
  // The table already holds 300, so 200 of the block's 300 records fit. Entry 499 is therefore the
  // block's record 199, whose x is 199, and the last hundred are dropped.
  TrailSegments_Load(first.data());  // appends, up to 500
  EXPECT_EQ(NumTrailSegments, MaxTrailSegments);
  EXPECT_EQ(TrailSegments[499].Current.x, 199);
  TrailSegments_Clear();
  TrailSegments_Load(first.data());
  EXPECT_EQ(SavedBlock(TrailSegments_Save), first);
}

TEST_F(Effects, ExplosionBlocksRoundTrip) {
  for (int i = 0; i < 3; ++i) {
    const Vector at{i * 300, -1000, 0};
    Explosion_Make(&at, i == 1 ? 7 : 0);
  }
  // Three frames move the timers, phases and points away from their starting values, so the round
  // trip carries a state in progress.
  for (int f = 0; f < 3; ++f) Particles_UpdateFrame();
  const std::vector<uint8_t> first = SavedBlock(VolExplosions_Save);
  // Each record is 4688 bytes: 146 points with two 12-byte vectors (3504), a phase and a stopped
  // flag of 4 bytes each (1168), and four closing words (16).
  ASSERT_EQ(first.size(), 12u + 4688u * 3);
  // The first slot: positions, directions, phases and stopped flags of its
  // 146 points, then set, moving, timer and collides.
  const VolExplosion& e = VolExplosions[0];
  ExpectFields(first, {{"type", 0, 15},
                       {"size", 4, 12 + 4688 * 3},
                       {"count", 8, 3},
                       {"position 1 z", 12 + 12 + 8, e.Positions[1].z},
                       {"direction 0 y", 12 + 1752 + 4, e.Directions[0].y},
                       {"phase 145", 12 + 3504 + 4 * 145, e.Phases[145]},
                       {"stopped 0", 12 + 4088, e.Stopped[0]},
                       {"set", 12 + 4672, 1},
                       {"moving", 12 + 4676, e.NumMoving},
                       {"timer", 12 + 4680, e.Timer},
                       {"collides", 12 + 4684, 1}});
  VolExplosions_Reset();
  VolExplosions_Load(first.data());
  EXPECT_EQ(SavedBlock(VolExplosions_Save), first);
}

// ---- malformed blocks

using kez_test::PutI32;

// One way to spoil a good block. The table number picks the loader, and spoil edits a copy of that
// loader's good block in place.
struct Rejection {
  const char* name;
  int table;  // 12, 14 or 15
  std::function<void(std::vector<uint8_t>&)> spoil;
};

TEST_F(Effects, MalformedEffectBlocksLeaveTheTablesAsTheyWere) {
  // Fill every table, then keep a copy of each good block and of the tables.
  const Vector v{10, 20, 30};
  for (int kind : {0, 9, 31}) Particle_Make(&Centre, &v, kind);
  Explosion_Make(&Centre, 0);
  DynBlock dyn{};
  dyn.Position = {1, 2, 3};
  TrailSegment_AddDiscTrail(&dyn);
  const std::vector<uint8_t> good[3] = {SavedBlock(Particles_SaveBlock), SavedBlock(TrailSegments_Save),
                                        SavedBlock(VolExplosions_Save)};
  // The state as raw bytes: the live particles and segments, all explosion slots whether in use or
  // not, and the counters. With the counters included, a loader that changes a count before
  // refusing the block is caught too.
  const auto snapshot = [] {
    std::vector<uint8_t> s;
    const auto add = [&s](const void* p, size_t n) {
      s.insert(s.end(), (const uint8_t*)p, (const uint8_t*)p + n);
    };
    add(Particles, sizeof(Particle) * NumActiveParticles);
    add(&NumActiveParticles, sizeof NumActiveParticles);
    add(&NumBloodParticles, sizeof NumBloodParticles);
    add(TrailSegments, sizeof(TrailSegment) * NumTrailSegments);
    add(&NumTrailSegments, sizeof NumTrailSegments);
    add(VolExplosions, sizeof VolExplosions);
    add(&NextVolExplosion, sizeof NextVolExplosion);
    return s;
  };
  const std::vector<uint8_t> before = snapshot();
  const auto sized = [](int32_t count, int header, int record) {
    // Length, size word and count are kept in agreement, so only the count itself can be the
    // reason for the refusal. For 5001 records of 56 bytes behind a 16-byte header, all three
    // speak of 280072 bytes.
    return [=](std::vector<uint8_t>& b) {
      b.resize((size_t)header + (size_t)record * count);
      PutI32(b, 4, (int32_t)(header + (int64_t)record * count));
      PutI32(b, 8, count);
    };
  };
  // 0x7FFFFFFF records with the 32-bit size they wrap to.
  const auto wrapped = [](int header, int record) {
    // For a 16-byte header and 56-byte records the size word wraps to -40, because 56 * 0x7FFFFFFF
    // is 56 short of a multiple of 2^32. A check done in 32 bits would find size and count in
    // agreement.
    return [=](std::vector<uint8_t>& b) {
      PutI32(b, 4, (int32_t)(uint32_t)(header + (uint32_t)record * 0x7FFFFFFFu));
      PutI32(b, 8, 0x7FFFFFFF);
    };
  };
  // A bare header at the end of the save: no count word follows it.
  const auto headerOnly = [](std::vector<uint8_t>& b) {
    b.resize(8);
    PutI32(b, 4, 8);
  };
  const auto offByOne = [](std::vector<uint8_t>& b) {
    // The size word matches the real length, so the block can be refused only because that length
    // is no whole number of records.
    b.push_back(0);
    PutI32(b, 4, (int32_t)b.size());
  };
  // The kind 39 goes into the second particle record while the first stays good, so the loader
  // must check the records before it takes over any. The values for the explosions lie just
  // outside their ranges: 147 of 146 points, and a timer one above 0xFFFF.
  const Rejection cases[] = {
      {"12 header only", 12, headerOnly},
      {"14 header only", 14, headerOnly},
      {"15 header only", 15, headerOnly},
      {"12 size off by one", 12, offByOne},
      {"12 count 5001", 12, sized(5001, 16, 56)},
      {"12 count 0x7FFFFFFF", 12, wrapped(16, 56)},
      {"12 count -1", 12, [](std::vector<uint8_t>& b) { PutI32(b, 8, -1); }},
      {"12 kind 39", 12, [](std::vector<uint8_t>& b) { PutI32(b, 16 + 56 + 4, 39); }},
      {"12 kind -1", 12, [](std::vector<uint8_t>& b) { PutI32(b, 16 + 4, -1); }},
      {"14 size off by one", 14, offByOne},
      {"14 count 0", 14, sized(0, 12, 56)},
      {"14 count 0x7FFFFFFF", 14, wrapped(12, 56)},
      {"15 size off by one", 15, offByOne},
      {"15 count 0", 15, sized(0, 12, 4688)},
      {"15 count 0x7FFFFFFF", 15, wrapped(12, 4688)},
      {"15 timer 0x10000", 15, [](std::vector<uint8_t>& b) { PutI32(b, 12 + 4680, 0x10000); }},
      {"15 timer -1", 15, [](std::vector<uint8_t>& b) { PutI32(b, 12 + 4680, -1); }},
      {"15 moving 147", 15, [](std::vector<uint8_t>& b) { PutI32(b, 12 + 4676, 147); }},
      {"15 moving -1", 15, [](std::vector<uint8_t>& b) { PutI32(b, 12 + 4676, -1); }},
  };
  for (const Rejection& c : cases) {
    SCOPED_TRACE(c.name);
    const int which = c.table == 12 ? 0 : c.table == 14 ? 1 : 2;
    // A fresh copy for each case, since spoil edits it. The tables are not refilled in between, so
    // every case is held to the same snapshot.
    std::vector<uint8_t> bytes = good[which];
    c.spoil(bytes);
    if (c.table == 12) Particles_LoadBlock(bytes.data());
    if (c.table == 14) TrailSegments_Load(bytes.data());
    if (c.table == 15) VolExplosions_Load(bytes.data());
    EXPECT_EQ(snapshot(), before);
  }
}

}  // namespace
