// The Mekrax: set-up and console bots, the aiming delta timers and limits,
// powering up and down, its choice of target, its lasers, its states, death
// and its save block.
#include "npc/bh_mekr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../kez/sound_fixture.h"
#include "../kez/support/model_fixture.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/dynamics.h"
#include "kez/weapons.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/win95/hierstores.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_far.h"
#include "platform/frametimer.h"
#include "support/npc_world.h"
#include "win95/trig_tables.h"

using namespace kez_test;
using npc_test::DxLogAfter;
using npc_test::NpcTestWorld;

namespace {

// Messages and MekrDeathRequests sit at file scope because the hooks that fill them are lambdas
// without captures. SetUp empties both, so a test sees only what it caused.
std::vector<std::string> Messages;
std::vector<BehaviourRequest> MekrDeathRequests;

// The Mekrax's sections, each with every sequence and aiming delta it plays.
std::vector<SectionSpec> MekraxSections() {
  // One sequence list serves all sixteen sections: type 21 under fourteen subtypes, each lasting
  // 65536 with a single keyframe. Animation therefore leaves the parts where the model puts them,
  // while lookups by subtype still succeed.
  std::vector<SeqSpec> seqs;
  for (int sub : {8, 9, 12, 13, 16, 17, 18, 3, 4, 5, 6, 10, 11, 15})
    seqs.push_back({21, sub, 65536, {{{0, 0, 0}, 0, 0, 0}}});
  const char* names[] = {"pelvis kestrow", "chest",         "neck",          "head",          "left bicep",
                         "left forearm",   "right bicep",   "right forearm", "flash dummy A", "flash dummy B",
                         "flash dummy C",  "flash dummy D", "flash dummyZ",  "led",           "left foot",
                         "right foot"};
  // Each entry is the index in names of the section's parent, with -1 for the root, so the two
  // arrays must stay in step. Flash dummies A and C (8 and 10) hang from the left forearm (5), B
  // and D from the right (7), and Z from the head (3).
  const int parents[] = {-1, 0, 1, 2, 1, 4, 1, 6, 5, 7, 5, 7, 3, 1, 0, 0};
  std::vector<SectionSpec> out;
  for (int i = 0; i < 16; ++i) out.push_back({names[i], parents[i], seqs});
  return out;
}

char HierarchyName[] = "mekrbasic";
char FileName[] = "hnpc_mekrax";
// A borrowed pointer to the templates the running fixture owns, again for lambdas that capture
// nothing. It is valid only while that fixture lives.
ModelTemplates* Model;

// Surrounds a test with a working sound system, a model built in memory in place of a loaded one,
// and a hook that collects the on-screen messages. The services, the sound state and the hierarchy
// lookup are global, so TearDown has to put them back for the next test.
class Mekraxes : public SoundFixture {
 protected:
  void SetUp() override {
    GameSound_ResetState();
    SoundFixture::SetUp();
    // Tests here recognise sounds by these numbers: 54 while powering up, 55 while powering down,
    // 63 for the power hum and 180 at death.
    for (int s : {43, 44, 45, 54, 55, 63, 65, 66, 180}) Load(s);
    model = std::make_unique<ModelTemplates>(MekraxSections());
    for (int i = 0; i < 16; ++i) {
      model->section(i)->HierarchyName = HierarchyName;
      model->section(i)->FileName = FileName;
    }
    Model = model.get();
    // Any name asked for gets the in-memory root, so creation does not depend on a model file.
    Mekrax_FindHierarchy = [](const char*, const char*) -> HModelSectionTemplate* { return Model->root(); };
    Messages.clear();
    MekrDeathRequests.clear();
    Flow.Hud_ShowMessage = [](const char* text) { Messages.push_back(text); };
    // About a thirtieth of a second in 16.16 fixed point: 65536 / 30 is 2184.5. Timer checks below
    // are written as multiples of this step.
    FrameTime = 2184;
  }
  void TearDown() override {
    // A Mekrax that dies keeps its block but changes to type 57, so both types are cleared. The
    // walk runs downwards so that removing an entry cannot make it pass over one not yet visited.
    for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i)
      if (ActiveStrategyBlocks[i]->BehaviourType == 8 || ActiveStrategyBlocks[i]->BehaviourType == 57) StrategyBlock_Destroy(ActiveStrategyBlocks[i]);
    // The replacement lookup reads Model, which dangles once this fixture is gone, so the normal
    // lookup must return here.
    Mekrax_FindHierarchy = GetHierarchyByName;
    Flow_ResetServices();
    GameSound_HaltAll();
    SoundSys_Shutdown();
    GameSound_ResetState();
    SoundFixture::TearDown();
  }
  // Rooms in a row along +z, 6000 apart.
  void Chain(int rooms = 3) {
    w.BuildChain(rooms, {2000, 3000, 3000});
    InitFarModuleLocs();
  }
  // Builds a Mekrax through the same level template path the game uses. Idle time is passed in
  // whole seconds and range in modules. The answer is null when Mekrax_Init attached no status,
  // which is how a refused creation shows; the block taken for it is then still in the list,
  // marked for removal.
  StrategyBlock* Make(Vector at = {0, 0, 0}, int yaw = 0, int idle = 10, int range = 2) {
    MekraxLevelTemplate t{};
    t.Position = at;
    t.Orientation = {0, yaw, 0};
    t.IdleTime = idle;
    t.Range = range;
    std::memcpy(t.Name.bytes, "mekrax01", 8);
    StrategyBlock* sb = StrategyBlock_Take();
    sb->BehaviourType = 8;
    Mekrax_Init(&t, sb);
    return Mekrax_Status(sb) ? sb : nullptr;
  }
  // A display block for the Mekrax, its model positioned.
  static void Near(StrategyBlock* sb) {
    DisplayBlock* b = DisplayBlock_Alloc();
    b->Position = sb->DynPtr->Position;
    b->Orientation = sb->DynPtr->Orientation;
    b->Strategy = sb;
    sb->DisplayPtr = b;
    b->HModel = &K(sb)->Model;
    // Make leaves the Mekrax with its Far flag set. The flag has to be cleared along with giving
    // it a display block, or the two would disagree about whether it is near.
    K(sb)->Flags &= ~MekraxFlag_Far;
    PROVEHMODEL_FAR(&K(sb)->Model, sb);
  }
  static MekraxStatus* K(StrategyBlock* sb) { return Mekrax_Status(sb); }
  static void Frames(StrategyBlock* sb, int n) {
    // The status is asked for again before each step, because an update may kill the Mekrax and
    // leave no status to work on.
    for (int i = 0; i < n && Mekrax_Status(sb); ++i) {
      ++FrameCounter;
      Mekrax_Update(sb);
    }
  }
  static const ActiveSound* Playing(int32_t h) {
    // Handles are slots in ActiveSounds and -1 means no sound, so the range is checked before the
    // slot is read. A slot marked SOUND_NONE also counts as silent.
    return h >= 0 && h < ACTIVE_SOUND_COUNT && ActiveSounds[h].SoundIndex != SOUND_NONE ? &ActiveSounds[h] : nullptr;
  }
  // An object of the type standing in the room's middle, offset.
  StrategyBlock* Object(int type, Vector at, bool near = false) { return w.AddObject(type, at, near); }

