// Placed props and pickups: chained explosions, the base device, network
// pickups, the set-up of kinds without dynamics and the save block.
#include "kez/bh_inanimate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/savegame.h"
#include "kez/win95/objsetup.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "support/object_world.h"
#include "win95/fail.h"

namespace {

// Drives placed objects of behaviours 39 and 22 through set-up, damage, frame updates and saving,
// and checks the state they leave behind. Place builds an object from a small template, a test
// then harms it or changes its data, and Frame runs the update that counts timers down. Results
// are read from the strategy block, its Data record, or globals such as Kez and NetGame. SetUp
// must fill the dynamics pool before Place is called, since set-up takes a dynamics block.
class Props : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    DynBlock_InitPool();
    NetGame = NetGameState{};
    // A negative countdown means that the 60 seconds seen in the device test can only come from
    // the hit.
    Kez.SelfDestructCountdown = -1;
  }
  void TearDown() override {
    NetGame = NetGameState{};
    SaveBuffer_Empty();
    ObjectWorld::TearDown();
  }
  // Without a name the block gets a generated one. For a kind whose set-up gives up, the block is
  // already back in the pool on return, so the result must not be used.
  StrategyBlock* Place(int kind, int32_t x, int explosion = 0, int strength = 2, const char* name = nullptr) {
    InanimateTemplate t{};
    t.Position = {x, 0, 0};
    t.Kind = kind;
    t.Strength = strength;
    t.DynamicsWord = 5;
    t.ExplosionKind = explosion;
    t.ShapeIndex = -1;
    // Copies no terminator and checks no length: a shorter name ends in the zeros of t, and a
    // longer one would run past the field.
    if (name) std::memcpy(t.OwnName.bytes, name, std::strlen(name));
    DisplayBlock* db = DisplayBlock_Alloc();
    StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, db);
    if (!name) StrategyBlock_NewName(sb);
    Behaviour_Init(sb, 39, &t);
    return sb;
  }
  static InanimateData* Data(StrategyBlock* sb) { return static_cast<InanimateData*>(sb->DataPtr); }
  static bool Gone(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }
  // One game frame over the given objects.
  static void Frame(std::initializer_list<StrategyBlock*> objects) {
    // The counter moves on once per call, before the updates, so the objects of one call share a
    // frame number.
    ++FrameCounter;
    for (StrategyBlock* sb : objects)
      if (!Gone(sb)) Inanimate_Update(sb);
  }
};

TEST_F(Props, TwoBarrelsSideBySideGoOffInDifferentFrames) {
  StrategyBlock* a = Place(1, 0, 1);
  StrategyBlock* b = Place(1, 1000, 1);
  // Health is emptied by hand, so the call below meets a barrel that has already run out.
  a->Damage.Health = 0;
  Inanimate_TakeDamage(a, &SmallBlastDamageProfile, ONE_FIXED);
  EXPECT_FALSE(Gone(a));  // waits for the countdown
  // -1 stands for not gone yet. The loop gives up after 20 frames, and the two ASSERT_GE lines
  // then report a barrel that never went off.
  int frameA = -1, frameB = -1;
  for (int f = 0; f < 20 && (frameA < 0 || frameB < 0); ++f) {
    Frame({a, b});
    if (frameA < 0 && Gone(a)) frameA = f;
    if (frameB < 0 && Gone(b)) frameB = f;
  }
  ASSERT_GE(frameA, 0);
  ASSERT_GE(frameB, 0);
  EXPECT_GT(frameB, frameA);
}

TEST_F(Props, TheBaseDeviceHitTwiceStartsOneCountdown) {
  StrategyBlock* device = Place(14, 0, 0, 30);
  StrategyBlock* target = kez_test::MakeObject(60);
  const uint8_t name[8] = {0x46, 0xB9, 0x01, 0xF0, 0x63, 0xE4, 0x56, 0x00};
  std::memcpy(target->Name.bytes, name, 8);
  int requests = 0;
  // A lambda that captures nothing cannot see the local counter, so it goes through a static
  // pointer.
  static int* count;
  count = &requests;
  BehaviourTable[60].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { *count += r == 1; };
  Inanimate_TakeDamage(device, &SmallBlastDamageProfile, ONE_FIXED);
  EXPECT_EQ(Kez.SelfDestructCountdown, 60 * ONE_FIXED);
  // Five seconds are taken off so that a restart would show: a second start would read 60 again,
  // while a kept countdown reads 55.
  Kez.SelfDestructCountdown -= 5 * ONE_FIXED;
  Inanimate_TakeDamage(device, &SmallBlastDamageProfile, ONE_FIXED);
  EXPECT_EQ(Kez.SelfDestructCountdown, 55 * ONE_FIXED);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(kez_test::SpineLogged("Boom!  You've blown up the base!"));
}

