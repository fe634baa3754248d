// Copying a loaded LOF file into the engine: which shapes load at which
// scale, the bar marks, the modules and placed objects made from the shape
// users, and the settings taken from the environment chunks.
#include <gtest/gtest.h>

#include <cstring>

#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/lightchunks.h"
#include "engine/clip.h"
#include "engine/shapelist.h"
#include "kez/gameflow.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "net/netmsg.h"
#include "support/level_fixture.h"
#include "win95/gamefiles.h"

using namespace kez_test;

namespace {

class LofCopy : public LevelServicesTest {
 protected:
  void SetUp() override {
    LevelServicesTest::SetUp();
    // This global is set by a refused allocation, so it is cleared before each test.
    AllocationFailed = 0;
  }
  void TearDown() override {
    unload_lof(handle);
    LevelServicesTest::TearDown();
  }
  // Takes the tree over and copies it.
  int Copy(std::unique_ptr<File_Chunk> file, unsigned flags, int start = 1800, int span = 1200) {
    // The tests go on using raw chunk pointers taken before the tree is moved in, so the handle is
    // kept until TearDown instead of being unloaded after the copy.
    handle = HandleOver(std::move(file));
    return CopyLofDataToEngine(handle, flags, start, span);
  }
  LofHandle* handle = nullptr;
};

// A shape counts as used once an object refers to it. The file's scale of 2.0 is still read into
// WorldScale, but the HUD shapes are loaded at 1.0.
TEST_F(LofCopy, AHudFileLoadsOnlyItsUnusedShapesAtScaleOneAndSetsNoMarks) {
  auto file = NewLevelTree();
  (new Environment_Scale_Chunk(EnvironmentOf(file.get())))->scale = 2.0;
  Shape_Chunk* free1 = AddShape(file.get());
  Shape_Chunk* used = AddShape(file.get());
  Shape_Chunk* free2 = AddShape(file.get());
  AddObject(file.get(), used, 0);
  EXPECT_EQ(Copy(std::move(file), LofCopy_HudFile, 500, 250), 1);
  ASSERT_EQ(ShapeLoads.size(), 2u);
  EXPECT_EQ(ShapeLoads[0].Shape, free1);
  EXPECT_EQ(ShapeLoads[1].Shape, free2);
  for (const ShapeLoadCall& load : ShapeLoads) {
    EXPECT_EQ(load.Scale, 1.0);
    EXPECT_EQ(load.Flags, int32_t(LofCopy_HudFile));
    EXPECT_FALSE(load.HasOrigin);
  }
  EXPECT_TRUE(BarPositions.empty());
  EXPECT_EQ(WorldScale, 2.0);  // kept after the call
  EXPECT_EQ(CountLevelCalls("ModuleSetup_BuildStorage"), 0);
}

TEST_F(LofCopy, FortyShapesMarkEverySixteenthShapeThenTheFixedFractions) {
  auto file = NewLevelTree();
  for (int i = 0; i < 40; ++i) AddShape(file.get());
  EXPECT_EQ(Copy(std::move(file), LofCopy_LevelFile), 1);
  // Shapes share the first 60% of the span, 720 of 1200. Shape 16 marks 1800 + 720 * 16 / 40 =
  // 2088 and shape 32 marks 2376. The fixed marks follow at 60, 70, 80 and 90%: 2520, 2640, 2760
  // and 2880.
  EXPECT_EQ(BarPositions, (std::vector<int>{1800, 2088, 2376, 2520, 2640, 2760, 2880}));
}

// A mix of exactly 1 is kept and only a larger one becomes -1. Without the chunk the mix is also
// -1, and the environment index is 0.
TEST_F(LofCopy, ModuleAcousticsComeFromEnvacousWithAMixAboveOneMeaningNone) {
  struct Case {
    bool present;
    float mix;
    float expected;
  } cases[] = {{true, 1.5f, -1.0f}, {true, 0.25f, 0.25f}, {true, 1.0f, 1.0f}, {false, 0, -1.0f}};
  for (const Case& c : cases) {
    auto file = NewLevelTree();
    if (c.present) {
      auto* a = new Environment_Acoustics_Chunk(EnvironmentOf(file.get()));
      a->env_index = 7;
      a->reverb = c.mix;
    }
    // Static, because a lambda without captures can write to static locals but not to ordinary
    // ones.
    static int environment;
    static float mix;
    Level.ModuleSetup_BuildStorage = [](int, int e, float m) {
      environment = e;
      mix = m;
      // A result of 0 would mean that the storage was refused and would end the copy.
      return 1;
    };
    EXPECT_EQ(Copy(std::move(file), LofCopy_LevelFile), 1);
    EXPECT_EQ(mix, c.expected) << c.mix;
    EXPECT_EQ(environment, c.present ? 7 : 0);
    unload_lof(handle);
    // Copy overwrites the handle in the next round, and TearDown unloads whatever is left in it,
    // so an unloaded handle must not stay there.
    handle = nullptr;
  }
}

TEST_F(LofCopy, ShapeUsersBecomeModulesAndPlacedObjectsInTheHeadersOrder) {
  auto file = NewLevelTree();
  (new Environment_Scale_Chunk(EnvironmentOf(file.get())))->scale = 2.0;
  // Without the 0x1000 flag each user gets its own copy of the shape, loaded at that object's
  // origin.
  Shape_Chunk* rooms = AddShape(file.get());
  Object_Chunk* a = AddObject(file.get(), rooms, 0, 0, {10, 0, 0});
  Object_Chunk* b = AddObject(file.get(), rooms, 1, 0x400, {20, 0, 0});
  Object_Chunk* c = AddObject(file.get(), rooms, 2, 0, {30, 0, 0});
  // With 0x1000 the shape is loaded once, without an origin, and shared by its users.
  Shape_Chunk* once = AddShape(file.get(), 0x1000);
  AddObject(file.get(), once, 3, 0);
  Object_Chunk* placed = AddObject(file.get(), once, 4, 0x400);
  static std::vector<std::pair<Object_Chunk*, int>> modules, placedObjects;
  // Static vectors keep their contents if the test is run again in the same process.
  modules.clear();
  placedObjects.clear();
  Level.ModuleSetup_AddModule = [](Object_Chunk* o, int n, const ShapeLoadResult*, int) {
    modules.push_back({o, n});
  };
  Level.SetupPlacedObject = [](Object_Chunk* o, int shape) { placedObjects.push_back({o, shape}); };
  static int counted;
  Level.ModuleSetup_BuildStorage = [](int n, int, float) {
    counted = n;
    return 1;
  };
  // The slot the replacement shape loader reports, which placed objects must then receive as their
  // shape.
  FakeShapeSlot = 9;
  EXPECT_EQ(Copy(std::move(file), LofCopy_LevelFile), 1);
  // Objects 0, 2 and 3 lack the flag. Object 3 uses the shared shape, so it is counted here but
  // does not appear among the added modules below.
  EXPECT_EQ(counted, 3);  // objects without 0x400
  ASSERT_EQ(ShapeLoads.size(), 4u);  // three copies, then the shared shape once
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ShapeLoads[i].HasOrigin);
    // The origins arrive as stored, 10, 20 and 30; the scale of 2.0 is passed separately.
    EXPECT_EQ(ShapeLoads[i].Origin.x, 10 * (i + 1));
    EXPECT_EQ(ShapeLoads[i].Scale, 2.0);
  }
  EXPECT_FALSE(ShapeLoads[3].HasOrigin);
  // Modules are numbered among themselves, so c, the object with index 2, becomes module 1.
  EXPECT_EQ(modules, (std::vector<std::pair<Object_Chunk*, int>>{{a, 0}, {c, 1}}));
  EXPECT_EQ(placedObjects, (std::vector<std::pair<Object_Chunk*, int>>{{b, 9}, {placed, 9}}));
}