  NpcTestWorld w;
  std::unique_ptr<ModelTemplates> model;
};

// ---------------------------------------------------------------- set-up

TEST_F(Mekraxes, ALevelMekraxStartsPoweredDownAtItsPostFacingItsYaw) {
  Chain();
  StrategyBlock* sb = Make({100, 0, 200}, 1024, 10, 2);
  ASSERT_TRUE(sb);
  MekraxStatus* k = K(sb);
  EXPECT_EQ(k->State, MekraxState_Inactive);
  // The timer starts at the full five seconds that waking requires, so a freshly placed Mekrax can
  // be woken at once instead of sitting out the delay first.
  EXPECT_EQ(k->StateTimer, 5 * ONE_FIXED);
  EXPECT_EQ(k->Model.SequenceType, 21);
  EXPECT_EQ(k->Model.SequenceSubtype, 12);
  EXPECT_EQ(sb->DynPtr->Mass, 1000);
  EXPECT_EQ(k->Flags, uint32_t(MekraxFlag_Far));
  EXPECT_EQ(k->HomeModule, w.AI(1));
  EXPECT_EQ(k->IdleTime, 10 * ONE_FIXED);
  EXPECT_EQ(k->Range, 2);
  // A quarter turn: the post faces along x.
  EXPECT_NEAR(std::abs(k->HomeFacing.x), 1000, 2);
  EXPECT_NEAR(k->HomeFacing.z, 0, 2);
  for (int i = 0; i < MekraxAimDeltas; ++i) {
    ASSERT_TRUE(k->AimDeltas[i]) << MekraxAimDeltaNames[i];
    // 0x7fff is the middle of a delta's 0 to 65535 run, so the parts start near straight ahead.
    // The deltas stay inactive until the Mekrax powers up.
    EXPECT_EQ(k->AimDeltas[i]->Timer, 0x7fff);
    EXPECT_FALSE(k->AimDeltas[i]->Flags & DeltaFlag_Active);
    EXPECT_EQ(k->AimDeltas[i]->Subtype, MekraxAimDeltaSubtypes[i]);
  }
  EXPECT_EQ(k->MovementSound, -1);
  EXPECT_EQ(k->PowerSound, -1);
  for (int32_t s : k->ServoSounds) EXPECT_EQ(s, -1);
}

TEST_F(Mekraxes, NoMekraxOutsideEveryModuleInANetworkGameOrWithoutItsModel) {
  Chain();
  const int before = NumActiveStrategyBlocks;
  EXPECT_FALSE(Make({0, 0, 90000}));  // in no module
  // The mode is put back before the next case, so that the missing model alone can be what refuses
  // it.
  Kez.NetworkMode = 1;
  EXPECT_FALSE(Make());
  Kez.NetworkMode = 0;
  Mekrax_FindHierarchy = [](const char*, const char*) -> HModelSectionTemplate* { return nullptr; };
  EXPECT_FALSE(Make());
  // A refused Mekrax_Init only marks its block, so the marked blocks must be swept before the
  // count can match again.
  StrategyBlock_RemoveMarked();
  EXPECT_EQ(NumActiveStrategyBlocks, before);
}

TEST_F(Mekraxes, AConsoleBotIsLighterFollowsFartherAndFacesZ) {
  Chain();
  StrategyBlock* player = w.AddPlayer({0, 0, -1000});
  (void)player;
  Console_CreateMekraxBot();
  ASSERT_EQ(Messages, std::vector<std::string>{"MEKRAX CREATED"});
  // A new block goes to the end of the active list, so the bot is the last entry.
  StrategyBlock* bot = ActiveStrategyBlocks[NumActiveStrategyBlocks - 1];
  MekraxStatus* k = K(bot);
  ASSERT_TRUE(k);
  EXPECT_EQ(bot->DynPtr->Position.z, 1000);  // 2000 ahead of the player
  EXPECT_EQ(bot->DynPtr->Mass, 500);
  EXPECT_EQ(k->Range, 7);
  EXPECT_EQ(k->IdleTime, 20 * ONE_FIXED);
  EXPECT_EQ(k->HomeFacing.x, 0);
  EXPECT_EQ(k->HomeFacing.z, 1000);
  EXPECT_EQ(k->State, MekraxState_Inactive);
  // Unlike a Mekrax from a level, the bot has a display block at once and therefore does not begin
  // as Far.
  EXPECT_TRUE(bot->DisplayPtr);
  EXPECT_FALSE(k->Flags & MekraxFlag_Far);
}

