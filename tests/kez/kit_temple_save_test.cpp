// The save reader's seeds read back: the temple's seed, loaded over the
// kit's temple, finds the level's objects by name and changes them and
// moves the player; together the seeds hold a block of every kind of
// object the game saves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/saveslots.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/grapple.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kezdata.h"
#include "npc/bh_vorr.h"
#include "support/kit_temple_fixture.h"
#include "test_support.h"
#include "win95/huffman.h"
#include "le_bytes.h"

using namespace kez_test;

namespace {

// The seeds `kezdata corpus savegame` writes, made once per run.
const std::string& SeedDir() {
  static TempDir* dir = nullptr;
  if (!dir) {
    dir = new TempDir;
    ProcessResult made = RunProcess(KEZ_KEZDATA_EXE, {"corpus", "savegame", dir->path()});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
  }
  return dir->path();
}

using kez_test::I32At;

// The behaviour types of a save file's object blocks.
std::set<int> ObjectTypesIn(const std::string& file) {
  std::set<int> types;
  if (file.size() < size_t(SaveGameHeaderBytes)) return types;
  size_t length = 0;
  uint8_t* stream = HuffmanUnpackBuffer(file.data() + SaveGameHeaderBytes, file.size() - SaveGameHeaderBytes, &length);
  for (size_t at = 0; stream && at + SaveBlockHeaderBytes <= length;) {
    const int32_t type = I32At(stream + at), size = I32At(stream + at + 4);
    if (size < SaveBlockHeaderBytes || size_t(size) > length - at) break;
    if (type == 2 && size >= StrategySaveHeaderBytes) types.insert(I32At(stream + at + 8));
    at += size_t(size);
  }
  std::free(stream);
  return types;
}

// The object blocks of a save file's stream of that behaviour type.
std::vector<std::string> ObjectBlocksOf(const std::string& file, int behaviourType) {
  std::vector<std::string> blocks;
  if (file.size() < size_t(SaveGameHeaderBytes)) return blocks;
  size_t length = 0;
  uint8_t* stream = HuffmanUnpackBuffer(file.data() + SaveGameHeaderBytes, file.size() - SaveGameHeaderBytes, &length);
  for (size_t at = 0; stream && at + SaveBlockHeaderBytes <= length;) {
    const int32_t type = I32At(stream + at), size = I32At(stream + at + 4);
    if (size < SaveBlockHeaderBytes || size_t(size) > length - at) break;
    if (type == 2 && size >= StrategySaveHeaderBytes && I32At(stream + at + 8) == behaviourType)
      blocks.emplace_back(reinterpret_cast<const char*>(stream + at), size_t(size));
    at += size_t(size);
  }
  std::free(stream);
  return blocks;
}

// The hive's seed holds a Vorrak of every weapon row, among them the
// vault's ion cannon cloaked and engaging with its sight shown, the
// patrol's pistol one counting down to its blast and the lair's
// wrist-blade sleeper woken and hunting.
TEST(SaveSeeds, TheHiveHoldsItsVorraksCloakedCountingDownAndWoken) {
  std::map<int32_t, std::string> byWeapon;
  for (const std::string& block : ObjectBlocksOf(ReadFile(SeedDir() + "/hive.sav"), 7)) {
    ASSERT_EQ(block.size(), size_t(VorrakSave::Size));
    const int32_t weapon = I32At(reinterpret_cast<const uint8_t*>(block.data()) + VorrakSave::WeaponId);
    EXPECT_TRUE(byWeapon.emplace(weapon, block).second) << "two of row " << weapon;
  }
  ASSERT_EQ(byWeapon.size(), 7u);
  EXPECT_EQ(byWeapon.begin()->first, 0);
  EXPECT_EQ(byWeapon.rbegin()->first, 6);
  constexpr int State = VorrakSave::Integrity + 4, StateTimer = VorrakSave::Integrity + 12,
                Phase = VorrakSave::Integrity + 16;
  struct Case {
    int32_t weapon;
    int offset;
    int32_t value;
  } cases[] = {
      {VorrakWeapon_IonCannon, State, VorrakState_Engaging},
      {VorrakWeapon_IonCannon, VorrakSave::CloakState, 2},
      {VorrakWeapon_IonCannon, VorrakSave::Flags, int32_t(VorrakFlag_LaserShown)},
      {VorrakWeapon_Pistol, State, VorrakState_SelfDestructing},
      {VorrakWeapon_Pistol, Phase, 1},
      {VorrakWeapon_Pistol, StateTimer, 3 * ONE_FIXED / 2},
      {VorrakWeapon_Wristblade, State, VorrakState_Hunting},
  };
  for (const Case& c : cases) {
    auto it = byWeapon.find(c.weapon);
    ASSERT_NE(it, byWeapon.end()) << c.weapon;
    EXPECT_EQ(I32At(reinterpret_cast<const uint8_t*>(it->second.data()) + c.offset), c.value)
        << "row " << c.weapon << " at " << c.offset;
  }
}

TEST(SaveSeeds, HoldABlockOfEveryKindOfObjectTheGameSaves) {
  std::set<int> held;
  for (const auto& e : std::filesystem::directory_iterator(SeedDir()))
    for (int type : ObjectTypesIn(ReadFile(e.path().string()))) held.insert(type);
  // Pieces broken off a model or a shape, and corpses, are made only in
  // play from an NPC's or a prop's pieces; no seed holds them yet. Nor
  // the blocks of the NPC kinds and generators whose behaviours write none yet.
  const std::set<int> notYet = {23, 26, 57, 5, 6, 8, 9, 21};
  BehaviourTable_Reset();
  for (int type = 1; type <= MaxBehaviourType; ++type)
    if (Behaviour_Functions(type).Save && !notYet.count(type))
      EXPECT_TRUE(held.count(type)) << "no seed holds an object of type " << type;
}

// The load writes the player's record, the grapple's hook and the level's
// globals, which tests of the player after this one start from: all are
// put back.
class TempleSeed : public KitTempleTest<> {
 protected:
  void SetUp() override {
    savedKez_ = Kez;
    KitTempleTest::SetUp();
  }
  void TearDown() override {
    if (PlayerStatusPtr) *PlayerStatusPtr = savedPlayer_;
    Grapple = GrappleState{};
    KitTempleTest::TearDown();
    Kez = savedKez_;
  }
  GameState savedKez_;
  PlayerStatus savedPlayer_;
};

TEST_F(TempleSeed, FindsTheTemplesObjectsByNameAndChangesThemAndMovesThePlayer) {
  const std::string file = ReadFile(SeedDir() + "/temple.sav");
  ASSERT_FALSE(file.empty());
  DynBlock_InitPool();
  StrategyBlock* player = KitTemple_MakeObjects();
  ASSERT_NE(player, nullptr);
  savedPlayer_ = *PlayerStatusPtr;
  ASSERT_NE(player->DynPtr, nullptr);
  const int levelObjects = NumActiveStrategyBlocks;
  std::vector<Fixed> health(levelObjects);
  for (int i = 0; i < levelObjects; ++i) health[i] = ActiveStrategyBlocks[i]->Damage.Health;

  EXPECT_TRUE(SaveGame_ApplyFile(reinterpret_cast<const uint8_t*>(file.data()), file.size()));

  EXPECT_EQ(player->DynPtr->Position.x, TempleSavePlayerAt.x);
  EXPECT_EQ(player->DynPtr->Position.y, TempleSavePlayerAt.y);
  EXPECT_EQ(player->DynPtr->Position.z, TempleSavePlayerAt.z);
  // The kinds whose blocks carry the object's health, each found by its name.
  std::set<int> changed;
  for (int i = 0; i < levelObjects; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb == player) continue;
    if (sb->Damage.Health == health[i] + TempleSaveHealthStep * (i + 1)) changed.insert(sb->BehaviourType);
  }
  for (int type : {39, 54, 60}) EXPECT_TRUE(changed.count(type)) << "no temple object of type " << type << " changed";
  // The projectiles and the hook are made anew by their loaders.
  EXPECT_GT(NumActiveStrategyBlocks, levelObjects);
  KitTemple_ClearObjects();
}

}  // namespace
