// Replays files (or every file under directories) through a fuzz target's
// entry point, for builds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Each input is read whole into memory and run once in this same process, so a target that traps
// ends the replay, and the exit status reports only files that failed to open.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot open %s\n", p.c_str());
    return 1;
  }
  // The extra parentheses keep this from parsing as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

int main(int argc, char** argv) {
  int failures = 0;
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) {
          failures += RunFile(e.path());
          ++count;
        }
    } else {
      // A missing path also lands here, fails to open and still counts as replayed.
      failures += RunFile(p);
      ++count;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  // Collapsed to 1, since an exit status of 256 would wrap to 0.
  return failures ? 1 : 0;
}