TEST_F(Mekraxes, EveryFailedBotLeavesNothingBehind) {
  Chain();
  struct Case {
    const char* text;
    std::function<void()> arrange;
    Vector at;
  } cases[] = {
      {"NO MEKRAXS IN MULTIPLAYER MODE", [] { Kez.NetworkMode = 2; }, {0, 0, 0}},
      {"FAILED TO CREATE BOT: NO HMODEL",
       [] { Mekrax_FindHierarchy = [](const char*, const char*) -> HModelSectionTemplate* { return nullptr; }; },
       {0, 0, 0}},
      {"FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE", [] {}, {0, 0, 90000}},
  };
  for (const Case& c : cases) {
    Messages.clear();
    c.arrange();
    const int before = NumActiveStrategyBlocks;
    // The network refusal is checked through the console command, the others through
    // Mekrax_CreateBot, which takes a position and so can be pointed at a place outside the
    // modules.
    if (Kez.NetworkMode)
      Console_CreateMekraxBot();
    else
      EXPECT_FALSE(Mekrax_CreateBot(&c.at));
    EXPECT_EQ(Messages, std::vector<std::string>{c.text});
    // No sweep of marked blocks comes first here: a failed bot must already be out of the list.
    EXPECT_EQ(NumActiveStrategyBlocks, before) << c.text;
    // Both settings are restored after each case, so the next one fails for its own reason and not
    // for an earlier one.
    Kez.NetworkMode = 0;
    Mekrax_FindHierarchy = [](const char*, const char*) -> HModelSectionTemplate* { return Model->root(); };
  }
}

// ---------------------------------------------------------------- aiming

