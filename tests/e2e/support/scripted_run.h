#pragma once
// Runs of the real game on the demo kit, driven by a frame-stamped input
// script at a fixed frame time, and what the tests read back from them: the
// log, the player's traced positions and the screenshots.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kez_test {

// The demo kit, made once per test process and removed at its end.
// Answers "" when kezdata failed (the reason is in KitError()).
const std::string& KitDir();
const std::string& KitError();

// An X server of its own (Xvfb) with one screen of the given size, until
// Stop() or the object's end; Display() is "" when it could not be started.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& size);
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  const std::string& Display() const { return display_; }
  // Shuts the server down, dropping its clients' connections.
  void Stop();

 private:
  int pid_ = -1;
  std::string display_;
};

struct ScriptedRun {
  int exitStatus = -1;
  std::string err;
  std::vector<std::string> log;    // kez_log.txt, line by line
  std::vector<std::string> shots;  // the screenshots' bytes, in order (empty where none was taken)
};

// A small screen for the runs that need no larger one: the software
// renderer pays for every pixel of every frame, and a run whose checks read
// the log, or pictures by their shares, sees the same at 640x480 for a
// third of the pixels of the shards' 1280x720 X servers.
inline constexpr const char* SmallScreen = "640x480";

struct ScriptOptions {
  std::string species = "marine";
  int shots = 2;                 // screenshots looked for: kez00.bmp .. kezNN.bmp
  bool tracePlayer = true;       // KEZ_TRACE_PLAYER: a "PLAYER: at X Y Z" line a frame
  std::vector<std::string> env;  // further "NAME=value" settings
  // The game opens its menus; otherwise it plays KEZ_TEST_LEVEL (the temple
  // unless env names another) at once and ends with the level.
  bool menus = false;
  // "WxH": the game runs on an X server of its own whose one screen has that
  // size, so its window (the desktop's size) has it too; "" the current display.
  std::string screen;
  // A game-data directory to play on in place of the shared kit, whose
  // user_profiles/ is kept; the shared kit's is removed before each run, so
  // every run starts as a new player.
  std::string dataDir;
};

// The temple played from its start to the statistics page (see
// tests/e2e/temple_run_display_test.cpp): the route of the species named
// ("marine", "vorrak", "ozrak"), the lever worked with operateKey, every
// step of the level loop lateBy frames later (a slower run).
std::string TempleRunScript(const std::string& species, const std::string& operateKey = "Space", int lateBy = 0);

// A copy of the kit in dir (for ScriptOptions::dataDir) whose hive holds
// only the creatures named ("ozraks", "mekrax", "generators", "clutchers",
// "humans", "vorraks", "vaultvorrak", "missions", "squad", "queen"), so
// that a run meets them alone; the reason in *error when it failed.
bool CopyKitWithHive(const std::string& dir, const std::vector<std::string>& creatures, std::string* error);

// Plays script (see src/platform/input_script.h) on the kit, in a window.
ScriptedRun PlayScript(const std::string& script, const ScriptOptions& options = {});

// Exit status 0 and no sanitizer report.
void ExpectCleanExit(const ScriptedRun& run);
// The "EXIT: " lines of a run that left a completed level from its
// statistics page by a key.
void ExpectLeftCompletedLevel(const ScriptedRun& run);

struct TracePoint {
  int x = 0, y = 0, z = 0;
};
// Every "PLAYER: at" line of the log, in order.
std::vector<TracePoint> PlayerTrace(const std::vector<std::string>& log);
// The player's health on each traced frame, in order.
std::vector<int> HealthByFrame(const std::vector<std::string>& log);
// The frame (count of "PLAYER: at" lines before it) of the first log line
// starting with prefix at or after frame from; -1 when none does.
int FrameOfLine(const std::vector<std::string>& log, const std::string& prefix, int from = 0);
// The player's position on the last trace line before "SCRIPT: marker".
bool PositionAt(const std::vector<std::string>& log, const std::string& marker, TracePoint* at);
// What the player hears, from a traced frame on ("SOUND: master M NAME V
// ..." lines, logged when it changes): the master volume and each sound
// heard with its volume where the listener stands (0..127).
struct Heard {
  int master = -1;
  std::map<std::string, int> sounds;
};
// Every change of what is heard before the first log line that starts with
// prefix (the whole log when none does), in order.
std::vector<Heard> HeardUntil(const std::vector<std::string>& log, const std::string& prefix);
// The statistics page's per-kind counters as it was left ("STATS: kills
// ..." line); found is false when the log has no such line.
struct StatsCounts {
  bool found = false;
  int kills[10] = {}, headshots[10] = {}, heads[10] = {}, bites[10] = {}, corpsebites[10] = {};
  int spotted = 0;
};
StatsCounts StatsCountsOf(const std::vector<std::string>& log);
// The queen's manoeuvres as the "NPC: queen <name> manoeuvre <n>" lines
// name them (the one she wakes in, then each change), in order.
std::vector<int> QueenManoeuvresOf(const std::vector<std::string>& log);
// How many log lines are exactly line / start with prefix.
int CountLines(const std::vector<std::string>& log, const std::string& line);
int CountLinesStarting(const std::vector<std::string>& log, const std::string& prefix);

// A 24-bit uncompressed BMP, as the game's screenshots are.
struct Picture {
  int width = 0, height = 0;
  std::string bytes;
  size_t offset = 0;
  // Blue, green, red of pixel (x, y), y counted from the bottom row.
  const uint8_t* At(int x, int y) const {
    const size_t row = size_t(width) * 3 + size_t(width & 3);
    return reinterpret_cast<const uint8_t*>(bytes.data()) + offset + row * size_t(y) + size_t(x) * 3;
  }
};
bool ReadBmp(const std::string& bytes, Picture* picture);
// Golden intro-font pixels are red above blue; the menus' background
// stars and glow bars are not. (x, y) counted from the top row.
bool Golden(const Picture& p, int x, int y);
// The golden pixels of the box x0..x1, y0..y1 (from the top).
int GoldenIn(const Picture& p, int x0, int y0, int x1, int y1);
// The kit's Ozraks and Mekrax are dark and their blue goes unlit under
// the hive's lights: the share of such pixels in the box x0..x1, y0..y1
// (from the bottom).
double DarkCreatureShare(const Picture& p, int x0, int x1, int y0, int y1);
// The statistics page: its green title pixels near the top middle, and how
// much of the rest of its middle band is black.
void LookAtStatsPage(const Picture& p, int* greenTitle, double* blackShare);

}  // namespace kez_test
