// The other players' figures on the kit's own model files: every weapon's
// hierarchy, the sequences the animation codes name, the slot skins; and
// the mirror self of a demo level loaded twice from the kit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../kez/support/kit_temple_fixture.h"
#include "engine/module.h"
#include "platform/frametimer.h"
#include "kez/gameflow.h"
#include "kez/dynamics.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/levelnames.h"
#include "net/ghost_anim.h"
#include "net/ghosts.h"
#include "net/netmsg.h"

// A namespace of its own keeps these helpers apart from those of the tests
// compiled with them.
namespace ghost_kit_test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

// What the three species' animation codes, elevations and hits play.
Pairs MarinePairs() {
  Pairs p = {{5, 0}, {5, 3}, {5, 4}, {5, 13}, {6, 0}, {6, 4}, {6, 5}, {7, 0}, {7, 2}, {7, 3}, {7, 4},
             {7, 16}, {7, 20}, {7, 31}, {7, 40}, {7, 41}, {8, 0}, {8, 3}, {8, 4}, {8, 13}, {8, 16}, {8, 17}};
  for (int hit = 12; hit <= 19; ++hit) p.push_back({7, hit});
  for (int hit = 5; hit <= 12; ++hit) p.push_back({8, hit});
  return p;
}
Pairs VorrakPairs() {
  Pairs p = {{11, 0}, {11, 3}, {12, 0}, {12, 3}, {13, 0}, {13, 2}, {13, 3}, {13, 4},
             {13, 22}, {13, 26}, {13, 27}, {14, 0}, {14, 3}, {14, 4}};
  for (int type : {13, 14})
    for (int hit = 6; hit <= 13; ++hit) p.push_back({type, hit});
  return p;
}
const Pairs OzrakPairs = {{0, 0}, {0, 2}, {0, 3}, {1, 0}, {1, 14}, {2, 0}, {2, 2}, {2, 3}, {2, 15}, {2, 17}, {2, 20},
                          {2, 21}, {2, 24}, {2, 25}, {2, 31}, {2, 32}, {3, 0}, {3, 2}, {3, 3}, {3, 4}, {3, 6}};

std::string Missing(const HModelController& c, const Pairs& pairs) {
  std::string out;
  for (auto [type, subtype] : pairs)
    if (!HModel_HasSequence(&c, type, subtype)) out += " (" + std::to_string(type) + ", " + std::to_string(subtype) + ")";
  return out;
}

class GhostKit : public kez_test::KitTempleTest<> {
 protected:
  void SetUp() override {
    KitTempleTest::SetUp();
    ASSERT_TRUE(KitLevel_LoadModelFiles({"kez_huds/hnpcmarine.lof", "kez_huds/hnpcvorrak.lof",
                                         "kez_huds/hnpcozrak.lof", "kez_huds/hnpcvorr_ozrak.lof",
                                         "kez_huds/hnpcwarden.lof"}));
    NetGame = NetGameState{};
    NetGame.Slots[1].DPID = 6;
    ExtrapolateMovement = 1;
    at_ = LevelModuleMap.List[1]->WorldPosition;
  }
  void TearDown() override {
    // The ghosts' models go before the model files.
    StrategyBlock_DestroyAll();
    FreeAllHierarchyStores();
    NetGame = NetGameState{};
    KitTempleTest::TearDown();
  }
  StrategyBlock* Make(int kind, DPID owner, int32_t id, int sub2 = 0) {
    const Euler e{};
    return NetGhost_Create(owner, id, kind, 255, sub2, &at_, &e);
  }
  static NetGhostData& Data(StrategyBlock* ghost) { return *static_cast<NetGhostData*>(ghost->DataPtr); }

  Vector at_{};
};

TEST_F(GhostKit, EveryWeaponsFigureHasItsHierarchyAndTheSequencesItsCodesName) {
  // Per species: its weapons, and the one section only some of them show
  // (the marine's muzzle, absent from the cudgel; the Vorrak's held disc).
  struct Species {
    int kind;
    const char* file;
    void (*setup)(StrategyBlock*, int);
    const char* (*hierarchy)(int);
    Pairs pairs;
    std::vector<int> weapons;
    const char* section;
    int without;  // the weapon without the section, or the only one with it
    bool only;
  };
  const Species species[] = {
      {GhostKind_Marine, "hnpcmarine", NetGhost_SetupMarineModel, NetGhost_MarineHierarchy, MarinePairs(),
       {0, 2, 3, 5, 6, 7, 21, 22, 23, 24}, "dum flash", 21, false},
      {GhostKind_Vorrak, "hnpcvorrak", NetGhost_SetupVorrakModel, NetGhost_VorrakHierarchy, VorrakPairs(),
       {11, 12, 13, 14, 15, 16, 17}, "disk", 15, true},
  };
  int32_t id = -1;
  for (const Species& sp : species) {
    StrategyBlock* ghost = Make(sp.kind, 6, id--);
    ASSERT_NE(ghost, nullptr);
    for (int weapon : sp.weapons) {
      SCOPED_TRACE(std::string(sp.file) + " " + std::to_string(weapon));
      sp.setup(ghost, weapon);
      const HModelController& c = Data(ghost).Controller;
      ASSERT_NE(c.SectionRoot, nullptr);
      EXPECT_EQ(c.TemplateRoot, GetHierarchyByName(sp.file, sp.hierarchy(weapon)));
      EXPECT_EQ(Missing(c, sp.pairs), "");
      EXPECT_EQ(HModel_FindSectionByName(c.SectionRoot, sp.section) != nullptr, (weapon == sp.without) == sp.only);
    }
  }
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    StrategyBlock* creature = Make(GhostKind_Creature, 6, 10 + kind, kind);
    ASSERT_NE(creature, nullptr);
    const HModelController& c = Data(creature).Controller;
    ASSERT_NE(c.SectionRoot, nullptr);
    EXPECT_EQ(Missing(c, OzrakPairs), "");
  }
}