TEST(MekraxAim, AnglesBecomeTheirDeltaTimers) {
  // Angles run 4096 to a turn and timers from 0 to 65535, clamped at the ends. Head pan moves 32
  // per unit: 1024 gives 32769 - 32768 = 1, while -1024 would give 65537 and is held at 65535. The
  // arm pans scale each side of zero by its own limit, so 455 of 910 gives 16385 on the left and
  // 313 of 626 gives 49151 on the right. Left pan falls as the angle grows; right pan and torso
  // twist rise.
  struct Case {
    int delta;
    int32_t a, timer;
  } cases[] = {
      {MekraxAim_HeadPan, 0, 32769},      {MekraxAim_HeadPan, 1024, 1},        {MekraxAim_HeadPan, -1024, 65535},
      {MekraxAim_HeadTilt, 513, 0},       {MekraxAim_HeadTilt, -513, 65535},   {MekraxAim_HeadTilt, 0, 32768},
      {MekraxAim_HeadTilt, -512, 65535},  {MekraxAim_LeftArmPan, 910, 1},      {MekraxAim_LeftArmPan, 455, 16385},
      {MekraxAim_LeftArmPan, -626, 65535}, {MekraxAim_LeftArmTilt, -1025, 65535}, {MekraxAim_LeftArmTilt, 1024, 0},
      {MekraxAim_RightArmTilt, -1025, 65535}, {MekraxAim_RightArmTilt, 1024, 0}, {MekraxAim_RightArmPan, 626, 65535},
      {MekraxAim_RightArmPan, 313, 49151}, {MekraxAim_RightArmPan, -910, 0},   {MekraxAim_TorsoTwist, 1195, 65535},
      {MekraxAim_TorsoTwist, 0, 32767},   {MekraxAim_TorsoTwist, -1195, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Mekrax_AimDeltaTimer(c.delta, c.a), c.timer) << MekraxAimDeltaNames[c.delta] << " " << c.a;
}

// A target point level with the Mekrax at the origin whose bearing is the
// one given, else the nearest the arctangent table reaches beyond it (away
// from 0); *reached the bearing it has.
Vector PointAtBearing(StrategyBlock* sb, int32_t bearing, int32_t* reached = nullptr) {
  // The search holds the depth at 1000 and moves x outwards one unit at a time, so the bearing
  // climbs from 0 towards a quarter turn (1024); 512 is met near x = 1000. Mekrax_AnglesToPoint
  // reads its point from the status, so the search overwrites TargetPoint and leaves its last try
  // there.
  MekraxStatus* k = Mekrax_Status(sb);
  const Vector origin = sb->DynPtr->Position;
  for (int32_t x = 0; x < 200000; ++x) {
    k->TargetPoint = {origin.x + x, origin.y, origin.z + 1000};
    int32_t b = 0, e = 0;
    Mekrax_AnglesToPoint(sb, &b, &e, &origin);
    if (b >= bearing) {
      if (reached) *reached = b;
      return k->TargetPoint;
    }
  }
  // Records the failure but does not stop the test, so the caller carries on with a zero point.
  ADD_FAILURE() << "no point at bearing " << bearing;
  return {};
}

TEST_F(Mekraxes, EachArmAimsOnlyStrictlyInsideItsPanRange) {
  Chain();
  // 909 is the last bearing the left arm takes; the table's next one beyond
  // it (910 cannot be reached exactly) is already outside.
  struct Case {
    int32_t bearing;
    bool mirrored;
    bool left, right;
  } cases[] = {{909, false, true, false}, {910, false, false, false}, {909, true, false, true},
               {910, true, false, false}, {0, false, true, true}};
  // Mirroring negates x and with it the bearing, which swaps the arms: at 909 only the left one
  // aims, at -909 only the right. The limit of 910 itself is outside, and straight ahead lies in
  // both ranges.
  for (const Case& c : cases) {
    StrategyBlock* sb = Make();
    MekraxStatus* k = K(sb);
    int32_t reached = 0;
    const Vector point = PointAtBearing(sb, c.bearing, &reached);
    if (c.bearing == 909) EXPECT_EQ(reached, 909);
    // Has to come after the search, which left its own unmirrored point in this field.
    k->TargetPoint = {c.mirrored ? -point.x : point.x, point.y, point.z};
    k->Target = sb;  // any target: the guns may fire
    k->Flags |= MekraxFlag_HeadSightOnTarget;
    // One call covers one frame. Aim angles are kept in sixteenths of a unit, so a torso turning
    // 128 units a second moves 128 * 16 * 2184 / 65536 = 68.25, cut to 68, whichever way it turns.
    Mekrax_AimAtTarget(sb);
    // An arm that aims is on target or still turning.
    EXPECT_EQ((k->Flags & (MekraxFlag_LeftOnTarget | MekraxFlag_LeftServoMoving)) != 0, c.left)
        << reached << " " << c.mirrored;
    EXPECT_EQ((k->Flags & (MekraxFlag_RightOnTarget | MekraxFlag_RightServoMoving)) != 0, c.right)
        << reached << " " << c.mirrored;
    EXPECT_TRUE(k->Flags & MekraxFlag_HeadOnTarget) << "the sight laser on the target counts";
    // The torso turns 128 units a second.
    EXPECT_EQ(std::abs(k->AimAngles[MekraxAim_TorsoTwist]), c.bearing ? 68 : 0);
    // The target is the Mekrax itself, so the pointer is dropped before its block is destroyed.
    k->Target = nullptr;
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(Mekraxes, AimedPartsStopAtTheirGoalsOrTheirLimits) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  int32_t bearing = 0;
  k->TargetPoint = PointAtBearing(sb, 1000, &bearing);
  k->Target = sb;
  k->Flags |= MekraxFlag_HeadSightOnTarget;
  // A whole second per call. At 128 units a second the forty calls allow the torso 5120 units, far
  // more than the 1000 or so it needs, so the loop ends with it resting on its goal and not still
  // turning.
  FrameTime = 65536;
  for (int i = 0; i < 40; ++i) Mekrax_AimAtTarget(sb);
  EXPECT_EQ(k->AimAngles[MekraxAim_TorsoTwist], Mekrax_FoldAngle(bearing) * 16);
  k->AimAngles[MekraxAim_TorsoTwist] = 0;
  // The goal of 1024 lies beyond what the head can tilt, so it stops at the limit. The stored tilt
  // has the opposite sign to the goal.
  for (int i = 0; i < 40; ++i) Mekrax_AimHead(sb, 2, 0, 1024);
  EXPECT_EQ(k->AimAngles[MekraxAim_HeadTilt], -MekraxHeadTiltLimit);
  // A goal of 1000 is past the left arm's 910, so the pan must settle on its limit and not
  // overshoot. The right arm is the mirror case, with -1000 against its minimum.
  for (int i = 0; i < 40; ++i) Mekrax_AimLeftArm(sb, 2, 1000, 0);
  EXPECT_EQ(k->AimAngles[MekraxAim_LeftArmPan], MekraxLeftPanMax);
  for (int i = 0; i < 40; ++i) Mekrax_AimRightArm(sb, 2, -1000, 0);
  EXPECT_EQ(k->AimAngles[MekraxAim_RightArmPan], MekraxRightPanMin);
  k->Target = nullptr;
}

// ---------------------------------------------------------------- power

TEST(MekraxCones, TheWakeConeIsASquareConeAheadAndTheViewConeLooksAhead) {
  // A point is inside when both x and y are strictly smaller in size than its depth along -z: 99
  // against 100 is in, 100 against 100 is out. The zero vector fails by the same rule. Ahead is
  // negative z here, although a target at positive z wakes a Mekrax of yaw 0.
  const std::pair<Vector, bool> wake[] = {{{99, 0, -100}, true},  {{100, 0, -100}, false}, {{0, 99, -100}, true},
                                          {{0, -100, -100}, false}, {{0, 0, 100}, false},  {{0, 0, 0}, false}};
  for (auto [v, in] : wake) EXPECT_EQ(Mekrax_InWakeCone(&v), in) << v.x << " " << v.y << " " << v.z;
}

TEST_F(Mekraxes, ATargetInFrontWakesItOnlyFiveSecondsAfterPoweringDown) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  Object(1, {0, 0, 1000});  // ahead, in the same room
  // Two frames short of the five seconds: one frame is not enough to wake it, and two more carry
  // it over.
  k->StateTimer = 5 * ONE_FIXED - 2 * FrameTime;
  Frames(sb, 1);
  EXPECT_EQ(k->State, MekraxState_Inactive);
  Frames(sb, 2);
  EXPECT_EQ(k->State, MekraxState_PowerUp);
  EXPECT_EQ(k->Model.SequenceSubtype, 8);
  EXPECT_TRUE(Playing(k->MovementSound) && Playing(k->MovementSound)->SoundIndex == 54);
  // Powering up is what switches the aiming deltas on; until then they are present but idle.
  for (HModelDelta* d : k->AimDeltas) EXPECT_TRUE(d->Flags & DeltaFlag_Active);
}

TEST_F(Mekraxes, ATargetBehindNeverWakesIt) {
  Chain();
  StrategyBlock* sb = Make();
  Object(1, {0, 0, -1000});
  // The timer already stands at five seconds when the Mekrax is made, so the delay is not what
  // keeps it asleep here, only the direction of the target.
  Frames(sb, 100);
  EXPECT_EQ(K(sb)->State, MekraxState_Inactive);
}

TEST_F(Mekraxes, AHitWakesItOnlyFiveSecondsAfterPoweringDown) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  // A single tick short of the delay, which the hit must respect; at exactly five seconds the next
  // hit wakes it.
  k->StateTimer = 5 * ONE_FIXED - 1;
  Mekrax_OnDamage(sb, nullptr, ONE_FIXED, 0, nullptr);
  EXPECT_EQ(k->State, MekraxState_Inactive);
  k->StateTimer = 5 * ONE_FIXED;
  Mekrax_OnDamage(sb, nullptr, ONE_FIXED, 0x4, nullptr);
  EXPECT_EQ(k->State, MekraxState_PowerUp);
  // The section mask given with the hit is kept in the status, where the gun code later looks for
  // lost arms.
  EXPECT_EQ(k->StruckSections, 0x4u);
}

