// The particle pool, the kinds' rules, the makers, the drawing order and
// save block 12.
#include "engine/particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/lights.h"
#include "kez/gameflow_services.h"
#include "kez/input_requests.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "support/effects_world.h"
#include "win95/random.h"

namespace {

using engine_test::Emitter;
using ParticlePool = engine_test::EffectsTest;

constexpr Vector Zero{};
using engine_test::Centre;
using engine_test::NoModule;

// i & 3 cycles through the blood kinds 0 to 3. The count may reach 501 before a new one is
// refused, so call 502 changes neither the blood count nor the pool, while kind 9 is still
// accepted.
TEST_F(ParticlePool, BloodStopsAtFiveHundredAndOneWhileOtherKindsAreMade) {
  for (int i = 0; i < 501; ++i) Particle_Make(&Centre, &Zero, i & 3);
  EXPECT_EQ(NumBloodParticles, 501);
  Particle_Make(&Centre, &Zero, 2);
  EXPECT_EQ(NumBloodParticles, 501);
  EXPECT_EQ(NumActiveParticles, 501);
  Particle_Make(&Centre, &Zero, 9);
  EXPECT_EQ(NumActiveParticles, 502);
}

TEST_F(ParticlePool, KindsOnlyDrawnDirectlyAndKindsOutsideTheTableAreNotMade) {
  // -1, 39 and INT_MAX lie outside the table. The pool is not reset between kinds, so one wrongly
  // made particle would also fail the kinds after it.
  for (int kind : {4, 5, 19, 25, 26, 28, 29, -1, 39, INT_MAX}) {
    Particle_Make(&Centre, &Zero, kind);
    EXPECT_EQ(NumActiveParticles, 0) << kind;
  }
}

TEST_F(ParticlePool, AFullPoolTakesNothingMore) {
  // Three calls more than the pool can hold; the extra ones must be dropped without moving the
  // count.
  for (int i = 0; i < MaxParticles + 3; ++i) Particle_Make(&Centre, &Zero, 31);
  EXPECT_EQ(NumActiveParticles, MaxParticles);
}

// Ending fire leaves smoke one time in sixteen, only when the pool has room.
TEST_F(ParticlePool, EndingFireLeavesSmokeOnlyWhenThePoolHasRoom) {
  for (bool full : {true, false}) {
    SCOPED_TRACE(full);
    int smoke = 0;
    for (int round = 0; round < 64; ++round) {
      Particles_Reset();
      // The fire is made after these, so it takes the last slot of a full pool or leaves plenty of
      // room.
      const int others = full ? MaxParticles - 1 : 10;
      for (int i = 0; i < others; ++i) Particle_Make(&Centre, &Zero, 31);
      Particle_Make(&Centre, &Zero, 14);
      // The newest particle is at the end of the pool. A lifetime of 1 makes it end in the next
      // update.
      Particles[NumActiveParticles - 1].Lifetime = 1;
      Particles_UpdateFrame();
      // Kind 11 is the smoke that fire, kind 14, leaves. With room, 64 rounds at one in sixteen
      // give about four.
      for (int k : PoolKinds()) smoke += k == 11;
    }
    if (full)
      EXPECT_EQ(smoke, 0);
    else
      EXPECT_GT(smoke, 0);
  }
}

TEST_F(ParticlePool, EveryParticleIsCountedDownOnceWhenTheFirstAndLastEnd) {
  for (int i = 0; i < 6; ++i) Particle_Make(&Centre, &Zero, 31);
  Fixed before[6];
  // The lifetimes all differ, so each survivor can be recognised even if removal changes the pool
  // order.
  for (int i = 0; i < 6; ++i) before[i] = Particles[i].Lifetime = 0x80000 + i;
  // Less than one frame, so both end in this update. Filling their slots from the end of the pool
  // could skip a survivor or count it down twice.
  Particles[0].Lifetime = Particles[5].Lifetime = 100;
  Particles_UpdateFrame();
  ASSERT_EQ(NumActiveParticles, 4);
  std::vector<Fixed> left;
  for (int i = 0; i < 4; ++i) left.push_back(Particles[i].Lifetime);
  // Sorted because the order of the survivors in the pool is not part of the rule.
  std::sort(left.begin(), left.end());
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(left[i - 1], before[i] - FrameTime);
}

TEST_F(ParticlePool, AStuckShardStaysJustOffTheWallUntilItsEightSecondsEnd) {
  const Vector v{0, 0, 8000};  // 500 units a frame towards the wall at z 2000
  Particle_Make(&Centre, &v, 30);
  ASSERT_EQ(NumActiveParticles, 1);
  Fixed lived = 0;
  Vector stuck{};
  bool isStuck = false;
  // The nine-second limit ends the loop if the shard fails to expire.
  while (NumActiveParticles == 1 && lived < 9 * ONE_FIXED) {
    Particles_UpdateFrame();
    lived += FrameTime;
    if (NumActiveParticles == 0) break;
    const Particle& p = Particles[0];
    // For this kind an Offset.y of 0 marks a shard that has stuck. Its position is kept to show
    // that it neither sinks nor slides down afterwards.
    if (!isStuck && p.Offset.y == 0) {
      isStuck = true;
      stuck = p.Position;
      EXPECT_LT(p.Position.z, 2000);
      EXPECT_GT(p.Position.z, 2000 - 20);
    } else if (isStuck) {
      EXPECT_EQ(p.Position.z, stuck.z);
      EXPECT_EQ(p.Position.y, stuck.y);
    }
  }
  EXPECT_TRUE(isStuck);
  // Exact, because the frame divides it evenly: 500 units at a speed of 8000 make a frame a
  // sixteenth of a second, and eight seconds are 128 frames.
  EXPECT_EQ(lived, 8 * ONE_FIXED);
}

TEST_F(ParticlePool, KindRulesGiveTheirColoursAndSizes) {
  struct Case {
    int kind;
    Fixed life;
    int vision;
    uint32_t colour;  // 0: not checked
    int32_t size;     // 0: not checked
  } cases[] = {
      {21, 4096, 0, 0x7FFF7F00u, 0}, {21, 4096, 2, 0x7F3F3F80u, 0}, {8, 65536, 0, 0xFF202020u, 0},
      {9, 32768, 0, 0, 150},         {33, 0x4000, 0, 0x80FFFFFFu, 3272},
      {31, 0x80000, 0, 0x40FFFFFFu, 1500 - 512},
  };
  // The shortest possible frame, so that the update hardly changes the lifetime from which colour
  // and size are worked out.
  FrameTime = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " vision " << c.vision);
    Particles_Reset();
    VisionMode = c.vision;
    Particle_Make(&Centre, &Zero, c.kind);
    // Replaces the lifetime the maker chose, which fixes the age at which the rule is checked.
    Particles[0].Lifetime = c.life;
    Particles_UpdateFrame();
    ASSERT_EQ(NumActiveParticles, 1);
    if (c.colour) {
      EXPECT_EQ(Particles[0].Colour, c.colour);
    }
    if (c.size) {
      EXPECT_EQ(Particles[0].Size, c.size);
    }
  }
}

