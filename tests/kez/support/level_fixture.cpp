#include "level_fixture.h"

#include "kez/bh_list.h"
#include "kez/strategy.h"

#include <cstdlib>
#include <filesystem>

#include "chunkfile/envchunks.h"
#include "engine/decals.h"
#include "chunkfile/chunk_registry.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/modulesetup.h"
#include "npc/bh_ais.h"
#include "kit_temple_stage.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace kez_test {

std::vector<std::string> LevelCalls;
std::vector<int> BarPositions;
std::vector<ShapeLoadCall> ShapeLoads;
int FakeShapeSlot = -1;

std::unique_ptr<File_Chunk> NewLevelTree() {
  static const char empty[12] = {'U', 'L', 'V', 'I', 'N', 'F', 'F', '2', 12, 0, 0, 0};
  RegisterAllChunkCreators();
  auto file = std::make_unique<File_Chunk>(empty, sizeof empty);
  new Environment_Data_Chunk(file.get());
  return file;
}

Chunk_With_Children* EnvironmentOf(File_Chunk* file) {
  return dynamic_cast<Chunk_With_Children*>(file->FindChild("ULVENVDT"));
}

Shape_Chunk* AddShape(File_Chunk* file, int32_t flags, int numPoints) {
  auto* shape = new Shape_Chunk(file);
  auto* header = new Shape_Header_Chunk(shape);
  header->flags = flags;
  shape->shape_data.num_points = numPoints;
  shape->shape_data.points.resize(size_t(numPoints));
  return shape;
}

Object_Chunk* AddObject(File_Chunk* file, Shape_Chunk* shape, int index, int32_t flags, ChunkVector at) {
  auto* object = new Object_Chunk(file);
  object->record.index = index;
  object->record.location = at;
  auto* header = new Object_Header_Chunk(object);
  header->flags = flags;
  if (shape) object->LinkToShape(shape);
  return object;
}

LofHandle* HandleOver(std::unique_ptr<File_Chunk> file) {
  auto* handle = new LofHandle;
  handle->FileChunk = file.release();
  handle->EnvironmentData = EnvironmentOf(handle->FileChunk);
  return handle;
}

const std::string& KitData() {
  // A death test's child process runs the fixture again: it takes the
  // parent's kit, which outlives it, instead of making its own.
  static const char* const Inherited = "KEZ_TEST_INHERITED_KIT";
  static TempDir* dir = nullptr;
  static std::string path;
  if (path.empty()) {
    const char* parent = std::getenv(Inherited);
    if (parent && *parent && std::filesystem::is_directory(parent)) {
      path = parent;
    } else {
      dir = new TempDir;
      EXPECT_EQ(kez_test::PutKitInto(dir->path()), "");
      path = dir->path();
      setenv(Inherited, path.c_str(), 1);
    }
  }
  // The kit writes the start-up markers with real contents.
  unsetenv("KEZ_DATA");
  InitGameDirectories("nightspire", path.c_str());
  return path;
}

int CountLevelCalls(const std::string& name) {
  int n = 0;
  for (const std::string& c : LevelCalls) n += c == name;
  return n;
}

void LevelServicesTest::SetUp() {
  // Objects and behaviour entries an earlier test's level left behind.
  StrategyBlock_InitPool();
  DeallocateBehaviourList();
  Level_ResetServices();
  Flow_ResetServices();
  LevelCalls.clear();
  BarPositions.clear();
  ShapeLoads.clear();
  FakeShapeSlot = -1;
  LevelTraceHook = [](const char* name) { LevelCalls.push_back(name); };
  FlowTraceHook = [](const char* name) { LevelCalls.push_back(name); };
  KitLevel_QuietServices();
  Level.LoadingBar_SetPosition = [](int position) { BarPositions.push_back(position); };
  Level.load_lof_shape = [](LofHandle*, Shape_Chunk* shape, int32_t flags, const ChunkVector* origin) {
    ShapeLoads.push_back({shape, flags, origin != nullptr, origin ? *origin : ChunkVector{}, WorldScale});
    return ShapeLoadResult{FakeShapeSlot, FakeShapeSlot, nullptr};
  };
  Kez.NetworkMode = 0;
  Kez.PlayerSpecies = 0;
  Kez.Environment = 0;
}

void LevelServicesTest::TearDown() {
  // A level a test loaded and did not tear down leaves its objects and
  // behaviour entries for the next test to trip over.
  StrategyBlock_InitPool();
  KitLevel_UnloadFiles();
  LevelTraceHook = nullptr;
  FlowTraceHook = nullptr;
  Level_ResetServices();
  Flow_ResetServices();
  // The AI modules live in the level's pool, which a later test frees:
  // a level left loaded must not leave the next test pointing into it.
  AIModules = nullptr;
  NumAIModules = 0;
}

}  // namespace kez_test
