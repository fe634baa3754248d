#pragma once
// Level files for the level loader's tests: small chunk trees built with
// the chunk classes, the demo data kit's game-data directory, and the
// loader's services with every call recorded and the drawing and
// engine-side ones faked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/shapeload.h"

namespace kez_test {

// A file with an environment-data chunk and nothing else.
std::unique_ptr<File_Chunk> NewLevelTree();
Chunk_With_Children* EnvironmentOf(File_Chunk* file);
// A shape with a header (SHPHEAD1 flags) and numPoints points.
Shape_Chunk* AddShape(File_Chunk* file, int32_t flags = 0, int numPoints = 4);
// An object using shape (null for none), with OBJHEAD1 flags and index.
Object_Chunk* AddObject(File_Chunk* file, Shape_Chunk* shape, int index, int32_t flags = 0, ChunkVector at = {});
// A handle over a tree the handle then owns.
LofHandle* HandleOver(std::unique_ptr<File_Chunk> file);

// The kit's game-data directory, made once per run, and made the program's.
const std::string& KitData();

// A level shape load as the fake loader saw it.
struct ShapeLoadCall {
  Shape_Chunk* Shape;
  int32_t Flags;
  bool HasOrigin;
  ChunkVector Origin;
  double Scale;  // WorldScale during the load
};

// Every loader service call by name, the bar positions and the shape loads.
extern std::vector<std::string> LevelCalls;
extern std::vector<int> BarPositions;
extern std::vector<ShapeLoadCall> ShapeLoads;
// What the fake shape loader answers (its first and main slot).
extern int FakeShapeSlot;
int CountLevelCalls(const std::string& name);

// The services reset with the drawing, the images, the display and the
// engine's pools faked; the level's globals cleared.
class LevelServicesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace kez_test
