// The kit temple's shared objects in a network game: what one machine
// records of its lever, switches, lift, pickups and props is applied on
// another machine's copy of the temple, made afresh from the same level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/bh_plift.h"
#include "kez/bh_switch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "net/netmsg_block.h"
#include "platform/frametimer.h"
#include "support/kit_temple_fixture.h"

using namespace kez_test;

namespace {

class KitTempleNet : public KitTempleTest<> {
 protected:
  void SetUp() override {
    savedKez_ = Kez;
    KitTempleTest::SetUp();
    if (HasFatalFailure()) return;
    DynBlock_InitPool();
    ASSERT_NE(KitTemple_MakeObjects(), nullptr);
    Multiplayer_ResetLayer();
    FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  }
  void TearDown() override {
    KitTemple_ClearObjects();
    Multiplayer_ResetLayer();
    LocalDPID = DPID_None;
    KitTempleTest::TearDown();
    Kez = savedKez_;
  }

  // The temple made again, as another machine has it.
  void Restart() {
    KitTemple_ClearObjects();
    ASSERT_NE(KitTemple_MakeObjects(), nullptr);
    SwitchChecksum = 0;
  }
  // This machine as the host (1) or client 2 of a game in play.
  static void Role(int mode) {
    Kez.NetworkMode = mode;
    LocalDPID = mode == 1 ? 1 : 2;
    NetGame.State = 2;
    NetGame.Slots[0].DPID = 1;
    NetGame.Slots[1].DPID = 2;
  }
  // What the builders wrote; the block is emptied.
  static std::string Recorded() {
    std::string block(reinterpret_cast<const char*>(ReliableBlock.Bytes), size_t(ReliableBlock.Used));
    NetBlocks_Empty();
    return block;
  }
  static void Apply(DPID sender, const std::string& block) {
    Multiplayer_HandleMessageBlock(sender, block.data(), int(block.size()));
  }
  // The first active object of the type that passes the test.
  template <class Test>
  static StrategyBlock* First(int type, Test test) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb->BehaviourType == type && sb->DataPtr && test(sb)) return sb;
    }
    return nullptr;
  }
  static StrategyBlock* First(int type) {
    return First(type, [](StrategyBlock*) { return true; });
  }
  // Frames until the switch has stopped moving.
  static void Settle(StrategyBlock* lever) {
    for (int frame = 0; frame < 100 && (frame < 2 || TriggerSwitch_GetState(lever) == 2); ++frame) Behaviours_RunAll();
  }
  // The same object after a restart, by its name.
  static StrategyBlock* Again(const StrategyBlockName& name) { return StrategyBlock_FindByName(name); }

  GameState savedKez_{};
};

TEST_F(KitTempleNet, AClientsLeverTurnsTheHosts) {
  Role(2);
  StrategyBlock* lever = First(16);
  ASSERT_NE(lever, nullptr);
  const StrategyBlockName name = lever->Name;
  NetMsg_AddOperateSwitch(lever);
  const std::string sent = Recorded();
  Restart();
  Role(1);
  lever = Again(name);
  ASSERT_NE(lever, nullptr);
  const int before = TriggerSwitch_GetState(lever);
  Apply(2, sent);
  Behaviours_RunAll();
  EXPECT_NE(TriggerSwitch_GetState(lever), before);
}

TEST_F(KitTempleNet, TheHostsSwitchStatesSetAClientsLeverUnlessTheChecksumDiffers) {
  Role(1);
  StrategyBlock* lever = First(16);
  ASSERT_NE(lever, nullptr);
  const StrategyBlockName name = lever->Name;
  const int before = TriggerSwitch_GetState(lever);
  Behaviour_SendRequest(lever, 1, nullptr);
  Settle(lever);
  const int hosts = TriggerSwitch_GetState(lever);
  ASSERT_NE(hosts, before);
  NetMsg_AddSwitchStates();
  std::string sent = Recorded();
  Restart();
  Role(2);
  lever = Again(name);
  ASSERT_NE(lever, nullptr);
  std::string foreign = sent;
  foreign[NetBlockHeaderBytes + 2] = char(foreign[NetBlockHeaderBytes + 2] + 1);  // the checksum one off
  Apply(1, foreign);
  Settle(lever);
  EXPECT_EQ(TriggerSwitch_GetState(lever), before);
  Apply(1, sent);
  Settle(lever);
  EXPECT_EQ(TriggerSwitch_GetState(lever), hosts);
}