TEST_F(Mekraxes, PoweringUpHumsAfterTwoAndAHalfSecondsAndEndsWaiting) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  Mekrax_PowerUp(sb);
  // Counts over both loops. The cap of 1000 frames ends the test with a failed check instead of
  // hanging it if a state never changes.
  int frames = 0;
  while (k->PowerSound == -1 && frames < 1000) Frames(sb, 1), ++frames;
  // The hum begins on the first frame whose timer has passed 0x28000, which is 2.5 seconds, so the
  // timer can be at most one frame beyond that.
  EXPECT_GT(k->StateTimer, 0x28000);
  EXPECT_LE(k->StateTimer, 0x28000 + FrameTime);
  ASSERT_TRUE(Playing(k->PowerSound));
  EXPECT_EQ(Playing(k->PowerSound)->SoundIndex, 63);
  while (k->State == MekraxState_PowerUp && frames < 1000) Frames(sb, 1), ++frames;
  EXPECT_EQ(k->State, MekraxState_ActiveWait);
  EXPECT_GT(frames * FrameTime, 3 * ONE_FIXED);  // the long power-up sequence
}

TEST_F(Mekraxes, BadlyHurtItPowersDown) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  k->State = MekraxState_ActiveWait;
  k->Target = nullptr;
  const ToughnessRecord* r = Toughness_FindById(4);
  // The record holds whole points and Health is 16.16 fixed point, so a shift of 14 instead of 16
  // gives a quarter of full health. Exactly a quarter keeps it running; one tick less powers it
  // down.
  sb->Damage.Health = (r->Health << 14);
  Frames(sb, 1);
  EXPECT_EQ(k->State, MekraxState_ActiveWait);
  sb->Damage.Health = (r->Health << 14) - 1;
  Frames(sb, 1);
  EXPECT_EQ(k->State, MekraxState_PowerDown);
  EXPECT_TRUE(Playing(k->MovementSound) && Playing(k->MovementSound)->SoundIndex == 55);
}

TEST_F(Mekraxes, NoIdleTimePowersItDownOnItsFirstIdleFrameAtHome) {
  Chain();
  // An idle time of zero is used up at once, and since it stands at its post there is no walk home
  // to delay the power-down.
  StrategyBlock* sb = Make({0, 0, 0}, 0, 0);
  MekraxStatus* k = K(sb);
  Near(sb);
  k->State = MekraxState_ActiveWait;
  Frames(sb, 1);
  EXPECT_EQ(k->State, MekraxState_PowerDown);
  EXPECT_EQ(k->StateTimer, 5 * ONE_FIXED);
  while (k->State == MekraxState_PowerDown) Frames(sb, 1);
  EXPECT_EQ(k->State, MekraxState_Inactive);
  EXPECT_EQ(k->Model.SequenceSubtype, 12);
}

TEST_F(Mekraxes, AFarMekraxAtHomeCountsItsIdleTimeTwiceAFrame) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  k->State = MekraxState_ActiveWait;
  k->StateTimer = 0;
  // Ten updates add twenty frame times while it is Far. That is 43680, under one second and well
  // short of the ten-second idle time, so the state does not change during the count.
  Frames(sb, 10);
  EXPECT_EQ(k->StateTimer, 20 * FrameTime);
}

// ---------------------------------------------------------------- targets

TEST_F(Mekraxes, OfSeveralTargetsTheLastInTheListIsTakenNotTheNearest) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  k->State = MekraxState_ActiveWait;
  k->ThinkTick = 1;
  // Objects join the list in the order they are made, while their distances grow from 500 to 1700.
  // The nearest and the last valid one are thus different blocks, and the type 8 block at the end
  // shows that refused kinds do not displace an earlier choice.
  Object(1, {0, 0, 500});
  Object(9, {0, 0, 1000});
  StrategyBlock* last = Object(10, {0, 0, 1500});
  Object(8, {0, 0, 1700});  // another Mekrax is never a target
  Mekrax_Update(sb);
  EXPECT_EQ(k->Target, last);
}

TEST(MekraxTargets, ValidKinds) {
  StrategyBlock other{};
  // The block is zeroed apart from its type, so the answer must come from the type alone. Its own
  // kind (8) and the corpse a dead Mekrax becomes (57) are both refused.
  const std::pair<int, int> kinds[] = {{1, 1}, {2, 1}, {3, 1}, {40, 1}, {8, 0}, {19, 0}, {57, 0}};
  for (auto [type, valid] : kinds) {
    other.BehaviourType = type;
    EXPECT_EQ(Mekrax_IsValidTarget(&other), valid) << type;
  }
}

TEST_F(Mekraxes, EveryHitDropsTheTarget) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  k->State = MekraxState_ActiveWait;
  k->Target = Object(1, {0, 0, 500});
  Mekrax_OnDamage(sb, nullptr, ONE_FIXED, 0, nullptr);
  EXPECT_EQ(k->Target, nullptr);
  EXPECT_TRUE(k->Flags & MekraxFlag_HitThisFrame);
  // The flag widens the view cone for one frame: this zero vector is refused without it and
  // accepted with it, while the side vector below needs no flag.
  Vector behind = {0, 0, 0};
  EXPECT_TRUE(Mekrax_InViewCone(sb, &behind)) << "hit this frame, it looks about";
  k->Flags &= ~MekraxFlag_HitThisFrame;
  EXPECT_FALSE(Mekrax_InViewCone(sb, &behind));
  Vector side = {1, 0, 0};
  EXPECT_TRUE(Mekrax_InViewCone(sb, &side));
}

// ---------------------------------------------------------------- lasers