TEST_F(ParticlePool, ABurstWithASpreadBelowOneStartsAtItsPoint) {
  const Vector q{0, -1000, -500};
  // Zero and negative spreads must behave like 1, which leaves no room for an offset.
  for (int32_t spread : {0, -7, 1}) {
    Particles_Reset();
    Particles_MakeBurst(&Centre, spread, &q, 20, 9);
    ASSERT_EQ(NumActiveParticles, 20);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(Particles[i].Position.x, Centre.x);
      EXPECT_EQ(Particles[i].Position.y, Centre.y);
      EXPECT_EQ(Particles[i].Position.z, Centre.z);
      // The burst opens away from q.
      EXPECT_GE(Particles[i].Velocity.z, 0);
    }
  }
}

TEST_F(ParticlePool, ABlastFlashIsAStreakWithBothEndsAtItsPoint) {
  Particles_MakeBlastFlash(&Centre);
  ASSERT_EQ(NumActiveParticles, 1);
  const Particle& p = Particles[0];
  EXPECT_EQ(p.Kind, 33);
  EXPECT_EQ(p.Lifetime, 0x7FFF);
  // For a streak, Offset holds the other end as a point, not a distance from Position.
  for (const Vector& v : {p.Position, p.Offset}) {
    EXPECT_EQ(v.x, Centre.x);
    EXPECT_EQ(v.y, Centre.y);
    EXPECT_EQ(v.z, Centre.z);
  }
}

TEST_F(ParticlePool, ASeedReplaysTheSameBurst) {
  // Seed 0 makes shards of kind 30 and one light; the nonzero seed below makes kind 36.
  Particles_MakeSeededBurst(&Centre, 0);
  ASSERT_EQ(NumActiveParticles, 100);
  EXPECT_EQ(Particles[0].Kind, 30);
  EXPECT_EQ(NumLightElements, 1);
  std::vector<Particle> runs[2];
  for (auto& run : runs) {
    Particles_Reset();
    // The main generator starts from 5 in the first run and 82 in the second, so equal bursts
    // prove that the seeded one does not draw from it.
    Random_InitFromTicks((uint32_t)(&run - runs) * 77 + 5);  // the main generator differs
    Particles_MakeSeededBurst(&Centre, 4242);
    run.assign(Particles, Particles + NumActiveParticles);
  }
  ASSERT_EQ(runs[0].size(), 100u);
  EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), sizeof(Particle) * 100), 0);
  EXPECT_EQ(runs[0][0].Kind, 36);
}

