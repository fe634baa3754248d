#pragma once
// The kit's temple loaded through the real level loader and made the
// current map, for tests of what the kit places in it. World is the object
// world set up beside the level (ObjectWorld, PlacedWorld ...), exposing
// SetUp and TearDown.
#include <gtest/gtest.h>

#include <string>

#include "engine/module.h"
#include "kez/win95/modulesetup.h"
#include "kit_temple_stage.h"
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
    ASSERT_TRUE(KitTemple_Load());
  }
  void TearDown() override {
    // Objects go before the behaviour entries (and mission objectives) they use.
    world_.TearDown();
    KitTemple_Unload();
    LevelServicesTest::TearDown();
  }

  // The level's module of that name, or null.
  static Module* Named(const char* name) {
    for (Module** m = LevelModuleMap.List + 1; *m; ++m)
      if (std::string((*m)->NameText) == name) return *m;
    return nullptr;
  }

  World world_;
};

}  // namespace kez_test
