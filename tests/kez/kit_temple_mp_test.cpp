// What the kit's temple offers network games: eight start positions for
// every species inside its rooms, and the temple again as a custom level.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "kez/PVisible.h"
#include "kez/bh_list.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/win95/objsetup.h"
#include "net/mpconfig.h"
#include "support/kit_temple_fixture.h"
#include "../../tools/kezdata/kit_temple_layout.h"
#include "../../tools/kezdata/kit_walk_course.h"

using namespace kez_test;

namespace {

class KitTempleNetwork : public KitTempleTest<> {
 protected:
  void SetUp() override {
    savedKez_ = Kez;
    KitTempleTest::SetUp();
    if (HasFatalFailure()) return;
    // The world's set-up makes a single-player game: the temple again, as a
    // network game loads it.
    KitTemple_Unload();
    Kez.NetworkMode = 1;
    ASSERT_TRUE(KitTemple_Load());
  }
  void TearDown() override {
    // The tables point into the level pool, freed with the level.
    for (NetworkStartTable& table : NetworkStartTables) table = {0, nullptr};
    KitTempleTest::TearDown();
    Kez = savedKez_;
    CustomLevels_Reset();
  }
  GameState savedKez_{};
};

TEST_F(KitTempleNetwork, EverySpeciesHasEightStartsInsideTheRooms) {
  for (int species = 0; species < 3; ++species) {
    SCOPED_TRACE(species);
    const NetworkStartTable& table = NetworkStartTables[species];
    ASSERT_EQ(table.Count, 8);
    std::set<std::tuple<int, int, int>> places;
    for (int i = 0; i < table.Count; ++i) {
      Vector at = table.Positions[i].Position;
      places.insert({at.x, at.y, at.z});
      EXPECT_NE(Module_FindContaining(&at, nullptr), nullptr) << i;
    }
    EXPECT_EQ(places.size(), 8u);
  }
}

// A player placed at a start must stand free: one whose marine-wide
// footprint reaches into a block of the hall starts inside it (the gallery
// held its player 1000 up inside the block all game).
TEST_F(KitTempleNetwork, EveryStartStandsClearOfTheHallsBlocks) {
  struct Block {
    const char* name;
    int x0, x1, z0, z1;
  };
  using namespace kit_temple;
  using namespace kit_hall_course;
  const Block blocks[] = {{"gallery", GalleryX0, GalleryX1, GalleryZ0, GalleryZ1},
                          {"platform lift", PlatformLiftX0, PlatformLiftX1, PlatformLiftZ0, PlatformLiftZ1},
                          {"crate", CrateX0, CrateX1, CrateZ0, CrateZ1},
                          {"step", StepX0, StepX1, Z0, Z1},
                          {"ledge", LedgeX0, LedgeX1, Z0, Z1}};
  const int half = CharacterExtents[Extents_Marine].HalfWidth;
  const NetworkStartTable& table = NetworkStartTables[0];
  ASSERT_EQ(table.Count, 8);
  for (int i = 0; i < table.Count; ++i) {
    const int x = table.Positions[i].Position.x - HallMiddleX, z = table.Positions[i].Position.z;
    EXPECT_TRUE(x - half > -3000 && x + half < 3000 && z - half > -3000 && z + half < 3000) << "start " << i;
    for (const Block& b : blocks)
      EXPECT_FALSE(x + half > b.x0 && x - half < b.x1 && z + half > b.z0 && z - half < b.z1)
          << "start " << i << " at " << x << ", " << z << " (hall) meets the " << b.name;
  }
}

// Humans are never loaded into a network game, co-op or not: the gallery's
// civilian stays out like every human the level places.
TEST_F(KitTempleNetwork, TheCiviliansEntryIsLeftOut) {
  for (int i = 0; i < BehaviourList_Count(); ++i) {
    const BehaviourBlockData* e = BehaviourList_At(i);
    EXPECT_NE(e->BehaviourType, 9) << (e->NameText ? e->NameText : "");
  }
}

TEST_F(KitTempleNetwork, TheTempleIsAlsoACustomLevel) {
  CustomLevels_Reset();
  CustomLevels_BuildList();
  EXPECT_STREQ(CustomLevels_GetBareName(14, 0), "temple");
  EXPECT_EQ(CustomLevels_FindByName("TEMPLE", 0), 14);
  EXPECT_EQ(CustomLevels_FindByName("temple", 4), 13);
}

}  // namespace
