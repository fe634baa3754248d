// The rules of a network game: kill scores, booking under each game type,
// lives, free characters, start positions, the Ozrak in turn and the
// spectator camera.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kez/dynblocks.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/objsetup.h"
#include "net/gametypes.h"
#include "net/netmsg_block.h"
#include "platform/frametimer.h"
#include "support/netmsg_test_support.h"
#include "win95/random.h"

using namespace kez_test;

namespace {

class Rules : public NetGameTest {
 protected:
  void SetUp() override {
    NetGameTest::SetUp();
    AsHost(2);
    NetGame.UseSpeciesKillValues = 0;
    NetGame.BaseKillValue = 100;
  }

  // The types of the messages in the reliable block.
  std::vector<int> Sent() const {
    return TypesIn(std::string(reinterpret_cast<const char*>(ReliableBlock.Bytes), size_t(ReliableBlock.Used)));
  }
  static bool Has(const std::vector<int>& types, int type) {
    for (int t : types)
      if (t == type) return true;
    return false;
  }
};

TEST_F(Rules, TheKillScoreFollowsTheVictimsRatioWithThreePlayers) {
  Seat(1, 2, "Bob");
  NetPlayerSlot& victim = Seat(2, 3, "Cid");
  struct Case {
    int score, against, expected;
  };
  for (const Case& c : {Case{0, 0, 100}, Case{4500, 0, 526}, Case{0, 4500, 19}}) {
    SCOPED_TRACE(c.score);
    victim.Score = c.score;
    victim.ScoreAgainst = c.against;
    EXPECT_EQ(Multiplayer_KillScore(2, 1), c.expected);
  }
  // Two players: no scaling.
  NetGame.Slots[0] = {};
  victim.Score = 4500;
  EXPECT_EQ(Multiplayer_KillScore(2, 1), 100);
  // A suicide costs the base value.
  EXPECT_EQ(Multiplayer_KillScore(1, 1), -100);
}

TEST_F(Rules, ASuicideCostsTheBaseValueAndCountsAgainstItself) {
  for (int cause : {0, 4}) {
    SCOPED_TRACE(cause);
    NetPlayerSlot& bob = Seat(1, 2, "Bob");
    bob.Score = bob.ScoreAgainst = bob.OtherDeaths = 0;
    bob.KillsOfSlot[1] = 0;
    Multiplayer_RecordKill(2, cause == 0 ? 2 : 1, 0, cause == 0 ? 0 : cause);
    EXPECT_EQ(bob.Score, -100);
    EXPECT_EQ(bob.ScoreAgainst, -100);
    EXPECT_EQ(bob.KillsOfSlot[1], cause == 0 ? 1 : 0);
    EXPECT_EQ(bob.OtherDeaths, cause == 0 ? 0 : 1);
  }
  EXPECT_EQ(NetGame.TeamLivesLost[0], 2);
}

TEST_F(Rules, InTypeOneADeathByNoPlayerIsChargedToTheVictimsTeam) {
  NetGame.GameType = 1;
  NetGame.LevelNumber = 6;
  Seat(1, 2, "Vee", 1);
  Multiplayer_RecordKill(2, 0, 1, 4);
  EXPECT_EQ(NetGame.TeamScores[1], -100);
  EXPECT_EQ(NetGame.TeamScores[0], 0);
  EXPECT_EQ(NetGame.TeamScores[2], 0);
  // Nothing past the three team totals changed.
  EXPECT_EQ(NetGame.GameType, 1);
  EXPECT_EQ(NetGame.LevelNumber, 6);
  EXPECT_EQ(NetGame.ScoreLimit, 1000000);
  EXPECT_TRUE(Has(Sent(), NetMsg_TeamScores));
  // A kill of another species counts for the killer's team.
  Multiplayer_RecordKill(2, 1, 1, 0);
  EXPECT_EQ(NetGame.TeamScores[0], 100);
  EXPECT_EQ(NetGame.Slots[0].Score, 100);
}

TEST_F(Rules, TypeThreeScoresOnlyTheVorraksKillsAndHandsTheVorrakToItsKiller) {
  NetGame.GameType = 3;
  NetPlayerSlot& ann = NetGame.Slots[0];
  Seat(1, 2, "Bob");
  NetPlayerSlot& vee = Seat(2, 3, "Vee", 1);
  Multiplayer_RecordKill(2, 1, 0, 0);
  EXPECT_EQ(ann.Score, 0);
  EXPECT_EQ(ann.KillsOfSlot[1], 1);
  Multiplayer_RecordKill(3, 1, 1, 0);
  EXPECT_EQ(ann.Score, 0);
  const std::vector<int> sent = Sent();
  EXPECT_TRUE(Has(sent, NetMsg_HuntedTakeOver));
  EXPECT_EQ(NetGame.HuntedHoldTimer, 5 * ONE_FIXED);
  // The Vorrak's own kills score.
  Multiplayer_RecordKill(2, 3, 0, 1);
  EXPECT_EQ(vee.Score, 100);
}

TEST_F(Rules, TypeTwoScoresSinglePoints) {
  NetGame.GameType = 2;
  NetPlayerSlot& ann = NetGame.Slots[0];
  NetPlayerSlot& bob = Seat(1, 2, "Bob");
  NetPlayerSlot& oz = Seat(2, 3, "Oz", 2);
  // A marine killing a marine loses a point.
  Multiplayer_RecordKill(2, 1, 0, 0);
  EXPECT_EQ(ann.Score, -1);
  // Killing the Ozrak while another marine lives: nothing.
  Multiplayer_RecordKill(3, 1, 2, 0);
  EXPECT_EQ(ann.Score, -1);
  // The Ozrak kills Bob: the Ozrak and the surviving marine gain one, and
  // Ann is named the last marine.
  Multiplayer_RecordKill(2, 3, 0, 2);
  EXPECT_EQ(oz.Score, 1);
  EXPECT_EQ(ann.Score, 0);
  EXPECT_EQ(bob.Score, 0);
  EXPECT_TRUE(Has(Sent(), NetMsg_LastMarine));
  EXPECT_EQ(Shown().back(), "Ann last marine");
  // Bob came back as an Ozrak: Ann, the last marine, gains one for an Ozrak.
  bob.Species = 2;
  Multiplayer_RecordKill(3, 1, 2, 0);
  EXPECT_EQ(ann.Score, 1);
}

TEST_F(Rules, LivesRunOutAfterTheLimit) {
  NetGame.LivesLimit = 3;
  NetPlayerSlot& ann = NetGame.Slots[0];
  NetPlayerSlot& bob = Seat(1, 2, "Bob");
  ann.Flags = NetSlot_MayRespawn;  // dead
  bob.KillsOfSlot[0] = 2;
  EXPECT_EQ(Multiplayer_LivesLeft(), 1);
  EXPECT_EQ(Multiplayer_CanRespawn(), 1);
  ann.OtherDeaths = 1;
  EXPECT_EQ(Multiplayer_LivesLeft(), 0);
  for (int type = 0; type <= 5; ++type) {
    NetGame.GameType = type;
    EXPECT_EQ(Multiplayer_CanRespawn(), type == 2 || type == 3 || type == 5) << type;
  }
  // Shared lives: the team's losses and its living players.
  NetGame.GameType = 0;
  NetGame.SharedTeamLives = 1;
  NetGame.TeamLivesLost[0] = 1;
  EXPECT_EQ(Multiplayer_LivesLeft(), 1);  // 3 - 1 lost - Bob alive
}

TEST_F(Rules, FreeCharactersFollowTheGameTypeTheWeaponsAndTheOthers) {
  NetGame.GameType = 2;
  EXPECT_EQ(Multiplayer_ComputeFreeCharacters(1), 8 + 0 + 1);
  EXPECT_EQ(FreeCharacters[FreeCharacter_Vorrak], 0);
  EXPECT_EQ(FreeCharacters[FreeCharacter_Ozrak], 1);
  // Another player's Ozrak takes the only one.
  Seat(1, 2, "Oz", 2);
  Multiplayer_ComputeFreeCharacters(1);
  EXPECT_EQ(FreeCharacters[FreeCharacter_Ozrak], 0);
  NetGame.Slots[1] = {};
  NetGame.GameType = 0;
  NetGame.AllowWeapon[4] = 0;  // the minigun
  Multiplayer_ComputeFreeCharacters(1);
  EXPECT_EQ(NetGame.CharacterLimit[3 + 6], 0);
  EXPECT_EQ(FreeCharacters[FreeCharacter_Subtype0 + 6], 0);
  EXPECT_EQ(FreeCharacters[FreeCharacter_Subtype0 + 5], 8);
  NetGame.SkirmishMode = 1;
  Multiplayer_ComputeFreeCharacters(0);
  EXPECT_EQ(FreeCharacters[FreeCharacter_Subtype0 + 6], 8);
  EXPECT_EQ(FreeCharacters[FreeCharacter_Vorrak], 8);
  EXPECT_EQ(FreeCharacters[FreeCharacter_Ozrak], 0);
}

TEST_F(Rules, TheCharacterChoiceStepsPastTakenCharactersAtMostNineTimes) {
  int32_t choice = 1;
  NetGame.CharacterLimit[0] = 0;  // no Vorrak
  Multiplayer_CycleCharacterChoice(&choice, 1);
  EXPECT_EQ(choice, 2);
  choice = 1;
  Multiplayer_CycleCharacterChoice(&choice, 0);
  EXPECT_EQ(choice, 0);
  // Only marine subtype 8 (choice 10) left: forward from 1 it is nine
  // steps away, so the choice falls back to 0.
  for (int i = 0; i < 11; ++i) NetGame.CharacterLimit[i] = i == 2 ? 8 : 0;
  NetGame.CharacterLimit[11] = 8;
  choice = 1;
  Multiplayer_CycleCharacterChoice(&choice, 1);
  EXPECT_EQ(choice, 0);
  choice = 2;
  Multiplayer_CycleCharacterChoice(&choice, 1);
  EXPECT_EQ(choice, 10);
  // Outside a network game only the game type forces a choice.
  Kez.NetworkMode = 0;
  NetGame.GameType = 3;
  Multiplayer_CycleCharacterChoice(&choice, 1);
  EXPECT_EQ(choice, 1);
}

class Starts : public Rules {
 protected:
  void SetUp() override {
    Rules::SetUp();
    saved_[0] = NetworkStartTables[0];
    saved_[1] = NetworkStartTables[1];
    saved_[2] = NetworkStartTables[2];
    sb_.DynPtr = &dyn_;
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) NetworkStartTables[i] = saved_[i];
    Rules::TearDown();
  }
  void Use(int table, std::vector<NetworkStartPosition>& positions) {
    NetworkStartTables[table] = {int32_t(positions.size()), positions.data()};
  }
  StrategyBlock sb_{};
  DynBlock dyn_{};
  NetworkStartTable saved_[3];
};

