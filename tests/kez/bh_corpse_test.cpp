// Corpses: lifetimes by creature, the burning loop, a dead Vorrak's
// countdown, the impact response of hits and the save block.
#include "kez/bh_corpse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_vorr.h"
#include "kez/dynblocks.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "support/game_sounds.h"
#include "support/object_world.h"
#include "win95/mem.h"

namespace {

// Turns live creatures into corpses and follows them through frames, damage and saving. Creature
// makes a live object of a type and Corpse passes it to the maker for that type, after which the
// block has behaviour 57 and its data is a CorpseStatus, so Data may be used only from then on.
// Corpse_Update measures time by the global FrameTime, which the timed tests set first. The save
// buffers are global as well, and TearDown empties or detaches them.
class Corpses : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    DynBlock_InitPool();
  }
  void TearDown() override {
    SaveBuffer_Empty();
    // A test may have left the loader reading from its own vector, which is gone by now.
    SaveLoad_SetBuffer(nullptr, 0);
    ObjectWorld::TearDown();
  }
  // The record is raw allocated memory with no constructor run, so a field that the maker or the
  // test depends on has to be set by the caller, as Corpse does for a marine's sounds.
  template <typename Status>
  StrategyBlock* Creature(int type) {
    StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, DisplayBlock_Alloc());
    sb->BehaviourType = type;
    StrategyBlock_NewName(sb);
    sb->DataPtr = AllocMem(sizeof(Status));
    sb->DynPtr = DynBlock_Take(DynTemplate_Npc);
    return sb;
  }
  StrategyBlock* Corpse(int kind) {
    StrategyBlock* sb = nullptr;
    switch (kind) {
      case 4:
        sb = Creature<OzrakStatus>(4);
        Corpse_MakeOzrak(sb, nullptr, nullptr);
        break;
      case 7:
        sb = Creature<VorrakStatus>(7);
        Corpse_MakeVorrak(sb, nullptr);
        break;
      case 8:
        sb = Creature<MekraxStatus>(8);
        Corpse_MakeMekrax(sb, nullptr);
        break;
      default:
        sb = Creature<MarineStatus>(9);
        // -1 means that no sound is held, as in BurningSound once the loop has ended.
        static_cast<MarineStatus*>(sb->DataPtr)->Voice = -1;
        static_cast<MarineStatus*>(sb->DataPtr)->WeaponSound = -1;
        Corpse_MakeMarine(sb, nullptr);
        break;
    }
    return sb;
  }
  static CorpseStatus* Data(StrategyBlock* sb) { return static_cast<CorpseStatus*>(sb->DataPtr); }
  static bool Gone(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }
};

TEST_F(Corpses, OzrakAndMekraxLastEightSecondsMarinesAndVorrakSixteen) {
  FrameTime = ONE_FIXED / 4;
  struct Case {
    int kind;
    int seconds;
  } cases[] = {{4, 8}, {8, 8}, {9, 16}, {7, 16}};
  for (const Case& c : cases) {
    StrategyBlock* sb = Corpse(c.kind);
    ASSERT_EQ(sb->BehaviourType, 57);
    EXPECT_EQ(Data(sb)->Kind, c.kind);
    int frames = 0;
    // Quarter-second frames give 8 * 4 + 1 = 33 frames for an Ozrak and 65 for a marine. The cap
    // of 200 only stops the loop if a corpse never goes.
    while (!Gone(sb) && frames < 200) {
      Corpse_Update(sb);
      ++frames;
    }
    // The frame after the lifetime runs out removes it.
    EXPECT_EQ(frames, c.seconds * 4 + 1) << c.kind;
  }
}

TEST_F(Corpses, ABurningCorpseLoopsItsSoundUntilTheFireEnds) {
  kez_test::GameSoundsOn sounds({29});
  StrategyBlock* sb = Corpse(9);
  sb->Damage.Status |= 1;
  Corpse_Update(sb);
  Corpse_Update(sb);
  // Two burning frames leave one sound, not two: the loop is started once.
  EXPECT_EQ(sounds.Playing(), std::vector<int>{29});
  sb->Damage.Status &= ~1u;
  Corpse_Update(sb);
  EXPECT_TRUE(sounds.Playing().empty());
  EXPECT_EQ(Data(sb)->BurningSound, -1);
}

TEST_F(Corpses, ADeadVorraksCountdownStillBlasts) {
  StrategyBlock* sb = Corpse(7);
  Data(sb)->SelfDestructCountdown = ONE_FIXED;
  FrameTime = ONE_FIXED / 2;
  Corpse_Update(sb);
  EXPECT_EQ(Data(sb)->SelfDestructCountdown, ONE_FIXED / 2);
  // The second half second takes the countdown from ONE_FIXED / 2 to zero. The blast then sets the
  // impact response, and -1 marks that no countdown is left.
  Corpse_Update(sb);
  EXPECT_EQ(Data(sb)->SelfDestructCountdown, -1);
  EXPECT_EQ(Data(sb)->ImpactResponse, ONE_FIXED);
}

