// The game message layer: set-ups, the slots, the session's system
// messages, the flush and its cadences, and the host's rules, with the
// game's session paired with other machines' sessions on an in-memory
// network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/menus.h"
#include "kez/messages.h"
#include "net/gametypes.h"
#include "net/netmsg_block.h"
#include "net/session_facade.h"
#include "platform/frametimer.h"
#include "support/netmsg_test_support.h"

using namespace kez_test;

namespace {

// Runs this machine's message layer against peers that share one in-memory network and clock. A
// case seats the players, calls the pump or the flush, lets Net_GameSession().Poll() run, and then
// checks what a peer received or what changed in NetGame, Kez and the two blocks. That state is
// global, so the tests that seat players from a table call Multiplayer_ResetLayer() before each
// entry. The host has id 1 and slot 0, so Bob gets id 2 and slot 1.
class Layer : public NetGameTest {
 protected:
  // This machine hosts (Ann, a marine), Bob joins, and the game is on.
  void HostWithBob(PeerMachine& bob, int gameType = 0) {
    HostGame("Ann", 0, gameType);
    ASSERT_TRUE(bob.JoinGame("Bob"));
    Multiplayer_PumpIncoming();
    NetGame.State = 2;
    bob.Take();
  }
};

int Count(const std::vector<int>& types, int type) { return int(std::count(types.begin(), types.end(), type)); }

// The flushes (counted from 1) after which the peer received a message of the type.
std::vector<int> FlushesWith(PeerMachine& peer, int flushes, int type) {
  // Each pass takes the peer's messages out of its queue, so one that arrives with flush 3 is not
  // counted again for flush 4. Messages waiting before the call would count for flush 1.
  std::vector<int> at;
  for (int i = 1; i <= flushes; ++i) {
    Multiplayer_FlushOutgoing();
    // Both blocks must be back to the bare header after each flush. A message left behind would go
    // out again and spoil the cadence being measured.
    EXPECT_EQ(ReliableBlock.Used, NetBlockHeaderBytes);
    EXPECT_EQ(UnreliableBlock.Used, NetBlockHeaderBytes);
    Net_GameSession().Poll();
    if (Count(peer.TakeTypes(), type) > 0) at.push_back(i);
  }
  return at;
}

// ------------------------------------------------------------- set-ups

TEST_F(Layer, AHostSetUpTakesTheChoiceTheGameAndItsOwnSlot) {
  struct Case {
    int choice, species, subtype;
  };
  // Choices 0 to 2 are the species themselves. From 3 up the species is 0 and the subtype is the
  // choice less 2, so 3 gives subtype 1 and 10 gives subtype 8.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 2, 0}, Case{3, 0, 1}, Case{10, 0, 8}}) {
    SCOPED_TRACE(c.choice);
    NetGame.SkirmishMode = 1;
    NetGame.GameSpeed = 1;
    // Slot 5 is given an owner and a play time, so that the test can tell a slot that was emptied
    // from one that was never touched, and see that the two fields are treated differently.
    NetGame.Slots[5] = {};
    NetGame.Slots[5].DPID = 9;
    NetGame.Slots[5].PlayTime = 77;
    ASSERT_EQ(DirectPlay_HostGame("Annabelle-Longname", "", c.choice, 4, 6), 1);
    EXPECT_EQ(NetGame.State, 1);
    EXPECT_EQ(Kez.NetworkMode, 1);
    EXPECT_TRUE(Kez.StateFlags & NetworkGameHasNpcs);
    EXPECT_EQ(NetGame.Species, c.species);
    EXPECT_EQ(NetGame.NextSpecies, c.species);
    EXPECT_EQ(Kez.PlayerSpecies, c.species);
    EXPECT_EQ(NetGame.CharacterSubtype, c.subtype);
    EXPECT_EQ(NetGame.GameType, 4);
    EXPECT_EQ(NetGame.LevelNumber, 6);
    const NetPlayerSlot& own = NetGame.Slots[0];
    EXPECT_EQ(own.DPID, SkirmishDPID);
    // A name is cut to 12 characters: "Annabelle-Longname" has 18, and the last six are lost.
    EXPECT_STREQ(own.Name, "Annabelle-Lo");
    EXPECT_EQ(own.Species, c.species);
    EXPECT_EQ(own.CharacterSubtype, c.subtype);
    EXPECT_EQ(LastAttackerDPID, SkirmishDPID);
    // Other slots are emptied; their play time stays.
    EXPECT_EQ(NetGame.Slots[5].DPID, 0);
    // An empty slot does not have zero flags. It starts alive and allowed to respawn, so whoever
    // takes it next can play at once.
    EXPECT_EQ(NetGame.Slots[5].Flags, NetSlot_Alive | NetSlot_MayRespawn);
    EXPECT_EQ(NetGame.Slots[5].PlayTime, 77);
    EXPECT_EQ(NetGame.OzrakTurnSlot, -1);
    // Game speed 1 is a scale of 0.8: 65536 * 0.8 is 52428.8, cut to 52428.
    EXPECT_EQ(TimeScale, 52428);
    EXPECT_EQ(NetGame.SendInterval, 0);
    EXPECT_EQ(NetGame.SendDecals, 1);
  }
}