TEST_F(Mekraxes, AStruckArmNeverFiresAgainAndAFarTargetIsHitWhereItIs) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  Near(sb);
  // With no damage handler for type 9, the target's health is the only thing that shows a hit, and
  // nothing else reacts to it.
  BehaviourTable[9].Damage = nullptr;
  StrategyBlock* target = Object(9, {0, 0, 2000});
  target->Damage.Health = 100 * ONE_FIXED;
  k->Target = target;
  // Both firing flags stay set for the whole test, so a laser that goes dark later does so because
  // of the struck sections and nothing else.
  k->Flags |= MekraxFlag_LeftGunFiring | MekraxFlag_RightGunFiring;
  Mekrax_FireGunLasers(sb);
  EXPECT_EQ(k->GunLasers[0].Active, 1);
  EXPECT_EQ(k->GunLasers[1].Active, 1);
  EXPECT_LT(target->Damage.Health, 100 * ONE_FIXED);
  const Fixed afterOne = target->Damage.Health;
  // Bit 22 silences laser 0 and bit 23 laser 1. 0x400000 therefore leaves one gun to go on hurting
  // the target, and 0xc00000 stops both, after which the health must no longer move.
  k->StruckSections = 0x400000;
  Mekrax_FireGunLasers(sb);
  EXPECT_EQ(k->GunLasers[0].Active, 0);
  EXPECT_EQ(k->GunLasers[1].Active, 1);
  EXPECT_LT(target->Damage.Health, afterOne);
  k->StruckSections = 0xc00000;
  const Fixed afterTwo = target->Damage.Health;
  Mekrax_FireGunLasers(sb);
  EXPECT_EQ(k->GunLasers[1].Active, 0);
  EXPECT_EQ(target->Damage.Health, afterTwo);
  k->Target = nullptr;
}

// ---------------------------------------------------------------- states

TEST_F(Mekraxes, ATargetHighAboveStartsShootingTheRoofAndLowerEndsIt) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  Near(sb);
  // Up is negative y, so this target is 2900 above and only 100 ahead, close to straight overhead.
  StrategyBlock* target = Object(1, {0, -2900, 100}, true);
  k->Target = target;
  k->TargetName = target->Name;
  k->TargetPoint = {0, -2900, 100};
  k->State = MekraxState_TurnToFace;
  Frames(sb, 1);
  EXPECT_EQ(k->State, MekraxState_ShootTheRoof);
  Frames(sb, 1);
  EXPECT_TRUE(k->GunLasers[0].Active || k->GunLasers[1].Active);
  target->DynPtr->Position = {0, 0, 2000};
  // A near object has its position in two places, so the display block is moved along with the
  // dynamics.
  if (target->DisplayPtr) target->DisplayPtr->Position = target->DynPtr->Position;
  // The frames before may have changed the target or its point, so both are set again to make the
  // lower position the one thing under test.
  k->Target = target;
  k->TargetPoint = {0, 0, 2000};
  Frames(sb, 1);
  EXPECT_NE(k->State, MekraxState_ShootTheRoof);
  k->Target = nullptr;
}

TEST_F(Mekraxes, WithNoRouteHomeWithinRangeAndFiveItMakesAPostWhereItIs) {
  // Ten rooms put nine steps between the far end and the post. The search allows the range of 2
  // plus 5, which is 7, so no route is found and room 10 becomes the new home.
  Chain(10);
  StrategyBlock* sb = Make(w.Room(1)->WorldPosition, 0, 10, 2);
  MekraxStatus* k = K(sb);
  Near(sb);
  const Vector far = w.Room(10)->WorldPosition;
  // The previous position moves too, so the jump does not look like travel within the frame.
  sb->DynPtr->Position = sb->DynPtr->PrevPosition = far;
  sb->containingModule = w.Room(10);
  k->State = MekraxState_Return;
  Frames(sb, 1);
  EXPECT_EQ(k->HomeModule, w.AI(10));
  EXPECT_EQ(k->HomePosition.z, far.z);
  // Home is now where it stands, so the next frame finds it already there and it goes over to
  // waiting.
  Frames(sb, 1);
  EXPECT_EQ(k->State, MekraxState_ActiveWait);
}

TEST_F(Mekraxes, ALongRangeReachesHomeAcrossManyModules) {
  Chain(120);
  // The 119 steps fit within a range of 255, so the post is kept and the Mekrax moves one room
  // towards it, from 120 to 119.
  StrategyBlock* sb = Make(w.Room(1)->WorldPosition, 0, 10, 255);
  MekraxStatus* k = K(sb);
  sb->DynPtr->Position = w.Room(120)->WorldPosition;
  sb->containingModule = w.Room(120);
  k->State = MekraxState_Return;
  k->StateTimer = 4 * ONE_FIXED;  // the far hop is due
  Frames(sb, 1);
  EXPECT_EQ(k->HomeModule, w.AI(1)) << "home kept: the route was found";
  EXPECT_EQ(sb->containingModule, w.Room(119));
}

TEST_F(Mekraxes, AStepBlockedByACrateSmashesItAndAWallSendsItAround) {
  Chain(1);
  const Vector post = w.Room(1)->WorldPosition;
  StrategyBlock* sb = Make(post, 0, 10, 2);
  MekraxStatus* k = K(sb);
  Near(sb);
  static InanimateData crateData{};
  StrategyBlock* crate = w.AddObject(39, {post.x + 500, 0, post.z - 1500}, true, &crateData);
  ASSERT_NE(crate, nullptr);
  struct Hit {
    StrategyBlock* Object;
    DamageProfile Profile;
    Fixed Multiplier;
  };
  // Static because the damage hook captures nothing. The contents outlast a call, so they are
  // cleared before each use.
  static std::vector<Hit> hits;
  hits.clear();
  Flow.Damage_ToObject = [](StrategyBlock* o, const DamageProfile* p, Fixed m, const Vector*) {
    hits.push_back({o, *p, m});
  };
  // Walking home from 2000 behind its post, pressed against the obstacle
  // for the tenth frame running.
  auto blockedStep = [&](StrategyBlock* obstacle) {
    sb->DynPtr->Position = sb->DynPtr->PrevPosition = {post.x, post.y, post.z - 2000};
    k->State = MekraxState_Return;
    k->Navigation.BlockedFrames = 10;
    static CollisionReport report;
    // The normal points back along -z, against the walk towards the post, so the report reads as
    // something standing in the way. A null obstacle stands for the level itself rather than an
    // object.
    report = {obstacle, {0, 0, -ONE_FIXED}, sb->DynPtr->Position, nullptr};
    sb->DynPtr->Velocity = {0, 0, 1000};
    sb->DynPtr->Reports = &report;
    Frames(sb, 1);
    // Detached after the frame, so the contact counts for this one update only.
    sb->DynPtr->Reports = nullptr;
  };
  blockedStep(crate);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Object, crate);
  // The damage dealt is the smash ammo's profile for the current difficulty, passed on unchanged
  // and at a multiplier of one.
  EXPECT_EQ(std::memcmp(&hits[0].Profile, &AmmoTemplates[MekraxSmashAmmo].Profiles[Kez.Difficulty],
                        sizeof(DamageProfile)),
            0);
  EXPECT_EQ(hits[0].Multiplier, ONE_FIXED);
  EXPECT_EQ(k->State, MekraxState_Return) << "smashing, it keeps walking";

  hits.clear();
  blockedStep(nullptr);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(k->State, MekraxState_Avoidance);
}

