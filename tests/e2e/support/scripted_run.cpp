/*
 * Plays the game from a script of timed input, then turns its log and screenshots into values a
 * test can check. PlayScript takes a kit directory, writes the script to a temporary directory,
 * builds the environment, starts a private X server when a screen size is given, runs the game to
 * its end and collects exit status, log and pictures. The log readers work on that log by line
 * prefix and order, while the picture helpers need ReadBmp to have accepted the bytes first. Runs
 * can share one kit, so old profiles and screenshots are cleared from it beforehand.
 */
#include "scripted_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <utility>

#include "test_support.h"

namespace kez_test {
namespace {

// The path stays empty when PutKitInto reports an error; callers test for that rather than for the
// directory.
struct Kit {
  TempDir dir;
  std::string path, error;
  Kit() {
    error = PutKitInto(dir.path());
    if (error.empty()) path = dir.path();
  }
};

// The local static builds the kit on the first call to either KitDir or KitError, so a process
// whose runs all name their own dataDir never makes it.
Kit& TheKit() {
  static Kit kit;
  return kit;
}

std::string ShotName(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "kez%02d.bmp", i);
  return name;
}

}  // namespace

// Learns the display number through a pipe that the child inherits across exec. Any failure leaves
// display_ empty.
PrivateXServer::PrivateXServer(const std::string& size) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]), screen = size + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // _exit skips the exit handlers and buffered output that the fork copied from the test
    // process.
    _exit(127);
  }
  // The parent must drop its own write end: otherwise the read below would wait forever, not see
  // end of file, if Xvfb dies before it writes a number.
  close(fds[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  char c;
  while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() { Stop(); }

// The guard makes a second call harmless, such as the destructor's after an explicit Stop(). It
// also keeps -1 away from kill, which would signal every process it may reach.
void PrivateXServer::Stop() {
  if (pid_ <= 0) return;
  // A terminate signal that lands just before the server goes back to
  // sleep is only acted on when its ten-minute wait ends: ask again every
  // half second, and after five seconds end it.
  kill(pid_, SIGTERM);
  // A hundred polls 50 ms apart make the five seconds; every tenth repeats the signal, and the
  // hundredth sends SIGKILL instead.
  for (int i = 1; i <= 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
    if (i % 10 == 0) kill(pid_, i == 100 ? SIGKILL : SIGTERM);
    usleep(50000);
  }
  // Reaps the server if the loop ended on SIGKILL; if the loop already reaped it, this fails at
  // once without waiting.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

const std::string& KitDir() { return TheKit().path; }
const std::string& KitError() { return TheKit().error; }

// The frames are written for the shortest fight. Steps given to at() from frame 148 on move back
// by burst and blade, so door_b's "down Up" at 161 becomes 175 for the marine and 291 for the
// Vorrak. Steps inside the fight use atFrame, which adds lateBy alone. The mouse moves cancel out
// (marine: 450 - 120 - 330 = 0 vertically, 370 - 370 sideways), so the walk goes on along the old
// heading; a changed aim needs its return changed too.
std::string TempleRunScript(const std::string& species, const std::string& operateKey, int lateBy) {
  const bool marine = species == "marine", vorrak = species == "vorrak";
  // The marine's longer burst puts off the steps after it; so do the
  // Vorrak's step toward the crate, its blade's strikes (a few a second,
  // each taking a part of the sleeper's health) and its step back.
  const int burst = marine ? 14 : 0, blade = vorrak ? 130 : 0;
  std::string s = "load press Return\n";
  auto atFrame = [&](int frame, const std::string& step) { s += std::to_string(frame + lateBy) + " " + step + "\n"; };
  auto at = [&](int frame, const std::string& step) { atFrame(frame >= 148 ? frame + burst + blade : frame, step); };
  at(9, "down Right");
  at(22, "up Right");
  at(26, "down Up");
  at(31, "up Up");
  at(51, "down Right");
  at(marine ? 55 : 53, "up Right");
  at(56, "down Up");
  at(marine ? 68 : 62, "up Up");
  at(80, "down Left");
  at(marine ? 97 : 96, "up Left");
  if (!marine) at(100, "press Up");
  at(105, "log lever");
  at(106, "press " + operateKey);
  at(110, "down Right");
  at(marine ? 127 : 126, "up Right");
  // The marine's turn and tilt put the rifle's sights on the crate's near
  // top edge; once it has broken, the sights go up onto the dormant Ozrak
  // behind it, which rises slowly enough for the burst to finish it. The
  // aliens' weapons need no aim; the Vorrak's blade needs reach.
  at(140, marine ? "mouse 370 0" : "mouse 200 0");
  at(141, marine ? "mouse 0 450" : "mouse 0 60");
  at(142, "log fire");
  at(142, "down MouseLeft");
  if (marine) atFrame(150, "mouse 0 -120");
  if (vorrak) {
    atFrame(142, "down Up");
    atFrame(146, "up Up");
  }
  // Fire is let go at frame 146 by default, 160 for the marine and 256 for the Vorrak, whose step
  // back then runs from 258 to 268, before the shifted steps resume at 278.
  atFrame(146 + burst + (vorrak ? blade - 20 : 0), "up MouseLeft");
  // Backward is slower than forward: the step back is the longer.
  if (vorrak) {
    atFrame(146 + blade - 18, "down Down");
    atFrame(146 + blade - 8, "up Down");
  }
  for (const auto& [frame, step] : std::initializer_list<std::pair<int, const char*>>{
           {148, marine ? "mouse 0 -330" : "mouse 0 -60"},
           {149, marine ? "mouse -370 0" : "mouse -200 0"},
           {160, "log door_b"},
           {161, "down Up"},
           {171, "up Up"},
           {200, "log page"},
           {201, "shot"},
           {205, "press X"},
           {230, "press Escape"}})
    at(frame, step);
  return s;
}

// On success *error is left empty, since PutKitInto's empty answer is stored there first.
bool CopyKitWithHive(const std::string& dir, const std::vector<std::string>& creatures, std::string* error) {
  *error = PutKitInto(dir);
  if (!error->empty()) return false;
  std::vector<std::string> args = {"hive", dir};
  args.insert(args.end(), creatures.begin(), creatures.end());
  const ProcessResult made = RunProcess(KEZ_KEZDATA_EXE, args);
  if (made.exitStatus != 0) *error = "kezdata hive failed: " + made.err;
  return made.exitStatus == 0;
}

ScriptedRun PlayScript(const std::string& script, const ScriptOptions& options) {
  ScriptedRun run;
  const std::string& kit = options.dataDir.empty() ? KitDir() : options.dataDir;
  if (kit.empty()) {
    run.err = KitError();
    return run;
  }
  if (options.dataDir.empty()) std::filesystem::remove_all(kit + "/user_profiles");
  TempDir dir;
  const std::string game = CopyGameInto(dir.path());
  const std::string file = dir / "script.txt";
  WriteFile(file, script);
  // A picture left in the kit by an earlier run would otherwise be read back below as this run's.
  for (int i = 0; i < options.shots; ++i) std::remove((kit + "/" + ShotName(i)).c_str());
  std::vector<std::string> env = {"KEZ_DATA", "ALSOFT_DRIVERS=null", "KEZ_INPUT_SCRIPT=" + file,
                                  "KEZ_FIXED_FRAME_MS=33", "KEZ_SPECIES=" + options.species};
  if (options.tracePlayer) env.push_back("KEZ_TRACE_PLAYER=1");
  // Defaults for the level and the seed are added only when the caller's env does not name them.
  bool levelNamed = false, seeded = false;
  for (const std::string& e : options.env) {
    levelNamed = levelNamed || e.rfind("KEZ_TEST_LEVEL=", 0) == 0;
    seeded = seeded || e.rfind("KEZ_RANDOM_SEED=", 0) == 0;
  }
  // The clock would seed the game: flying debris, spread and NPCs' choices
  // would differ from run to run.
  if (!seeded) env.push_back("KEZ_RANDOM_SEED=1");
  // The temple straight away, unless the run goes through the menus.
  if (!levelNamed && !options.menus) env.push_back("KEZ_TEST_LEVEL=temple");
  env.insert(env.end(), options.env.begin(), options.env.end());
  // Declared outside the if so that the server outlives the game; it is stopped when this function
  // returns.
  std::unique_ptr<PrivateXServer> server;
  if (!options.screen.empty()) {
    server = std::make_unique<PrivateXServer>(options.screen);
    if (server->Display().empty()) {
      run.err = "could not start an X server with a " + options.screen + " screen";
      return run;
    }
    env.push_back("DISPLAY=" + server->Display());
  }
  ProcessResult r = RunGame(game, {"-p", kit, "-w"}, env);
  run.exitStatus = r.exitStatus;
  run.err = r.err;
  const std::string logText = ReadFile(dir / "kez_log.txt");
  run.log = SplitLines(logText);
  // KEZ_TEST_KEEP_LOGS=DIR keeps each run's log there, named after its test.
  if (const char* keep = std::getenv("KEZ_TEST_KEEP_LOGS"); keep && *keep) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    // Counts over the whole process, so a test that plays twice gets two files instead of
    // overwriting one.
    static int runs = 0;
    const std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "run";
    WriteFile(std::string(keep) + "/" + name + "." + std::to_string(++runs) + ".txt", logText);
  }
  // One entry is added per shot asked for, taken or not, so tests may index shots up to
  // options.shots - 1.
  for (int i = 0; i < options.shots; ++i) run.shots.push_back(ReadFile(kit + "/" + ShotName(i)));
  return run;
}

// A run that never started keeps exit status -1 and so fails here, with its reason printed from
// err.
void ExpectCleanExit(const ScriptedRun& run) {
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}

// Comparing the whole list makes an extra, missing or reordered exit line fail too.
void ExpectLeftCompletedLevel(const ScriptedRun& run) {
  std::vector<std::string> exits;
  for (const std::string& l : run.log)
    if (l.rfind("EXIT: ", 0) == 0) exits.push_back(l);
  EXPECT_EQ(exits, (std::vector<std::string>{"EXIT: completed-level stats screen took a key - leaving the level",
                                              "EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=1)",
                                              "EXIT: returning from main"}));
}

std::vector<TracePoint> PlayerTrace(const std::vector<std::string>& log) {
  std::vector<TracePoint> trace;
  for (const std::string& l : log) {
    TracePoint p;
    if (std::sscanf(l.c_str(), "PLAYER: at %d %d %d", &p.x, &p.y, &p.z) == 3) trace.push_back(p);
  }
  return trace;
}

// A trace line is counted before the prefix is tested, so a line logged between the fifth and
// sixth trace lines gives 5, and one ahead of all tracing gives 0.
int FrameOfLine(const std::vector<std::string>& log, const std::string& prefix, int from) {
  int frames = 0;
  for (const std::string& l : log) {
    if (l.rfind("PLAYER: at ", 0) == 0) ++frames;
    if (frames >= from && l.rfind(prefix, 0) == 0) return frames;
  }
  return -1;
}

StatsCounts StatsCountsOf(const std::vector<std::string>& log) {
  StatsCounts c;
  for (const std::string& l : log) {
    if (l.rfind("STATS: kills ", 0) != 0) continue;
    // Drops the 7 characters of "STATS: " so that "kills" is the first word row reads.
    std::istringstream in(l.substr(7));
    const auto row = [&](const char* name, int* values) {
      std::string word;
      if (!(in >> word) || word != name) return false;
      for (int i = 0; i < 10; ++i)
        if (!(in >> values[i])) return false;
      return true;
    };
    std::string word;
    // Each row takes its name and ten numbers off the same stream, so the order here must be the
    // order in the log. A row that does not fit stops the chain and leaves found false, though
    // earlier counters may be filled.
    c.found = row("kills", c.kills) && row("headshots", c.headshots) && row("heads", c.heads) &&
              row("bites", c.bites) && row("corpsebites", c.corpsebites) && (in >> word) && word == "spotted" &&
              bool(in >> c.spotted);
    return c;
  }
  return c;
}

std::vector<int> QueenManoeuvresOf(const std::vector<std::string>& log) {
  std::vector<int> manoeuvres;
  for (const std::string& l : log) {
    char name[64];
    int manoeuvre = 0;
    if (std::sscanf(l.c_str(), "NPC: queen %63s manoeuvre %d", name, &manoeuvre) == 2) manoeuvres.push_back(manoeuvre);
  }
  return manoeuvres;
}

std::vector<int> HealthByFrame(const std::vector<std::string>& log) {
  std::vector<int> health;
  for (const std::string& l : log) {
    // The last " health " on the line is taken, and 8 is its length.
    const size_t at = l.rfind(" health ");
    if (l.rfind("PLAYER: at ", 0) == 0 && at != std::string::npos) health.push_back(std::stoi(l.substr(at + 8)));
  }
  return health;
}

// *at is overwritten by each trace line up to the marker. The answer is false when the marker
// never comes, even though *at was changed, or when no trace line precedes it.
bool PositionAt(const std::vector<std::string>& log, const std::string& marker, TracePoint* at) {
  bool found = false;
  for (const std::string& l : log) {
    if (l == "SCRIPT: " + marker) return found;
    if (std::sscanf(l.c_str(), "PLAYER: at %d %d %d", &at->x, &at->y, &at->z) == 3) found = true;
  }
  return false;
}

// Stops at the first match, so the list up to an early marker is the beginning of the list up to a
// later one; tests use the shorter list's size as an index into the longer.
std::vector<Heard> HeardUntil(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<Heard> trace;
  for (const std::string& l : log) {
    if (l.rfind(prefix, 0) == 0) break;
    if (l.rfind("SOUND: master ", 0) != 0) continue;
    std::istringstream words(l.substr(14));
    Heard h;
    words >> h.master;
    std::string name;
    int volume;
    while (words >> name >> volume) h.sounds[name] = volume;
    trace.push_back(h);
  }
  return trace;
}

int CountLines(const std::vector<std::string>& log, const std::string& line) {
  int n = 0;
  for (const std::string& l : log) n += l == line;
  return n;
}

int CountLinesStarting(const std::vector<std::string>& log, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : log) n += l.rfind(prefix, 0) == 0;
  return n;
}

// Checks everything At() relies on, as At() has no bounds checks of its own. A top-down BMP has a
// negative height and is refused. On false, the size fields may already be set, but bytes is not.
bool ReadBmp(const std::string& bytes, Picture* p) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  p->offset = LittleEndian(bytes, 10, 4);
  p->width = int(LittleEndian(bytes, 18, 4));
  p->height = int(LittleEndian(bytes, 22, 4));
  if (LittleEndian(bytes, 28, 2) != 24 || p->width <= 0 || p->height <= 0 || p->width > 8192 || p->height > 8192)
    return false;
  // Rows are padded to a multiple of 4 bytes, and width & 3 is that padding: width 642 gives 1926
  // + 2 = 1928.
  const size_t row = size_t(p->width) * 3 + size_t(p->width & 3);
  if (p->offset + row * size_t(p->height) > bytes.size()) return false;
  p->bytes = bytes;
  return true;
}

