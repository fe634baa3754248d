// The player: its set-up by species and difficulty, its save block, and the
// keys that drive its movement.
#include "kez/player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/dblocks.h"
#include "frontend/profiles.h"
#include "kez/dynblocks.h"
#include "kez/input_requests.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "kez/hmodel.h"
#include "kez/weapon_state.h"
#include "kez/win95/lofcopy.h"
#include "support/object_world.h"
#include "test_support.h"

namespace {

// Fixture that gives each test one strategy block bound to the player's display block, with no
// dynamics block until Player_Setup takes one. Keys, mouse speed, species and invincibility are
// globals that outlive a test, so a value left set would steer the next one.
class PlayerWorld : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    DynBlock_InitPool();
    std::memset(KeyState, 0, sizeof KeyState);
    std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
    MouseVelocityX = MouseVelocityY = 0;
    Invincibility = 0;
    LevelEquipmentFlags = 0;  // a level an earlier test loaded may hand out equipment
    // and may have left the hands' model on files it has since freed.
    HudWeaponController = HModelController{};
    block_ = DisplayBlock_Alloc();
    sb_ = StrategyBlock_TakeLinked(nullptr, nullptr, block_);
    PlayerDisplayBlock = block_;
  }
  void TearDown() override {
    std::memset(KeyState, 0, sizeof KeyState);
    MouseVelocityX = MouseVelocityY = 0;
    Kez.PlayerSpecies = 0;
    Invincibility = 0;
    PlayerDisplayBlock = nullptr;
    SaveBuffer_Empty();
    // Load points the save reader into a vector owned by the test, which no longer exists here, so
    // the pointer is dropped.
    SaveLoad_SetBuffer(nullptr, 0);
    ObjectWorld::TearDown();
  }
  // The player's block and the blocks after it, as saved.
  std::vector<uint8_t> Save() {
    // Emptying first makes the player's block start at offset 0 of the result, which the offsets
    // in the layout test rely on.
    SaveBuffer_Empty();
    Player_SaveBlock(sb_);
    return std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  }
  // Loads saved bytes: the player block and what follows it.
  void Load(std::vector<uint8_t>& bytes) {
    // The fixed-size player block goes straight to Player_LoadBlock, and the blocks behind it come
    // from this buffer, so it has to be set first. The vector must hold at least
    // PlayerSaveBlockBytes, or the unsigned subtraction wraps.
    SaveLoad_SetBuffer(bytes.data() + PlayerSaveBlockBytes, bytes.size() - PlayerSaveBlockBytes);
    Player_LoadBlock(bytes.data());
  }
  DisplayBlock* block_ = nullptr;
  StrategyBlock* sb_ = nullptr;
};

// Writes the low byte first whatever the host's order: 2359 (0x937) becomes 37 09 00 00. The cast
// to unsigned keeps the shifts well defined for negative values.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
int32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

// Sets up the same block for row after row, so a row also shows that nothing of the one before
// survives. Difficulties -1 and 4 give species 0 the same 100 and 20 as difficulty 1, while 3
// gives 25 and 8.
TEST_F(PlayerWorld, HealthAndArmourComeFromTheSpeciesAndDifficultyRow) {
  struct Case {
    int species, difficulty;
    int health, armour;
    uint32_t flags;
  } cases[] = {
      {0, -1, 100, 20, 0x20}, {0, 1, 100, 20, 0x20}, {0, 4, 100, 20, 0x20}, {0, 3, 25, 8, 0x20},
      {1, 3, 450, 200, 0x20}, {2, 0, 90, 30, 0x31},  {1, 0, 450, 0, 0x21},
  };
  for (const Case& c : cases) {
    Kez.PlayerSpecies = c.species;
    Kez.Difficulty = c.difficulty;
    // Set beforehand so that the check below proves the set-up clears bit 0; it could be zero
    // anyway.
    sb_->Damage.Status = 1;
    ASSERT_EQ(Player_Setup(sb_, 1), 1);
    EXPECT_EQ(sb_->Damage.Health, c.health * ONE_FIXED) << c.species << " " << c.difficulty;
    EXPECT_EQ(sb_->Damage.Armour, c.armour * ONE_FIXED) << c.species << " " << c.difficulty;
    EXPECT_EQ(sb_->Damage.ToughnessFlags, c.flags) << c.species << " " << c.difficulty;
    EXPECT_EQ(sb_->Damage.Status & 1, 0u);
    EXPECT_EQ(PlayerStatusPtr->Health, sb_->Damage.Health);
    // Only the Ozrak walks on walls.
    EXPECT_EQ(sb_->DynPtr->OrientMode, c.species == 2 ? 1 : 0);
  }
  EXPECT_TRUE(Player_IsAlive());
  EXPECT_EQ(sb_->DataPtr, PlayerStatusPtr);
  EXPECT_EQ(PlayerStatusPtr->Requests, 0x80u);
  EXPECT_EQ(PlayerStatusPtr->FieldCharge, 30 * ONE_FIXED);
}