TEST_F(Layer, SlowConnectionsSendFifteenTimesASecondWithoutDecals) {
  struct Case {
    int connection, lobby;
    Fixed interval;
  };
  // Either sign of a slow link is enough: connection type 3 without a lobby, or lobby flag 2 with
  // no connection chosen. The interval is 65536 / 15, cut to 4369; an interval of 0 sets no limit.
  for (const Case& c : {Case{3, 0, 4369}, Case{-1, 2, 4369}, Case{0, 0, 0}, Case{2, 0, 0}}) {
    ChosenConnectionType = c.connection;
    LobbyLaunchFlag = c.lobby;
    Multiplayer_InitJoinedGame();
    EXPECT_EQ(NetGame.SendInterval, c.interval);
    EXPECT_EQ(NetGame.SendDecals, c.interval ? 0 : 1);
  }
}

TEST_F(Layer, AJoinedSetUpWaitsForTheHostsSlotsAndSettings) {
  PeerMachine host(Network, Clock);
  ASSERT_TRUE(host.Host());
  // Values left from an earlier game. Joining must clear them, because the slots and the scores
  // belong to the host and arrive later.
  NetGame.Species = 2;
  NetGame.TeamScores[1] = 5;
  NetGame.Slots[3].DPID = 4;
  Kez.StateFlags = NetworkGameHasNpcs;
  ASSERT_TRUE(JoinPeer(host));
  // The host took id 1, so the first machine to join is 2. LastAttackerDPID starts as the same id,
  // which means nobody else is blamed yet.
  EXPECT_EQ(LocalDPID, 2);
  EXPECT_EQ(Kez.NetworkMode, 2);
  EXPECT_FALSE(Kez.StateFlags & NetworkGameHasNpcs);
  EXPECT_EQ(NetGame.State, 1);
  EXPECT_EQ(NetGame.Species, 0);
  EXPECT_EQ(NetGame.TeamScores[1], 0);
  EXPECT_EQ(NetGame.Slots[3].DPID, 0);
  EXPECT_EQ(NetGame.GameSpeedPending, 1);
  EXPECT_EQ(LastAttackerDPID, 2);
  EXPECT_TRUE(GameLines.Has("DpExtInit(0, 0, 0)"));
}

// --------------------------------------------------------------- slots