TEST_F(GhostKit, EachSlotsMarineWearsAChestAndPelvisOfItsOwn) {
  // Slot 0 (the host's own, owner 0), slot 1 and no slot at all.
  std::vector<std::pair<const shapeheader*, const shapeheader*>> worn;
  HModelSectionTemplate* plain = GetHierarchyByName("hnpcmarine", "marine with assault rifle");
  ASSERT_NE(plain, nullptr);
  const shapeheader* plainChest = HModel_FindTemplateByName(plain, "chest")->Shape;
  const shapeheader* plainPelvis = HModel_FindTemplateByName(plain, "pelvis")->Shape;
  int32_t id = 20;
  for (DPID owner : {0, 6, 99}) {
    StrategyBlock* g = Make(GhostKind_Marine, owner, id++);
    ASSERT_NE(g, nullptr);
    HModelSection* root = Data(g).Controller.SectionRoot;
    ASSERT_NE(root, nullptr);
    const shapeheader* chest = HModel_FindSectionByName(root, "chest")->Shape;
    const shapeheader* pelvis = HModel_FindSectionByName(root, "pelvis")->Shape;
    EXPECT_NE(chest, plainChest) << owner;
    EXPECT_NE(pelvis, plainPelvis) << owner;
    for (const auto& [c, p] : worn) {
      EXPECT_NE(chest, c) << owner;
      EXPECT_NE(pelvis, p) << owner;
    }
    worn.push_back({chest, pelvis});
  }
}

// A figure coasting on its owner's velocity in the hall, moved by the real
// dynamics step at 30 frames a second with updates at 20 Hz: each frame
// takes it its velocity times the frame time.
TEST_F(GhostKit, AnExtrapolatedFigureIsMovedItsVelocityEachFrameByTheDynamics) {
  LinkModuleVisibilityLists();
  ASSERT_EQ(GetModuleVisArrays(), 1);
  StrategyBlock* player = KitTemple_MakeObjects();
  ASSERT_NE(player, nullptr);
  FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  // Beside the player's start, off the route's pickups.
  at_ = player->DynPtr->Position;
  at_.z += 500;
  StrategyBlock* g = Make(GhostKind_Marine, 6, -1);
  ASSERT_NE(g, nullptr);
  Data(g).ReceivedVelocity = {1500, 0, 0};
  Fixed owner = 0;
  std::vector<int32_t> steps;
  for (int frame = 1; frame <= 40; ++frame) {
    const int32_t before = g->DynPtr->Position.x;
    UpdateModuleVisibility();
    NetGhost_ExtrapolateMotion();
    Dynamics_UpdateAll();
    if (frame > 10) steps.push_back(g->DynPtr->Position.x - before);
    while (owner + ONE_FIXED / 20 <= frame * ONE_FIXED / 30) {
      owner += ONE_FIXED / 20;
      Data(g).ExtrapolationTime -= ONE_FIXED / 20;
    }
  }
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], 50, 5) << "frame " << i + 11;
  KitTemple_ClearObjects();
  DeallocateModuleVisArrays();
}

// A demo level loaded twice: each level start sets the mirror self up on
// the level's marine model, and each level's end lets it go before the
// model files go (the sanitizer sees a model outliving them).
class DemoLevelTwice : public kez_test::LevelServicesTest {};

TEST_F(DemoLevelTwice, TheDerelictSetsTheMirrorSelfUpAndReleasesItEachTime) {
  const std::string& kit = kez_test::KitData();
  std::filesystem::copy_file(kit + "/kez_lofs/temple.lof", kit + "/kez_lofs/derelict.lof",
                             std::filesystem::copy_options::overwrite_existing);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    kez_test::KitTempleObjects objects;
    objects.SetUp();
    ASSERT_TRUE(KitLevel_Load("derelict"));
    ASSERT_TRUE(KitLevel_LoadModelFiles({"kez_huds/hnpcmarine.lof"}));
    std::snprintf(CurrentLevelName, CurrentLevelNameSize, "%s", "derelict");
    Kez.PlayerSpecies = 0;
    Game_LevelStart();
    ASSERT_NE(MirrorSelf_Model(), nullptr);
    EXPECT_EQ(MirrorSelf_Model()->TemplateRoot, GetHierarchyByName("hnpcmarine", "marine with assault rifle"));
    // The level's end, in the main loop's order.
    MirrorSelf_Release();
    EXPECT_FALSE(MirrorSelf_IsSetUp());
    objects.TearDown();
    FreeAllHierarchyStores();
    KitTemple_Unload();
  }
  std::snprintf(CurrentLevelName, CurrentLevelNameSize, "%s", "");
}

}  // namespace
}  // namespace ghost_kit_test