// The timer is the same in all rows, so state and phase alone decide. Each row after the first
// changes one of the two and gets -1, no countdown.
TEST_F(Corpses, OnlyAVorrakWhoseDeviceIsArmedLeavesItsCountdownOnTheBody) {
  const struct {
    int32_t state, phase;
    Fixed countdown;
  } cases[] = {{12, 1, 3 * ONE_FIXED / 2}, {12, 0, -1}, {12, 2, -1}, {7, 1, -1}};
  for (const auto& c : cases) {
    StrategyBlock* sb = Creature<VorrakStatus>(7);
    auto* v = static_cast<VorrakStatus*>(sb->DataPtr);
    v->State = c.state;
    v->AttackPhase = c.phase;
    v->StateTimer = 3 * ONE_FIXED / 2;
    Corpse_MakeVorrak(sb, nullptr);
    EXPECT_EQ(Data(sb)->SelfDestructCountdown, c.countdown) << c.state << " phase " << c.phase;
  }
}

TEST_F(Corpses, AMarinesCorpseKeepsItsModelVariant) {
  for (int32_t variant : {0, 1}) {
    StrategyBlock* sb = Creature<MarineStatus>(9);
    auto* m = static_cast<MarineStatus*>(sb->DataPtr);
    m->Voice = m->WeaponSound = -1;
    m->AlternateSetFlag = variant;
    Corpse_MakeMarine(sb, nullptr);
    EXPECT_EQ(Data(sb)->MarineVariant, variant);
  }
}

TEST_F(Corpses, ABlastOnAnOzrakCorpseRespondsAboveTwenty) {
  StrategyBlock* sb = Corpse(4);
  DamageProfile blast = {{21, 0, 0, 0, 0, 0}, 1, 0};
  Corpse_OnDamage(sb, &blast, ONE_FIXED, 0x10);
  EXPECT_EQ(Data(sb)->ImpactResponse, 0x8000);
  EXPECT_EQ(Data(sb)->SectionFlags, 0x10u);
  // Cleared first, or the response to the blast of 21 would hide that 20 gives none.
  Data(sb)->ImpactResponse = 0;
  blast.Amount[0] = 20;
  Corpse_OnDamage(sb, &blast, ONE_FIXED, 0);
  EXPECT_EQ(Data(sb)->ImpactResponse, 0);
}

TEST_F(Corpses, TheSaveBlockRoundTripsAndItsLoadReplacesTheLiveCharacter) {
  StrategyBlock* corpse = Corpse(4);
  Data(corpse)->Lifetime = 5 * ONE_FIXED;
  Data(corpse)->SectionFlags = 0x44;
  corpse->DynPtr->Position = {10, 20, 30};
  SaveBuffer_Empty();
  Corpse_Save(corpse);
  // The corpse's block, then its model's and its four sounds' blocks.
  ASSERT_GT(SaveBuffer_Used(), size_t(CorpseSaveBytes));
  // A copy, because the buffer is emptied and filled again for the comparison below.
  std::vector<uint8_t> first(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  StrategyBlock_Destroy(corpse);

  // The level has made the character again under the corpse's name.
  StrategyBlock* live = Creature<OzrakStatus>(4);
  std::memcpy(live->Name.bytes, first.data() + 12, 8);
  const int before = NumActiveStrategyBlocks;
  // Corpse_Load gets the corpse's own block as its argument; the model and sound blocks behind it
  // are read from this buffer.
  SaveLoad_SetBuffer(first.data() + CorpseSaveBytes, first.size() - CorpseSaveBytes);
  Corpse_Load(first.data());
  // One more, not the same number: the live Ozrak is only marked, so it still counts.
  ASSERT_EQ(NumActiveStrategyBlocks, before + 1);
  EXPECT_TRUE(Gone(live));
  StrategyBlock* loaded = ActiveStrategyBlocks[NumActiveStrategyBlocks - 1];
  EXPECT_EQ(loaded->BehaviourType, 57);
  SaveBuffer_Empty();
  Corpse_Save(loaded);
  EXPECT_EQ(std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()), first);

  // Indices that name no row refuse the block.
  for (int at : {32, 52, 80}) {
    std::vector<uint8_t> bad = first;
    // With the next three bytes zeroed, the field reads 77 as a four-byte little-endian value.
    bad[at] = 77;
    bad[at + 1] = bad[at + 2] = bad[at + 3] = 0;
    bad[12] ^= 0x55;  // a name no object has
    const int n = NumActiveStrategyBlocks;
    Corpse_Load(bad.data());
    EXPECT_EQ(NumActiveStrategyBlocks, n) << at;
  }
}

}  // namespace
