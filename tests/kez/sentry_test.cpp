// The sentry gun: pan and tilt into its delta timers, tracking, targets and
// its cone, bursts and running dry, switching off, death and its save block.
#include "kez/bh_sentry.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/module.h"
#include "engine/trails.h"
#include "kez/bh_hazard.h"
#include "kez/hmodel_save.h"
#include "support/model_fixture.h"
#include "support/placed_world.h"

using namespace kez_test;

namespace {

enum : int { NoAmmoSound = 69, FiringSound = 83, OffSound = 142, TurningSound = 170, DeathSound = 180 };

// The one module of the test. The hooked Module_FindContaining returns it for any position and the
// player stands in it too, so gun and player share a module wherever they are placed.
Module SentryRoom{};
// Requests received by the death target. The handler that fills it is a lambda without captures,
// so the list has to live at namespace scope; SetUp empties it for each test.
std::vector<BehaviourRequest> DeathRequests;
char GunName[] = "gun";
char FileName[] = "sentry";

// Gives both sections the same four sequences, one frame each, so the gun and its flash section
// can be put in the same sequence together.
std::vector<SectionSpec> GunSections() {
  std::vector<SeqSpec> seqs;
  for (int sub : {13, 2, 3, 4}) seqs.push_back({21, sub, 65536, {{{0, 0, 0}, 0, 0, 0}}});
  return {{"gun", -1, seqs}, {"flash dummy", 0, seqs}};
}

class SentryGuns : public PlacedWorld {
 protected:
  // The base fixture comes first, since the player and the tables that the later lines change are
  // set up there.
  void SetUp() override {
    PlacedWorld::SetUp();
    // The casts give the braced list a single element type; the plain 84 would otherwise clash
    // with the enumerators and the loop would not compile.
    for (int s : {int(NoAmmoSound), int(FiringSound), 84, int(OffSound), int(TurningSound), int(DeathSound)}) LoadSound(s, "gun.wav");
    Flow.Module_FindContaining = [](const Vector*, Module*) -> Module* { return &SentryRoom; };
    DeathRequests.clear();
    Sfx_InitPool();
    for (int i : {0, 1}) {
      model.section(i)->HierarchyName = GunName;
      model.section(i)->FileName = FileName;
    }
    Player->DynPtr = DynBlock_Take(DynTemplate_Player);
    Player->DynPtr->Position = {0, 0, 5000};
    Player->containingModule = &SentryRoom;
  }
  // The target test changes the player's species, which is global, so it goes back to 0 here and
  // cannot leak into the next test.
  void TearDown() override {
    PlacedWorld::TearDown();
    Kez.PlayerSpecies = 0;
  }
  // Returns the block even when SentryGun_Setup refuses the gun; DataPtr is then null, so a test
  // must not call Status on it. The gun starts with INT_MAX rounds unless told otherwise, which
  // keeps ammunition out of tests that do not count it.
  StrategyBlock* MakeGun(int32_t rounds = INT_MAX, int dormant = 0) {
    SentryGunTemplate t{};
    t.Position = {0, -1000, 0};
    t.Rounds = rounds;
    t.Dormant = dormant;
    // Both names are exactly eight characters, so the copy fills eight bytes and leaves no
    // terminator behind.
    std::memcpy(t.Name.bytes, "sentry01", 8);
    std::memcpy(t.DeathTargetName.bytes, "deathtgt", 8);
    t.DeathRequest = 7;
    StrategyBlock* sb = MakeObject(19);
    SentryGun_Setup(sb, &t, model.root());
    return sb;
  }
  static SentryGunStatus* Status(StrategyBlock* sb) { return static_cast<SentryGunStatus*>(sb->DataPtr); }
  static bool Marked(StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }
  ModelTemplates model{GunSections()};
};

TEST(SentryTimers, PanAndTiltBecomeTheirDeltaTimers) {
  // These values fit (pan + 0x4000) * 2 - 1, held at 0 from below: 0x2000 gives 0x6000 * 2 - 1 =
  // 49151, while -0x4000 would give -1 and becomes 0.
  const std::pair<int32_t, int32_t> pans[] = {
      {0, 32767}, {0x2000, 49151}, {-0x2000, 16383}, {0x4000, 65535}, {-0x4000, 0}};
  for (auto [pan, timer] : pans) EXPECT_EQ(SentryGun_PanTimer(pan), timer) << pan;
  // Tilt has no minus one and covers the middle half of the timer: 32768 + 2 * tilt, so its limits
  // of 0x2000 either way land on 49152 and 16384.
  const std::pair<int32_t, int32_t> tilts[] = {{0, 32768}, {0x2000, 49152}, {-0x2000, 16384}};
  for (auto [tilt, timer] : tilts) EXPECT_EQ(SentryGun_TiltTimer(tilt), timer) << tilt;
}

TEST(SentryCone, AheadWithinTheSlopeOnly) {
  struct Case {
    Vector v;
    int inside;
  };
  // Ahead is negative z, x does not count, and height is measured from y = 300. At z = -1 an
  // offset of one is already outside, whereas at z = -1000 a y of -600, an offset of 900, is still
  // inside. At z = 0 or behind, even y = 300 fails.
  for (const Case& c : {Case{{0, 300, -1}, 1}, Case{{0, 301, -1}, 0}, Case{{0, 299, -1}, 0}, Case{{9000, 300, -1}, 1},
                        Case{{0, 300, 0}, 0}, Case{{0, 300, 5}, 0}, Case{{0, -600, -1000}, 1}})
    EXPECT_EQ(SentryGun_InViewCone(&c.v), c.inside) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST_F(SentryGuns, TrackingTurnsOntoTheFoldedHeading) {
  StrategyBlock* gun = MakeGun();
  ASSERT_NE(gun->DataPtr, nullptr);
  // Headings run 4096 to the circle and pan has 16 units for each. 1024 gives 0x4000; 3072 is 1024
  // the other way. 1500 gives 24000, past the quarter turn, and is folded back to 32768 - 24000 =
  // 8768.
  for (auto [heading, pan] : {std::pair{1024, 0x4000}, std::pair{1500, 8768}, std::pair{3072, -0x4000}}) {
    bool on = false;
    // Track turns one step per call and returns true once on the heading. Pan carries over from
    // the previous heading, and the cap of 64 makes a gun that never arrives fail instead of hang.
    for (int i = 0; i < 64 && !on; ++i) on = SentryGun_Track(gun, 2, heading, 0);
    EXPECT_TRUE(on) << heading;
    EXPECT_EQ(Status(gun)->Pan, pan) << heading;
    EXPECT_EQ(Status(gun)->Tilt, 0);
  }
  // An elevation beyond the tilt's reach is never reached.
  EXPECT_FALSE(SentryGun_Track(gun, 2, 0, 800));
  // 800 would need 800 * 16 = 12800, more than the limit of 0x2000 = 8192, so the tilt stops at
  // the limit.
  for (int i = 0; i < 64; ++i) SentryGun_Track(gun, 2, 0, 800);
  EXPECT_EQ(Status(gun)->Tilt, -0x2000);
}

TEST_F(SentryGuns, TargetsByKindAndNeverAMarinePlayer) {
  struct Case {
    int type;
    int species;
    int valid;
  };
  for (const Case& c : {Case{1, 0, 0}, Case{1, 1, 1}, Case{1, 2, 1}, Case{4, 0, 1}, Case{7, 0, 1}, Case{11, 0, 1},
                        Case{8, 0, 1}, Case{40, 0, 1}, Case{9, 2, 0}, Case{10, 2, 0}, Case{39, 2, 0}, Case{19, 2, 0}}) {
    Kez.PlayerSpecies = c.species;
    StrategyBlock* o = c.type == 1 ? Player : MakeObject(c.type);
    o->DisplayPtr = Body;
    EXPECT_EQ(SentryGun_IsValidTarget(o), c.valid) << c.type << " " << c.species;
    if (o != Player) {
      // The same object without a display block is refused, so the display block alone decides
      // here. Clearing the pointer also detaches the shared Body before the object is destroyed.
      o->DisplayPtr = nullptr;
      EXPECT_EQ(SentryGun_IsValidTarget(o), 0) << "far " << c.type;
      StrategyBlock_Destroy(o);
    }
  }
  // Dying creatures and pheromone sources by state.
  StrategyBlock* creature = MakeObject(4);
  creature->DisplayPtr = Body;
  // The type and display block would pass, which leaves the destroy flag as the reason for the
  // refusal.
  creature->ObjectFlags |= ObFlag_DestroyAtFrameEnd;
  EXPECT_EQ(SentryGun_IsValidTarget(creature), 0);
  creature->DisplayPtr = nullptr;
  StrategyBlock* source = MakeObject(66);
  source->DisplayPtr = Body;
  PheromoneSourceStatus p{};
  source->DataPtr = &p;
  for (auto [state, valid] : {std::pair{0, 1}, std::pair{2, 1}, std::pair{3, 0}}) {
    p.State = state;
    EXPECT_EQ(SentryGun_IsValidTarget(source), valid) << state;
  }
  // p is a local of this test, so the block must let go of it before the fixture tears the world
  // down.
  source->DataPtr = nullptr;
  source->DisplayPtr = nullptr;
}

TEST_F(SentryGuns, TwentyRoundsMakeABurstOfFifteenThenFiveThenClicks) {
  StrategyBlock* gun = MakeGun(20);
  SentryGunStatus* d = Status(gun);
  StrategyBlock* target = MakeObject(4);
  // An idle gun holds its fire, as the next test checks, so the flag has to go before any round
  // can leave.
  d->Flags &= ~SentryFlag_Idle;
  std::vector<int32_t> fired;
  int32_t before = d->Ammunition;
  for (int frame = 0; frame < 40; ++frame) {
    // The gun clears Target when a burst ends. Giving the target back opens a new count, so each
    // entry of fired is the rounds of one burst.
    if (!d->Target) {
      if (!fired.empty() || frame == 0) fired.push_back(0);
      d->Target = target;  // taken again
    }
    // With a FireTimer of zero the gun does not fire, so it is topped up every frame.
    d->FireTimer = 0x8000;
    SentryGun_Fire(gun);
    fired.back() += before - d->Ammunition;
    before = d->Ammunition;
  }
  // Fifteen rounds end the first burst and the second runs dry after five. A target dropped again
  // after that would add a third entry of 0.
  EXPECT_EQ(fired, (std::vector<int32_t>{15, 5}));
  EXPECT_EQ(d->Ammunition, 0);
  EXPECT_EQ(CountPlaying(NoAmmoSound), 1);
  EXPECT_EQ(CountPlaying(FiringSound), 0);
  EXPECT_EQ(d->MuzzleFlash, nullptr);
}

TEST_F(SentryGuns, FiringMakesAFlashAndTheLoopAndNotFiringTakesThemAway) {
  StrategyBlock* gun = MakeGun();
  SentryGunStatus* d = Status(gun);
  d->Flags &= ~SentryFlag_Idle;
  d->FireTimer = 0x8000;
  SentryGun_Fire(gun);
  EXPECT_NE(d->MuzzleFlash, nullptr);
  EXPECT_EQ(CountPlaying(FiringSound), 1);
  d->FireTimer = 0;
  SentryGun_Fire(gun);
  EXPECT_EQ(d->MuzzleFlash, nullptr);
  // Idle (far) guns do not fire.
  d->Flags |= SentryFlag_Idle;
  // The timer is set again so that the idle flag is what holds the fire, not an empty timer.
  d->FireTimer = 0x8000;
  const int32_t shots = d->Shots;
  SentryGun_Fire(gun);
  EXPECT_EQ(d->Shots, shots);
  EXPECT_EQ(d->MuzzleFlash, nullptr);
}

TEST_F(SentryGuns, SwitchedOffItSoundsTurnsBackToCentreAndHoldsFire) {
  StrategyBlock* gun = MakeGun(30);
  SentryGunStatus* d = Status(gun);
  d->Pan = 0x1800;
  d->Tilt = -0x900;
  Behaviour_SendRequest(gun, 0, nullptr);
  EXPECT_EQ(d->State, SentryGun_Off);
  EXPECT_EQ(CountPlaying(OffSound), 1);
  Behaviour_SendRequest(gun, 0, nullptr);  // already off: no second sound
  EXPECT_EQ(CountPlaying(OffSound), 1);
  // Eight frames must be enough to bring pan back from 0x1800 = 6144, an average of at least 768 a
  // frame.
  for (int i = 0; i < 8; ++i) Behaviour_RunFrame(gun);
  EXPECT_EQ(d->Pan, 0);
  EXPECT_EQ(d->Tilt, 0);
  // Turning back must also move the delta timer: 32767 is what SentryGun_PanTimer gives for a pan
  // of 0.
  EXPECT_EQ(d->PanDelta->Timer, 32767);
  EXPECT_EQ(d->Ammunition, 30);
  Behaviour_SendRequest(gun, 1, nullptr);
  EXPECT_EQ(d->State, SentryGun_Active);
  // Active without a target it sweeps towards one side.
  Behaviour_RunFrame(gun);
  EXPECT_EQ(d->Pan, -1024);
}

TEST_F(SentryGuns, DeathSoundsTellsTheTargetOnceAndTheGunGoesAfterEightSeconds) {
  StrategyBlock* deathTarget = MakeObject(16);
  std::memcpy(deathTarget->Name.bytes, "deathtgt", 8);
  // Replaces the request handler for type 16, the type of the death target, so that the request
  // sent can be recorded.
  BehaviourTable[16].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { DeathRequests.push_back(r); };
  StrategyBlock* gun = MakeGun();
  Status(gun)->DeathTarget = deathTarget;
  gun->Damage.Health = 0;
  SentryGun_OnDamage(gun);
  // The second call finds a dead gun with no health and must neither sound nor send the request
  // again.
  SentryGun_OnDamage(gun);
  EXPECT_EQ(DeathRequests, std::vector<BehaviourRequest>{7});
  EXPECT_EQ(CountPlaying(DeathSound), 1);
  EXPECT_EQ(Status(gun)->State, SentryGun_Dead);
  int frames = 0;
  while (!Marked(gun) && frames < 1000) Behaviour_RunFrame(gun), ++frames;
  // Eight seconds in 128 frames means a frame of one sixteenth of a second; a different frame time
  // in the fixture changes this count.
  EXPECT_EQ(frames, 128);
  EXPECT_EQ(Status(gun)->Tilt, 0x2000);  // the barrel sagged
}

TEST_F(SentryGuns, AGunHealthyOrAlreadyDeadIgnoresDamage) {
  StrategyBlock* gun = MakeGun();
  gun->Damage.Health = 1;
  SentryGun_OnDamage(gun);
  EXPECT_EQ(Status(gun)->State, SentryGun_Active);
  EXPECT_EQ(CountPlaying(DeathSound), 0);
}

// A refused setup must leave the number of active blocks as it was, whichever reason it was
// refused for.
TEST_F(SentryGuns, NoGunInANetworkGameOrWithoutItsModel) {
  const int before = NumActiveStrategyBlocks;
  Kez.NetworkMode = 1;
  StrategyBlock* gun = MakeGun();
  EXPECT_EQ(gun->DataPtr, nullptr);
  EXPECT_EQ(NumActiveStrategyBlocks, before);
  // Back to a single-player game, so the missing model is the one reason left for the second
  // refusal.
  Kez.NetworkMode = 0;
  SentryGunTemplate t{};
  StrategyBlock* sb = MakeObject(19);
  EXPECT_EQ(SentryGun_Setup(sb, &t, nullptr), nullptr);
  EXPECT_EQ(NumActiveStrategyBlocks, before);
}

TEST_F(SentryGuns, TheSaveBlockRoundTripsAndOutOfRangeBlocksChangeNothing) {
  StrategyBlock* gun = MakeGun(40);
  SentryGunStatus* d = Status(gun);
  d->Pan = 0x1234;
  d->Tilt = -0x800;
  d->Shots = 3;
  d->BurstAccumulator = 0x30000;
  d->Flags = SentryFlag_OnTarget | SentryFlag_SweepPositive;
  std::vector<uint8_t> saved = SaveOf(gun);
  // The gun's own block is followed by that of its model controller, so the whole save is longer
  // than SentryGunSaveBytes.
  ASSERT_GT(saved.size(), size_t(SentryGunSaveBytes));
  EXPECT_EQ(SaveReader(saved.data() + 4, 4).I32(), SentryGunSaveBytes);
  EXPECT_EQ(SaveReader(saved.data() + 40, 4).I32(), 0x1234);
  EXPECT_EQ(SaveReader(saved.data() + SentryGunSaveBytes, 4).I32(), HModelBlock_Controller);
  // The live values are spoiled first, so the checks below pass only if the load really writes
  // them.
  d->Pan = 0;
  d->Shots = 0;
  d->Ammunition = 1;
  LoadFrom(saved);
  EXPECT_EQ(d->Pan, 0x1234);
  EXPECT_EQ(d->Shots, 3);
  EXPECT_EQ(d->Ammunition, 40);
  EXPECT_NE(d->PanDelta, nullptr);
  EXPECT_EQ(SaveOf(gun), saved);
  struct Bad {
    int at;
    int32_t value;
  };
  // Each case puts one word just outside its range: pan sits at byte 40 and may reach 0x4000
  // either way, tilt at byte 44 and may reach 0x2000. The last case makes the size word at byte 4
  // four bytes too small.
  for (const Bad& b : {Bad{20, 3}, Bad{20, -1}, Bad{40, 0x4001}, Bad{40, -0x4001}, Bad{44, 0x2001}, Bad{44, -0x2001},
                       Bad{4, SentryGunSaveBytes - 4}}) {
    std::vector<uint8_t> bad = saved;
    SaveWriter(bad.data() + b.at, 4).I32(b.value);
    LoadFrom(bad);
    // The gun still holds the state of the good save, so a bad value let through would show up as
    // a difference in the new one.
    EXPECT_EQ(SaveOf(gun), saved) << b.at << " " << b.value;
  }
}

}  // namespace
