#pragma once
// A test world whose two human model files hold, in memory, a small
// hierarchy for every row of the marine weapon table the kit models (the
// rows' muzzle, gun and clip sections under "pelvis", "chest" and "head",
// with the standing, crouching and firing sequences the marine code plays),
// and level NPCs of any row made in it. Subclasses build their rooms.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../../kez/support/model_fixture.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapeload.h"
#include "npc/bh_marin.h"
#include "npc/marine_weapons.h"
#include "npc/squad.h"
#include "npc_world.h"
#include "win95/levelpool.h"

namespace npc_test {

// Every row the code reads, in table order (the scientist rows last).
inline const std::vector<int32_t>& MarineRowIds() {
  static const std::vector<int32_t> ids = {0, 1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10, 12, 13, 14, 17, 18, 15, 16};
  return ids;
}

class MarineFixture : public ::testing::Test {
 protected:
  virtual void BuildRooms(NpcTestWorld& world) = 0;
  void SetUp() override {
    MainShapeListFirstFree = MainShapeListUsed = -1;
    BuildRooms(w);
    ShapeList_Init();
    Kez.NetworkMode = 0;
    Kez.PlayerSpecies = 0;
    Squad = MarineSquad{};
    for (const char* file : {"hnpcmarine", "hnpc_civvie"}) {
      auto* store = new Global_Hierarchy_Store(nullptr);
      store->FileName = new char[std::strlen(file) + 1];
      std::strcpy(store->FileName, file);
      HierarchyStores.AddTail(store);
    }
    for (int32_t id : MarineRowIds()) {
      const MarineWeapon* row = MarineWeapon_Find(id);
      if (row && std::strcmp(row->ModelFile, "scientist") != 0) AddHierarchy(row);
    }
  }
  void TearDown() override {
    StrategyBlock_DestroyAll();
    Flow_ResetServices();
    Kez.NetworkMode = 0;
    Kez.PlayerSpecies = 0;
    FreeAllHierarchyStores();
    LevelPool_FreeAll();
    MainShapeListFirstFree = MainShapeListUsed = -1;
  }

  std::vector<kez_test::SeqSpec> Sequences() const {
    std::vector<kez_test::SeqSpec> s;
    auto add = [&](int type, int subtype) {
      for (const auto& missing : MissingSequences)
        if (missing == std::pair{type, subtype}) return;
      s.push_back({type, subtype, 65536, {{}, {{0, 0, 0}, 0, 0, 32768}}});
    };
    add(5, 0);
    for (int subtype : {0, 4, 16, 33, 34, 41, 42, 43, 44, 45, 48, 49, 52}) add(7, subtype);
    add(8, 4);
    for (const auto& [type, subtype] : ExtraSequences) add(type, subtype);
    return s;
  }
  // Sequences a subclass's models have beyond the common ones (set before SetUp).
  std::vector<std::pair<int, int>> ExtraSequences;
  // Common sequences a subclass's models lack.
  std::vector<std::pair<int, int>> MissingSequences;

  void AddHierarchy(const MarineWeapon* row) {
    std::vector<kez_test::SectionSpec> sections = {{"pelvis", -1, Sequences()}, {"chest", 0, Sequences()},
                                                   {"head", 1, Sequences()}};
    for (const char* name : {row->MuzzleSection, row->GunSection, row->ClipSection})
      if (name) sections.push_back({name, 1, Sequences()});
    if (row->Id == 17) sections.push_back({"dum L flash", 1, Sequences()});
    models_.push_back(std::make_unique<kez_test::ModelTemplates>(sections));
    for (int i = 0; i < HierarchyStores.Count(); ++i) {
      Global_Hierarchy_Store* store = HierarchyStores.At(i);
      if (std::strcmp(store->FileName, row->ModelFile) != 0) continue;
      char* name = new char[std::strlen(row->Hierarchy) + 1];
      std::strcpy(name, row->Hierarchy);
      names_.emplace_back(name);
      store->Hierarchies.AddTail(new Hierarchy_Descriptor{models_.back()->root(), name});
    }
  }

  // A level NPC of the row at the point, far, in the mission.
  StrategyBlock* Level(int32_t weaponId, Vector at = {0, 0, 0}, int32_t mission = 1, const char* name = "MA000001",
                       int type = 9) {
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) return nullptr;
    StrategyBlock_Clear(sb);
    MarineTemplate t = {};
    t.Position = at;
    t.GuardPoint = {at.x, at.y, at.z + 1000};
    t.Mission = mission;
    t.WeaponId = weaponId;
    t.PathNumber = t.PathStart = -1;
    std::memcpy(t.Name.bytes, name, 8);
    sb->NearFarManaged = 1;
    Behaviour_Init(sb, type, &t);
    return sb->BehaviourType == type && sb->DataPtr ? sb : nullptr;
  }
  static MarineStatus* M(StrategyBlock* sb) { return static_cast<MarineStatus*>(sb->DataPtr); }

  NpcTestWorld w;

 private:
  std::vector<std::unique_ptr<kez_test::ModelTemplates>> models_;
  std::vector<std::unique_ptr<char[]>> names_;
};

}  // namespace npc_test
