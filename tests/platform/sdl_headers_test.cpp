// Only the SDL layer may include the windowing library's headers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Whether the line includes one of the library's headers, in any of the
// forms an include can take.
bool IsSdlInclude(const std::string& line) {
  // Blanks are skipped before the hash, between the hash and the word, and before the opening
  // quote or bracket, as the preprocessor allows them in all three places.
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return false;
  std::string name = line.substr(i + 1);
  // The character after SDL must be one of the listed marks or a digit, so a longer word that
  // merely begins with SDL does not match. The size test is needed because strchr also finds the
  // terminating null, which would let a bare SDL through.
  return name.rfind("SDL", 0) == 0 && name.size() > 3 && std::strchr("_./0123456789", name[3]);
}

TEST(SdlHeaders, OnlyTheSdlLayerIncludesThem) {
  const fs::path root = KEZ_SOURCE_DIR;
  const fs::path allowed[] = {root / "src/platform/sdl_layer.cpp", root / "src/platform/sdl_layer.h"};
  std::vector<std::string> offenders;
  int scanned = 0;
  for (const char* top : {"src", "tools", "tests", "fuzz", "bench"}) {
    // Iterating over a missing directory would throw, so a tree without one of these is passed
    // over.
    if (!fs::exists(root / top)) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / top)) {
      std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".c")) continue;
      // Counted before the two allowed files are skipped, so the total shows whether the walk
      // reached sources at all.
      scanned++;
      if (e.path() == allowed[0] || e.path() == allowed[1]) continue;
      std::ifstream in(e.path());
      std::string line;
      while (std::getline(in, line)) {
        if (IsSdlInclude(line)) offenders.push_back(e.path().string() + ": " + line);
      }
    }
  }
  // With a wrong root the list of offenders would be empty too and the test would pass without
  // having looked at anything.
  EXPECT_GT(scanned, 0) << "no sources found under " << root;
  EXPECT_TRUE(offenders.empty()) << ::testing::PrintToString(offenders);
}

// The check itself finds the forms an include can take.
TEST(SdlHeaders, ThePatternFindsEveryForm) {
  for (const char* line : {"#include <SDL2/SDL.h>", "  #  include \"SDL.h\"", "#include <SDL_video.h>",
                           "#include <SDL3/SDL.h>"})
    EXPECT_TRUE(IsSdlInclude(line)) << line;
  // None may match: the first names a path in lower case, the second does not begin with a hash,
  // and the third is another library's header.
  for (const char* line : {"#include \"platform/sdl_layer.h\"", "// SDL2/SDL.h", "#include <GL/gl.h>"})
    EXPECT_FALSE(IsSdlInclude(line)) << line;
}

}  // namespace