TEST_F(Starts, AFreeChoiceTakesAStartClearOfTheLivingPlayers) {
  std::vector<NetworkStartPosition> marine = {{{0, 0, 0}, {0, 1024, 0}}, {{30000, 0, 0}, {0, 2048, 0}}};
  Use(0, marine);
  NetGame.InvulnerableTime = 7;
  PlayerStatus status{};
  PlayerStatus* kept = PlayerStatusPtr;
  PlayerStatusPtr = &status;
  NetPlayerSlot& bob = Seat(1, 2, "Bob");
  for (int i = 0; i < 8; ++i) {
    bob.LastPosition = {-15000, 0, 0};
    Multiplayer_ChooseStartPosition(&sb_, 1);
    EXPECT_EQ(dyn_.Position.x, 30000);
    EXPECT_EQ(dyn_.Angles.y, 2048);
  }
  EXPECT_EQ(status.SpawnProtection, 7 * ONE_FIXED);
  // None clear by 20000: the farthest.
  bob.LastPosition = {12000, 0, 0};
  for (int i = 0; i < 8; ++i) {
    Multiplayer_ChooseStartPosition(&sb_, 1);
    EXPECT_EQ(dyn_.Position.x, 30000);
  }
  // A dead player does not count: Bob lies dead on start 1, Cid lives
  // 15000 from start 0.
  bob.Flags = 0;
  bob.LastPosition = {30000, 0, 0};
  Seat(2, 3, "Cid").LastPosition = {-15000, 0, 0};
  Multiplayer_ChooseStartPosition(&sb_, 1);
  EXPECT_EQ(dyn_.Position.x, 30000);
  PlayerStatusPtr = kept;
}

