// The squad alert: who raises it and where, the responders asked for, the
// morale change of a frame, and save block 11.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/cheatmodes.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "support/marine_fixture.h"
#include "support/npc_world.h"

namespace squad_test {

using npc_test::NpcTestWorld;

class SquadTest : public npc_test::MarineFixture {
 protected:
  // Rooms 10000 apart along z, joined in a row, each seeing just itself. Points in the tests are
  // placed by this spacing: z 10100 falls in room 2.
  void BuildRooms(NpcTestWorld& world) override {
    for (int32_t z : {0, 10000, 20000}) world.AddRoom({0, 0, z});
    for (int n = 1; n < 3; ++n) world.Connect(n, n + 1);
    for (int n = 1; n <= 3; ++n) world.Sees(n, n);
    world.Build();
  }
  void SetUp() override {
    MarineFixture::SetUp();
    MarineSquad_InitForLevel();
    savedFrameTime_ = FrameTime;
    savedCheat_ = ActiveCheatMode;
  }
  // The squad, the frame time and the cheat mode are globals that these tests overwrite, so they
  // are put back here, ahead of the base fixture's own tear-down.
  void TearDown() override {
    FrameTime = savedFrameTime_;
    ActiveCheatMode = savedCheat_;
    MarineSquad_InitForLevel();
    MarineFixture::TearDown();
  }
  AIModule* Zone(int room) { return w.Room(room)->AIModulePtr; }