TEST_F(Layer, TheHostAndSevenJoinsFillEightSlotsAndNoMore) {
  // Empty slots hold id 0, so a plain comparison would find the first of them. The search must
  // turn 0 away, both with no player seated and with all slots full.
  EXPECT_EQ(Multiplayer_FindSlotById(0), -1);
  HostGame("Ann");
  std::vector<std::unique_ptr<PeerMachine>> peers;
  for (int i = 0; i < 7; ++i) {
    peers.push_back(std::make_unique<PeerMachine>(Network, Clock));
    ASSERT_TRUE(peers.back()->JoinGame(("P" + std::to_string(i + 2)).c_str()));
  }
  // One pump handles all seven joins. They are seated in the order they came, which is why id i +
  // 1 is expected in slot i.
  Multiplayer_PumpIncoming();
  for (int i = 0; i < NetMaxPlayers; ++i) {
    EXPECT_EQ(NetGame.Slots[i].DPID, i + 1);
    EXPECT_EQ(Multiplayer_FindSlotById(i + 1), i);
    EXPECT_STREQ(NetGame.Slots[i].Name, i == 0 ? "Ann" : ("P" + std::to_string(i + 1)).c_str());
    // Joined players start with a last position far off the map in y, the same value a reset slot
    // gets; the host's own slot keeps 0.
    EXPECT_EQ(NetGame.Slots[i].LastPosition.y, i == 0 ? 0 : 100000000);
  }
  EXPECT_EQ(Multiplayer_FindSlotById(0), -1);
  EXPECT_EQ(Multiplayer_FindSlotById(9), -1);
  EXPECT_EQ(Shown().size(), 7u);  // "P2 joined" ... the host is not announced
  EXPECT_EQ(Shown()[0], "P2 joined");
  // A ninth player announced with every slot taken changes nothing.
  const std::string before(reinterpret_cast<const char*>(&NetGame), sizeof NetGame);
  Net_GameSession().AnnouncePlayer(30, "late");
  Multiplayer_PumpIncoming();
  // Comparing the whole of NetGame as bytes also catches a change in a field that no other check
  // here names.
  EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(&NetGame), sizeof NetGame));
  // A player who leaves frees the slot, its column with it.
  NetGame.Slots[0].KillsOfSlot[4] = 3;
  // peers[3] is the fifth player, after the host and peers 0 to 2, so it has id 5 and slot 4.
  peers[3]->Session().Shutdown();
  Net_GameSession().Poll();
  Multiplayer_PumpIncoming();
  EXPECT_EQ(NetGame.Slots[4].DPID, 0);
  EXPECT_EQ(NetGame.Slots[0].KillsOfSlot[4], 0);
  // The slots behind the freed one do not move up. Kill counts are indexed by slot, so a shift
  // would credit them to the wrong players.
  EXPECT_EQ(NetGame.Slots[5].DPID, 6);
}

TEST_F(Layer, ResettingASlotClearsItsRowAndColumnOnly) {
  AsHost(2);
  NetPlayerSlot& bob = Seat(1, 2, "Bob", 2);
  bob.KillsOfSlot[0] = 4;
  bob.Score = 50;
  bob.LastPosition = {1, 2, 3};
  bob.Aim.Target = 1;
  NetGame.Slots[0].KillsOfSlot[1] = 5;
  NetGame.Slots[0].KillsOfSlot[0] = 6;
  // Id 0 is what empty slots hold and 9 belongs to nobody; neither call may clear a seated player.
  for (DPID nobody : {0, 9}) Multiplayer_ResetSlot(nobody);
  EXPECT_EQ(bob.DPID, 2);
  Multiplayer_ResetSlot(2);
  EXPECT_EQ(bob.DPID, 0);
  EXPECT_STREQ(bob.Name, "");
  EXPECT_EQ(bob.Species, 0);
  EXPECT_EQ(bob.KillsOfSlot[0], 0);
  EXPECT_EQ(bob.Score, 0);
  EXPECT_EQ(bob.Flags, NetSlot_Alive | NetSlot_MayRespawn);
  EXPECT_EQ(bob.LastPosition.y, 100000000);
  EXPECT_EQ(bob.Aim.Target, 0);
  // Slot 0's count of kills of slot 1 goes with Bob, or the next player in slot 1 would inherit
  // it. Its own entry, 6, lies outside his row and column and stays.
  EXPECT_EQ(NetGame.Slots[0].KillsOfSlot[1], 0);
  EXPECT_EQ(NetGame.Slots[0].KillsOfSlot[0], 6);
}

// ------------------------------------------------------ system messages

