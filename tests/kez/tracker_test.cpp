// The motion tracker: its sweep cycle, the ping of a sweep's first contact,
// which objects show, the held blips, the distance digits and the fading.
#include "kez/tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_door.h"
#include "npc/bh_ozrak.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/frametimer.h"
#include "sound_fixture.h"

namespace {

// A player at the origin facing +z, and up to 16 objects of its own making
// as the active list (the player's block last but one is never needed).
class Tracker : public SoundFixture {
 protected:
  // A FrameTime of 4096 is a sixteenth of a second, the step behind the frame counts in these
  // tests. The active list is emptied before the player is made, so the player takes entry 0 and
  // tests can cut back to it by setting both counts to 1.
  void SetUp() override {
    SoundFixture::SetUp();
    for (int s : {57, 58, 95, 96}) Load(s);
    savedFrame_ = FrameTime;
    FrameTime = 4096;
    MotionTracker_Reset();
    savedCount_ = NumActiveStrategyBlocks;
    NumActiveStrategyBlocks = 0;
    player_ = Object(1, 0, 0);
    playerDisplay_ = DisplayBlock{};
    playerDisplay_.Strategy = player_;
    savedPlayer_ = PlayerDisplayBlock;
    PlayerDisplayBlock = &playerDisplay_;
  }
  void TearDown() override {
    NumActiveStrategyBlocks = savedCount_;
    PlayerDisplayBlock = savedPlayer_;
    FrameTime = savedFrame_;
    MotionTracker_Reset();
    SoundFixture::TearDown();
  }
  // An object of the type standing still at (x, 0, z), made active.
  StrategyBlock* Object(int type, int32_t x, int32_t z) {
    // There is no bounds check: sixteen objects fit, the player included, unless a test winds
    // used_ back.
    const int i = used_++;
    blocks_[i] = StrategyBlock{};
    dyns_[i] = DynBlock{};
    blocks_[i].BehaviourType = type;
    blocks_[i].DynPtr = &dyns_[i];
    // Equal positions mean no movement; a test makes an object move by shifting PrevPosition.
    dyns_[i].Position = dyns_[i].PrevPosition = {x, 0, z};
    ActiveStrategyBlocks[NumActiveStrategyBlocks++] = &blocks_[i];
    return &blocks_[i];
  }
  // Adds up the three distance pings; sound 57, which marks a sweep's restart, is left out.
  static int Pings() { return Started(95) + Started(58) + Started(96); }
  // The frames of a sweep from its restart until the ring has looked at
  // the whole range (the last one starts the pause).
  static void RunSweep() {
    // Twelve frames bring the ring to full range and the thirteenth resets it to 0 and starts the
    // pause.
    for (int f = 0; f < 13; f++) MotionTracker_Update();
  }