TEST_F(LofCopy, NullHandlesAndHierarchyFilesDoNoShapeWork) {
  EXPECT_EQ(CopyLofDataToEngine(nullptr, LofCopy_LevelFile, 0, 0), 0);
  // A null handle returns 0, but the fast files have already been unloaded by then.
  EXPECT_EQ(CountLevelCalls("ffUnloadAllButKept"), 1);
  LevelCalls.clear();
  auto file = NewLevelTree();
  AddShape(file.get());
  new Chunk_With_Children(file.get(), "OBJCHIER");
  Level.LoadHierarchyLofFile = [](LofHandle*, unsigned, int, int) { return 7; };
  // The hierarchy loader's result is returned unchanged, hence the unusual 7. The keep flag is
  // what prevents the unload seen in the first half.
  EXPECT_EQ(Copy(std::move(file), LofCopy_Hierarchies | LofCopy_KeepFastFiles), 7);
  EXPECT_TRUE(ShapeLoads.empty());
  EXPECT_EQ(CountLevelCalls("ffUnloadAllButKept"), 0);
}

// The storage is requested before any shape is loaded and before the sound directory is taken
// over, so a refusal leaves both undone.
TEST_F(LofCopy, APoolRefusalEndsTheCopyWithZero) {
  Level.ModuleSetup_BuildStorage = [](int, int, float) { return 0; };
  auto file = NewLevelTree();
  AddShape(file.get());
  (new Sound_Directory_Chunk(EnvironmentOf(file.get())))->directory = "snd";
  EXPECT_EQ(Copy(std::move(file), LofCopy_LevelFile), 0);
  EXPECT_EQ(AllocationFailed, 1);
  EXPECT_TRUE(ShapeLoads.empty());
  EXPECT_EQ(CurrentSoundDirectory, nullptr);
}

