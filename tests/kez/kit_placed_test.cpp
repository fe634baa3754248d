// The kit temple's placed sounds, generators, machine and cable become
// behaviour entries when the level loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "kez/bh_hazard.h"
#include "kez/bh_list.h"
#include "kez/bh_pargen.h"
#include "kez/bh_sound.h"
#include "kez/gameflow.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/lofhandles.h"
#include "support/level_fixture.h"

using namespace kez_test;

namespace {

class KitTemplePlaced : public LevelServicesTest {
 protected:
  void SetUp() override {
    LevelServicesTest::SetUp();
    KitData();
    std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "temple");
  }
};

TEST_F(KitTemplePlaced, EachPlacedKindHasItsEntries) {
  InitCharacter();
  LoadLevelLofFile();
  ASSERT_NE(LevelLofHandle, nullptr);
  std::map<int, int> kinds;
  for (int i = 0; i < BehaviourList_Count(); ++i) ++kinds[BehaviourList_At(i)->BehaviourType];
  EXPECT_EQ(kinds[52], 3);  // the hum, the bell and the siren
  EXPECT_EQ(kinds[67], 2);  // the altar's fire and its sparks
  EXPECT_EQ(kinds[59], 1);
  EXPECT_EQ(kinds[61], 1);
  for (int i = 0; i < BehaviourList_Count(); ++i) {
    const BehaviourBlockData* e = BehaviourList_At(i);
    if (e->BehaviourType == 61) {
      const auto* cable = static_cast<const PowerCableTemplate*>(e->Template);
      EXPECT_EQ(cable->Capacity, 90 * 65536);
      EXPECT_EQ(cable->RefillRate, 65536);
    }
    if (e->BehaviourType == 67 && static_cast<const ParticleGeneratorTemplate*>(e->Template)->Kind == 0)
      EXPECT_EQ(static_cast<const ParticleGeneratorTemplate*>(e->Template)->Period, 65536);
  }
  Destroy_CurrentEnvironment();
}

}  // namespace
