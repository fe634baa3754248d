#pragma once
// Helpers shared by the tests: scratch folders and running programs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kez_test {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct ProcessResult {
  int exitStatus = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a program with arguments and extra environment ("NAME=value"; a
// bare "NAME" removes it), in the given folder, capturing both outputs.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, const std::string& workDir = "");

// Runs the game. The GL driver frees what it allocates for a window when it
// is unloaded at exit, in a way the leak checker reads as leaks, so leak
// checking is off in the game's own process (the unit tests keep it on).
ProcessResult RunGame(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, const std::string& workDir = "");

// Runs the game as RunGame does and, once its log file holds a line
// starting with line, asks it to quit (SIGTERM, which the windowing layer
// turns into a quit event); a game that has not ended two minutes later is
// killed.
ProcessResult RunGameQuittingAt(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, const std::string& logPath,
                                const std::string& line, const std::string& workDir = "");

// Runs the game as RunGame does; once its log file holds a line starting
// with line, runs drive (which may take its time: the game goes on
// meanwhile) and then asks the game to quit as RunGameQuittingAt does.
ProcessResult RunGameDrivenAt(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env, const std::string& logPath,
                              const std::string& line, const std::function<void()>& drive,
                              const std::string& workDir = "");

// Runs the game as RunGame does while drive runs beside it from the
// game's start; when drive answers false the game is asked to quit as
// RunGameQuittingAt does, else it is left to end on its own.
ProcessResult RunGameWhile(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::function<bool()>& drive,
                           const std::string& workDir = "");

// Copies the game's executable into dir (so its log lands there) and answers its path.
std::string CopyGameInto(const std::string& dir);

// Puts the start-up markers into dir and makes it the program's data and
// user directory.
void UseAsGameData(const TempDir& dir);

// The demo data kit as `kezdata make` writes it, never to be written to: the
// one CTest's kit.make entry made once for the whole run (KEZ_TEST_KIT), or
// else one made in this process on first use. "" with the reason in *error
// when kezdata failed.
const std::string& PristineKit(std::string* error);
// A copy of that kit in the existing folder dir, far cheaper than making one
// (the kit encodes its movies); answers "" or the reason it failed.
std::string PutKitInto(const std::string& dir);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::vector<std::string> SplitLines(const std::string& text);
// The n-byte little-endian number at offset at of bytes.
uint32_t LittleEndian(const std::string& bytes, size_t at, int n);

}  // namespace kez_test