TEST_F(KitTempleNet, PlacedObjectMapsOnlyHideWhatTheHostLacks) {
  Role(2);
  auto placed = [](StrategyBlock* sb) {
    const auto* d = static_cast<const InanimateData*>(sb->DataPtr);
    return d->Kind == 0 && !d->Indestructible && d->DroppedLifetime == 0 && d->RespawnTimer == 0;
  };
  StrategyBlock* prop = First(39, placed);
  ASSERT_NE(prop, nullptr) << "the temple has a breakable prop";
  const auto* data = static_cast<const InanimateData*>(prop->DataPtr);
  Apply(1, std::string(NetBlockHeaderBytes, '\0') + char(NetMsg_PlacedObjects) + '\0' + std::string(8, '\xFF'));
  EXPECT_EQ(data->RespawnTimer, 0);
  // The host's copy of it is gone: its bit is clear.
  Restart();
  Role(1);
  StrategyBlock* hosts = First(39, placed);
  ASSERT_NE(hosts, nullptr);
  const StrategyBlockName name = hosts->Name;
  Pickup_Hide(hosts);
  NetMsg_AddPlacedObjectStates();
  const std::string sent = Recorded();
  Restart();
  Role(2);
  prop = Again(name);
  ASSERT_NE(prop, nullptr);
  Apply(1, sent);
  EXPECT_EQ(static_cast<const InanimateData*>(prop->DataPtr)->RespawnTimer, PickupHiddenForGood);
}

TEST_F(KitTempleNet, AClientsLiftRequestStartsTheHostsLiftOnlyAtRest) {
  Role(2);
  StrategyBlock* lift = First(18);
  ASSERT_NE(lift, nullptr);
  const StrategyBlockName name = lift->Name;
  NetMsg_AddLiftRequest(lift);
  const std::string sent = Recorded();
  for (int state : {PlatformLift_MovingUp, PlatformLift_AtRest}) {
    SCOPED_TRACE(state);
    Restart();
    Role(1);
    lift = Again(name);
    ASSERT_NE(lift, nullptr);
    auto* d = static_cast<PlatformLiftStatus*>(lift->DataPtr);
    d->State = state;
    d->Enabled = 1;
    Apply(2, sent);
    EXPECT_EQ(d->State, state == PlatformLift_AtRest ? PlatformLift_AboutToMove : state);
  }
  // The host's state reaches the client's lift.
  auto* d = static_cast<PlatformLiftStatus*>(lift->DataPtr);
  d->State = PlatformLift_MovingUp;
  NetBlocks_Empty();
  NetMsg_AddLiftState(lift);
  const std::string state = Recorded();
  Restart();
  Role(2);
  lift = Again(name);
  d = static_cast<PlatformLiftStatus*>(lift->DataPtr);
  ASSERT_EQ(d->State, PlatformLift_AtRest);
  Apply(1, state);
  EXPECT_EQ(d->State, PlatformLift_MovingUp);
}

TEST_F(KitTempleNet, InanimateDamageCountsOnTheHostAndItsDestructionEverywhere) {
  Role(2);
  auto breakable = [](StrategyBlock* sb) {
    const auto* d = static_cast<const InanimateData*>(sb->DataPtr);
    return d->Kind == 0 && !d->Indestructible && sb->Damage.Health > 0;
  };
  StrategyBlock* prop = First(39, breakable);
  ASSERT_NE(prop, nullptr);
  const StrategyBlockName name = prop->Name;
  const Fixed health = prop->Damage.Health;
  // A client's blow goes to the host instead of counting here.
  Inanimate_TakeDamage(prop, &AmmoTemplates[0].Profiles[1], ONE_FIXED);
  const std::string blow = Recorded();
  ASSERT_GT(blow.size(), size_t(NetBlockHeaderBytes));
  EXPECT_EQ(blow[NetBlockHeaderBytes], NetMsg_InanimateDamage);
  Apply(3, blow);
  EXPECT_EQ(prop->Damage.Health, health);  // a client ignores it
  Restart();
  Role(1);
  prop = Again(name);
  ASSERT_NE(prop, nullptr);
  Apply(2, blow);
  EXPECT_LT(prop->Damage.Health, health);

  // The host's destruction breaks the client's copy with effects and
  // sound only: nothing goes back.
  NetMsg_AddInanimateDestroyed(prop);
  const std::string destroyed = Recorded();
  Restart();
  Role(2);
  prop = Again(name);
  ASSERT_NE(prop, nullptr);
  Apply(1, destroyed);
  EXPECT_LE(prop->Damage.Health, 0);
  EXPECT_EQ(ReliableBlock.Used, NetBlockHeaderBytes);
  EXPECT_EQ(NetApplyingMessage, 0);
}

}  // namespace