TEST_F(Starts, TheSeededWalkGivesEveryPlayerAnotherStartTheSameOnEveryMachine) {
  std::vector<NetworkStartPosition> marine, vorrak = {{{0, 0, 77777}, {}}};
  for (int i = 0; i < 8; ++i) marine.push_back({{1000 * (i + 1), 0, 0}, {}});
  Use(0, marine);
  Use(2, vorrak);
  for (int i = 0; i < 8; ++i) Seat(i, DPID(i + 1), "P", i == 5 ? 1 : 0);
  std::vector<int> first;
  for (int round = 0; round < 2; ++round) {
    std::set<int> seen;
    std::vector<int> where;
    for (int machine = 0; machine < 8; ++machine) {
      LocalDPID = DPID(machine + 1);
      StartPositionSeed = 77;
      dyn_.Position = {-1, -1, -1};
      Multiplayer_ChooseStartPosition(&sb_, 1);
      EXPECT_EQ(StartPositionSeed, 0);
      if (machine == 5) {
        EXPECT_EQ(dyn_.Position.z, 77777);  // the Vorrak's start
      } else {
        EXPECT_GT(dyn_.Position.x, 0);
        seen.insert(dyn_.Position.x);
      }
      where.push_back(dyn_.Position.x + dyn_.Position.z);
    }
    EXPECT_EQ(seen.size(), 7u);
    if (round == 0) first = where;
    EXPECT_EQ(where, first);
  }
}

