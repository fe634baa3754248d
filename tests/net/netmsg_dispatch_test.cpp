// Message blocks: the walk over a received block, the sizes of the message
// types, the shared encodings, and the game-control messages as they are
// written and applied.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kez/bh_inanimate.h"
#include "kez/messages.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "net/gametypes.h"
#include "net/ghosts.h"
#include "net/mp_display.h"
#include "net/netmsg_block.h"
#include "platform/frametimer.h"
#include "support/netmsg_test_support.h"
#include "../kez/support/game_sounds.h"

using namespace kez_test;

namespace {

// The record's bytes, padding included, for comparisons byte for byte.
std::string RecordBytes() { return std::string(reinterpret_cast<const char*>(&NetGame), sizeof NetGame); }

// A player-choice message: species, subtype, started.
std::string Choice(int species, int subtype, int started = 0) {
  // Packs everything in one byte: species in bits 0 to 2, subtype in bits 3 to 6, started in bit
  // 7. Choice(2, 3) gives 2 + 24 = 26. The fields can hold species up to 7 and subtypes up to 15,
  // which lets tests send values outside the tables. A status row packs the same facts
  // differently.
  return Msg(NetMsg_PlayerChoice, U8(species | subtype << 3 | started << 7));
}

using Dispatch = NetGameTest;

// Each block ends with a choice of species 2 for Bob. It is applied only if the walk steps over
// everything before it by exactly the right number of bytes, so one wrong size shows up as an
// unchanged species.
TEST_F(Dispatch, TheWalkSizesEveryTypeAndReachesAPlayerChoiceAfterThem) {
  AsHost(1);
  Seat(1, 2, "Bob");
  struct Case {
    const char* name;
    std::vector<std::string> before;
  };
  std::vector<std::string> everyType;
  // Each type with a zero payload (the leaving message would empty Bob's slot).
  const int sizes[52] = {110, 2,  1,  45, 9,  15, 18, 1,  449, 58, 26, 27, 16, 5,  9,  13, 9,  9,
                         10,  9,  24, 33, 3,  17, 17, 29, 23,  9,  5,  10, 32, 11, 27, 11, 18, 9,
                         9,   5,  2,  5,  5,  1,  25, 1,  15,  13, 9,  10, 3,  13, 11, 18};
  // The sizes count the type byte, so the payload is one byte shorter and a size of 1 means no
  // payload. For types 12, 15 and 33 the zero payload clears the flags, so the table holds their
  // smallest sizes: 16, 13 and 11.
  for (int type = 0; type < 52; ++type)
    if (type != NetMsg_Leaving) everyType.push_back(Msg(type, std::string(size_t(sizes[type] - 1), '\0')));
  // The flagged rows carry their optional parts in full. Type 12 has 1 type byte, 10 fixed bytes,
  // 5 flags and 33 bytes of parts, 49 in all. The unknown types start at 52, the first number
  // after the table.
  const std::vector<Case> cases = {
      {"every type", everyType},
      // Type 10's 25 payload bytes are skipped unread, even when they look like messages.
      {"reserved", {Msg(NetMsg_Reserved, Choice(0, 1) + std::string(23, '\x07'))}},
      {"unknown types cost a byte", {U8(52), U8(200), U8(255), Msg(NetMsg_Nothing)}},
      {"type 12 with every part",
       {Msg(NetMsg_GhostDamage, std::string(10, 'i') + std::string(5, '\x01') + std::string(33, '\x01'))}},
      {"type 15 with both parts",
       {Msg(NetMsg_InanimateDamage, std::string(10, 'n') + "\x01\x01" + std::string(23, 'p'))}},
      {"type 33 with every part",
       {Msg(NetMsg_SectionDamage, std::string(6, 's') + std::string(4, '\x01') + std::string(31, 'p'))}},
      {"a chat line of 254 bytes without its NUL", {Msg(NetMsg_Chat, U8(0) + std::string(254, 'c'))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the species back to 0, so that the 2 expected below cannot be left over from the
    // previous case.
    NetGame.Slots[1].Species = 0;
    std::vector<std::string> messages = c.before;
    messages.push_back(Choice(2, 0));
    Receive(2, Block(messages));
    EXPECT_EQ(NetGame.Slots[1].Species, 2);
  }
}

TEST_F(Dispatch, MessageSizesFollowTheirFlagsAndTexts) {
  struct Case {
    std::string message;
    int size;
  };
  // Spreads the low five bits of f over five flag bytes, one byte each. The 64 bytes of slack keep
  // the message from being cut short, so the size follows from the flags alone.
  auto damage12 = [](int f) {
    std::string m = Msg(NetMsg_GhostDamage, std::string(10, '\0'));
    for (int bit = 0; bit < 5; ++bit) m += U8(f >> bit & 1);
    return m + std::string(64, '\0');
  };
  const std::vector<Case> cases = {
      {damage12(0), 16},  {damage12(1), 35},  {damage12(2), 20}, {damage12(4), 18}, {damage12(8), 18},
      {damage12(16), 22}, {damage12(31), 49},
      {Msg(NetMsg_InanimateDamage, std::string(10, '\0') + "\0\0" + std::string(40, '\0')), 13},
      {Msg(NetMsg_InanimateDamage, std::string(10, '\0') + "\x01\x01" + std::string(40, '\0')), 36},
      {Msg(NetMsg_SectionDamage, std::string(6, '\0') + std::string(4, '\0') + std::string(40, '\0')), 11},
      {Msg(NetMsg_SectionDamage, std::string(6, '\0') + std::string(4, '\x01') + std::string(40, '\0')), 42},
      {Msg(NetMsg_Chat, U8(0) + std::string(1, '\0')), 3},
      {Msg(NetMsg_Chat, U8(0) + std::string(253, 'a') + std::string(1, '\0') + "more"), 256},
      {Msg(NetMsg_Chat, U8(0) + std::string(300, 'a')), 256},
      {Msg(NetMsg_FinalScores, std::string(448, '\0')), 449},
      {U8(60), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(NetMsg_Size(reinterpret_cast<const uint8_t*>(c.message.data()), int(c.message.size())), c.size);
  }
  // Cut short: a fixed size, a flagged part or a text past the end.
  for (const std::string& cut : {Msg(NetMsg_FinalScores, std::string(447, '\0')), damage12(31).substr(0, 48),
                                 Msg(NetMsg_Chat, U8(0) + std::string(100, 'a'))})
    EXPECT_EQ(NetMsg_Size(reinterpret_cast<const uint8_t*>(cut.data()), int(cut.size())), -1);
}

// With all five flags set the type-12 message claims 49 bytes, but only 18 are there, counting the
// choice behind it. The walk has to stop at that point instead of trying the next byte as a new
// message.
TEST_F(Dispatch, AMessagePastTheEndIsNotAppliedAndEndsTheWalk) {
  AsHost(1);
  Seat(1, 2, "Bob");
  // A type-12 message whose flags claim more than is left hides a player choice.
  Receive(
      2, Block({Choice(1, 0), Msg(NetMsg_GhostDamage, std::string(10, '\0') + std::string(5, '\x01')) + Choice(2, 0)}));
  // Species 1 shows both halves of the rule: the choice before the bad message was applied and the
  // one hidden behind it was not.
  EXPECT_EQ(NetGame.Slots[1].Species, 1);
  // A chat line whose block ends before its NUL.
  Receive(2, Block({Msg(NetMsg_Chat, U8(0) + "no end") + Choice(2, 0)}));
  EXPECT_EQ(NetGame.Slots[1].Species, 1);
}

TEST_F(Dispatch, ShortBlocksAndBlocksOfAGameLeftChangeNothing) {
  AsHost(1);
  Seat(1, 2, "Bob");
  const std::string choice = Block({Choice(2, 3)});
  Receive(2, choice.substr(0, 10));
  Receive(2, std::string(3, '\0'));
  // The length claims 100 bytes but the pointer is null, so the pointer has to be checked before
  // anything is read.
  Multiplayer_HandleMessageBlock(2, nullptr, 100);
  for (int state : {3, 4}) {
    NetGame.State = state;
    Receive(2, choice);
  }
  EXPECT_EQ(NetGame.Slots[1].Species, 0);
  // The same block is accepted in state 1. This shows that the block itself was good and that
  // states 3 and 4 were what kept it out.
  NetGame.State = 1;
  Receive(2, choice);
  EXPECT_EQ(NetGame.Slots[1].CharacterSubtype, 3);
}

// ------------------------------------------------------------ encodings

TEST_F(Dispatch, PositionsOrientationsAndIdsTravelAsTheirEncodings) {
  NetMessageBlock& b = ReliableBlock;
  {
    // The 23 bytes are 1 for the type, 12 for the position, 6 for the orientation and 4 that the
    // test leaves unwritten and expects to travel as zero.
    NetMsgWriter w(b, NetMsg_AimPoint, 23);
    // Coordinates are limited to 4100000 either way, so 4100001 loses one unit and -5000000
    // becomes -4100000, while 123 passes unchanged.
    w.Position({4100001, -5000000, 123});
    // Angles travel in steps of 16 and wrap to 0 to 255: 4095 becomes 255, 16 becomes 1 and -1
    // becomes 255. Reading multiplies by 16 again, so 4095 comes back as 4080 and the low four
    // bits are lost.
    w.Orientation({4095, 16, -1});
  }
  const std::string bytes(reinterpret_cast<char*>(b.Bytes) + 10, 23);
  EXPECT_EQ(bytes, Msg(NetMsg_AimPoint, I32(4100000) + I32(-4100000) + I32(123) + I16(255) + I16(1) +
                                                          I16(255) + std::string(4, '\0')));
  NetMsgReader r(b.Bytes + 10, 23);
  const Vector p = r.Position();
  const Euler e = r.Orientation();
  EXPECT_EQ(p.x, 4100000);
  EXPECT_EQ(p.y, -4100000);
  EXPECT_EQ(e.x, 4080);
  EXPECT_EQ(e.y, 16);
  EXPECT_EQ(r.I32(), 0);
  EXPECT_TRUE(r.Ok());
  // The message is used up by now, so this read goes past its end. The reader records that in Ok()
  // and does not report it through the returned value.
  r.I32();
  EXPECT_FALSE(r.Ok());

  StrategyBlock sb{};
  // The object id is made from the last four name bytes, lowest byte first, so 78 56 34 12 reads
  // as 0x12345678. The first four bytes play no part.
  std::memcpy(sb.Name.bytes, "\x01\x02\x03\x04\x78\x56\x34\x12", 8);
  EXPECT_EQ(NetMsg_ObjectId(&sb), 0x12345678);
}

TEST_F(Dispatch, AProfileEqualToItsRowLeavesTheWireAndComesBackAsTheRow) {
  // The row that a bare id stands for is chosen by Kez.Difficulty, so the writer and the reader
  // must run under the same difficulty. Both passes check this with a different row of the same
  // ammunition.
  for (int difficulty : {0, 3}) {
    Kez.Difficulty = difficulty;
    // The two messages are read from fixed offsets below, so the block must start empty in each
    // pass.
    NetBlocks_Empty();
    const DamageProfile row = AmmoTemplates[7].Profiles[difficulty];
    DamageProfile odd = row;
    odd.Amount[5] = -3;
    odd.EffectBits = 0x7FF | 0xF000;  // bits above 10 do not travel
    for (const DamageProfile* p : {&row, static_cast<const DamageProfile*>(&odd)}) {
      // The size is needed before writing: type, two-byte id and profile flag, then the multiplier
      // flag, plus whatever the two optional parts take. Both parts cost nothing for the table row
      // with multiplier 1, which leaves 5 bytes. The odd profile with multiplier 3 takes 28.
      const int size =
          1 + 3 + NetMsg_ProfileBytes(*p) + 1 + NetMsg_MultiplierBytes(p == &row ? ONE_FIXED : 3 * ONE_FIXED);
      NetMsgWriter w(ReliableBlock, NetMsg_InanimateDamage, size);
      w.DamageId(*p);
      // Both flags go out before either part, because the reader has to know which parts follow
      // before it reads them.
      w.ProfileFlag(*p);
      w.MultiplierFlag(p == &row ? ONE_FIXED : 3 * ONE_FIXED);
      w.Profile(*p);
      w.Multiplier(p == &row ? ONE_FIXED : 3 * ONE_FIXED);
    }
    const uint8_t* m = ReliableBlock.Bytes + 10;
    ASSERT_EQ(ReliableBlock.Used, 10 + 5 + 28);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m), 5), Msg(NetMsg_InanimateDamage, I16(7) + U8(0) + U8(0)));
    EXPECT_EQ(m[5 + 3], 1);  // the odd profile travels
    for (int at : {0, 5}) {
      NetMsgReader r(m + at, at == 0 ? 5 : 28);
      const int id = r.I16();
      const bool full = r.U8() != 0;
      const bool scaled = r.U8() != 0;
      DamageProfile got;
      // For the first message no profile travels, and the reader rebuilds it from the table by id.
      // For the second one it takes the amounts and effect bits from the message itself.
      ASSERT_TRUE(r.Profile(id, full, &got));
      EXPECT_EQ(r.Multiplier(scaled), at == 0 ? ONE_FIXED : 3 * ONE_FIXED);
      const DamageProfile& want = at == 0 ? row : odd;
      EXPECT_EQ(std::memcmp(got.Amount, want.Amount, sizeof got.Amount), 0);
      EXPECT_EQ(got.EffectBits, want.EffectBits & 0x7FF);
      EXPECT_EQ(got.Id, 7);
      EXPECT_TRUE(r.Ok());
    }
  }
  // Without a full profile only the ammunition table's ids name one, and
  // 64 the flame's.
  const uint8_t none[4] = {NetMsg_InanimateDamage};
  DamageProfile got;
  for (int id : {-1, 63, 65, 32767}) EXPECT_FALSE(NetMsgReader(none, 4).Profile(id, false, &got)) << id;
  ASSERT_TRUE(NetMsgReader(none, 4).Profile(64, false, &got));
  EXPECT_EQ(std::memcmp(&got, &FlameDamageProfile, sizeof got), 0);
}

TEST_F(Dispatch, ABuilderWritesAWholeMessageOrNothing) {
  AsHost(1);
  // Leaves 109 free bytes, one fewer than a status needs. The 0xEE filling then shows that not
  // even a part of the message was written. The second try has exactly 110 and must fit.
  ReliableBlock.Used = NetBlockBytes - 109;
  std::memset(ReliableBlock.Bytes + ReliableBlock.Used, 0xEE, 109);
  NetMsg_AddGameStatus();
  EXPECT_EQ(ReliableBlock.Used, NetBlockBytes - 109);
  EXPECT_EQ(ReliableBlock.Bytes[NetBlockBytes - 1], 0xEE);
  ReliableBlock.Used = NetBlockBytes - 110;
  NetMsg_AddGameStatus();
  EXPECT_EQ(ReliableBlock.Used, NetBlockBytes);
  EXPECT_EQ(ReliableBlock.Bytes[NetBlockBytes - 110], NetMsg_GameStatus);
  // Even a one-byte message is refused once the block is full, and Used stays at the limit.
  NetMsg_AddLeaving();
  EXPECT_EQ(ReliableBlock.Used, NetBlockBytes);
}

// ---------------------------------------------------------- game status

TEST_F(Dispatch, TheStatusOfTheDefaultsIsLaidOutByteForByte) {
  AsHost(1);
  NetMsg_AddGameStatus();
  // Starts as all zeros, so the put calls list only the bytes that differ. Byte 0 stays zero
  // because the status message is type 0.
  std::string want(110, '\0');
  auto put = [&](int at, const std::string& bytes) { want.replace(size_t(at), bytes.size(), bytes); };
  put(1, I32(1));
  // The score limit, 1000000 or 0x0F4240, lowest byte first. A string made from this literal ends
  // at the zero, so three bytes are put and the fourth is already zero in want.
  put(51, "\x40\x42\x0F\x00");
  put(55, U8(255));
  put(56, U8(5));
  put(61, U8(40));
  put(68, "\x64\x96\x4B");
  put(71, "\x64\x01\x01");
  put(74, "\x4B\x64\x96");
  put(78, std::string(12, '\x01'));
  put(90, std::string(12, '\x08'));
  put(103, U8(3));
  put(107, "\x01\x01\x01");
  EXPECT_EQ(ReliableMessages(), want);
}

// A status from the host: slots (id, species, subtype, started) and a few
// settings; the rest as the defaults send them.
struct StatusSlot {
  DPID Id;
  int Species, Subtype, Started;
};
// Builds the whole message, type byte included. Slots take 6 bytes each from offset 1, so eight of
// them end at 48 and the game type follows at 49. A longer list would overwrite the settings.
std::string Status(const std::vector<StatusSlot>& slots, int seconds, int gameOver, int gameSpeed = 3,
                   int level = 7, int lighting = 1) {
  std::string m(110, '\0');
  for (size_t i = 0; i < slots.size(); ++i) {
    m.replace(1 + 6 * i, 4, I32(slots[i].Id));
    // The species has two bits here and the subtype the six above them, unlike the player choice.
    // Subtype 8 with species 0 gives 32.
    m[5 + 6 * i] = char(slots[i].Species | slots[i].Subtype << 2);
    m[6 + 6 * i] = char(slots[i].Started);
  }
  m[49] = 1;
  m[50] = char(level);
  m.replace(51, 4, I32(500));
  m[55] = 20;
  m.replace(66, 2, I16(seconds));
  m[103] = char(gameSpeed);
  m[104] = char(gameOver);
  m[105] = char(lighting);
  m[107] = 1;
  return m;
}

TEST_F(Dispatch, AClientTakesTheHostsStatus) {
  AsClient(1);
  // The game speed is taken while this is set and this client's own id is in the list. The first
  // status names only player 1 and leaves TimeScale alone; the second also names player 2 and
  // applies speed 0.
  NetGame.GameSpeedPending = 1;
  NetGame.Slots[1] = {};
  // Before this client is listed the game speed waits.
  Receive(1, Block({Status({{1, 0, 0, 0}}, 0, 0, 0)}));
  EXPECT_EQ(TimeScale, ONE_FIXED);
  Receive(1, Block({Status({{1, 0, 0, 1}, {2, 2, 0, 0}, {5, 0, 8, 0}}, 0, 0, 0)}));
  EXPECT_EQ(TimeScale, 45875);
  EXPECT_EQ(NetGame.Slots[1].DPID, 2);
  EXPECT_EQ(NetGame.Slots[1].Species, 2);
  EXPECT_EQ(NetGame.Slots[2].CharacterSubtype, 8);
  EXPECT_EQ(NetGame.Slots[0].Started, 1);
  EXPECT_EQ(NetGame.GameType, 1);
  EXPECT_EQ(NetGame.ScoreLimit, 500);
  EXPECT_EQ(NetGame.TimeLimit, 20);
  // The host's level is loaded here too; the lighting stays this machine's.
  EXPECT_EQ(NetGame.LevelNumber, 7);
  EXPECT_EQ(NetGame.LightingOption, 0);
  // Set back by hand, so that the next status, which carries speed 1, would show if it were
  // applied again.
  TimeScale = ONE_FIXED;
  Receive(1, Block({Status({{1, 0, 0, 1}, {2, 2, 0, 0}}, 0, 0, 1)}));
  EXPECT_EQ(TimeScale, ONE_FIXED);
  // The host's own copy is never overwritten by a status.
  Kez.NetworkMode = 1;
  Receive(1, Block({Status({{9, 0, 0, 0}}, 0, 0)}));
  EXPECT_EQ(NetGame.Slots[0].DPID, 1);
}

TEST_F(Dispatch, TheClientsClockFollowsTheHostOnlyWhenItDriftsMoreThanASecond) {
  AsClient(2);
  struct Case {
    int hostSeconds;
    Fixed mine, after;
  };
  // A gap of exactly one second is tolerated in both directions, so 11 and 9 against 10 leave the
  // clock alone. A gap of two, as with 12 and 8, sets it to the host's value.
  for (const Case& c : {Case{12, 10 * ONE_FIXED, 12 * ONE_FIXED}, Case{11, 10 * ONE_FIXED, 10 * ONE_FIXED},
                        Case{9, 10 * ONE_FIXED, 10 * ONE_FIXED}, Case{8, 10 * ONE_FIXED, 8 * ONE_FIXED}}) {
    NetGame.ElapsedTime = c.mine;
    Receive(1, Block({Status({{1, 0, 0, 1}, {2, 0, 0, 1}}, c.hostSeconds, 0)}));
    EXPECT_EQ(NetGame.ElapsedTime, c.after) << c.hostSeconds;
  }
}

TEST_F(Dispatch, TheGameOverByteEndsAndRestartsTheClientsRound) {
  AsClient(2);
  NetGame.Slots[1].Score = 40;
  // The end of a round moves the client to state 8 but keeps the scores, so they can still be
  // shown. They are cleared only when the byte goes back to 0.
  Receive(1, Block({Status({{1, 0, 0, 1}, {2, 0, 0, 1}}, 30, 1)}));
  EXPECT_EQ(NetGame.State, 8);
  EXPECT_EQ(NetGame.Slots[1].Score, 40);
  Receive(1, Block({Status({{1, 0, 0, 1}, {2, 0, 0, 1}}, 30, 0)}));
  EXPECT_EQ(NetGame.State, 2);
  EXPECT_EQ(NetGame.Slots[1].Score, 0);
  EXPECT_EQ(StartPositionSeed, 1);  // the new round's seed 0
  EXPECT_TRUE(Kez.StateFlags & RestartRequested);
}

TEST_F(Dispatch, AClientAnnouncesWhoJoinedEnteredAndLeft) {
  AsClient(2);
  NetGame.Slots[0].Started = 1;
  NetGame.Slots[1].Started = 1;
  // All three slots begin as started, so the status below differs from the record only in Cy's
  // slot and in the new player 9. Nothing else may be announced.
  Seat(2, 7, "Cy").Started = 1;
  // Cy leaves, 9 joins; names are not learnt from the session layer.
  Receive(1, Block({Status({{1, 0, 0, 1}, {2, 0, 0, 1}, {0, 0, 0, 0}, {9, 0, 0, 0}}, 0, 0)}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Cy left", " joined"}));
  EXPECT_STREQ(NetGame.Slots[3].Name, "");
  // Clears the shown lines but not the history, so HistoryCount goes on to 3: two lines from the
  // first status and one from the second.
  Shown().clear();
  Receive(1, Block({Status({{1, 0, 0, 1}, {2, 0, 0, 1}, {0, 0, 0, 0}, {9, 0, 0, 1}}, 0, 0)}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{" entered"}));
  EXPECT_EQ(HistoryCount, 3);
}

// ----------------------------------------------------- checks on senders

TEST_F(Dispatch, HostOnlyMessagesApplyOnlyFromTheHost) {
  struct Case {
    int type;
    std::string payload;
    bool applies;  // with a handler today
  };
  // A row with applies set to false must change nothing even when the host sends it. A type that
  // gets a handler with a visible effect needs its flag changed here.
  const std::vector<Case> cases = {
      {NetMsg_GameStatus, Status({{1, 0, 0, 1}, {2, 1, 0, 1}}, 50, 0).substr(1), true},
      {NetMsg_FinalScores, std::string(448, '\x03'), true},
      {NetMsg_ScoreRow, U8(1) + std::string(56, '\x02'), true},
      {NetMsg_LiftState, std::string(9, '\0'), false},
      {NetMsg_NewRound, I32(44), true},
      {NetMsg_PlacedObjects, std::string(9, '\0'), false},
      {NetMsg_OzrakChosen, I32(2) + I32(9), true},
      {NetMsg_ChosenPlayer, I32(2), true},
      {NetMsg_Countdown, U8(3), true},
      {NetMsg_LastMarine, I32(2), true},
      {NetMsg_HuntedTakeOver, I32(1), true},
      {NetMsg_PickupRespawn, "", true},
      {NetMsg_ScoreCell, U8(0) + U8(1) + I32(5) + I32(6) + I32(7), true},
      {NetMsg_SwitchStates, std::string(9, '\0'), false},
      {NetMsg_TeamScores, I32(1) + I32(2) + I32(3), true},
  };
  for (const Case& c : cases) {
    // Player 2 is this client itself and player 1 is the host. Each sender gets a freshly set up
    // client, so one delivery cannot affect the other.
    for (DPID sender : {2, 1}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << sender);
      AsClient(2);
      NetGame.ElapsedTime = 3 * ONE_FIXED;
      NetGame.GameType = 3;
      MsgHistory_Reset();
      Shown().clear();
      const std::string before = RecordBytes();
      Receive(sender, Block({Msg(c.type, c.payload)}));
      // The record alone is not enough: a countdown only shows a line and a pickup respawn only
      // adds to the history, so all three places are watched.
      const bool changed = before != RecordBytes() || !Shown().empty() || HistoryCount > 0;
      EXPECT_EQ(changed, sender == 1 && c.applies);
      Multiplayer_ResetLayer();
    }
  }
  // A player's choice is the host's to keep: a client ignores it.
  AsClient(2);
  const std::string choiceBefore = RecordBytes();
  Receive(1, Block({Choice(2, 4, 1)}));
  EXPECT_EQ(choiceBefore, RecordBytes());
  // No machine sends the leave-the-level message: not even the host's is obeyed.
  Multiplayer_ResetLayer();
  AsClient(2);
  // The flag is set first, so finding it still set afterwards means the message did not end the
  // main loop.
  Kez.StateFlags = MainLoopRunning;
  const std::string before = RecordBytes();
  Receive(1, Block({Msg(NetMsg_LeaveLevel)}));
  EXPECT_EQ(before, RecordBytes());
  EXPECT_TRUE(Kez.StateFlags & MainLoopRunning);
}

TEST_F(Dispatch, SpeciesAndCharactersOutsideTheTablesChangeNothing) {
  struct Case {
    const char* name;
    bool asHost;
    std::string message;
  };
  // Species go from 0 to 2 and subtypes from 0 to 8. The status rows also carry a time of 90
  // seconds, a game-over byte and valid slots, so they show that one bad slot rejects the whole
  // message and not just its own row.
  const std::vector<Case> cases = {
      {"choice species 3", true, Choice(3, 0, 1)},
      {"choice species 7", true, Choice(7, 0)},
      {"choice subtype 9", true, Choice(0, 9)},
      {"choice subtype 15", true, Choice(0, 15, 1)},
      {"status species 3", false, Msg(0, Status({{1, 0, 0, 1}, {2, 0, 0, 1}, {5, 3, 0, 0}}, 90, 1).substr(1))},
      {"status subtype 63", false, Msg(0, Status({{1, 0, 63, 1}}, 90, 1).substr(1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asHost) {
      AsHost(2);
      Seat(1, 2, "Bob");
    } else {
      AsClient(2);
    }
    const std::string before = RecordBytes();
    Receive(c.asHost ? 2 : 1, Block({c.message}));
    EXPECT_EQ(before, RecordBytes());
    Multiplayer_ResetLayer();
  }
}

// ----------------------------------------------------------------- chat

TEST_F(Dispatch, ChatLinesOfUpTo253CharactersAreSentAndShown) {
  AsClient(2);
  const std::string longest(253, 'w');
  // With the type, the audience byte and the NUL, 253 characters fill 256 bytes. The sender sees
  // the line at once behind the name, and that text is cut at 255: five characters of prefix leave
  // room for 250 letters.
  NetMsg_AddChat(longest.c_str(), 0);
  ASSERT_EQ(ReliableMessages().size(), 256u);
  EXPECT_EQ(ReliableMessages(), Msg(NetMsg_Chat, U8(0) + longest + std::string(1, '\0')));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0], ("Bob: " + longest).substr(0, 255));
  NetBlocks_Empty();
  // One character too many and an empty line are both refused, and neither is shown locally. State
  // 1 refuses even a valid line.
  for (const std::string& refused : {std::string(254, 'w'), std::string()}) NetMsg_AddChat(refused.c_str(), 1);
  NetGame.State = 1;
  NetMsg_AddChat("hello", 0);
  EXPECT_EQ(ReliableMessages(), "");
  EXPECT_EQ(Shown().size(), 1u);
  NetGame.State = 2;
  NetMsg_AddChat("team", 1);
  EXPECT_EQ(ReliableMessages(), Msg(NetMsg_Chat, U8(1) + "team" + std::string(1, '\0')));
}

TEST_F(Dispatch, ReceivedChatIsShownToItsAudience) {
  AsClient(2);
  Seat(2, 5, "Vee", 1);
  // The audience byte 1 limits a line to players of the sender's species. This client plays
  // species 0 like Ann, so it sees her team line but not the one from Vee, who has species 1. A
  // sender without a slot and an empty text are dropped for either audience.
  NetGame.Species = 0;
  struct Case {
    DPID sender;
    std::string message;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {1, Msg(NetMsg_Chat, U8(0) + "hi all" + std::string(1, '\0')), "Ann: hi all"},
      {1, Msg(NetMsg_Chat, U8(1) + "marines" + std::string(1, '\0')), "Ann: marines"},
      {5, Msg(NetMsg_Chat, U8(1) + "vorrak only" + std::string(1, '\0')), nullptr},
      {5, Msg(NetMsg_Chat, U8(0) + "to all" + std::string(1, '\0')), "Vee: to all"},
      {9, Msg(NetMsg_Chat, U8(0) + "no slot" + std::string(1, '\0')), nullptr},
      {1, Msg(NetMsg_Chat, U8(0) + std::string(1, '\0')), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(2));
    Shown().clear();
    Receive(c.sender, Block({c.message}));
    EXPECT_EQ(Shown(), c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
  }
  // 254 bytes without a NUL: not shown, and the walk goes on after them.
  Shown().clear();
  // The chat message ends after 256 bytes even without a NUL, so the countdown behind it is found
  // and its text is the only line shown.
  Receive(1, Block({Msg(NetMsg_Chat, U8(0) + std::string(254, 'x')), Msg(NetMsg_Countdown, U8(4))}));
  EXPECT_EQ(Shown(), std::vector<std::string>{"4..."});
}

TEST_F(Dispatch, ReceivedChatSoundsBySendersSpecies) {
  GameSoundsOn sounds({106, 107, 108});
  AsClient(2);
  // Indexed by species, and not in rising order: species 1 plays 108 and species 2 plays 107.
  const int heard[3] = {106, 108, 107};
  for (int species = 0; species < 3; ++species) {
    Seat(2, 5, "Vee", species);
    Receive(5, Block({Msg(NetMsg_Chat, U8(0) + "hey" + std::string(1, '\0'))}));
    EXPECT_EQ(sounds.Playing(), std::vector<int>{heard[species]}) << species;
    // Stops the sound, since otherwise it would still be in the list of playing sounds that the
    // next species is compared with.
    GameSound_HaltAll();
  }
}

// --------------------------------------------------------------- scores

TEST_F(Dispatch, ScoreRowsCellsTotalsAndFinalTablesReachTheClientsSlots) {
  AsClient(2);
  // After the slot number come eight kill counts, the score, the score against, three NPC kill
  // counts and the other deaths: 57 payload bytes, which makes the 58 of the size table.
  Receive(1, Block({Msg(NetMsg_ScoreRow, U8(1) + I32(1) + I32(2) + std::string(24, '\0') + I32(300) + I32(40) +
                                             I32(3) + I32(4) + I32(5) + I32(6))}));
  const NetPlayerSlot& bob = NetGame.Slots[1];
  EXPECT_EQ(bob.KillsOfSlot[0], 1);
  EXPECT_EQ(bob.KillsOfSlot[1], 2);
  EXPECT_EQ(bob.Score, 300);
  EXPECT_EQ(bob.ScoreAgainst, 40);
  EXPECT_EQ(bob.NpcKills[2], 5);
  EXPECT_EQ(bob.OtherDeaths, 6);
  const std::string before = RecordBytes();
  // Slot 9 is outside the eight slots in a row and in a cell. In a cell the value 8 is allowed as
  // the killer but not as the victim.
  Receive(1, Block({Msg(NetMsg_ScoreRow, U8(9) + std::string(56, '\x05')),
                    Msg(NetMsg_ScoreCell, U8(9) + U8(1) + I32(5) + I32(6) + I32(7)),
                    Msg(NetMsg_ScoreCell, U8(0) + U8(8) + I32(5) + I32(6) + I32(7))}));
  EXPECT_EQ(before, RecordBytes());
  // A cell holds killer, victim, kill count, the killer's new score and the victim's new score
  // against. Killer 8 stands for no player: the count 21 goes to the victim's OtherDeaths, and 99
  // is ignored because there is no killer's row to put it in.
  Receive(1, Block({Msg(NetMsg_ScoreCell, U8(0) + U8(1) + I32(11) + I32(12) + I32(13)),
                    Msg(NetMsg_ScoreCell, U8(8) + U8(0) + I32(21) + I32(99) + I32(23)),
                    Msg(NetMsg_TeamScores, I32(-5) + I32(6) + I32(7))}));
  EXPECT_EQ(NetGame.Slots[0].KillsOfSlot[1], 11);
  EXPECT_EQ(NetGame.Slots[0].Score, 12);
  EXPECT_EQ(NetGame.Slots[0].ScoreAgainst, 23);
  EXPECT_EQ(NetGame.Slots[0].OtherDeaths, 21);
  EXPECT_EQ(bob.ScoreAgainst, 13);
  EXPECT_EQ(NetGame.TeamScores[0], -5);
  EXPECT_EQ(NetGame.TeamScores[2], 7);

  // The host's builders write the same rows.
  NetGame.Slots[3].KillsOfSlot[2] = 8;
  NetGame.Slots[3].OtherDeaths = 2;
  NetGame.Slots[2].ScoreAgainst = -100;
  NetMsg_AddScoreCell(3, 2);
  NetMsg_AddScoreCell(8, 3);
  // Writes nothing, as 9 names neither a slot nor the no-player row; the two cells before it are
  // the whole output.
  NetMsg_AddScoreCell(9, 3);
  EXPECT_EQ(ReliableMessages(), Msg(NetMsg_ScoreCell, U8(3) + U8(2) + I32(8) + I32(0) + I32(-100)) +
                                    Msg(NetMsg_ScoreCell, U8(8) + U8(3) + I32(2) + I32(0) + I32(0)));
  NetBlocks_Empty();
  NetMsg_AddFinalScores();
  const std::string table = ReliableMessages();
  // The table is 1 type byte, 8 by 8 kill counts in 256 bytes, then six columns of eight values.
  // Slot 3's kills of slot 2 are therefore at 1 + 96 + 8 = 105, and the scores start at 257.
  ASSERT_EQ(table.size(), 449u);
  EXPECT_EQ(table.substr(1 + 3 * 32 + 2 * 4, 4), I32(8));   // slot 3's kills of slot 2
  EXPECT_EQ(table.substr(257 + 4 * 1, 4), I32(300));         // Bob's score
  Receive(1, Block({table}));
  EXPECT_EQ(NetGame.State, 8);
}

TEST_F(Dispatch, FrameTimesAddUpInTheSendersPlayTime) {
  AsClient(2);
  NetGame.Slots[0].PlayTime = -10;
  // The 16 bits are read as unsigned, so 0xFFFF adds 65535 and does not take one away. Times from
  // a sender without a slot, and times arriving in state 8, are not counted.
  Receive(1, Block({Msg(NetMsg_FrameTime, I16(0xFFFF)), Msg(NetMsg_FrameTime, I16(0x10))}));
  EXPECT_EQ(NetGame.Slots[0].PlayTime, -10 + 0xFFFF + 0x10);
  Receive(9, Block({Msg(NetMsg_FrameTime, I16(5))}));
  NetGame.State = 8;
  Receive(1, Block({Msg(NetMsg_FrameTime, I16(5))}));
  EXPECT_EQ(NetGame.Slots[0].PlayTime, -10 + 0xFFFF + 0x10);
  // Only the low 16 bits travel, so 0x12345 is sent as 0x2345, and the accumulator is set to zero
  // as a whole.
  FrameTimeAccumulator = 0x12345;
  NetMsg_AddFrameTime();
  EXPECT_EQ(ReliableMessages(), Msg(NetMsg_FrameTime, I16(0x2345)));
  EXPECT_EQ(FrameTimeAccumulator, 0);
}

// ------------------------------------------------------ deaths and leaving

TEST_F(Dispatch, TheLocalDeathNamesItsCauseAndShowsItsText) {
  struct Case {
    const char* name;
    DPID attacker;
    int ammo;
    DPID killer;
    int cause;
    const char* text;
  };
  // The killer travels only if the attacker holds a slot, so attacker 9 becomes 0. In the fall Bob
  // is still sent as killer, but the cause decides the text. A death by one's own hand sends the
  // player's own id with cause 0.
  const std::vector<Case> cases = {
      {"by Bob", 2, 0, 2, 1, "Ann killed by Bob \xB1"},
      {"own hand", 1, 6, 1, 0, "Ann died"},
      {"nobody", 0, 6, 0, 0, "Ann died"},
      {"a player without a slot", 9, 0, 0, 0, "Ann died"},
      {"a fall", 2, 35, 2, 3, "Ann fell"},
      {"the level", 0, 37, 0, 4, "Ann met the level"},
      {"a creature", 0, 42, 0, 5, "Ann met a creature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AsHost(2);
    Seat(1, 2, "Bob", 1);
    Shown().clear();
    NetBlocks_Empty();
    LastAttackerDPID = c.attacker;
    DamageProfile blow{};
    blow.Id = c.ammo;
    StrategyBlock corpse{};
    // The last four name bytes are the object id, here 42, which must come first in the message.
    std::memcpy(corpse.Name.bytes + 4, "\x2A\0\0\0", 4);
    NetMsg_AddPlayerKilled(&corpse, &blow);
    // The weapon glyph is sent even when the text does not show it: ammunition 6 sends 139, yet
    // the line reads only that Ann died.
    const int glyph = c.ammo == 0 ? 177 : c.ammo == 6 ? 139 : 0;
    // The host books the kill at once: its score cell follows.
    const std::string killed = Msg(NetMsg_PlayerKilled, I32(42) + I32(c.killer) + I32(0) + I32(c.cause) + U8(glyph));
    EXPECT_EQ(ReliableMessages().substr(0, killed.size()), killed);
    EXPECT_EQ(ReliableMessages().substr(killed.size(), 1), U8(NetMsg_ScoreCell));
    EXPECT_EQ(Shown(), std::vector<std::string>{c.text});
  }
  NetBlocks_Empty();
  NetGame.State = 8;
  // Both pointers are null, so in state 8 the function must return before it looks at the corpse
  // or the blow.
  NetMsg_AddPlayerKilled(nullptr, nullptr);
  EXPECT_EQ(ReliableMessages(), "");
}

TEST_F(Dispatch, AnotherPlayersDeathNeedsItsGhostAndSaneFields) {
  AsClient(2);
  Seat(2, 5, "Vee", 1);
  StrategyBlock_InitPool();
  StrategyBlock* ghost = StrategyBlock_Take();
  ASSERT_NE(ghost, nullptr);
  NetGhostData data{};
  data.Owner = 5;
  // The message is tied to a body through Owner, which must match the sender. Player 1 has a slot
  // but no ghost here, so a death reported by that player shows nothing.
  data.ObjectId = -1;
  data.Kind = GhostKind_Vorrak;
  ghost->BehaviourType = 40;
  ghost->DataPtr = &data;
  struct Case {
    DPID sender;
    int species, cause;
    const char* shown;
  };
  for (const Case& c : {Case{5, 1, 0, "Vee killed by Ann"}, Case{5, 1, 4, "Vee met the level"},
                        Case{5, 3, 1, nullptr}, Case{5, 1, 6, nullptr}, Case{5, -1, 1, nullptr},
                        Case{1, 0, 1, nullptr} /* Ann has no ghost here */}) {
    SCOPED_TRACE(testing::Message() << c.species << " " << c.cause);
    // A death turns the ghost into a corpse: each case starts alive.
    data.ObjectId = -1;
    data.Kind = GhostKind_Vorrak;
    Shown().clear();
    Receive(c.sender, Block({Msg(NetMsg_PlayerKilled, I32(77) + I32(1) + I32(c.species) + I32(c.cause) + U8(0))}));
    EXPECT_EQ(Shown(), c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
  }
  // The data lives on this test's stack, so the block must let go of it before the pool is set up
  // again.
  ghost->DataPtr = nullptr;
  StrategyBlock_InitPool();
}

TEST_F(Dispatch, ALeavingPlayersSlotIsEmptiedInEveryState) {
  for (int state : {1, 2, 8}) {
    AsClient(state);
    // Kills are kept by slot number, so the leaver's row and the others' counts against that slot
    // must both be cleared. Otherwise the next player to take slot 2 would inherit them.
    Seat(2, 5, "Vee").KillsOfSlot[2] = 3;
    NetGame.Slots[0].KillsOfSlot[2] = 4;
    Shown().clear();
    Receive(5, Block({Msg(NetMsg_Leaving)}));
    EXPECT_EQ(NetGame.Slots[2].DPID, 0);
    EXPECT_EQ(NetGame.Slots[0].KillsOfSlot[2], 0);
    EXPECT_EQ(NetGame.Slots[2].LastPosition.y, 100000000);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Vee left"});
    Multiplayer_ResetLayer();
  }
}

// ------------------------------------------------ rounds, turns, pickups

TEST_F(Dispatch, TheHostsRoundTurnAndPickupMessagesAct) {
  AsClient(2);
  NetGame.GameType = 2;
  Seat(2, 5, "Vee");
  // The value 255 is not shown as a number like the 4 in the chat test, but as the two notices
  // checked below.
  Receive(1, Block({Msg(NetMsg_Countdown, U8(255))}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Ozrak soon", "Host chooses"}));
  Shown().clear();
  // Player 8 has no slot, so the last of the three messages shows no line.
  Receive(1,
          Block({Msg(NetMsg_ChosenPlayer, I32(5)), Msg(NetMsg_LastMarine, I32(2)), Msg(NetMsg_ChosenPlayer, I32(8))}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Vee next Ozrak", "Bob last marine"}));
  // Sets the chosen player's species to 2 and carries the seed for the start positions. A seed of
  // 321 is used as it is, while the 0 sent by the new round below turns into 1.
  Receive(1, Block({Msg(NetMsg_OzrakChosen, I32(5) + I32(321))}));
  EXPECT_EQ(NetGame.Slots[2].Species, 2);
  EXPECT_EQ(NetGame.Slots[1].Species, 0);
  EXPECT_EQ(StartPositionSeed, 321);
  Receive(1, Block({Msg(NetMsg_HuntedTakeOver, I32(5))}));
  EXPECT_EQ(NetGame.HuntedHoldTimer, 5 * ONE_FIXED);
  MsgHistory_Reset();
  Receive(1, Block({Msg(NetMsg_PickupRespawn)}));
  EXPECT_EQ(HistoryCount, 1);
  EXPECT_EQ(HistoryEntries[0].TextId, 646);
  NetGame.Slots[1].Score = 70;
  Receive(1, Block({Msg(NetMsg_NewRound, I32(0))}));
  EXPECT_EQ(NetGame.Slots[1].Score, 0);
  EXPECT_EQ(StartPositionSeed, 1);
  // Outside play the countdown, turns and pickups wait for the next round.
  NetGame.State = 1;
  Shown().clear();
  MsgHistory_Reset();
  Receive(1, Block({Msg(NetMsg_Countdown, U8(3)), Msg(NetMsg_PickupRespawn), Msg(NetMsg_NewRound, I32(6))}));
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(HistoryCount, 0);
  EXPECT_EQ(StartPositionSeed, 1);
}

// ------------------------------------------------------------ the texts

TEST_F(Dispatch, PlaceholdersBecomeNamesOrAreDropped) {
  struct Case {
    const char* text;
    const char* second;
    const char* want;
  };
  // The digits 1 to 9 mark a placeholder, which vanishes when it has no name, so %3 and %9
  // disappear. A percent sign before 0, a letter, a blank or the end is ordinary text and stays.
  for (const Case& c : {Case{"%1 / %2 / %3", "Bob", "Ann / Bob / "}, Case{"%2 got %1", nullptr, " got Ann"},
                        Case{"100% sure %", "Bob", "100% sure %"}, Case{"%0%9%a", "Bob", "%0%a"}})
    EXPECT_STREQ(Multiplayer_FormatText(c.text, "Ann", c.second), c.want) << c.text;
  const std::string longText(400, 'x');
  // The result is cut at 255 characters, however long the text is.
  EXPECT_EQ(std::strlen(Multiplayer_FormatText(longText.c_str(), "Ann", nullptr)), 255u);
}

TEST_F(Dispatch, GameSettingsAreNumberedFromTheGameType) {
  struct Case {
    int k;
    int32_t* field;
  };
  // Compares addresses, not values, so a number that leads to the wrong field is caught even if
  // both fields hold the same value. The rows sit at the edges of the arrays. Number 54 is a gap
  // inside the range, and 63 and -1 lie outside it, so all three give null.
  for (const Case& c :
       {Case{0, &NetGame.GameType}, Case{33, &NetGame.AllowWeapon[0]}, Case{37, &NetGame.AllowWeapon[4]},
        Case{38, &NetGame.LevelOptions[0]}, Case{42, &NetGame.LevelOptions[4]}, Case{43, &NetGame.AllowWeaponMore[0]},
        Case{44, &NetGame.AllowWeaponMore[1]}, Case{45, &NetGame.LivesLimit}, Case{50, &NetGame.PickupRespawnScoreStep},
        Case{51, &NetGame.PickupRespawnTime}, Case{57, &NetGame.GameSpeed}, Case{62, &NetGame.AllowPistols},
        Case{54, nullptr}, Case{63, nullptr}, Case{-1, nullptr}})
    EXPECT_EQ(NetGame_Setting(c.k), c.field) << c.k;
}

}  // namespace
