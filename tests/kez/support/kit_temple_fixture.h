#pragma once
// The kit's temple loaded through the real level loader and made the
// current map, for tests of what the kit places in it. World is the object
// world set up beside the level (ObjectWorld, PlacedWorld ...), exposing
// SetUp and TearDown.
#include <gtest/gtest.h>

#include <string>

#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/bh_list.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "level_fixture.h"
#include "object_world.h"

namespace kez_test {

// The object world's set-up, for use beside the level loader's.
struct KitTempleObjects : ObjectWorld {
  using ObjectWorld::SetUp;
  using ObjectWorld::TearDown;
  void TestBody() override {}
};

template <class World = KitTempleObjects>
class KitTempleTest : public LevelServicesTest {
 protected:
  void SetUp() override {
    LevelServicesTest::SetUp();
    world_.SetUp();
    KitData();
    ::Level.load_lof_shape = load_lof_shape;
    LevelLofHandle = load_lof("kez_lofs/temple.lof");
    ASSERT_EQ(CopyLofDataToEngine(LevelLofHandle, LofCopy_LevelFile, 1800, 1200), 1);
    // The level's modules are the current map, where objects find theirs.
    ModuleMapHeaders = maps_;
    CurrentModuleMap = 0;
  }
  void TearDown() override {
    ModuleMapHeaders = nullptr;
    // Objects go before the behaviour entries (and mission objectives) they use.
    world_.TearDown();
    DeallocateBehaviourList();
    ClearShapeNameTables();
    FreeShapeFragmentTypes();
    ShapeList_Reset();
    MainShapeListFirstFree = MainShapeListUsed = -1;
    LevelServicesTest::TearDown();
  }

  // The level's module of that name, or null.
  static Module* Named(const char* name) {
    for (Module** m = LevelModuleMap.List + 1; *m; ++m)
      if (std::string((*m)->NameText) == name) return *m;
    return nullptr;
  }

  World world_;
  ModuleMapHeader* maps_[1] = {&LevelModuleMap};
};

}  // namespace kez_test
