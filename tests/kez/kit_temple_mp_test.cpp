// What the kit's temple offers network games: eight start positions for
// every species inside its rooms, and the temple again as a custom level.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "kez/PVisible.h"
#include "kez/bh_list.h"
#include "kez/gameflow.h"
#include "kez/win95/objsetup.h"
#include "net/mpconfig.h"
#include "support/kit_temple_fixture.h"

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