TEST_F(Layer, SystemMessagesActOnlyWhereAndWhenTheyMay) {
  auto words = [](std::initializer_list<int32_t> ws) {
    std::string s;
    for (int32_t w : ws) s += I32(w);
    return s;
  };
  struct Case {
    const char* name;
    int networkMode, state;
    std::string message;
    int slotsAfter;        // occupied slots
    int modeAfter;         // Kez.NetworkMode
    const char* shown;
  };
  // Six words of four bytes, then 13 bytes of name: 12 characters and a terminator. The second
  // word is the new player's id, 7, and the third tells a player, 4, from a group, 5.
  const std::string created = words({3, 7, 4, 0, 24, 0}) + "Cy" + std::string(11, '\0');
  const std::vector<Case> cases = {
      {"a new player on the host", 1, 2, created, 3, 1, "Cy joined"},
      {"a new player on a client", 2, 2, created, 2, 2, nullptr},
      {"a new group", 1, 2, words({3, 7, 5}), 2, 1, nullptr},
      {"a name cut short", 1, 2, words({3, 7, 4, 0, 24, 0}) + "Cyrus", 3, 1, "Cyrus joined"},
      {"a removed player on the host", 1, 2, words({19, 2, 4}), 1, 1, nullptr},
      {"a removed player on a client", 2, 2, words({19, 2, 4}), 2, 2, nullptr},
      {"now the host, set-up", 2, 1, words({6}), 2, 1, "You host now"},
      {"now the host, game over", 2, 8, words({6}), 2, 1, "You host now"},
      {"now the host, after leaving", 2, 3, words({6}), 2, 2, nullptr},
      {"session lost", 2, 2, words({7}), 2, 2, "Session lost!!"},
      {"another kind", 2, 2, words({8, 1, 4}), 2, 2, nullptr},
      {"no data", 1, 2, "\x03\x00", 2, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Multiplayer_ResetLayer();
    MsgHistory_Reset();
    Shown().clear();
    // AsClient seats two players, hence the 2 in slotsAfter wherever nothing changes. It also sets
    // the network mode, so the case's own mode has to be written after it.
    AsClient(c.state);
    Kez.NetworkMode = c.networkMode;
    // The length goes with the bytes, so the name that is cut short ends after "Cyrus" with no
    // terminator counted in it.
    Multiplayer_HandleSystemMessage(c.message.data(), int(c.message.size()));
    int occupied = 0;
    for (const NetPlayerSlot& s : NetGame.Slots) occupied += s.DPID != 0;
    EXPECT_EQ(occupied, c.slotsAfter);
    EXPECT_EQ(Kez.NetworkMode, c.modeAfter);
    EXPECT_EQ(Shown(), c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    EXPECT_EQ(HistoryCount, c.shown ? 1 : 0);
  }
  // A lobbied client that becomes the host now hosts the lobbied game.
  LobbyLaunchFlag = 5;
  const std::string becameHost = words({6});
  Multiplayer_HandleSystemMessage(becameHost.data(), int(becameHost.size()));
  EXPECT_EQ(LobbyLaunchFlag, 1);
}

TEST_F(Layer, APlayersBlocksAreNeverTakenForSystemMessages) {
  HostGame("Ann");
  PeerMachine bob(Network, Clock);
  ASSERT_TRUE(bob.JoinGame("Bob"));
  Multiplayer_PumpIncoming();
  // The words of a player-created message, sent by a player.
  bob.Send(I32(3) + I32(7) + I32(4) + I32(0) + I32(24) + I32(0) + "Cy" + std::string(11, '\0'));
  Exchange({&bob});
  Multiplayer_PumpIncoming();
  // The bytes are the same as in the player-created case above, where they seat id 7. Here they
  // come from player 2, so the words alone must not be enough to fill a slot.
  EXPECT_EQ(Multiplayer_FindSlotById(7), -1);
  EXPECT_EQ(Multiplayer_FindSlotById(2), 1);
}

// --------------------------------------------------------------- flush

TEST_F(Layer, TheHostsStatusFollowsItsCadence) {
  PeerMachine bob(Network, Clock);
  HostWithBob(bob);
  NetGame.State = 1;
  // In set-up every flush; in play once a second at 30 frames a second.
  EXPECT_EQ(FlushesWith(bob, 3, NetMsg_GameStatus), (std::vector<int>{1, 2, 3}));
  NetGame.State = 2;
  EXPECT_EQ(FlushesWith(bob, 61, NetMsg_GameStatus), (std::vector<int>{1, 31, 61}));
  // After the game, every 2 s (32 frames a second here).
  NetGame.State = 8;
  // With the timer at 0 the first flush sends at once. A frame of 1/32 s is a whole number, 2048,
  // so 64 frames make exactly 2 s and the next sends fall on flushes 65 and 129.
  NetGame.StatusTimer = 0;
  FrameTime = UnscaledFrameTime = ONE_FIXED / 32;
  EXPECT_EQ(FlushesWith(bob, 129, NetMsg_GameStatus), (std::vector<int>{1, 65, 129}));
}

TEST_F(Layer, ScoreRowsComeEveryTwoSecondsAndTeamTotalsOnceAPass) {
  PeerMachine bob(Network, Clock);
  HostWithBob(bob, 1);
  FrameTime = UnscaledFrameTime = ONE_FIXED / 32;
  std::vector<std::vector<int>> rows;  // the control messages of each flush that had any
  for (int i = 1; i <= 64 * 3; ++i) {
    Multiplayer_FlushOutgoing();
    Net_GameSession().Poll();
    std::vector<int> got;
    for (const PeerMachine::Received& r : bob.Take()) {
      // Messages start at byte 10 of a received block, and each type's base size leads to the next
      // one. Rows are stored as 100 plus the slot, to keep them apart from the message type of the
      // totals.
      for (size_t at = 10; at < r.Bytes.size();) {
        const int type = uint8_t(r.Bytes[at]);
        if (type == NetMsg_ScoreRow) got.push_back(100 + uint8_t(r.Bytes[at + 1]));
        if (type == NetMsg_TeamScores) got.push_back(NetMsg_TeamScores);
        at += size_t(NetMsg_BaseSize(type));
      }
    }
    // Stores the flush, the first message if there were several, and the last. {64, 0, 101} is
    // slot 1's row alone on flush 64; {128, NetMsg_TeamScores, 100} is the totals followed by slot
    // 0's row.
    if (!got.empty()) rows.push_back({i, got.size() > 1 ? got[0] : 0, got.back()});
  }
  // Row of slot 1 (Bob) at 2 s, totals then slot 0 at 4 s, slot 1 at 6 s.
  EXPECT_EQ(rows, (std::vector<std::vector<int>>{{64, 0, 101}, {128, NetMsg_TeamScores, 100}, {192, 0, 101}}));
}

TEST_F(Layer, AnEmptyFrameSendsNothingAndEveryFlushEmptiesTheBlocks) {
  PeerMachine host(Network, Clock);
  ASSERT_TRUE(host.Host());
  ASSERT_TRUE(JoinPeer(host));
  // Empties the host's queue of the traffic that joining caused, so that the next Take shows only
  // what the flushes sent.
  host.Poll();
  host.Take();
  for (int i = 0; i < 3; ++i) Multiplayer_FlushOutgoing();
  Exchange({&host});
  EXPECT_TRUE(host.Take().empty());
  NetMsg_AddPlayerChoice();
  Multiplayer_FlushOutgoing();
  EXPECT_EQ(ReliableBlock.Used, NetBlockHeaderBytes);
  Exchange({&host});
  const std::vector<PeerMachine::Received> got = host.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Sender, 2);
  EXPECT_EQ(got[0].Bytes, Block({Msg(NetMsg_PlayerChoice, U8(0))}));
  // States 3 and 4 send nothing, and keep what their blocks hold.
  NetGame.State = 3;
  NetMsg_AddPlayerChoice();
  Multiplayer_FlushOutgoing();
  // The two bytes are the message type and the choice. They are still in the block because a flush
  // in state 3 neither sends nor empties it.
  EXPECT_EQ(ReliableBlock.Used, NetBlockHeaderBytes + 2);
}

TEST_F(Layer, ARateLimitedLinkKeepsItsMessagesBetweenSendsAndDropsTheOverflow) {
  PeerMachine bob(Network, Clock);
  HostWithBob(bob);
  // At 30 frames a second an interval of 1/15 s is two frames: the first flush sends, the second
  // holds back and the third sends. The long status timer keeps status messages out of the counts.
  NetGame.SendInterval = 4369;
  NetGame.StatusTimer = 100 * ONE_FIXED;
  Multiplayer_FlushOutgoing();  // sends; the next send is 1/15 s on
  Net_GameSession().Poll();
  bob.Take();
  const std::string line(253, 'x');
  // Eleven lines of 256 bytes fit in a block; the other nine are lost.
  for (int i = 0; i < 20; ++i) NetMsg_AddChat(line.c_str(), 0);
  // Eleven messages of 256 bytes take 2816 bytes, and a twelfth does not fit. It is dropped whole,
  // so the block never holds part of a message.
  EXPECT_EQ(ReliableBlock.Used, NetBlockHeaderBytes + 11 * 256);
  Multiplayer_FlushOutgoing();
  EXPECT_EQ(ReliableBlock.Used, NetBlockHeaderBytes + 11 * 256);
  Net_GameSession().Poll();
  EXPECT_TRUE(bob.Take().empty());
  Multiplayer_FlushOutgoing();
  Net_GameSession().Poll();
  const std::vector<int> types = bob.TakeTypes();
  EXPECT_EQ(Count(types, NetMsg_Chat), 11);
  EXPECT_EQ(Count(types, NetMsg_FrameTime), 1);
  EXPECT_EQ(ReliableBlock.Used, NetBlockHeaderBytes);
}

TEST_F(Layer, ASkirmishFillsAndEmptiesItsBlocksWithoutTheSessionLayer) {
  CaptureNetwork capture(Network.Machine(NetLoopbackIp));
  // The session now opens its sockets through the capture, which records what is opened and sent.
  // The printer is set afterwards so that it belongs to the session in use.
  Net_UseGameSession(&capture, &Clock);
  LineCapture lines;
  Net_GameSession().Printer = lines.Sink();
  NetGame.SkirmishMode = 1;
  ASSERT_EQ(DirectPlay_HostGame("Ann", "", 0, 0, 0), 1);
  for (int state : {1, 2, 8}) {
    NetGame.State = state;
    // Seventy frames are more than 2 s, so the status cadences of 1 s in play and 2 s after the
    // game both come round within the loop.
    for (int i = 0; i < 70; ++i) {
      Multiplayer_PumpIncomingInGame();
      NetMsg_AddChat("solo", 0);
      Multiplayer_FlushOutgoing();
      EXPECT_EQ(ReliableBlock.Used, NetBlockHeaderBytes);
    }
  }
  EXPECT_TRUE(lines.Lines().empty());
  EXPECT_TRUE(capture.Opened.empty());
  EXPECT_TRUE(capture.Sent.empty());
}

TEST_F(Layer, ALostHostIsReportedWhenASendFailsAndWhenTheSessionSaysSo) {
  PeerMachine host(Network, Clock);
  ASSERT_TRUE(host.Host());
  ASSERT_TRUE(JoinPeer(host));
  // The host gone without a word: the next send answers 12.
  Net_GameSession().RemovePeer(0, false);
  // An empty block is not sent, so without a message there would be no failed send and the loss
  // would go unnoticed.
  NetMsg_AddPlayerChoice();
  Multiplayer_FlushOutgoing();
  EXPECT_EQ(Shown(), std::vector<std::string>{"Connection lost!!"});
  EXPECT_STREQ(HistoryTexts[0], "Connection lost!!");

  Multiplayer_ResetLayer();
  Shown().clear();
  Net_UseGameSession(&Network.Machine(NetLoopbackIp), &Clock);
  host.Session().Shutdown();
  ASSERT_TRUE(host.Host());
  ASSERT_TRUE(JoinPeer(host));
  // With false, as above, the peer goes silently and only a failing send shows it. With true the
  // session queues its own loss message, which the next pump reports without any send.
  Net_GameSession().RemovePeer(0, true);
  Multiplayer_PumpIncoming();
  EXPECT_EQ(Shown(), std::vector<std::string>{"Session lost!!"});
}

// ---------------------------------------------------- the host's rules

TEST_F(Layer, TimeAndScoreLimitsReachedTogetherEndTheGameOnce) {
  PeerMachine bob(Network, Clock);
  HostWithBob(bob);
  NetGame.TimeLimit = 1;
  NetGame.ScoreLimit = 300;
  // One unit short of the minute, so the next pump crosses the time limit while Bob's score
  // already equals the score limit. Both rules are then met in the same call.
  NetGame.ElapsedTime = 60 * ONE_FIXED - 1;
  NetGame.Slots[1].Score = 300;
  Multiplayer_PumpIncomingInGame();
  EXPECT_EQ(NetGame.State, 8);
  // The hunted hold timer serves a second purpose here, as a wait of 3 s once the game is over.
  EXPECT_EQ(NetGame.HuntedHoldTimer, 3 * ONE_FIXED);
  for (int i = 0; i < 3; ++i) Multiplayer_PumpIncomingInGame();
  Net_GameSession().Poll();
  // Nothing in this test calls the flush, so the pump that ends the game must get the final scores
  // out itself. An ending repeated by the three later pumps would push the count above 5.
  EXPECT_EQ(Count(bob.TakeTypes(), NetMsg_FinalScores), 5);
}

TEST_F(Layer, TheLivesRuleEndsTheGameByGameType) {
  struct Player {
    int species;
    bool mayRespawn;
  };
  struct Case {
    const char* name;
    int gameType, livesLimit;
    std::vector<Player> players;
    bool ends;
  };
  // A last survivor ends the game only if there was someone to outlast: alone in a free for all,
  // or one side alone in a team game, play goes on. Co-op ends only when nobody may respawn, and a
  // lives limit of 0 turns the rule off. Sides are told apart by species.
  const std::vector<Case> cases = {
      {"free for all, one left of three", 0, 3, {{0, true}, {1, false}, {2, false}}, true},
      {"free for all, two left of three", 0, 3, {{0, true}, {1, true}, {2, false}}, false},
      {"free for all, alone", 0, 3, {{0, true}}, false},
      {"free for all, alone and out", 0, 3, {{0, false}}, true},
      {"teams, one side left", 1, 3, {{0, true}, {0, true}, {1, false}}, true},
      {"teams, two sides left", 1, 3, {{0, true}, {1, true}, {1, false}}, false},
      {"teams, one side in the game", 1, 3, {{0, true}, {0, false}}, false},
      {"co-op, someone left", 4, 3, {{0, false}, {0, true}}, false},
      {"co-op, nobody left", 4, 3, {{0, false}, {0, false}}, true},
      {"no lives limit", 0, 0, {{0, false}, {1, false}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Multiplayer_ResetLayer();
    AsHost(2);
    NetGame.GameType = c.gameType;
    NetGame.LivesLimit = c.livesLimit;
    for (size_t i = 0; i < c.players.size(); ++i) {
      NetPlayerSlot& s = Seat(int(i), DPID(i + 1), "P", c.players[i].species);
      // No player has the alive flag, yet some count as left. The rule looks at who may respawn.
      s.Flags = c.players[i].mayRespawn ? NetSlot_MayRespawn : 0;
    }
    Multiplayer_PumpIncomingInGame();
    EXPECT_EQ(NetGame.State, c.ends ? 8 : 2);
  }
}

TEST_F(Layer, TheInGamePumpKeepsTheClockAndTheSpectatorsView) {
  AsClient(2);
  NetGame.ElapsedTime = 0;
  Multiplayer_PumpIncomingInGame();
  EXPECT_EQ(NetGame.ElapsedTime, UnscaledFrameTime);
  for (int state : {1, 3, 4, 8}) {
    NetGame.State = state;
    Multiplayer_PumpIncomingInGame();
  }
  EXPECT_EQ(NetGame.ElapsedTime, UnscaledFrameTime);
  // Nine hours of play saturate instead of wrapping.
  NetGame.State = 2;
  // The clock counts 65536ths of a second, so it is full after 32768 s, about 9.1 hours. A frame
  // is far longer than 5 units, and a plain sum would turn negative and undo the time limit.
  NetGame.ElapsedTime = INT32_MAX - 5;
  Multiplayer_PumpIncomingInGame();
  EXPECT_EQ(NetGame.ElapsedTime, INT32_MAX);
  // Watching a player who is alive goes on; one who died or left, not.
  SpectatedDPID = 1;
  Multiplayer_PumpIncomingInGame();
  EXPECT_EQ(SpectatedDPID, 1);
  NetGame.Slots[0].Flags = NetSlot_MayRespawn;
  Multiplayer_PumpIncomingInGame();
  EXPECT_EQ(SpectatedDPID, 0);
  // No slot has id 7, which stands for a player who left.
  SpectatedDPID = 7;
  Multiplayer_PumpIncomingInGame();
  EXPECT_EQ(SpectatedDPID, 0);
}

TEST_F(Layer, TheHuntedSpeciesGoesToTheLowestScoreAndStaysFiveSeconds) {
  HostGame("Ann", 0, 3);
  PeerMachine bob(Network, Clock), cy(Network, Clock);
  ASSERT_TRUE(bob.JoinGame("Bob"));
  ASSERT_TRUE(cy.JoinGame("Cy"));
  Multiplayer_PumpIncoming();
  NetGame.State = 2;
  NetGame.StatusTimer = 100 * ONE_FIXED;
  NetGame.Slots[0].Score = 50;
  // Bob's score is far above the others, so he loses every comparison. Ann and Cy tie at 50, and
  // the lower slot wins.
  NetGame.Slots[1].Score = 1000000000;  // never chosen
  NetGame.Slots[2].Score = 50;
  bob.Take();
  Multiplayer_FlushOutgoing();
  Net_GameSession().Poll();
  std::vector<PeerMachine::Received> got = bob.Take();
  ASSERT_EQ(got.size(), 1u);
  // Ann, the first of the two lowest, becomes the Vorrak.
  EXPECT_NE(got[0].Bytes.find(Msg(NetMsg_HuntedTakeOver, I32(1))), std::string::npos);
  EXPECT_EQ(Kez.PlayerSpecies, 1);
  EXPECT_EQ(NetGame.HuntedHoldTimer, 5 * ONE_FIXED);
  // While the hold runs, and while someone plays the Vorrak, nobody else is chosen.
  NetGame.Slots[0].Species = 0;
  Multiplayer_FlushOutgoing();
  // The hold loses one frame per flush. Ann was put back to species 0, so only the running timer
  // prevents a new choice.
  EXPECT_EQ(NetGame.HuntedHoldTimer, 5 * ONE_FIXED - UnscaledFrameTime);
  NetGame.HuntedHoldTimer = 0;
  NetGame.Slots[2].Species = 1;
  Multiplayer_FlushOutgoing();
  Net_GameSession().Poll();
  // Covers both flushes since the last Take: the one under the hold and the one with Cy as the
  // Vorrak.
  EXPECT_EQ(Count(bob.TakeTypes(), NetMsg_HuntedTakeOver), 0);
}

TEST_F(Layer, EveryPickupComesBackEachTimeTheScoresPassAStep) {
  PeerMachine bob(Network, Clock);
  HostWithBob(bob);
  NetGame.StatusTimer = 100 * ONE_FIXED;
  NetGame.PickupRespawnScoreStep = 100;
  NetGame.Slots[0].Score = 150;
  NetGame.Slots[1].Score = 99;
  MsgHistory_Reset();
  std::vector<int> sent;
  for (int score : {249, 250, 260, 351}) {
    // Ann's 150 stays fixed and Bob makes up the rest, so score is the sum over all players.
    NetGame.Slots[1].Score = score - 150;
    Multiplayer_FlushOutgoing();
    Net_GameSession().Poll();
    sent.push_back(Count(bob.TakeTypes(), NetMsg_PickupRespawn));
  }
  EXPECT_EQ(sent, (std::vector<int>{1, 0, 0, 1}));
  // The mark is the sum rounded down to a step. 249 moves it from 0 to 200 with a single message
  // although two steps were passed, 250 and 260 stay below 300, and 351 moves it to 300.
  EXPECT_EQ(NetGame.PickupRespawnScoreMark, 300);
  EXPECT_EQ(HistoryCount, 2);
  EXPECT_EQ(HistoryEntries[0].TextId, 646);
}

}  // namespace
