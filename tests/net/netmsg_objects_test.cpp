// Player, object, damage and effect messages as they are written from the
// local objects and applied to the other machines' ghosts and to the local
// objects they name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_projectile.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/psndproj.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "net/gametypes.h"
#include "net/ghosts.h"
#include "net/netmsg_block.h"
#include "npc/bh_ozrak.h"
#include "platform/frametimer.h"
#include "support/netmsg_test_support.h"
#include "../engine/support/one_room_level.h"

using namespace kez_test;

namespace {

// Leaves out the block header, so index 0 is the first message's type byte and the offsets used
// below count from there. The end is taken from Used, since the bytes behind it are not part of
// the block.
std::string Unreliable() {
  return std::string(reinterpret_cast<const char*>(UnreliableBlock.Bytes) + NetBlockHeaderBytes,
                     size_t(UnreliableBlock.Used - NetBlockHeaderBytes));
}

std::string PosOri(int32_t x, int32_t y, int32_t z, int ex = 0, int ey = 0, int ez = 0) {
  // Place and angles alternate axis by axis: four bytes of position, two of angle, 18 bytes in
  // all. Angles are in sixteenths of the engine's units, so a caller passes 512 >> 4 for an angle
  // of 512.
  return I32(x) + I16(ex) + I32(y) + I16(ey) + I32(z) + I16(ez);
}

// A full player state: species bits, position, alive, velocity / 100, the
// status switch, orientation y and elevation.
std::string PlayerState(int bits, int32_t x, int alive, int vx = 0, int status = 0, int ey = 0, int elevation = 0) {
  // The message is 45 bytes long. Counted from the type byte, the animation code is at 20, the
  // weapon at 21, the elevation at 24, the alive byte at 29, the status switch at 33 and the
  // velocity at 38.
  return Msg(NetMsg_PlayerState, U8(bits) + PosOri(x, 0, 0, 0, ey) + U8(0) + U8(7) + I16(0) + I16(elevation) + U8(0) +
                                     U8(0) + U8(0) + U8(alive) + U8(0) + U8(0) + U8(1) + U8(status) + U8(0) + U8(31) +
                                     U8(0) +
                                     U8(1) + I16(vx) + I16(0) + I16(0) + U8(0));
}

// Tests both directions of the object messages. On the way out a local block is filled in, a
// NetMsg_Add function writes it and the bytes are compared; on the way in Receive hands a block to
// the layer under a sender's id and the ghosts or the local player are examined. AsHost and
// AsClient change this machine's role, so one test can write a message and then read it as another
// machine. Ghosts are found by owner and object id, with -1 for the player's own body.
class NetObjects : public NetGameTest {
 protected:
  void SetUp() override {
    NetGameTest::SetUp();
    StrategyBlock_InitPool();
    DynBlock_InitPool();
    status_ = PlayerStatus{};
    // A weapon id of -1 marks an empty slot. Only slot 0 holds a weapon, number 7, which is the 7
    // in the player states built above.
    for (WeaponSlot& s : status_.Slots) s.WeaponId = -1;
    status_.Slots[0].WeaponId = 7;
    status_.Status = PlayerStatus_Alive;
    // The global points into this fixture, so TearDown has to clear it before the fixture is gone.
    PlayerStatusPtr = &status_;
    // The local player has no display block here unless a case gives it one.
    PlayerDisplayBlock = nullptr;
    player_ = StrategyBlock_Take();
    player_->BehaviourType = 1;
    player_->DynPtr = DynBlock_Take(DynTemplate_Player);
    ExtrapolateMovement = 1;
    // Ghosts are made only inside a module.
    ASSERT_TRUE(room_.Build("ROOM", -1, {-5000000, -5000000, -5000000}, {5000000, 5000000, 5000000}));
  }
  void TearDown() override {
    // The blocks go back first, while the data they may point to still exists. The services are
    // reset as well, because a test may have put its own function in Flow.
    StrategyBlock_DestroyAll();
    PlayerStatusPtr = nullptr;
    PlayerDisplayBlock = nullptr;
    Flow_ResetServices();
    NetGameTest::TearDown();
  }

  // The ghost of (owner, id), made the way a received message makes one.
  static StrategyBlock* Ghost(DPID owner, int32_t id, int kind) {
    const Vector at{};
    const Euler e{};
    return NetGhost_Create(owner, id, kind, 255, 0, &at, &e);
  }
  static const NetGhostData& Data(const StrategyBlock* ghost) {
    return *static_cast<const NetGhostData*>(ghost->DataPtr);
  }
  // A removed ghost is only marked and can still be found until StrategyBlock_RemoveMarked runs,
  // so tests check the mark and not its absence.
  static bool Going(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }

  PlayerStatus status_{};
  StrategyBlock* player_ = nullptr;
  engine_test::OneRoomLevel room_;
};

// --------------------------------------------------------- player states

TEST_F(NetObjects, AFullPlayerStateIsLaidOutByteForByteAndClampedOnTheWay) {
  AsHost(2);
  // Three values share one byte: the species in the low two bits, the next species from bit 2 and
  // the subtype from bit 4. Here that is 1 + 8 + 48 = 57.
  Kez.PlayerSpecies = 1;
  NetGame.NextSpecies = 2;
  NetGame.CharacterSubtype = 3;
  status_.Slots[0].State = 1;
  status_.ViewPitch = 100;
  DynBlock* d = player_->DynPtr;
  // Both coordinates lie outside the range that is sent and come out as 4100000 and -4100000; the
  // 7 passes unchanged.
  d->Position = {5000000, -5000000, 7};
  // Angles lose their low four bits: 4095 / 16 gives 255 and 16 / 16 gives 1. On the other side
  // 255 * 16 is 4080, not 4095.
  d->Angles = {4095, 16, 0};
  // Velocity travels in hundreds, cut towards zero: 12345 becomes 123 and -200 becomes -2.
  d->Velocity = {12345, -200, 0};
  d->Flags = DynFlag_WorldGravity;
  NetMsg_AddPlayerState(player_);
  const std::string want =
      Msg(NetMsg_PlayerState, U8(1 | 2 << 2 | 3 << 4) + PosOri(4100000, -4100000, 7, 255, 1, 0) + U8(2) + U8(7) +
                                  I16(0) + I16(100) + U8(1) + U8(1) + U8(0) + U8(1) + U8(0) + U8(0) + U8(1) + U8(0) +
                                  U8(0) + U8(31) + U8(0) + U8(1) + I16(123) + I16(-2) + I16(0) + U8(0));
  ASSERT_EQ(want.size(), 45u);
  EXPECT_EQ(Unreliable(), want);
  EXPECT_EQ(NetGame.Slots[0].Species, 2);  // the sender keeps its next species

  // On a machine that sees it: a Vorrak ghost at the clamped place, the
  // angle 4095 back as 4080.
  AsClient(2);
  Seat(2, 5, "Vee", 1);
  // The bytes just written are played back as if player 5 had sent them, so writer and reader are
  // held to the same layout.
  Receive(5, Block({want}));
  StrategyBlock* ghost = NetGhost_Find(5, -1);
  ASSERT_NE(ghost, nullptr);
  // The ghost takes the species being played, 1, while the slot takes the next one, 2. Mixing them
  // up would show the player as a species not yet in play.
  EXPECT_EQ(Data(ghost).Kind, GhostKind_Vorrak);
  EXPECT_EQ(ghost->DynPtr->Position.x, 4100000);
  EXPECT_EQ(ghost->DynPtr->Position.y, -4100000);
  EXPECT_EQ(ghost->DynPtr->Angles.x, 4080);
  EXPECT_EQ(NetGame.Slots[2].Species, 2);
  EXPECT_EQ(NetGame.Slots[2].CharacterSubtype, 3);
}

TEST_F(NetObjects, ARateLimitedPlayerSendsShortStatesUntilSomethingChanges) {
  AsHost(2);
  // Short states are used only when an interval is set. The last step of this test puts it back to
  // 0 and gets a full state again.
  NetGame.SendInterval = ONE_FIXED / 15;
  DynBlock* d = player_->DynPtr;
  // Types 3, 4 and 5 are the full state, the short one and the short one with a turn. Only the
  // blocks are emptied between calls; what the layer remembers of the last state sent carries
  // over, so the order of the steps matters.
  auto sent = [&] {
    NetBlocks_Empty();
    NetMsg_AddPlayerState(player_);
    return TypesIn(std::string(reinterpret_cast<const char*>(UnreliableBlock.Bytes), size_t(UnreliableBlock.Used)));
  };
  using T = std::vector<int>;
  EXPECT_EQ(sent(), T{3});
  EXPECT_EQ(sent(), T{4});  // standing still
  d->Angles.y += 64;
  EXPECT_EQ(sent(), T{5});  // turned
  // The turn was sent once, and the new angle is now the one to compare with, so standing still
  // gives the shortest form again.
  EXPECT_EQ(sent(), T{4});
  PlayerStateClock += ONE_FIXED / 4;
  EXPECT_EQ(sent(), T{3});  // a quarter second of game time
  d->Position.x += 100;
  EXPECT_EQ(sent(), T{4});
  // Distance is measured from the last full state, not from the last message. The short state at
  // 100 units did not move that point, so one more unit makes 101 and is too far.
  d->Position.x += 1;
  EXPECT_EQ(sent(), T{3});  // 101 units from the last full state
  status_.Slots[0].WeaponId = 2;
  EXPECT_EQ(sent(), T{3});  // another weapon
  // While an impulse acts, or with extrapolation off, others cannot work out the movement from the
  // last state, so it is sent in full.
  d->Impulse.y = 5;
  EXPECT_EQ(sent(), T{3});
  d->Impulse = {};
  ExtrapolateMovement = 0;
  EXPECT_EQ(sent(), T{3});
  ExtrapolateMovement = 1;
  NetGame.SendInterval = 0;
  EXPECT_EQ(sent(), T{3});
}

TEST_F(NetObjects, ARateLimitedCreatureSkipsStatesWhileItKeepsItsCourse) {
  AsHost(2);
  NetGame.SendInterval = ONE_FIXED / 15;
  OzrakStatus ozrak{};
  ozrak.Kind = 1;
  StrategyBlock* sb = StrategyBlock_Take();
  sb->BehaviourType = 4;
  sb->DataPtr = &ozrak;
  DynBlock* d = sb->DynPtr = DynBlock_Take(DynTemplate_Projectile);
  d->Velocity = {0, 0, 3000};
  auto sent = [&] {
    NetBlocks_Empty();
    NetMsg_AddCreatureState(sb);
    // A creature state is 32 bytes. When the state is skipped nothing is written, and the string
    // is empty.
    return Unreliable().size() == 32;
  };
  EXPECT_TRUE(sent());  // the first state always goes
  EXPECT_FALSE(sent());
  d->Velocity.z += 500;
  EXPECT_FALSE(sent());  // 500 faster is not enough
  // The comparison is with the last state sent, at 3000, and not with the last call: 500 and then
  // 501 more make 1001. Otherwise slow changes could add up without ever being sent.
  d->Velocity.z += 501;
  EXPECT_TRUE(sent());
  d->Angles.y = 200;  // about 17.6 degrees: a dot product near 62500
  EXPECT_TRUE(sent());
  // Compared with the 200 just sent, this is a turn of about 8.8 degrees and small enough to skip.
  // Compared with the first angle, 0, it would be over 26 degrees and would be sent.
  d->Angles.y = 300;  // 100 more: near 65000
  EXPECT_FALSE(sent());
  PlayerStateClock += ONE_FIXED / 4;
  EXPECT_TRUE(sent());  // a quarter second of game time
  d->Impulse.x = 1;
  EXPECT_TRUE(sent());
  // An impulse forces a state on every call, not only on the one where it appears.
  EXPECT_TRUE(sent());
  d->Impulse = {};
  EXPECT_FALSE(sent());
  ExtrapolateMovement = 0;
  EXPECT_TRUE(sent());
  ExtrapolateMovement = 1;
  NetGame.SendInterval = 0;
  EXPECT_TRUE(sent());
  // ozrak lives on this test's stack, and TearDown destroys the block after the test has returned.
  sb->DataPtr = nullptr;
}

TEST_F(NetObjects, PlayerGhostsFollowSpeciesLifeAndVelocity) {
  AsClient(2);
  Seat(2, 5, "Vee", 0);
  Receive(5, Block({PlayerState(0, 100, 1)}));
  StrategyBlock* marine = NetGhost_Find(5, -1);
  ASSERT_NE(marine, nullptr);
  EXPECT_EQ(Data(marine).Kind, GhostKind_Marine);
  // A species change removes the ghost; the next state makes the new kind.
  Receive(5, Block({PlayerState(2, 200, 1)}));
  EXPECT_TRUE(Going(marine));
  StrategyBlock_RemoveMarked();
  // The state that changes the species only removes the old ghost. The new one waits for the next
  // state, when the old block is out of the way.
  EXPECT_EQ(NetGhost_Find(5, -1), nullptr);
  Receive(5, Block({PlayerState(2, 300, 1)}));
  StrategyBlock* ozrak = NetGhost_Find(5, -1);
  ASSERT_NE(ozrak, nullptr);
  EXPECT_EQ(Data(ozrak).Kind, GhostKind_Ozrak);
  EXPECT_EQ(ozrak->DynPtr->Position.x, 300);

  // A velocity that jumps by more than 1000 restarts the extrapolation.
  auto& g = *static_cast<NetGhostData*>(ozrak->DataPtr);
  for (auto [vx, restarted] : {std::pair{10, false}, std::pair{20, true}}) {
    g.ExtrapolationTime = ONE_FIXED / 2;
    // The jump is measured from the velocity received last, here set to zero. A vx of 10 stands
    // for 1000, which is not more than 1000; 20 stands for 2000 and restarts the extrapolation.
    g.ReceivedVelocity = {};
    Receive(5, Block({PlayerState(2, 300, 1, vx)}));
    EXPECT_EQ(g.ExtrapolationTime, restarted ? -ONE_FIXED : ONE_FIXED / 2) << vx;
    EXPECT_EQ(g.ReceivedVelocity.x, vx * 100);
  }

  // A dead player's first state makes no ghost, nor do short states.
  Seat(3, 6, "Wu", 0);
  Receive(6, Block({PlayerState(0, 100, 0)}));
  // The short state carries no position, so a ghost could not be placed from it. Its flags still
  // reach the slot, which is alive again after the dead player's full state.
  Receive(6, Block({Msg(NetMsg_PlayerStateShort, std::string(8, '\1'))}));
  EXPECT_EQ(NetGhost_Find(6, -1), nullptr);
  EXPECT_EQ(NetGame.Slots[3].Flags, NetSlot_Alive);  // alive, not burning, no respawn
}

TEST_F(NetObjects, TheLocalWeaponFiresOnlyInItsOwnStatesAndOnlyWhenShown) {
  struct Case {
    int weapon, state, want;
  };
  // Most of these weapons count as firing in state 1 alone. Weapon 22 also does in state 4, 24
  // answers 2 there instead of 1, 3 and 25 do not even in state 1, and -1 is an empty slot.
  const Case cases[] = {
      {7, 1, 1},  {7, 4, 0},  {0, 1, 1},  {23, 1, 1}, {22, 1, 1}, {22, 4, 1}, {22, 2, 0},
      {24, 1, 1}, {24, 4, 2}, {24, 2, 0}, {3, 1, 0},  {25, 1, 0}, {-1, 1, 0},
  };
  for (const Case& c : cases) {
    status_.Slots[0].WeaponId = c.weapon;
    status_.Slots[0].State = c.state;
    EXPECT_EQ(Multiplayer_LocalWeaponFiring(), c.want) << c.weapon << " in state " << c.state;
  }
  // A weapon without a HUD model is never shown, firing or not.
  status_.Slots[0] = {};
  status_.Slots[0].WeaponId = 7;
  status_.Slots[0].State = 1;
  // The templates are shared by all tests. The reset below restores the name, and the same weapon
  // in the same state then counts as firing.
  WeaponTemplates[7].HudShapeName = nullptr;
  EXPECT_EQ(Multiplayer_LocalWeaponFiring(), 0);
  WeaponTemplates_Reset();
  EXPECT_EQ(Multiplayer_LocalWeaponFiring(), 1);
}

TEST_F(NetObjects, TheTauntTimerStartsOnlyWithTheTauntCodeSent) {
  AsHost(2);
  // Each species' taunt code starts an asked-for taunt and leaves a running
  // one alone; any other code ends either.
  for (int species : {0, 1, 2}) {
    // A timer of -1 asks for a taunt, and a positive one is a taunt that is running.
    for (const Fixed before : {Fixed(-1), Fixed(ONE_FIXED / 2)}) {
      SCOPED_TRACE(::testing::Message() << "species " << species << ", timer " << before);
      Kez.PlayerSpecies = species;
      status_.TauntTimer = before;
      NetBlocks_Empty();
      NetMsg_AddPlayerState(player_);
      const std::string sent = Unreliable();
      ASSERT_EQ(sent.size(), 45u);
      // The code follows the type, the species bits and 18 bytes of place and angles: 1 + 1 + 18 =
      // 20.
      const int code = uint8_t(sent[20]);
      const int taunt = species == 0 ? 14 : species == 1 ? 13 : 22;
      // The sender picks the code, and the timer has to agree with it. Another code gives 0; the
      // taunt code turns -1 into 2 s and leaves a running half second as it was, or each state
      // sent would start the taunt over.
      EXPECT_EQ(status_.TauntTimer, code != taunt ? 0 : before == -1 ? 2 * ONE_FIXED : before);
    }
  }
}

TEST_F(NetObjects, ASpectatorSeesThroughTheSpectatedPlayersEyes) {
  // The sender's crouch travels in the status switch.
  AsHost(2);
  status_.Crouched = 1;
  NetMsg_AddPlayerState(player_);
  EXPECT_EQ(Unreliable()[33], 1);
  // Stand up again, so that the crouch checked further down can only have come from the received
  // state.
  status_.Crouched = 0;

  AsClient(2);
  Seat(2, 5, "Vee", 0);
  DisplayBlock own{};
  own.Strategy = player_;
  PlayerDisplayBlock = &own;
  Receive(5, Block({PlayerState(0, 100, 1)}));
  StrategyBlock* ghost = NetGhost_Find(5, -1);
  ASSERT_NE(ghost, nullptr);
  DisplayBlock shown{};
  // The ghost was made without a display block. It needs one here, because hiding it sets a flag
  // in that block.
  ghost->DisplayPtr = &shown;
  SpectatorView = 1;
  SpectatedDPID = 5;
  Receive(5, Block({PlayerState(0, 700, 1, 0, 1, 512 >> 4, 300)}));
  const DynBlock* d = player_->DynPtr;
  EXPECT_EQ(d->Position.x, 700);
  // The previous position is set as well, so the view does not appear to travel from the old place
  // to the new one.
  EXPECT_EQ(d->PrevPosition.x, 700);
  EXPECT_EQ(d->Angles.y, 512);
  EXPECT_EQ(status_.ViewPitch, 300);
  EXPECT_EQ(status_.Crouched, 1);
  EXPECT_TRUE(ghost->DisplayPtr->Flags & DBFlag_NotDrawn);
  // Watching nobody, the ghost shows again and the local player is its own.
  SpectatorView = 0;
  SpectatedDPID = DPID_None;
  Receive(5, Block({PlayerState(0, 900, 1, 0, 0)}));
  EXPECT_FALSE(ghost->DisplayPtr->Flags & DBFlag_NotDrawn);
  // The last state said 900 and not crouched. With nobody watched it belongs to the ghost alone,
  // and the local player keeps 700 and the crouch.
  EXPECT_EQ(d->Position.x, 700);
  EXPECT_EQ(status_.Crouched, 1);
  ghost->DisplayPtr = nullptr;
  PlayerDisplayBlock = nullptr;
}

// --------------------------------------------------------- object states

TEST_F(NetObjects, ObjectUpdatesCarryOneShotEventsOnceAndKeepAFlareStuck) {
  AsHost(2);
  DiscData disc{};
  FlareData flare{};
  SkeeterDiscData skeeter{};
  ProjectileData grenade{};
  const std::vector<std::pair<int, void*>> objects = {{34, &disc}, {42, &flare}, {69, &skeeter}, {27, &grenade}};
  disc.State = DiscState_Bounced;
  flare.Flags = FlareFlag_Stuck | FlareFlag_StuckEvent;
  skeeter.Flags = SkeeterFlag_Bounced;
  grenade.Flag = 1;
  // The event byte for each object on its first and second update. Disc, flare and skeeter disc
  // report an event once and then 0; the grenade's flag is a lasting condition and is sent both
  // times.
  const int firsts[4] = {2, 1, 2, 1}, seconds[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(objects[i].first);
    StrategyBlock* sb = StrategyBlock_Take();
    sb->BehaviourType = objects[i].first;
    sb->DataPtr = objects[i].second;
    sb->DynPtr = DynBlock_Take(DynTemplate_Projectile);
    for (int round : {0, 1}) {
      NetBlocks_Empty();
      NetMsg_AddObjectUpdate(sb);
      const std::string m = Unreliable();
      ASSERT_EQ(m.size(), 27u);
      // The object type follows the message type, 18 bytes of place and angles and the four-byte
      // id, at 23. The event is the last of the 27 bytes.
      EXPECT_EQ(uint8_t(m[23]), objects[i].first);
      EXPECT_EQ(m[26], round == 0 ? firsts[i] : seconds[i]);
    }
    sb->DataPtr = nullptr;
  }
  // Writing the update clears the event bit but must leave the stuck bit, or the flare would come
  // loose on the sender's own machine.
  EXPECT_EQ(flare.Flags, FlareFlag_Stuck);
  // A stuck disc says so in every update.
  disc.State = DiscState_Stuck;
  StrategyBlock* sb = StrategyBlock_Take();
  sb->BehaviourType = 34;
  sb->DataPtr = &disc;
  sb->DynPtr = DynBlock_Take(DynTemplate_Projectile);
  for (int round : {0, 1}) {
    NetBlocks_Empty();
    NetMsg_AddObjectUpdate(sb);
    EXPECT_EQ(Unreliable()[26], 1) << round;
  }
  sb->DataPtr = nullptr;
}

TEST_F(NetObjects, ObjectUpdatesMakeGhostsOfTheKindsTheyMayCarry) {
  AsClient(2);
  Seat(2, 5, "Vee", 0);
  auto update = [](int32_t id, int type, int x) {
    return Msg(NetMsg_ObjectUpdate, PosOri(x, 0, 0) + I32(id) + U8(type) + U8(255) + U8(0) + U8(0));
  };
  Receive(5, Block({update(40, 27, 10), update(41, 57, 10), update(42, 1, 10), update(43, 255, 10)}));
  ASSERT_NE(NetGhost_Find(5, 40), nullptr);
  EXPECT_EQ(Data(NetGhost_Find(5, 40)).Kind, 27);
  EXPECT_EQ(NetGhost_Find(5, 41), nullptr);  // a corpse's update makes none
  EXPECT_EQ(NetGhost_Find(5, 42), nullptr);
  EXPECT_EQ(NetGhost_Find(5, 43), nullptr);
  Receive(5, Block({update(40, 27, 90)}));
  // The owner and id are already known, so the update moves the existing ghost.
  EXPECT_EQ(NetGhost_Find(5, 40)->DynPtr->Position.x, 90);
  Receive(5, Block({Msg(NetMsg_ObjectRemoved, I32(40))}));
  // The removal message marks the ghost; the block itself stays until the marked ones are cleared
  // away.
  EXPECT_TRUE(Going(NetGhost_Find(5, 40)));
}

// -------------------------------------------------------- damage

TEST_F(NetObjects, DamageToTheLocalPlayerIsAppliedHereAndBlamesTheSender) {
  AsHost(2);
  Seat(1, 2, "Bob");
  Seat(2, 3, "Cy");
  DisplayBlock own{};
  own.Strategy = player_;
  PlayerDisplayBlock = &own;
  struct Applied {
    bool Called;
    DamageProfile Profile;
    Fixed Multiplier;
    DPID Attacker;
  };
  // The service is a plain function, so the lambda below cannot capture. A static gives it a place
  // to leave its results.
  static Applied applied;
  Flow.Damage_ToObject = [](StrategyBlock*, const DamageProfile* p, Fixed m, const Vector*) {
    // The attacker is read during the call, because it is only set for the length of the blow.
    // Afterwards LastAttackerDPID is this player's own id again.
    applied = {true, *p, m, LastAttackerDPID};
    NetMsg_AddPlayerKilled(nullptr, p);  // the blow is lethal
  };
  // Without a profile the message has 16 bytes. The byte after the ammunition says whether the 19
  // bytes of a whole profile follow, passed here as parts.
  auto hit = [](int32_t owner, int ammo, const std::string& parts = "", int full = 0, int reaction = 0) {
    return Msg(NetMsg_GhostDamage, I32(owner) + I32(-1) + I16(ammo) + U8(full) + U8(0) + U8(0) + U8(reaction) +
                                       U8(0) + parts);
  };
  struct Case {
    int ammo;
    DPID attacker;
  };
  // Ammunition 0 is blamed on the sender, player 3. With 54 the local player, 1, counts as his own
  // attacker, and the kill message must name the same id.
  for (const Case& c : {Case{0, 3}, Case{54, 1}}) {
    SCOPED_TRACE(c.ammo);
    applied = {};
    NetBlocks_Empty();
    Receive(3, Block({hit(1, c.ammo)}));
    ASSERT_TRUE(applied.Called);
    EXPECT_EQ(applied.Attacker, c.attacker);
    EXPECT_EQ(ReliableMessages().substr(0, 9), Msg(NetMsg_PlayerKilled, I32(0) + I32(c.attacker)));
    EXPECT_EQ(LastAttackerDPID, 1);
    EXPECT_EQ(LastHitSectionId, -1);
  }
  // Ammunition 65 names no row, so it needs its whole profile.
  applied = {};
  Receive(3, Block({hit(1, 65, I16(1) + std::string(10, '\0') + std::string(7, '\0'), 1)}));
  ASSERT_TRUE(applied.Called);
  EXPECT_EQ(applied.Attacker, 1);

  // Flame without a profile is the built-in one; 63 without one is dropped.
  applied = {};
  Receive(3, Block({hit(1, 64)}));
  ASSERT_TRUE(applied.Called);
  // The amounts and effect bits of the built-in flame profile. The message names only ammunition
  // 64, so these values must come from the receiving machine.
  const int16_t flame[6] = {0, 10, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(applied.Profile.Amount, flame, sizeof flame), 0);
  EXPECT_EQ(applied.Profile.EffectBits, 1024u);
  EXPECT_EQ(applied.Multiplier, ONE_FIXED);
  applied = {};
  Receive(3, Block({hit(1, 63)}));
  EXPECT_FALSE(applied.Called);

  // A third player's object is not damaged here (its ghost only reacts).
  Ghost(2, 9, 27);
  // The object belongs to player 2, while this machine is player 1. Only the owner applies damage,
  // or one hit would be counted on several machines.
  Receive(3, Block({Msg(NetMsg_GhostDamage, I32(2) + I32(9) + I16(0) + U8(0) + U8(0) + U8(0) + U8(1) + U8(0) +
                                                U8(5) + U8(6))}));
  EXPECT_FALSE(applied.Called);
  PlayerDisplayBlock = nullptr;
}

TEST_F(NetObjects, ADamageProfileTravelsOnlyWhenItDiffersFromItsRow) {
  AsHost(2);
  Kez.Difficulty = 1;
  StrategyBlock* ghost = Ghost(2, 9, 27);
  DamageProfile row = AmmoTemplates[5].Profiles[1];
  DamageProfile odd = row;
  // Flipping a bit makes the copy differ from its row whatever the row holds.
  odd.EffectBits ^= 1 << 8;
  // The receiver can look up an unchanged row or the flame profile by its ammunition, so 16 bytes
  // are enough. The altered copy needs its 19 bytes of profile as well, which makes 35.
  for (auto [p, size] : {std::pair<const DamageProfile*, int>{&row, 16}, {&odd, 35}, {&FlameDamageProfile, 16}}) {
    NetBlocks_Empty();
    NetMsg_AddGhostDamage(ghost, p, ONE_FIXED, -1, -1, -1, nullptr);
    EXPECT_EQ(ReliableMessages().size(), size_t(size)) << p->Id;
  }
}

// ------------------------------------------------------------ effects

TEST_F(NetObjects, ElevenDecalsInAFrameMakeTenMessagesWhileRoomIsLeft) {
  AsHost(2);
  NetGame.SendDecals = 1;
  const Vector n{0, -65536, 0}, c{1, 2, 3};
  // The limit of ten is per frame, so a new frame number starts the count again. The loop below
  // needs it too, since this frame uses up all ten.
  ++FrameCounter;
  for (int i = 0; i < 11; ++i) NetMsg_AddDecal(1, &n, &c, 4);
  EXPECT_EQ(TypesIn(std::string(reinterpret_cast<const char*>(ReliableBlock.Bytes), size_t(ReliableBlock.Used))),
            std::vector<int>(10, NetMsg_Decal));
  EXPECT_EQ(ReliableMessages().substr(0, 33),
            Msg(NetMsg_Decal, I32(1) + I32(1) + I32(2) + I32(3) + I32(0) + I32(-65536) + I32(0) + I32(4)));
  // A decal takes 33 bytes and must leave 1000 free for other messages. With 1033 left it just
  // fits; with 1032 it is dropped.
  for (auto [left, sent] : {std::pair{1032, false}, std::pair{1033, true}}) {
    ++FrameCounter;
    ReliableBlock.Used = NetBlockBytes - left;
    NetMsg_AddDecal(1, &n, &c, 4);
    EXPECT_EQ(ReliableBlock.Used, NetBlockBytes - left + (sent ? 33 : 0)) << left;
  }
}

TEST_F(NetObjects, AnOzrakVoiceIsHeardInTheSameRowAndVoiceKindOnTheOtherMachine) {
  // A bank of three rows (creature kinds) of eight voice kinds, each slot
  // one sound of its own, numbered 10 row + kind.
  loaded_sound sounds[3][8];
  VoiceEntry entries[3][8];
  VoiceSlot slots[3][8];
  VoiceSlot* rows[3];
  for (int row = 0; row < 3; ++row) {
    rows[row] = slots[row];
    for (int kind = 0; kind < 8; ++kind) {
      sounds[row][kind] = {10 * row + kind, nullptr, 0};
      entries[row][kind] = {&sounds[row][kind], 0, 127};
      slots[row][kind] = {1, &entries[row][kind], -1};
    }
  }
  const VoiceBank saved = OzrakVoiceBank;
  // The bank points at the arrays on this stack, so the saved one has to be put back before the
  // test returns.
  OzrakVoiceBank = {3, 8, rows, -1};

  const Vector at{100, 200, 300};
  for (int row = 0; row < 3; ++row) {
    for (int kind : {2, 3, 4, 5, 7}) {
      SCOPED_TRACE(testing::Message() << "row " << row << " kind " << kind);
      AsHost(2);
      NetBlocks_Empty();
      NetMsg_AddOzrakVoice(row, kind, -7, &at);
      const std::string message = ReliableMessages();
      ASSERT_EQ(message.size(), 18u);
      AsClient(2);
      Seat(2, 5, "Vee", 0);
      // Forgets the sound of the last round, so a message that plays nothing cannot pass on an old
      // result.
      OzrakVoiceBank.LastPlayed = -1;
      Receive(5, Block({message}));
      // The numbering shows a swapped row and kind: row 1, kind 2 is sound 12, while row 2, kind 1
      // would be 21.
      EXPECT_EQ(OzrakVoiceBank.LastPlayed, 10 * row + kind);
    }
  }
  OzrakVoiceBank = saved;
}

TEST_F(NetObjects, ReceivedEffectsAreNotSentOnAndOddKindsAreDropped) {
  AsClient(2);
  Seat(2, 5, "Vee", 0);
  const std::string a = I32(0) + I32(0) + I32(0), b = I32(100) + I32(0) + I32(0);
  struct Case {
    const char* name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"line effect", Msg(NetMsg_LineEffect, I32(3) + a + b)},
      {"line kind 5", Msg(NetMsg_LineEffect, I32(5) + a + b)},
      {"burst of seed 0", Msg(NetMsg_ParticleBurst, a + I32(0))},
      {"burst", Msg(NetMsg_ParticleBurst, a + I32(77))},
      {"explosion 8", Msg(NetMsg_Explosion, I32(8) + a)},
      {"decal kind 10", Msg(NetMsg_Decal, I32(10) + a + b + I32(0))},
      {"decal module -1", Msg(NetMsg_Decal, I32(1) + a + b + I32(-1))},
      {"decal module past the map", Msg(NetMsg_Decal, I32(1) + a + b + I32(0))},
      {"sound 801", Msg(NetMsg_Sound, I32(801) + a + U8(0))},
      {"sound -1", Msg(NetMsg_Sound, I32(-1) + a + U8(0))},
      {"creature kind 3", Msg(NetMsg_CreatureState, I32(71) + PosOri(0, 0, 0) + std::string(4, '\0') + U8(0) +
                                                        U8(3) + I16(0) + U8(0))},
      {"creature placed past the modules", Msg(NetMsg_CreaturePlaced, I32(72) + I16(-1) + I16(0) + U8(0) + U8(0))},
      {"lift state 4", Msg(NetMsg_LiftState, std::string(8, 'L') + U8(4))},
      {"dropped weapon -1", Msg(NetMsg_DroppedWeapon, std::string(8, 'W') + a + I32(-1))},
  };
  // No message in the table may leave a new object behind, so this count has to hold after every
  // case.
  const int before = NumActiveStrategyBlocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetBlocks_Empty();
    Receive(5, Block({c.message}));
    // The effects that are carried out use functions that also send when the effect starts here.
    // If receiving sent them on, two machines could pass one effect back and forth without end.
    EXPECT_EQ(ReliableMessages(), "");
    EXPECT_EQ(NumActiveStrategyBlocks, before);
  }
  // Made here, the same effects are sent.
  NetMsg_AddLineEffect(&player_->DynPtr->Position, &player_->DynPtr->Position, 3);
  EXPECT_EQ(TypesIn(std::string(reinterpret_cast<const char*>(ReliableBlock.Bytes), size_t(ReliableBlock.Used))),
            std::vector<int>{NetMsg_LineEffect});
}

}  // namespace