// Turns y over because At() counts from the bottom. Red 40 over blue 20 passes, being above both
// 30 and 32.
bool Golden(const Picture& p, int x, int y) {
  const uint8_t* bgr = p.At(x, p.height - 1 - y);
  return bgr[2] > 30 && bgr[2] > bgr[0] + 12;
}

// Both ends are included, so 0..9 is ten columns; x1 and y1 must lie inside the picture.
int GoldenIn(const Picture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += Golden(p, x, y);
  return n;
}

// x1 and y1 are excluded here, unlike in GoldenIn. Pure black does not count, since green and red
// must each be 5 to 39; an empty box gives 0.
double DarkCreatureShare(const Picture& p, int x0, int x1, int y0, int y1) {
  size_t hits = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) {
      const uint8_t* bgr = p.At(x, y);
      hits += bgr[0] <= 2 && bgr[1] > 4 && bgr[1] < 40 && bgr[2] > 4 && bgr[2] < 40;
    }
  return n ? double(hits) / double(n) : 0;
}

// At 640x480 the title is sought in rows 432 to 479 from the bottom, columns 213 to 425, and the
// black share is taken over rows 120 to 359 at full width.
void LookAtStatsPage(const Picture& p, int* greenTitle, double* blackShare) {
  *greenTitle = 0;
  for (int y = p.height - 1; y >= p.height - p.height / 10; --y)
    for (int x = p.width / 3; x < 2 * p.width / 3; ++x) {
      const uint8_t* c = p.At(x, y);
      *greenTitle += c[1] > 150 && c[0] < 100 && c[2] < 100;
    }
  size_t black = 0, n = 0;
  for (int y = p.height / 4; y < 3 * p.height / 4; ++y)
    for (int x = 0; x < p.width; ++x, ++n) {
      const uint8_t* c = p.At(x, y);
      black += c[0] + c[1] + c[2] < 30;
    }
  *blackShare = n ? double(black) / double(n) : 0;
}

}  // namespace kez_test