 private:
  Fixed savedFrameTime_ = 0;
  int savedCheat_ = 0;
};

// Empties the save buffer first so that the bytes returned are the squad's block alone, and copies
// them so that a later save cannot change them.
std::vector<uint8_t> SquadBlock() {
  SaveBuffer_Empty();
  MarineSquad_Save();
  return {SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()};
}

// Copies the bytes because the vector's data has no promised alignment for an int32_t at a given
// offset.
int32_t Word(const std::vector<uint8_t>& b, size_t offset) {
  int32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

void PutWord(std::vector<uint8_t>& b, size_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); }

TEST_F(SquadTest, AlertsMoveTheZoneByPriorityAndAskForResponders) {
  // A lower alert leaves the zone of a higher one; an equal or higher one moves it.
  MarineSquad_RaiseAlert(2, Zone(1));
  MarineSquad_RaiseAlert(1, Zone(2));
  EXPECT_EQ(Squad.AlertZone, Zone(1));
  EXPECT_EQ(Squad.AlertStatus, 2);
  MarineSquad_RaiseAlert(2, Zone(3));
  EXPECT_EQ(Squad.AlertZone, Zone(3));
  // A responder's arrival drops the priority, and a level-1 alert moves the
  // zone again without lowering the status.
  Squad.AlertPriority = 0;
  MarineSquad_RaiseAlert(1, Zone(2));
  EXPECT_EQ(Squad.AlertZone, Zone(2));
  EXPECT_EQ(Squad.AlertStatus, 2);

  // Levels 3, 2 and 1 call for 5, 3 and 1 responders, less those already responding: level 3 with
  // 2 on their way leaves 3. With 7 responding there is nothing left to ask for, and the preset 9
  // stays.
  struct Case {
    int32_t status, responding, level, outstanding;
  } cases[] = {
      {3, 0, 3, 5}, {3, 2, 3, 3}, {2, 0, 2, 3}, {2, 1, 2, 2}, {1, 0, 1, 1}, {0, 0, 1, 1}, {3, 7, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << " responding " << c.responding);
    MarineSquad_InitForLevel();
    Squad.AlertStatus = c.status;
    Squad.Responding[0] = c.responding;
    // 9 is a result none of the other cases can give, so it shows whether the level was written.
    Squad.ResponseLevel = 9;  // enough already answering: left as it was
    MarineSquad_RaiseAlert(c.level, Zone(1));
    EXPECT_EQ(Squad.ResponseLevel, c.outstanding);
  }
}

// Priority 4 is above the alert's 3, so the zone stays at room 1, yet the status still rises to 3.
// The last argument is what sets this call apart from an ordinary alert.
TEST_F(SquadTest, AMilitaryDeathSetsTheStatusWhateverThePriority) {
  MarineSquad_RaiseAlert(2, Zone(1));
  Squad.AlertPriority = 4;
  MarineSquad_RaiseAlert(3, Zone(2), 3);
  EXPECT_EQ(Squad.AlertStatus, 3);
  EXPECT_EQ(Squad.AlertZone, Zone(1));
}

TEST_F(SquadTest, AnAlertAtAPointTakesTheSquadSuspicionAndTheRoomThere) {
  const Vector at = {100, 0, 10100};
  MarineSquad_AlertAtPoint(3, &at);
  EXPECT_EQ(Squad.Suspicion, ONE_FIXED);
  EXPECT_EQ(Squad.SuspectPoint.z, 10100);
  EXPECT_EQ(Squad.AlertZone, Zone(2));
  EXPECT_EQ(Squad.AlertStatus, 3);
  // While the suspicion is fresh the suspect point stays; outside every room no zone moves.
  const Vector nowhere = {0, 0, 900000};
  MarineSquad_AlertAtPoint(3, &nowhere);
  EXPECT_EQ(Squad.SuspectPoint.z, 10100);
  EXPECT_EQ(Squad.AlertZone, Zone(2));
}

// Counts gathered in slot 1 are turned into a morale change scaled by the frame time, with the
// fraction dropped. One burning marine costs 3000 x 2184 / 65536 = 99.97, taken as 99. A million
// cost 99975585.9, taken as 99975585, and a result beyond int32 is held at INT32_MIN.
TEST_F(SquadTest, TheMoraleChangeOfAFrameIsCountedInSixtyFourBits) {
  FrameTime = 2184;
  struct Case {
    const char* what;
    int32_t unpanicked, panicked, burning;
    int cheat;
    Fixed next;
  } cases[] = {
      {"ten steady", 10, 0, 0, NoCheatMode, 16},
      {"one burning among them", 10, 0, 1, NoCheatMode, 16 - 99},
      {"one retreating", 0, 1, 0, NoCheatMode, -33},
      {"nobody", 0, 0, 0, NoCheatMode, 0},
      {"cheat mode 3", 10, 0, 0, 3, -100000000},
      // 3000 x 1000000 x 2184 overflows 32 bits.
      {"a million burning", 0, 0, 1000000, NoCheatMode, -99975585},
      {"counts at the ends of int32", INT32_MAX, 0, INT32_MAX, NoCheatMode, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarineSquad_InitForLevel();
    ActiveCheatMode = c.cheat;
    Squad.Unpanicked[1] = c.unpanicked;
    Squad.Panicked[1] = c.panicked;
    Squad.Burning[1] = c.burning;
    // A marker for the previous change: it must move to slot 0 before slot 1 takes the new one.
    // The head counts move the same way, but their slot 1 goes back to 0 for the next frame's
    // counting.
    Squad.MoraleChange[1] = 777;
    MarineSquad_UpdateAndReport();
    EXPECT_EQ(Squad.MoraleChange[0], 777);
    EXPECT_EQ(Squad.MoraleChange[1], c.next);
    EXPECT_EQ(Squad.Unpanicked[0], c.unpanicked);
    EXPECT_EQ(Squad.Unpanicked[1], 0);
    EXPECT_EQ(Squad.Burning[1], 0);
  }
  // The squad suspicion runs down by the frame time, to no less than 0.
  Squad.Suspicion = 3000;
  MarineSquad_UpdateAndReport();
  EXPECT_EQ(Squad.Suspicion, 3000 - 2184);
  MarineSquad_UpdateAndReport();
  EXPECT_EQ(Squad.Suspicion, 0);
}

TEST_F(SquadTest, TheAlertTraceIsWrittenWhenTheStatusOrZoneChanges) {
  npc_test::LogCapture log;
  const int was = PlayerTraceEnabled;
  PlayerTraceEnabled = 1;
  MarineSquad_RaiseAlert(2, Zone(1));
  // Neither this repeat nor the lower alert after it changes the status or the zone, so neither
  // writes a line. The level 3 alert changes both and writes one.
  MarineSquad_RaiseAlert(2, Zone(1));
  MarineSquad_RaiseAlert(1, Zone(2));
  MarineSquad_RaiseAlert(3, Zone(2));
  PlayerTraceEnabled = was;
  const auto lines = log.Starting("AI: squad status");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("AI: squad status 2 zone " + std::to_string(Zone(1)->Index) + " outstanding 3"),
            std::string::npos);
  EXPECT_NE(lines[1].find("AI: squad status 3 zone " + std::to_string(Zone(2)->Index) + " outstanding 5"),
            std::string::npos);
}

TEST_F(SquadTest, BlockElevenRoundTripsFieldByField) {
  Squad.AlertZone = Zone(2);
  std::vector<uint8_t> block = SquadBlock();
  ASSERT_EQ(block.size(), size_t(SquadSave::Size));
  EXPECT_EQ(Word(block, 0), 11);
  EXPECT_EQ(Word(block, 4), 80);
  EXPECT_EQ(Word(block, SquadSave::AlertZone), AIModule_ToIndex(Zone(2)));
  // Every word from the status to the morale change comes back as written,
  // whatever it holds.
  for (size_t offset = SquadSave::AlertStatus; offset < SquadSave::AlertZone; offset += 4) {
    SCOPED_TRACE(testing::Message() << "offset " << offset);
    std::vector<uint8_t> b = block;
    PutWord(b, offset, int32_t(0x80000001u + uint32_t(offset)));
    // Clears the squad between writing the block and loading it, so that the values saved again
    // must have come from the load.
    MarineSquad_InitForLevel();
    MarineSquad_Load(b.data());
    EXPECT_EQ(SquadBlock(), b);
  }
  // A wrong size or block type rejects the whole block and leaves the squad as it was. A zone
  // index out of range, such as NumAIModules, which is one past the last, loses just the zone: it
  // becomes null and the rest loads.
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
    bool loads;
    AIModule* zone;
  } cases[] = {
      {"size 79", 4, 79, false, nullptr},
      {"size 81", 4, 81, false, nullptr},
      {"another block type", 0, 12, false, nullptr},
      {"no zone", SquadSave::AlertZone, -1, true, nullptr},
      {"a zone past the modules", SquadSave::AlertZone, NumAIModules, true, nullptr},
      {"a negative zone", SquadSave::AlertZone, -7, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = block;
    PutWord(b, SquadSave::AlertStatus, 2);
    PutWord(b, c.offset, c.value);
    MarineSquad_InitForLevel();
    // A zone that is neither null nor the saved one, so that a rejected block can be told from one
    // that loaded with no zone.
    Squad.AlertZone = Zone(1);
    MarineSquad_Load(b.data());
    EXPECT_EQ(Squad.AlertStatus, c.loads ? 2 : 0);
    EXPECT_EQ(Squad.AlertZone, c.loads ? c.zone : Zone(1));
  }
}

}  // namespace squad_test