class OzrakTurns : public Rules {
 protected:
  void SetUp() override {
    Rules::SetUp();
    NetGame.GameType = 2;
    NetGame.OzrakTurnSlot = -1;
    Seat(1, 2, "Bob");
    kept_ = PlayerStatusPtr;
    PlayerStatusPtr = &status_;
    UnscaledFrameTime = ONE_FIXED / 30;
    Random_InitFromTicks(12345);
  }
  void TearDown() override {
    PlayerStatusPtr = kept_;
    Rules::TearDown();
  }
  // Runs frames until one sends a message of the type, answering the frames
  // that took; -1 when none did within the limit.
  int FramesUntil(int type, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      NetBlocks_Empty();
      Multiplayer_UpdateOzrakChoice();
      if (Has(Sent(), type)) return frame;
    }
    return -1;
  }
  PlayerStatus status_{};
  PlayerStatus* kept_ = nullptr;
};

TEST_F(OzrakTurns, ThePromptRepeatsUntilTheHostOperatesThenCountsDownAndChooses) {
  NetBlocks_Empty();
  Multiplayer_UpdateOzrakChoice();
  EXPECT_EQ(Sent(), std::vector<int>{NetMsg_Countdown});
  EXPECT_EQ(NetGame.OzrakChoiceCountdown, -1);
  // Six seconds later the prompt comes again.
  const int again = FramesUntil(NetMsg_Countdown, 400);
  EXPECT_GE(again, 180);
  EXPECT_LE(again, 182);
  status_.Requests = Request_Operate;
  NetBlocks_Empty();
  Multiplayer_UpdateOzrakChoice();
  EXPECT_EQ(Sent(), std::vector<int>{NetMsg_ChosenPlayer});
  EXPECT_EQ(Shown().back(), "Ann next Ozrak");
  status_.Requests = 0;
  // Four seconds of countdown: 3, 2, 1, 0, and the Ann becomes the Ozrak.
  std::vector<int> countdowns;
  int frame = 0;
  for (; frame < 200; ++frame) {
    NetBlocks_Empty();
    Multiplayer_UpdateOzrakChoice();
    const std::vector<int> sent = Sent();
    if (Has(sent, NetMsg_Countdown)) countdowns.push_back(frame);
    if (Has(sent, NetMsg_OzrakChosen)) break;
  }
  EXPECT_EQ(countdowns.size(), 4u);
  EXPECT_GE(frame, 119);
  EXPECT_LE(frame, 121);
  EXPECT_EQ(NetGame.OzrakTurnSlot, 0);
  EXPECT_EQ(NetGame.Slots[0].Species, 2);
  EXPECT_EQ(NetGame.Slots[1].Species, 0);
  EXPECT_TRUE(Kez.StateFlags & RestartRequested);
  EXPECT_NE(StartPositionSeed, 0);
  // Five seconds on hold, then the round runs with both sides.
  EXPECT_EQ(NetGame.HuntedHoldTimer, 5 * ONE_FIXED);
  for (int i = 0; i < 151; ++i) Multiplayer_UpdateOzrakChoice();
  EXPECT_LE(NetGame.HuntedHoldTimer, 0);
  Multiplayer_UpdateOzrakChoice();
  EXPECT_EQ(NetGame.OzrakChoiceCountdown, 0);
  // Everyone an Ozrak after the last slot's turn: the game ends.
  NetGame.OzrakTurnSlot = 1;
  NetGame.Slots[1].Species = 2;
  Multiplayer_UpdateOzrakChoice();
  EXPECT_EQ(NetGame.State, 8);
}

