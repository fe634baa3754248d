// The demo model file: kezdata make writes kez_huds/ozrak.lof, a hierarchy
// whose sections each carry the same two keyframe sequences.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(KezdataModels, OzrakModelShowsItsHierarchyAndSequences) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  auto r = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / "kez_huds/ozrak.lof"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // Sections in tree order with their depth, and every section's sequences.
  std::vector<std::string> sections;
  int stands = 0, walks = 0, keyframes = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("OBJHIERD");
    if (at != std::string::npos) sections.push_back(std::to_string(at) + line.substr(line.find('"')));
    if (line.find("sequence 5/0 \"stand\"") != std::string::npos) ++stands;
    if (line.find("sequence 5/1 \"walk\"") != std::string::npos) ++walks;
    if (line.find("OBASEQFR") != std::string::npos) ++keyframes;
  }
  EXPECT_NE(r.out.find("  OBJCHIER"), std::string::npos);
  EXPECT_NE(r.out.find("OBHIERNM 20 \"ozrak\"\n"), std::string::npos);
  const std::vector<std::string> expected = {"6\"pelvis\"", "8\"chest\"", "10\"head\"", "10\"right arm\""};
  ASSERT_EQ(sections.size(), expected.size()) << r.out;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sections[i].substr(0, expected[i].size()), expected[i]);
  EXPECT_EQ(stands, 4);
  EXPECT_EQ(walks, 4);
  EXPECT_EQ(keyframes, 4 * 5);
}

}  // namespace