TEST_F(ParticlePool, OutsideEveryModuleBurstsAndCloudsMakeNothing) {
  // With the lookup finding no module, both forms of the burst must make neither particles nor a
  // light.
  Flow.Module_FindContaining = NoModule;
  Particles_MakeSeededBurst(&Centre, 0);
  Particles_MakeSeededBurst(&Centre, 99);
  EXPECT_EQ(NumActiveParticles, 0);
  EXPECT_EQ(NumLightElements, 0);
}

TEST_F(ParticlePool, DrawingGoesByGroupThenPoolOrderEachOnce) {
  // Groups: kind 30 mode 1, kind 8 mode 2, kind 9 mode 4.
  const int kinds[] = {9, 8, 30, 9, 8, 30};
  // The x position encodes the pool index, from -500 for 0 to 500 for 5, so a recorded sprite can
  // be traced back to its slot.
  for (int i = 0; i < 6; ++i) {
    const Vector at{-500 + 200 * i, -1000, 500 + 100 * i};
    Particle_Make(&at, &Zero, kinds[i]);
    Particles[i].Offset.y = 0;  // no kind-30 motion needed here
  }
  Particles_DrawAll();
  // Kinds 30 and 36 draw as untextured oriented quads; the rest as sprites.
  int lastQuad = -1, firstSprite = INT_MAX, at = 0;
  std::vector<int> sprites;
  for (const auto& call : recorder->calls()) {
    if (call.emitter == Emitter::Gouraud) lastQuad = at;
    if (call.emitter == Emitter::Particle) {
      firstSprite = std::min(firstSprite, at);
      // Undoes the formula above: x 300 gives (300 + 500) / 200 = 4.
      sprites.push_back((call.particle.Position.x + 500) / 200);
    }
    ++at;
  }
  EXPECT_GE(lastQuad, 0);
  EXPECT_LT(lastQuad, firstSprite);
  // Kind 8 comes before kind 9, each in pool order: slots 1 and 4, then 0 and 3. The kind 30
  // slots, 2 and 5, were drawn as quads.
  EXPECT_EQ(sprites, (std::vector<int>{1, 4, 0, 3}));
  // Nothing twice; one made after the depths were taken is still drawn once.
  recorder->clear();
  const Vector late{0, -1000, 800};
  Particle_Make(&late, &Zero, 9);
  // The new particle lies at z 800, nearer than this limit, so nothing is drawn yet.
  Particles_DrawBeyondDepth(5000);
  EXPECT_TRUE(recorder->calls().empty());
  // The lowest limit lets everything left through; the second call must find nothing more to draw.
  Particles_DrawBeyondDepth(INT32_MIN);
  Particles_DrawBeyondDepth(INT32_MIN);
  int lateDraws = 0;
  for (const auto& call : recorder->calls()) lateDraws += call.emitter == Emitter::Particle;
  EXPECT_EQ(lateDraws, 1);
}

using engine_test::SavedBlock;

TEST_F(ParticlePool, BlockTwelveRoundTripsAndRecountsTheBlood) {
  // An empty pool writes no block at all.
  EXPECT_TRUE(SavedBlock(Particles_SaveBlock).empty());
  const Vector v{100, -200, 300};
  for (int kind : {0, 3, 8, 9, 14, 18, 21, 30, 31, 37}) Particle_Make(&Centre, &v, kind);
  Particles_UpdateFrame();
  std::vector<uint8_t> first = SavedBlock(Particles_SaveBlock);
  // A header of 16 bytes and 56 bytes for each particle.
  ASSERT_EQ(first.size(), 16u + 56u * NumActiveParticles);
  const int blood = NumBloodParticles;
  first[12] = 77;  // a wrong blood count in the file
  Particles_Reset();
  Particles_LoadBlock(first.data());
  EXPECT_EQ(NumBloodParticles, blood);
  std::vector<uint8_t> second = SavedBlock(Particles_SaveBlock);
  // With the right count put back, all other bytes must match, which shows that loading ignored
  // the stored count and lost nothing else.
  first[12] = (uint8_t)blood;
  EXPECT_EQ(first, second);
}

}  // namespace
