// The hive's humans on their missions for a minute of play, the player
// watching from the lair: the pathfinder follows its path through the low
// corridor crouching, the guard keeps its post, the wanderer wanders and
// far NPCs hop at their pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"
#include "kit_temple_stage.h"
#include "npc/bh_marin.h"
#include "support/kit_hive_fixture.h"
#include "win95/random.h"

namespace kit_hive_missions_test {

using namespace kit_hive;

// Plays the mission humans alone and records each one's passage from one AI module to the next.
// The fixture loads their models and finds them by name; the test clears the other NPCs away
// first, then samples every watched human after each Frame() and judges the collected records once
// the minute is over. The names "guard", "pathfinder" and "wanderer" must be among MissionNpcs,
// because the map lookups would otherwise add an entry with a null block.
class KitHiveMissions : public npc_test::KitHivePlayTest {
 protected:
  void LoadModels() override {
    ASSERT_TRUE(KitLevel_LoadModelFiles({"kez_huds/hnpcmarine.lof", "kez_huds/hnpc_civvie.lof"}));
  }
  void TearDown() override {
    FreeAllHierarchyStores();
    KitHivePlayTest::TearDown();
  }
  static bool IsMissionNpc(const StrategyBlock* sb) {
    for (const MissionNpc& n : MissionNpcs)
      if (sb->NameText && std::string(sb->NameText) == n.name) return true;
    return false;
  }
  // Looks only at behaviour type 9 and gives null when no such block bears the name; blocks
  // without a name are passed over.
  static StrategyBlock* Human(const char* name) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb->BehaviourType == 9 && sb->NameText && std::string(sb->NameText) == name) return sb;
    }
    return nullptr;
  }
  // Only the mission humans are left to play.
  static void OnlyMissionHumans() {
    for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      switch (sb->BehaviourType) {
        case 4: case 5: case 6: case 7: case 8: case 21: case 62: StrategyBlock_MarkDestroyed(sb); break;
        case 9: case 10:
          if (!IsMissionNpc(sb)) StrategyBlock_MarkDestroyed(sb);
          break;
        default: break;
      }
    }
    // Marking leaves the blocks in place, so they are removed here, before the test looks up its
    // humans and runs the first frame.
    StrategyBlock_RemoveMarked();
  }
  static MarineStatus* M(StrategyBlock* sb) { return static_cast<MarineStatus*>(sb->DataPtr); }
};

TEST_F(KitHiveMissions, AMinuteOnTheirMissions) {
  // A fixed seed makes the random choices start from the same point on each run.
  Random_InitFromTicks(88);
  OnlyMissionHumans();
  // The player stands in the lair by the way in from the corridors.
  player_->DynPtr->Position = player_->DynPtr->PrevPosition = {LairX - LairSize / 2 + 3000, -AboveFloor, 4000};
  player_->containingModule = Kit(Lair);
  // The record starts with the human's first module, so entered.back() is valid from the first
  // frame. A lastFarHop of -1 means there is no earlier far hop to measure from, and a human that
  // never makes two in a row keeps the huge shortestFarHop and meets the bound.
  struct Watch {
    StrategyBlock* sb;
    std::vector<AIModule*> entered;
    int lastFarHop = -1;
    int shortestFarHop = 1 << 30;
  };
  std::map<std::string, Watch> watch;
  for (const MissionNpc& n : MissionNpcs) {
    StrategyBlock* sb = Human(n.name);
    ASSERT_NE(sb, nullptr) << n.name;
    ASSERT_NE(sb->containingModule, nullptr) << n.name;
    watch[n.name] = {sb, {sb->containingModule->AIModulePtr}};
  }
  const Vector guardPost = M(watch["guard"].sb)->StartPosition;
  int32_t guardFarthest = 0;
  bool crouchedInLow = false;
  // A failed ASSERT in this lambda leaves only the lambda; the checks after it still run on what
  // was gathered.
  const std::string log = npc_test::DxLogAfter([&] {
    for (int frame = 0; frame < 60 * 30; ++frame) {
      Frame();
      for (auto& [name, w] : watch) {
        StrategyBlock* sb = w.sb;
        ASSERT_FALSE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd) << name << " at frame " << frame;
        AIModule* now = sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
        if (now && now != w.entered.back()) {
          w.entered.push_back(now);
          // A module change without a display block is a far hop. Hops at frames 100 and 160 give
          // an interval of 60; a change while displayed then resets the start, so time spent near
          // the player is not measured as a hop.
          if (!sb->DisplayPtr) {
            if (w.lastFarHop >= 0) w.shortestFarHop = std::min(w.shortestFarHop, frame - w.lastFarHop);
            w.lastFarHop = frame;
          } else {
            w.lastFarHop = -1;
          }
        }
      }
      StrategyBlock* pathfinder = watch["pathfinder"].sb;
      if (pathfinder->DisplayPtr && pathfinder->containingModule == Kit(Corridor6) && M(pathfinder)->Crouched)
        crouchedInLow = true;
      // Keeps the greatest distance over all frames, so a guard that strays and returns is still
      // caught.
      guardFarthest = std::max(guardFarthest, Vector_Distance(&watch["guard"].sb->DynPtr->Position, &guardPost));
    }
  });
  const std::vector<AIModule*>& path = watch["pathfinder"].entered;
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path[0], KitAI(Corridor5));
  EXPECT_EQ(path[1], KitAI(Corridor6));
  EXPECT_EQ(path[2], KitAI(Lair));
  EXPECT_TRUE(crouchedInLow);
  EXPECT_LE(guardFarthest, 1500);
  EXPECT_GT(watch["wanderer"].entered.size(), 1u);
  // At 30 frames a second, 45 frames are a second and a half between far hops.
  for (auto& [name, w] : watch) EXPECT_GE(w.shortestFarHop, 45) << name;
  for (const char* never : {"unsupported state", "busted adjacency", "Marine Weapon ID"})
    EXPECT_EQ(log.find(never), std::string::npos) << never << "\n" << log;
}

}  // namespace kit_hive_missions_test
