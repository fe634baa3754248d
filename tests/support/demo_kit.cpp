#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace kez_test {
namespace {

// The kit made in this process, for a program run outside CTest. Removed at
// exit by the process that made it only: a forked death-test child runs the
// exit handlers too.
struct MadeKit {
  pid_t owner = getpid();
  TempDir* dir = new TempDir;
  std::string error;
  MadeKit() {
    const ProcessResult made = RunProcess(KEZ_KEZDATA_EXE, {"make", dir->path()});
    if (made.exitStatus != 0) error = "kezdata make failed: " + made.err;
    std::atexit([] {
      if (TheMadeKit().owner == getpid()) delete TheMadeKit().dir;
    });
  }
  static MadeKit& TheMadeKit();
};

MadeKit& MadeKit::TheMadeKit() {
  static MadeKit* kit = new MadeKit;
  return *kit;
}

}  // namespace

const std::string& PristineKit(std::string* error) {
  static const std::string shared = [] {
    const char* dir = std::getenv("KEZ_TEST_KIT");
    std::error_code ec;
    return dir && *dir && std::filesystem::is_directory(dir, ec) ? std::string(dir) : std::string();
  }();
  if (!shared.empty()) return shared;
  MadeKit& made = MadeKit::TheMadeKit();
  static const std::string none;
  if (!made.error.empty()) {
    *error = made.error;
    return none;
  }
  return made.dir->path();
}

std::string PutKitInto(const std::string& dir) {
  std::string error;
  const std::string& from = PristineKit(&error);
  if (from.empty()) return error;
  std::error_code ec;
  std::filesystem::copy(from, dir, std::filesystem::copy_options::recursive, ec);
  return ec ? "cannot copy the kit " + from + ": " + ec.message() : "";
}

}  // namespace kez_test