TEST_F(Mekraxes, AMissingEntryPointIsLoggedAndGivesNoStep) {
  Chain(3);
  StrategyBlock* sb = Make(w.Room(1)->WorldPosition, 0, 10, 5);
  MekraxStatus* k = K(sb);
  // Marker values: a changed z proves that an entry point was written, and after a failure the
  // same 3 proves that the route point was left alone.
  k->Route.Point = {1, 2, 3};
  EXPECT_TRUE(Mekrax_EntryInto(sb, w.AI(2)));
  EXPECT_NE(k->Route.Point.z, 3);
  FarLocsTable[2].Count = 0;  // room 2 has no way in from room 1
  k->Route.Point = {1, 2, 3};
  // Starts at 1 so that the 0 checked below must come from the call.
  int answer = 1;
  const std::string log = DxLogAfter([&] { answer = Mekrax_EntryInto(sb, w.AI(2)); });
  EXPECT_EQ(answer, 0);
  EXPECT_NE(log.find("This assert is a busted adjacency!\nNo EP between R01 and R02."), std::string::npos) << log;
  EXPECT_EQ(k->Route.Point.z, 3);
}

// ---------------------------------------------------------------- death

TEST(MekraxDeath, WoundLevelsByTotalAndMultiplier) {
  // This test runs without the fixture, so nothing else sets the frame time for it.
  FrameTime = 2184;
  struct Case {
    int total;
    Fixed multiplier;
    int w;
    Fixed factor;
  } cases[] = {{41, ONE_FIXED, 2, -ONE_FIXED / 8},  {201, ONE_FIXED, 3, -ONE_FIXED / 4},
               {40, 2 * ONE_FIXED, 2, -ONE_FIXED / 32}, {10, 2 * ONE_FIXED, 1, 0},
               {4, 2 * ONE_FIXED, 0, 0},            {40, ONE_FIXED, 0, 0}};
  for (const Case& c : cases) {
    // Starts at 1, a value no case expects, so a level of 0 must also write the factor. At a
    // multiplier of one the steps fall just above 40 and 200: 40 gives level 0, 41 gives 2 and 201
    // gives 3. At double, 40 already gives level 2 but with a factor of -1/32 instead of -1/8.
    Fixed factor = 1;
    EXPECT_EQ(Mekrax_WoundLevel(c.total, c.multiplier, &factor), c.w) << c.total;
    EXPECT_EQ(factor, c.factor) << c.total;
  }
}

TEST_F(Mekraxes, DeathSoundsRequestsAndLeavesACorpse) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  Near(sb);
  StrategyBlock* door = Object(14, {0, 0, 0});
  BehaviourTable[14].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { MekrDeathRequests.push_back(r); };
  k->DeathTarget = door;
  k->DeathRequest = 5;
  // Powering up starts sound 54, so that there is something running for the death to halt.
  Mekrax_PowerUp(sb);
  ASSERT_NE(k->MovementSound, -1);
  // The health is emptied by hand before the call, so the handler finds a Mekrax that has nothing
  // left.
  sb->Damage.Health = 0;
  Mekrax_OnDamage(sb, &LargeBlastDamageProfile, ONE_FIXED, 0, nullptr);
  // The same block lives on as the corpse under a new type; it is not freed.
  EXPECT_EQ(sb->BehaviourType, 57);
  EXPECT_EQ(MekrDeathRequests, std::vector<BehaviourRequest>{5});
  EXPECT_EQ(Started(180), 1);
  EXPECT_EQ(Started(54), 0) << "its sounds are halted";
}

// ---------------------------------------------------------------- save