TEST_F(Rules, ANewRoundClearsTheScoresAndRestartsFromItsSeed) {
  NetPlayerSlot& bob = Seat(1, 2, "Bob");
  bob.Score = 40;
  bob.KillsOfSlot[0] = 2;
  bob.Flags = 0;
  NetGame.TeamScores[2] = 9;
  NetGame.State = 8;
  Multiplayer_StartNewRound(0);
  EXPECT_EQ(bob.Score, 0);
  EXPECT_EQ(bob.KillsOfSlot[0], 0);
  EXPECT_EQ(bob.Flags, NetSlot_Alive | NetSlot_MayRespawn);
  EXPECT_EQ(NetGame.TeamScores[2], 0);
  EXPECT_EQ(NetGame.State, 2);
  EXPECT_TRUE(Kez.StateFlags & RestartRequested);
  EXPECT_EQ(StartPositionSeed, 1);
}

TEST_F(Rules, TheSpectatorStepsToTheNextLivingPlayerOncePerPress) {
  NetGame.Slots[0].Flags = 0;  // the local player is dead
  Seat(2, 3, "Cid");
  Seat(4, 5, "Eve");
  FrameCounter = 100;
  Multiplayer_SpectateNextPlayer();
  EXPECT_EQ(SpectatedDPID, 3);
  EXPECT_EQ(SpectatorView, 1);
  // Held into the next frame: no step.
  FrameCounter = 101;
  Multiplayer_SpectateNextPlayer();
  EXPECT_EQ(SpectatedDPID, 3);
  FrameCounter = 103;
  Multiplayer_SpectateNextPlayer();
  EXPECT_EQ(SpectatedDPID, 5);
  FrameCounter = 105;
  Multiplayer_SpectateNextPlayer();
  EXPECT_EQ(SpectatedDPID, 3);  // wraps
  // Nobody left alive: watching stops.
  NetGame.Slots[2].Flags = NetGame.Slots[4].Flags = 0;
  FrameCounter = 107;
  Multiplayer_SpectateNextPlayer();
  EXPECT_EQ(SpectatedDPID, 0);
  EXPECT_EQ(SpectatorView, 0);
  FrameCounter = 0;
}

}  // namespace