TEST_F(LofCopy, EnvironmentSettingsWithoutKezenvirTakeTheDefaults) {
  // Starting values that differ from the defaults show that the copy really writes them.
  SkyRed = SkyGreen = SkyBlue = 1;
  LevelStarrySky = 1;
  LevelEquipmentFlags = 0xC0;  // bits past the six stay
  EXPECT_EQ(Copy(NewLevelTree(), LofCopy_LevelFile), 1);
  EXPECT_EQ(SkyRed, 200);
  EXPECT_EQ(SkyGreen, 200);
  EXPECT_EQ(SkyBlue, 200);
  EXPECT_EQ(LevelEquipmentCount, 30);
  EXPECT_EQ(LevelStarrySky, 0);
  // The defaults set bits 1 to 4 (0x1E) and clear bits 0 and 5. Bits 6 and 7 were set before and
  // are not touched, giving 0xDE.
  EXPECT_EQ(LevelEquipmentFlags, 0xC0u | 0x1Eu);
}

TEST_F(LofCopy, KezenvirAndTheNetworkSwitchesSetTheEquipment) {
  auto file = NewLevelTree();
  auto* settings = KEZ_Environment_Settings_Chunk::GetOrCreate(EnvironmentOf(file.get()));
  settings->values[0] = 10;
  settings->flags = 0x20 | 0x40 | 0x08;  // equipment bits 0 and 5, stars
  // The chunk asks for 12, but in a network game the zero in word 35 overrides it, so the count
  // below is 0.
  settings->value = 12;
  Kez.NetworkMode = 1;
  int32_t options[5] = {1, 0, 1, 0, 1};  // words 32..36
  std::memcpy(NetGame.LevelOptions, options, sizeof options);
  LevelEquipmentFlags = 0;
  EXPECT_EQ(Copy(std::move(file), LofCopy_LevelFile), 1);
  EXPECT_EQ(SkyRed, 10);
  EXPECT_EQ(LevelStarrySky, 1);
  // bit 1 from word 33 (0), bit 2 from 34 (1), bit 3 from 32 (1), bit 4 from 36 (1).
  EXPECT_EQ(LevelEquipmentFlags, 0x01u | 0x20u | 0x04u | 0x08u | 0x10u);
  EXPECT_EQ(LevelEquipmentCount, 0);  // word 35 is 0
  // NetGame is global, so the switches are cleared for the tests that follow.
  std::memset(NetGame.LevelOptions, 0, sizeof NetGame.LevelOptions);
}