TEST_F(PlayerWorld, InvincibilityMakesOnlyASinglePlayerImmortal) {
  Invincibility = 1;
  // Mode 0 comes first and sets the bit, so the pass in mode 1 also shows that a new set-up leaves
  // it clear.
  for (int network : {0, 1}) {
    Kez.NetworkMode = network;
    Player_Setup(sb_, 1);
    EXPECT_EQ(PlayerStatusPtr->Status & PlayerStatus_Immortal, network ? 0u : PlayerStatus_Immortal);
  }
}

TEST_F(PlayerWorld, WithoutAFreeDynamicsBlockTheSetUpFailsAndSaysSo) {
  while (DynBlock_Take(0)) {
  }
  EXPECT_EQ(Player_Setup(sb_, 1), 0);
  EXPECT_EQ(PlayerSetupFailed, 1);
  EXPECT_EQ(sb_->DynPtr, nullptr);
  EXPECT_TRUE(kez_test::SpineLogged("no free dynamics block"));
  DynBlock_InitPool();
  EXPECT_EQ(Player_Setup(sb_, 1), 1);
  EXPECT_EQ(PlayerSetupFailed, 0);
}

// Gives the saved fields of a set-up player recognisable values. VisionMode and GrenadeAmmoStore
// are globals outside the player's blocks, so they are put back by hand at the end.
class PlayerSave : public PlayerWorld {
 protected:
  void SetUp() override {
    PlayerWorld::SetUp();
    Player_Setup(sb_, 1);
    PlayerStatus& p = *PlayerStatusPtr;
    p.Slots[3].WeaponId = 5;
    p.Slots[3].PrimaryMagazines = 7;
    p.Slots[3].Possession = 0xF1;  // only bits 0 and 1 are saved
    p.CurrentSlot = 3;
    p.SwapSlot = 12;
    p.PreviousSlot = -1;
    p.Status |= PlayerStatus_Immortal | 0x40000;
    VisionMode = 2;
    GrenadeAmmoStore = {9, {{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    sb_->DynPtr->Position = {11, 22, 33};
    sb_->Integrity = 77;
  }
  void TearDown() override {
    VisionMode = 0;
    GrenadeAmmoStore = {6, {}};
    PlayerWorld::TearDown();
  }
};

TEST_F(PlayerSave, TheBlockLaysOutItsFieldsAtTheirOffsetsAndZeroesTheRest) {
  const std::vector<uint8_t> b = Save();
  ASSERT_GE(b.size(), size_t(PlayerSaveBlockBytes));
  EXPECT_EQ(Get32(b, 0), 2);
  EXPECT_EQ(Get32(b, 4), PlayerSaveBlockBytes);
  EXPECT_EQ(Get32(b, 8), 1);
  // Slots start at byte 24 and take 160 bytes each: slot 3 begins at 504, its magazines lie at 524
  // and its possession at 656. Slot 10 begins at 1624 and ends at 1784, where the current slot
  // follows.
  EXPECT_EQ(Get32(b, 24 + 160 * 3), 5);                 // slot 3's weapon
  EXPECT_EQ(b[24 + 160 * 3 + 20], 7);                   // its magazines
  EXPECT_EQ(Get32(b, 24 + 160 * 3 + 152), 1);           // its possession bits
  EXPECT_EQ(Get32(b, 24 + 160 * 10), 21);               // the marine's last slot
  EXPECT_EQ(Get32(b, 1784), 3);
  EXPECT_EQ(Get32(b, 1788), 12);
  EXPECT_EQ(Get32(b, 1792), -1);
  EXPECT_EQ(uint32_t(Get32(b, 1832)), PlayerStatus_Alive | PlayerStatus_Immortal);  // bits 0..10 only
  EXPECT_EQ(Get32(b, 1952), 2);
  EXPECT_EQ(Get32(b, 1960), 9);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Get32(b, 1964 + 8 * i), 2 * i + 1);
    EXPECT_EQ(Get32(b, 1968 + 8 * i), 2 * i + 2);  // the magazine byte, then three zero bytes
  }
  EXPECT_EQ(Get32(b, 2000 + 96), 11);  // the DynBlock's position
  EXPECT_EQ(Get32(b, 2000 + 104), 33);
  // Pointers of this run mean nothing in a later one, so both words are written as zero; the OR
  // checks them together.
  EXPECT_EQ(Get32(b, 2000 + 168) | Get32(b, 2000 + 172), 0);  // its contact list
  EXPECT_EQ(Get32(b, 2336), 77);
  // Bytes no field covers.
  for (size_t at : {20, 24 + 22, 24 + 48, 24 + 148, 24 + 156, 1996, 2332, 2356})
    EXPECT_EQ(Get32(b, at) & (at == 24 + 22 ? 0xffff : -1), 0) << at;
}

TEST_F(PlayerSave, SaveLoadSaveIsByteIdenticalAndKeepsTheUnsavedStatusBits) {
  std::vector<uint8_t> first = Save();
  PlayerStatus& p = *PlayerStatusPtr;
  // Load merges: bits 0 to 10 come from the block and the bits above stay as they are now. So the
  // immortal bit returns, bit 31 survives, and 0x40000 is not brought back.
  p.Status = PlayerStatus_Alive | 0x80000000u;  // bit 1 lost, a high bit gained
  p.CurrentSlot = 0;
  sb_->DynPtr->Position = {};
  VisionMode = 0;
  Load(first);
  EXPECT_EQ(p.Status, PlayerStatus_Alive | PlayerStatus_Immortal | 0x80000000u);
  EXPECT_EQ(p.CurrentSlot, 3);
  EXPECT_EQ(VisionMode, 2);
  EXPECT_EQ(sb_->DynPtr->Position.z, 33);
  EXPECT_EQ(sb_->DynPtr->Reports, nullptr);
  p.Status &= ~0x80000000u;
  p.Status |= 0x40000;
  EXPECT_EQ(Save(), first);
}

TEST_F(PlayerSave, ABlockOfAnotherSizeOrWithAValueOutOfRangeChangesNothing) {
  const std::vector<uint8_t> good = Save();
  struct Case {
    size_t at;
    int32_t value;
  } cases[] = {
      {4, 2359},        {1784, 11},        {1784, -1},        {1788, 11},         {1788, -1},
      {1792, 11},       {1792, -2},        {24, 25},          {24 + 160 * 10, -2}, {28, 13},
      {28, -1},         {1952, 6},         {1952, -1},        {1960, 5},          {1960, 7},
      {2000 + 204, 5},  {2000 + 208, 3},
  };
  // Each row spoils one field besides the health. The block must be checked in full before
  // anything is written, or the changed health would reach the second save. Some limits lie right
  // beside accepted values: previous slot -1 loads but -2 does not, swap slot 12 loads but 11 does
  // not.
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    Put32(bad, c.at, c.value);
    Put32(bad, 1796, 1234);  // a health that would show a load
    Load(bad);
    EXPECT_EQ(Save(), good) << c.at << " " << c.value;
  }
}