TEST_F(Mekraxes, TheSaveBlockHoldsEveryFieldWhereItBelongs) {
  Chain();
  StrategyBlock* sb = Make({0, 0, 0}, 0, 10, 3);
  MekraxStatus* k = K(sb);
  Near(sb);
  Mekrax_PowerUp(sb);
  k->State = MekraxState_Follow;
  k->StateTimer = 0x12345;
  // All bits are set to show which ones are stored: the block keeps the low 25, 0x1ffffff.
  k->Flags = 0xffffffff;
  k->AimAngles[2] = 777;
  k->GunLasers[1].Source = {1, 2, 3};
  k->GunLasers[1].Active = 1;
  // An invented handle, there only to be found in the bytes. It is set back to -1 after saving so
  // that nothing later treats it as a sound this Mekrax owns.
  k->ServoSounds[0] = 3;
  SaveBuffer_Empty();
  Mekrax_Save(sb);
  k->ServoSounds[0] = -1;
  std::vector<uint8_t> bytes(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  SaveBuffer_Empty();
  // The Mekrax's own block is 704 bytes and comes first; others may follow it in the buffer.
  ASSERT_GE(bytes.size(), 704u);
  auto i32 = [&](int at) {
    int32_t v;
    std::memcpy(&v, &bytes[size_t(at)], 4);
    return v;
  };
  // The header is the block's kind, its size and the behaviour type, with the name after it.
  // Loading finds the block by this 2 and checks the size.
  EXPECT_EQ(i32(0), 2);
  EXPECT_EQ(i32(4), 704);
  EXPECT_EQ(i32(8), 8);
  EXPECT_EQ(std::memcmp(&bytes[12], "mekrax01", 8), 0);
  EXPECT_EQ(i32(24), MekraxState_Follow);
  EXPECT_EQ(i32(32), 0x12345);
  EXPECT_EQ(i32(80), 3);
  EXPECT_EQ(i32(84), 10 * ONE_FIXED);
  // The aim angles start at 108 with four bytes each, so index 2 is at 116.
  EXPECT_EQ(i32(108 + 8), 777);
  // Lasers start at 164 and take 28 bytes each, which puts laser 1 at 192. Its source comes first
  // and its active byte is at offset 25; the two bytes after that must be written as zero.
  EXPECT_EQ(i32(192), 1);
  EXPECT_EQ(bytes[192 + 25], 1);
  for (int laser = 0; laser < 5; ++laser) {
    EXPECT_EQ(bytes[size_t(164 + 28 * laser + 26)], 0);
    EXPECT_EQ(bytes[size_t(164 + 28 * laser + 27)], 0);
  }
  EXPECT_EQ(uint32_t(i32(304)), 0x1ffffffu);
  EXPECT_EQ(i32(316), 3);
  EXPECT_EQ(i32(332), 1);
  EXPECT_EQ(i32(364), 0);
  for (int b = 536; b < 544; ++b) EXPECT_EQ(bytes[size_t(b)], 0) << b;
}

TEST_F(Mekraxes, APoweredUpMekraxRoundTripsButItsServosStartAgain) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  Near(sb);
  Mekrax_PowerUp(sb);
  // 200 frames are about 6.7 seconds, so the power sound has begun before the save is taken.
  Frames(sb, 200);
  k->ServoSounds[1] = 7;
  SaveBuffer_Empty();
  Mekrax_Save(sb);
  std::vector<uint8_t> saved(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  SaveBuffer_Empty();
  k->ServoSounds[1] = -1;
  const int32_t state = k->State;
  // State and one angle are spoiled on purpose, so the comparison passes only if loading restores
  // them.
  k->State = MekraxState_Return;
  k->AimAngles[0] = 1;
  SaveLoad_SetBuffer(saved.data(), saved.size());
  int32_t size = 0;
  const uint8_t* block = SaveBlock_TakeNext(2, &size);
  ASSERT_TRUE(block);
  Mekrax_Load(block);
  // The buffer points into a local vector, so it is detached before that goes away.
  SaveLoad_SetBuffer(nullptr, 0);
  EXPECT_EQ(k->State, state);
  for (int32_t s : k->ServoSounds) EXPECT_EQ(s, -1);
  Mekrax_Save(sb);
  // Only the Mekrax's own block is compared, without the 16 bytes of servo handles, which differ
  // because loading resets them to -1.
  std::vector<uint8_t> again(SaveBuffer_Data(), SaveBuffer_Data() + MekraxSave::Size);
  SaveBuffer_Empty();
  for (int b = 0; b < MekraxSave::Size; ++b)
    if (b < MekraxSave::ServoSounds || b >= MekraxSave::ServoSounds + 16)
      EXPECT_EQ(again[size_t(b)], saved[size_t(b)]) << b;
}

TEST_F(Mekraxes, AHomeModuleIndexOutsideTheModulesLoadsAsNoneAndTheReturnAdoptsANewHome) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  k->State = MekraxState_Return;
  SaveBuffer_Empty();
  Mekrax_Save(sb);
  std::vector<uint8_t> saved(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  SaveBuffer_Empty();
  // The chain has three rooms, so 9999 is no module. Loading has to turn it into null and not
  // index the module table with it.
  const int32_t bad = 9999;
  std::memcpy(&saved[MekraxSave::HomeModule], &bad, 4);
  SaveLoad_SetBuffer(saved.data(), saved.size());
  Mekrax_Load(SaveBlock_TakeNext(2));
  SaveLoad_SetBuffer(nullptr, 0);
  EXPECT_EQ(k->HomeModule, nullptr);
  // The far step is due at four seconds. With no home to walk to, that update takes the module it
  // stands in as its new home.
  k->StateTimer = 4 * ONE_FIXED;
  Frames(sb, 1);
  EXPECT_EQ(k->HomeModule, w.AI(1));
}

TEST_F(Mekraxes, ABlockOfAnotherSizeOrAStateItNeverEntersIsSkipped) {
  Chain();
  StrategyBlock* sb = Make();
  MekraxStatus* k = K(sb);
  SaveBuffer_Empty();
  Mekrax_Save(sb);
  std::vector<uint8_t> saved(SaveBuffer_Data(), SaveBuffer_Data() + MekraxSave::Size);
  SaveBuffer_Empty();
  for (int32_t state : {8, 11, -1}) {
    std::vector<uint8_t> bad = saved;
    std::memcpy(&bad[MekraxSave::State], &state, 4);
    // Set again for each case, so an update from a refused block would show as a changed state.
    k->State = MekraxState_Follow;
    Mekrax_Load(bad.data());
    EXPECT_EQ(k->State, MekraxState_Follow) << state;
  }
  std::vector<uint8_t> shorter = saved;
  // Only the size in the header is altered, the bytes behind it remain complete, so the mismatch
  // with 704 alone makes the block be skipped.
  const int32_t size = 700;
  std::memcpy(&shorter[4], &size, 4);
  Mekrax_Load(shorter.data());
  EXPECT_EQ(k->State, MekraxState_Follow);
}

}  // namespace