  StrategyBlock blocks_[16];
  DynBlock dyns_[16];
  int used_ = 0;
  StrategyBlock* player_ = nullptr;
  DisplayBlock playerDisplay_;
  DisplayBlock* savedPlayer_ = nullptr;
  int savedCount_ = 0;
  Fixed savedFrame_ = 0;
};

TEST_F(Tracker, ASweepTakesThreeQuartersOfASecondThenPausesHalfASecond) {
  int frames = 0;
  // The limit of 40 turns a sweep that never completes into a failure, not a hang.
  while (MotionTracker.SweepRadius < ONE_FIXED && frames < 40) {
    MotionTracker_Update();
    frames++;
  }
  EXPECT_EQ(frames, 12);  // 0.75 s at 1/16 s a frame
  MotionTracker_Update();
  EXPECT_EQ(MotionTracker.SweepRadius, 0);
  EXPECT_EQ(MotionTracker.SweepPause, ONE_FIXED);
  // Cleared by hand so the last check proves that the restart arms it again.
  MotionTracker.PingArmed = 0;
  frames = 0;
  // The pause counts down from 65536 to 0 in 8 frames, 8192 each, twice FrameTime. Sound 57 must
  // stay silent until the frame that reaches 0, which also restarts both radii at 2200.
  while (MotionTracker.SweepPause != 0 && frames < 40) {
    EXPECT_EQ(Started(57), 0);
    MotionTracker_Update();
    frames++;
  }
  EXPECT_EQ(frames, 8);  // 0.5 s, ending exactly on 0
  EXPECT_EQ(Started(57), 1);
  EXPECT_EQ(MotionTracker.SweepRadius, 2200);
  EXPECT_EQ(MotionTracker.PreviousSweepRadius, 2200);
  EXPECT_EQ(MotionTracker.PingArmed, 1);
}

// The range of 30000 splits at 10000 and 20000, and each boundary belongs to the farther third:
// 9999 plays 95, while 10000 plays 58. The object at 29000 adds a second blip but neither a second
// ping nor a new distance.
TEST_F(Tracker, TheFirstContactOfASweepPingsByItsThirdOfTheRange) {
  const struct {
    int32_t distance;
    int sound;
  } cases[] = {{9000, 95}, {9999, 95}, {10000, 58}, {15000, 58}, {19999, 58}, {20000, 96}, {25000, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    // Every case starts with sounds halted, the tracker reset and only the player listed, so the
    // counts below belong to one sweep.
    GameSound_HaltAll();
    MotionTracker_Reset();
    NumActiveStrategyBlocks = 1;  // the player only
    used_ = 1;
    Object(30, 0, c.distance);
    Object(30, 0, 29000);  // a later contact of the same sweep
    RunSweep();
    EXPECT_EQ(Started(c.sound), 1);
    EXPECT_EQ(Pings(), 1);
    EXPECT_EQ(MotionTracker.TrackerDistance, c.distance);
    EXPECT_EQ(MotionTracker.BlipCount, 2);
  }
}

// Each row isolates one rule. The pickup, prop, flagged, frozen and dormant rows do move, so
// something other than stillness must hide them. The plain npc, awake ozrak, opening door and
// marine player stand still and must show all the same.
TEST_F(Tracker, ObjectsShowOnlyWhenTheyMoveOrMayMove) {
  OzrakStatus dormant{}, awake{};
  dormant.State = 10;
  awake.State = 2;
  ProximityDoorData open{}, closed{}, opening{};
  open.State = DoorState_Open;
  closed.State = DoorState_Closed;
  opening.State = DoorState_Opening;
  NetGhostData ozrakPlayer{}, marinePlayer{};
  ozrakPlayer.Kind = 3;
  marinePlayer.Kind = 1;
  const struct {
    const char* name;
    int type;
    void* data;
    uint32_t objectFlags, dynFlags;
    bool moved, hasDyn, shows;
  } cases[] = {
      {"npc", 30, nullptr, 0, 0, false, true, true},
      {"pickup", 39, nullptr, 0, 0, true, true, false},
      {"floating prop", 58, nullptr, 0, 0, true, true, false},
      {"object flag 5", 30, nullptr, 0x20, 0, true, true, false},
      {"static", 30, nullptr, 0, DynFlag_Frozen, true, true, false},
      {"static unprocessed", 30, nullptr, 0, DynFlag_Frozen | DynFlag_NotProcessed, true, true, true},
      {"no dynamics", 30, nullptr, 0, 0, true, false, false},
      {"dormant ozrak", 4, &dormant, 0, 0, true, true, false},
      {"awake ozrak", 4, &awake, 0, 0, false, true, true},
      {"open door", 12, &open, 0, 0, false, true, false},
      {"closed door", 12, &closed, 0, 0, false, true, false},
      {"opening door", 12, &opening, 0, 0, false, true, true},
      {"still lift", 18, nullptr, 0, 0, false, true, false},
      {"moving lift", 18, nullptr, 0, 0, true, true, true},
      {"still ozrak player", 40, &ozrakPlayer, 0, 0, false, true, false},
      {"moving ozrak player", 40, &ozrakPlayer, 0, 0, true, true, true},
      {"still marine player", 40, &marinePlayer, 0, 0, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MotionTracker_Reset();
    NumActiveStrategyBlocks = 1;
    used_ = 1;
    StrategyBlock* sb = Object(c.type, 100, 5000);
    sb->DataPtr = c.data;
    sb->ObjectFlags = c.objectFlags;
    sb->DynPtr->Flags = c.dynFlags;
    // Makes the object appear to have moved 10 units in x since the last frame.
    if (c.moved) sb->DynPtr->PrevPosition.x -= 10;
    // The test reads as (shows || dynFlags) ? 1 : 0. A frozen object that moved still answers 1
    // here although it gets no blip, so the tracker itself has to filter it out.
    if (c.hasDyn) EXPECT_EQ(Object_IsMoving(sb), c.shows || c.dynFlags ? 1 : 0);
    // Cleared only after the moving check and the PrevPosition shift, which need the dynamics.
    if (!c.hasDyn) sb->DynPtr = nullptr;
    RunSweep();
    EXPECT_EQ(MotionTracker.BlipCount, c.shows ? 1 : 0);
  }
}

// The ring is set to half range, 15000, and an object waits at 1000. With every blip slot taken
// the search still answers the full range, as if nothing were found, and adds nothing.
TEST_F(Tracker, TenHeldBlipsStopTheSearch) {
  for (int i = 0; i < MaxTrackerBlips; i++) MotionTracker.Blips[i] = {0, 100, ONE_FIXED};
  MotionTracker.BlipCount = MaxTrackerBlips;
  Object(30, 0, 1000);
  MotionTracker.SweepRadius = ONE_FIXED / 2;
  EXPECT_EQ(MotionTracker_FindBlips(), TrackerRange);
  EXPECT_EQ(MotionTracker.BlipCount, MaxTrackerBlips);
}

TEST_F(Tracker, AStillNpcAheadShowsOnEverySweepAndOneBehindNever) {
  Object(30, 0, 6000);
  Object(30, 0, -6000);
  // Thirteen sweep frames and eight pause frames make a cycle. A blip lasts about 96 frames, so
  // the first sweep's is still held after the second and the count equals the sweep number.
  for (int sweep = 1; sweep <= 2; sweep++) {
    RunSweep();
    for (int f = 0; f < 8; f++) MotionTracker_Update();  // the pause
    EXPECT_EQ(MotionTracker.BlipCount, sweep);
    for (int i = 0; i < MotionTracker.BlipCount; i++) EXPECT_EQ(MotionTracker.Blips[i].Z, 6000);
  }
}

TEST_F(Tracker, ASweepWithoutContactShowsItsOwnRadius) {
  MotionTracker_Update();
  // The radius 2200 scales to 2200 * 30000 / 65536 = 1007. The digits read 0010, which fits the
  // distance in whole hundreds.
  EXPECT_EQ(MotionTracker.TrackerDistance, 2200 * 30000 / 65536);
  const std::vector<int> digits(MotionTracker.TrackerDigits, MotionTracker.TrackerDigits + 4);
  EXPECT_EQ(digits, (std::vector<int>{0, 0, 1, 0}));
}

// Only the player is listed, so no sweep adds a blip and the count can fall to 0. Ninety-six
// frames of 4096 make 6 * 65536; a fade of 65536 / 96 a frame is not a whole number, hence the
// small tolerance.
TEST_F(Tracker, ABlipFadesInAboutSixSeconds) {
  MotionTracker.Blips[0] = {0, 5000, ONE_FIXED};
  MotionTracker.BlipCount = 1;
  int frames = 0;
  while (MotionTracker.BlipCount != 0 && frames < 200) {
    MotionTracker_Update();
    frames++;
  }
  EXPECT_GE(frames, 94);  // 6 s = 96 frames
  EXPECT_LE(frames, 98);
}

}  // namespace
