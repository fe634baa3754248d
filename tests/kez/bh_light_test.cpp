// The level's light set handed to the modules that contain its lights.
#include "kez/bh_light.h"

#include <gtest/gtest.h>

#include <cstring>

#include "chunkfile/lightchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/vertexlight.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "support/level_fixture.h"
#include "win95/levelpool.h"

using namespace kez_test;

namespace {

// Builds a small level by hand and checks how SetupLightSets shares its lights among the modules.
// SetUp hooks an empty level file and a list of three boxes into the globals that SetupLightSets
// reads; AddSet and AddLight then fill the file with light chunks. A test makes its call and reads
// the lights from the modules. TearDown unhooks the globals before the pool is freed, since they
// point into the fixture.
class LightSets : public ::testing::Test {
 protected:
  void SetUp() override {
    file = NewLevelTree();
    EnvironmentFileChunk = file.get();
    // Chunk units are doubled on the way in: a light at x 25 with range 500 ends at 50 with range
    // 1000, while its brightness stays as it was.
    WorldScale = 2.0;
    CurrentAmbientLight = 0;
    // "a" and "b" overlap from x 0 to 100; "off" takes no part in containment.
    Box(modules[0], 0, 0, 100);
    Box(modules[1], 0, -100, 200);
    Box(modules[2], 0, -1000, 1000)->Flags |= Module_NoContainment;
    // This box covers x -1000 to 1000 and stands first, so without its flag it would take the
    // lights meant for the other two.
    list[0] = &modules[2];
    list[1] = &modules[0];
    list[2] = &modules[1];
    // A null entry ends the list.
    list[3] = nullptr;
    LevelModuleMap.List = list;
  }
  void TearDown() override {
    LevelModuleMap.List = nullptr;
    EnvironmentFileChunk = nullptr;
    WorldScale = 1.0;
    CurrentAmbientLight = 0;
    LevelPool_FreeAll();
  }
  static Module* Box(Module& m, int32_t x, int32_t minX, int32_t maxX) {
    m = Module{};
    m.WorldPosition = {x, 0, 0};
    m.MinX = minX, m.MaxX = maxX;
    m.MinY = m.MinZ = -100;
    m.MaxY = m.MaxZ = 100;
    return &m;
  }
  Light_Chunk* AddLight(Chunk_With_Children* set, int32_t x, int32_t flags) {
    auto* l = new Light_Chunk(set);
    l->x = x;
    l->brightness = 30000;
    l->range = 500;
    l->colour = 0x10FF80;
    l->light_flags = flags;
    return l;
  }
  Chunk_With_Children* AddSet(const char* name, int32_t ambience) {
    auto* set = new Light_Set_Chunk(EnvironmentOf(file.get()));
    // Copies eight bytes with no terminator, so a name needs at least eight characters.
    std::memcpy((new Light_Set_Header_Chunk(set))->light_set_name, name, 8);
    (new Lighting_Ambience_Chunk(set))->ambience = ambience;
    return set;
  }
  std::unique_ptr<File_Chunk> file;
  Module modules[3];
  Module* list[4];
};

TEST_F(LightSets, EachModuleClaimsTheLightsInsideItsBoxFirstComeFirstServed) {
  // Added first, so taking the first set instead of looking for the name would give an ambience of
  // 99.
  AddSet("OTHERSET", 99);
  Chunk_With_Children* set = AddSet("NORMALLT", 64);
  AddLight(set, 25, LightFlag_InContainingModule);                              // 50: in a and b
  AddLight(set, 50, LightFlag_InContainingModule | LightFlag_OtherEngineFlags);  // 100, a's face
  AddLight(set, 75, LightFlag_InContainingModule);                              // 150: b only
  AddLight(set, 10, 0);                                                         // not a module's
  AddLight(set, 600, LightFlag_InContainingModule);                             // in none
  SetupLightSets();
  EXPECT_EQ(CurrentAmbientLight, 64);
  ASSERT_EQ(modules[0].NumLights, 2);
  ASSERT_EQ(modules[1].NumLights, 1);
  EXPECT_EQ(modules[2].NumLights, 0);
  EXPECT_EQ(modules[2].Lights, nullptr);
  const LightBlock& first = modules[0].Lights[0];
  EXPECT_EQ(first.Position.x, 50);
  EXPECT_EQ(first.Flags, 0x10 | 0x5c1);
  EXPECT_EQ(first.Kind, 2);
  EXPECT_EQ(first.Brightness, 30000);
  EXPECT_EQ(first.Range, 1000);
  // Multiplying by 257 widens a byte to 16 bits, so 0xFF becomes 0xFFFF.
  EXPECT_EQ(first.Red, 0x10 * 257);
  EXPECT_EQ(first.Green, 0xFF * 257);
  EXPECT_EQ(first.Blue, 0x80 * 257);
  // The chunk's 0x40 takes the engine's 0x40 away.
  EXPECT_EQ(modules[0].Lights[1].Flags, (0x10 | 0x40 | 0x5c1) & ~0x40);
  EXPECT_EQ(modules[1].Lights[0].Position.x, 150);
}

TEST_F(LightSets, WithoutTheNormalSetNothingIsLit) {
  AddLight(AddSet("OTHERSET", 99), 25, LightFlag_InContainingModule);
  SetupLightSets();
  EXPECT_EQ(CurrentAmbientLight, 0);
  EXPECT_EQ(modules[0].NumLights, 0);
  // With no level file at all the call must return and leave the modules unlit.
  EnvironmentFileChunk = nullptr;
  SetupLightSets();
  EXPECT_EQ(modules[0].NumLights, 0);
}

}  // namespace