TEST_F(Props, KindsWithoutADynamicsTemplateAreNotMade) {
  for (int kind : {9, 16, 40}) {
    const int before = NumActiveStrategyBlocks;
    Place(kind, 0);
    // Place takes a block first, so an unchanged count shows that the failed set-up gave it back.
    EXPECT_EQ(NumActiveStrategyBlocks, before) << kind;
  }
}

TEST_F(Props, AnInertObjectKeepsItsValueAndStandsWhereItsTemplateSays) {
  InertObjectTemplate t{7, {100, -20, 300}, {0, 1024, 0}, 5};
  StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, DisplayBlock_Alloc());
  Behaviour_Init(sb, 22, &t);
  ASSERT_NE(sb->DataPtr, nullptr);
  EXPECT_EQ(static_cast<InertObjectData*>(sb->DataPtr)->Value, 7);
  ASSERT_NE(sb->DynPtr, nullptr);
  const DynBlock& d = *sb->DynPtr;
  EXPECT_EQ((std::vector<int32_t>{d.Position.x, d.Position.y, d.Position.z, d.PrevPosition.z, d.Angles.y}),
            (std::vector<int32_t>{100, -20, 300, 300, 1024}));
  // A quarter turn about y.
  EXPECT_EQ((std::vector<Fixed>{d.Orientation.m11, d.Orientation.m22}), (std::vector<Fixed>{0, ONE_FIXED}));
  EXPECT_EQ(sb->ShapeIndex, 5);
  // Without its template it takes no data.
  StrategyBlock* bare = StrategyBlock_TakeLinked(nullptr, nullptr, DisplayBlock_Alloc());
  Behaviour_Init(bare, 22, nullptr);
  EXPECT_EQ(bare->DataPtr, nullptr);
}

TEST_F(Props, NetworkPickupsRespawnAfterTheSettingAndNeverWhenItIsZero) {
  Kez.NetworkMode = 1;
  NetGame.PickupRespawnTime = 2;
  StrategyBlock* ammo = Place(3, 0);
  ammo->Damage.Health = 0;
  Inanimate_TakeDamage(ammo, &SmallBlastDamageProfile, ONE_FIXED);
  EXPECT_EQ(Data(ammo)->RespawnTimer, 2 * ONE_FIXED);
  EXPECT_FALSE(Gone(ammo));
  FrameTime = ONE_FIXED;
  Frame({ammo});
  EXPECT_NE(Data(ammo)->RespawnTimer, 0);
  Frame({ammo});
  EXPECT_EQ(Data(ammo)->RespawnTimer, 0);
  EXPECT_TRUE(ammo->NearFarManaged);

  // With a setting of zero the timer holds a special value instead of a time to count down.
  NetGame.PickupRespawnTime = 0;
  Pickup_StartRespawnTimer(ammo);
  EXPECT_EQ(Data(ammo)->RespawnTimer, PickupHiddenForGood);
}

TEST_F(Props, ADroppedWeaponVanishesAfterTwentySecondsInANetworkGame) {
  Kez.NetworkMode = 1;
  StrategyBlock* weapon = Place(2, 0);
  Data(weapon)->DroppedLifetime = 20 * ONE_FIXED;
  FrameTime = ONE_FIXED;
  // Nineteen one-second frames leave one second of the twenty; the next frame uses it up.
  for (int s = 0; s < 19; ++s) Frame({weapon});
  EXPECT_FALSE(Gone(weapon));
  Frame({weapon});
  EXPECT_TRUE(Gone(weapon));
}

TEST_F(Props, TheSaveBlockRoundTripsByteForByteAndRejectsOtherSizes) {
  StrategyBlock* crate = Place(0, 1234, 0, 3, "crate");
  crate->DynPtr->Velocity = {1, -2, 3};
  crate->Damage.Status = 1;
  SaveBuffer_Empty();
  Inanimate_Save(crate);
  ASSERT_EQ(SaveBuffer_Used(), size_t(InanimateSaveBytes));
  // Copied out because the buffer is emptied and filled again by the second save.
  std::vector<uint8_t> first(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());

  crate->Damage.Health = 1;
  crate->DynPtr->Position.x = 0;
  Inanimate_Load(first.data());
  EXPECT_EQ(crate->DynPtr->Position.x, 1234);
  SaveBuffer_Empty();
  Inanimate_Save(crate);
  EXPECT_EQ(std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()), first);

  std::vector<uint8_t> bad = first;
  // Only the low byte changes; the next byte keeps its 1, giving 0x190, which is 400.
  bad[4] = 0x90;  // size 400
  // 7 differs from the saved 1234, so a load that was wrongly accepted would show in the position.
  crate->DynPtr->Position.x = 7;
  Inanimate_Load(bad.data());
  EXPECT_EQ(crate->DynPtr->Position.x, 7);
  bad = first;
  bad[56 + 204] = 9;  // a dynamics shape out of range
  Inanimate_Load(bad.data());
  EXPECT_EQ(crate->DynPtr->Position.x, 7);
}

}  // namespace