TEST_F(PlayerWorld, TheKeysDriveTheWalkingBody) {
  FrameTime = 4096;
  Player_Setup(sb_, 1);
  DynBlock* d = sb_->DynPtr;
  EXPECT_FALSE(d->Flags & DynFlag_Frozen);
  // The test builds no floor, so the ground flag that walking needs is set by hand.
  d->Flags |= DynFlag_OnGround;
  struct Case {
    int key;
    int32_t forward, strafe, turn;
  } cases[] = {{33, 3750, 0, 0}, {KEY_UP, 3750, 0, 0}, {29, -3750, 0, 0}, {KEY_DOWN, -3750, 0, 0},
               {14, 0, 3750, 0}, {11, 0, -3750, 0}, {KEY_RIGHT, 0, 0, 2002}};
  for (const Case& c : cases) {
    PlayerStatusPtr->ForwardSpeed = PlayerStatusPtr->StrafeSpeed = 0;
    // Identity matrix, 65536 being one. It makes body and world axes agree and undoes any turn, so
    // the body speeds can be compared directly with the world velocity below.
    d->Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    KeyState[c.key] = 1;
    Behaviour_RunFrame(sb_);
    KeyState[c.key] = 0;
    EXPECT_EQ(PlayerStatusPtr->ForwardSpeed, c.forward) << c.key;
    EXPECT_EQ(PlayerStatusPtr->StrafeSpeed, c.strafe) << c.key;
    EXPECT_EQ(PlayerStatusPtr->TurnRate, c.turn) << c.key;
    // The body's frame turned into the world: ahead is +z, right is +x.
    EXPECT_EQ(d->Velocity.z, c.forward) << c.key;
    EXPECT_EQ(d->Velocity.x, c.strafe) << c.key;
  }
}

}  // namespace
