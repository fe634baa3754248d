// `kezdata level-info` on the demo temple: the counts of what the copy made
// and the path of every texture.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

TEST(KezdataLevelInfo, TheTemplesCountsAndTexturePaths) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  kez_test::ProcessResult r = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"level-info", dir.path(), "temple"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::map<std::string, std::string> values;
  std::istringstream lines(r.out);
  int images = 0;
  for (std::string key, value; lines >> key >> value;) {
    if (key == "image") {
      std::string path;
      lines >> path;
      // Every texture has a path: the catalogue's in the texture store or
      // the graphics folder, the shapes' names in the graphics folder.
      EXPECT_NE(path, "-") << value;
      ++images;
      continue;
    }
    values[key] = value;
  }
  // Three rooms, two doors, two lift cars and their doors; each its own AI
  // module; the entry points of the rooms' shared walls, two for each door,
  // one for each car; two waypoints a room; the modules' shapes and the
  // four doors' open forms; the wisp.
  EXPECT_EQ(values["modules"], "9");
  EXPECT_EQ(values["ai_modules"], "9");
  EXPECT_EQ(values["entry_points"], "14");
  EXPECT_EQ(values["waypoints"], "6");
  // and the placed objects' shapes (the censer, the lever, four lift buttons
  // and the relic among them), and the eight fired objects' shapes.
  EXPECT_EQ(values["shapes"], "42");
  EXPECT_EQ(values["sprites"], "1");
  EXPECT_EQ(images, 8);

  EXPECT_NE(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"level-info", dir.path(), "nowhere"}).exitStatus, 0);
}

}  // namespace