TEST(NormalLightColour, TheGreyLevelGoesIntoTheTopByte) {
  EXPECT_EQ(NormalLightColour(0x00FFFFFFu), 0xFFFFFFFFu);
  // The low three bytes are kept. The plain mean of 16, 32 and 48 is 32, but the result is 0x22 =
  // 34, so the grey level is weighted and the lowest byte counts for more than the third.
  EXPECT_EQ(NormalLightColour(0x00102030u), 0x22102030u);
  EXPECT_EQ(NormalLightColour(0), 0u);
}

// The copy gets exactly one colour a point whatever the chunk holds.
TEST_F(LofCopy, NormalltGivesTheCopyOneColourAPoint) {
  ShapeList_Reset();
  ASSERT_GT(ShapeList_Init(), 0);
  // One list shorter and one longer than the four points of the shape.
  for (size_t given : {2u, 6u}) {
    shapeheader shape{};
    shape.NumPoints = 4;
    // The replacement loader reports this slot, so the copy finds the local shape there and gives
    // it the colours.
    FakeShapeSlot = MainShapeListCapacity - 1;
    MainShapeList[FakeShapeSlot] = &shape;
    auto file = NewLevelTree();
    Shape_Chunk* s = AddShape(file.get(), 0, 4);
    Object_Chunk* o = AddObject(file.get(), s, 0);
    auto* colours = new Shape_Vertex_Intensities_Chunk(o);
    // The eight letters are copied without a terminator.
    std::memcpy(colours->light_set_name, "NORMALLT", 8);
    for (size_t i = 0; i < given; ++i) colours->intensities.push_back(0x00FFFFFF);
    EXPECT_EQ(Copy(std::move(file), LofCopy_LevelFile), 1);
    ASSERT_NE(shape.VertexColours, nullptr);
    EXPECT_TRUE(shape.Flags & ShapeFlag_VertexColours);
    // Points beyond a short list get colour 0, as with points 2 and 3 when two are given; colours
    // beyond the fourth are dropped.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shape.VertexColours[i], size_t(i) < given ? 0xFFFFFFFFu : 0u) << given;
    // The shape is a local variable, so the list must let go of it before it goes out of scope.
    MainShapeList[FakeShapeSlot] = nullptr;
    unload_lof(handle);
    handle = nullptr;
  }
  ShapeList_Reset();
}

// The result depends on more than the type: item flag 0x2 turns type 2 into 18 instead of 19, and
// shape flag 0x400 goes with both cases that end as 21. Type 1 stays as it is.
TEST(FinalisePolygonTypes, LoaderTypesBecomeDrawingTypes) {
  struct Case {
    int32_t type, itemFlags, shapeFlags;
    int32_t expectedType;
    bool spriteKind;
  } cases[] = {
      {2, 0, 0, 19, false},      {2, 0x2, 0, 18, false},    {6, 0, 0, 25, true},
      {7, 0, 0x400 | 0x8000, 21, false}, {24, 0x400000, 0x400, 21, false}, {4, 0, 0, 20, false},
      {1, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    // The point list is a triangle, 0, 1, 2, with -1 in the places left over.
    PolygonItem item{c.type, 0, c.itemFlags, 0, {0, 1, 2, -1, -1}};
    PolygonItem* items[1] = {&item};
    shapeheader shape{};
    shape.NumItems = 1;
    shape.Flags = c.shapeFlags;
    shape.Items = items;
    FinalisePolygonTypes(&shape);
    EXPECT_EQ(item.PolyType, c.expectedType) << c.type;
    // Bit 0x400000 is worked out afresh: type 6 gains it, while type 24 comes in with it and loses
    // it on becoming 21.
    EXPECT_EQ(bool(item.PolyFlags & 0x400000), c.spriteKind) << c.type;
    // Both bits of 0x1800000 are set on every item, and 0x30 on the shape, even where the type
    // does not change.
    EXPECT_EQ(item.PolyFlags & 0x1800000, 0x1800000);
    EXPECT_EQ(shape.Flags & 0x30, 0x30);
  }
}

}  // namespace
