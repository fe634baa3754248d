/*
 * Runs programs for the tests and handles the files they work on. The game runners switch leak
 * detection off in the child's environment and hand over to RunProcessWatched, which forks,
 * captures both output streams in a temporary folder and polls until the child ends. RunProcess
 * takes the same path with neither a quit condition nor a limit, so it waits as long as the child
 * runs. Quit conditions are called from the polling loop on the caller's thread, so a slow one
 * also holds up the time limit.
 */
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <chrono>
#include <future>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "win95/gamefiles.h"

namespace kez_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kez_test_XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the path is only known after the call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away from the folder, which would stop its removal. Errors go
  // into ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Both the end of the file and a read error end the loop, so an unreadable descriptor gives an
// empty string.
static std::string Slurp(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
  return s;
}

// Whether the file holds a line starting with line.
static bool FileHasLine(const std::string& path, const std::string& line) {
  // A file that does not exist yet simply has no lines, so polling can start before the game has
  // made its log.
  std::ifstream in(path);
  std::string l;
  while (std::getline(in, l))
    if (l.rfind(line, 0) == 0) return true;
  return false;
}

// RunProcess, asking the child to quit once quitWhen answers true.
static ProcessResult RunProcessWatched(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env, const std::string& workDir,
                                       const std::function<bool()>& quitWhen, int limitMs = 0);

// A game whose script has run out (its player died before the quit keys, a
// frame that never ends) would otherwise hold the test run forever. Ten
// minutes is many times a display run's length on a two-core machine;
// KEZ_TEST_GAME_LIMIT_S gives a crowded machine more.
static int GameLimitMs() {
  const char* s = std::getenv("KEZ_TEST_GAME_LIMIT_S");
  // Unset, zero, negative or non-numeric values all give the default, 600 * 1000 = 600000 ms.
  const int seconds = s ? std::atoi(s) : 0;
  return (seconds > 0 ? seconds : 600) * 1000;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& workDir) {
  return RunProcessWatched(program, args, env, workDir, nullptr);
}

static ProcessResult RunProcessWatched(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::string>& env, const std::string& workDir,
                                       const std::function<bool()>& quitWhen, int limitMs) {
  TempDir capture;
  std::string outPath = capture / "out", errPath = capture / "err";
  pid_t pid = fork();
  if (pid == 0) {
    // Files rather than pipes: the child can never block on a full pipe while the parent only
    // waits for it.
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    // An entry without '=' removes the variable, "A=" sets it empty, and "A=b=c" splits at the
    // first '='. Later entries override earlier ones.
    for (const std::string& kv : env) {
      size_t eq = kv.find('=');
      if (eq == std::string::npos)
        unsetenv(kv.c_str());
      else
        setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
    // _exit keeps the forked copy from running the parent's exit handlers and flushing its
    // buffers. The folder changes before execv, so a relative program path is looked up from
    // workDir.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  bool overran = false;
  if (quitWhen || limitMs > 0) {
    bool asked = false;
    const int limit = limitMs > 0 ? limitMs : 120000;
    // waitpid answers 0 while the child runs and fills status once it has ended. The count adds up
    // the 50 ms sleeps only, not the time spent in quitWhen. After a kill the loop goes on until
    // the child is reaped.
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 50) {
      if (quitWhen && !asked && quitWhen()) {
        kill(pid, SIGTERM);
        asked = true;
      }
      if (waited > limit && !overran) {
        kill(pid, SIGKILL);
        overran = true;
      }
      usleep(50000);
    }
  } else {
    waitpid(pid, &status, 0);
  }
  ProcessResult r;
  // A death by signal is told apart as in a shell: SIGTERM gives 143, SIGKILL 137.
  r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int fd = open(outPath.c_str(), O_RDONLY);
  r.out = Slurp(fd);
  close(fd);
  fd = open(errPath.c_str(), O_RDONLY);
  r.err = Slurp(fd);
  close(fd);
  if (overran) r.err += "\n(killed: " + program + " was still running after its time limit)\n";
  return r;
}

ProcessResult RunGame(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& workDir) {
  std::vector<std::string> all = env;
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Added last, so it replaces an ASAN_OPTIONS entry in env. Inherited options stay in front:
  // "a=1" becomes "a=1:detect_leaks=0", and the later option wins.
  all.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  return RunProcessWatched(program, args, all, workDir, nullptr, GameLimitMs());
}

ProcessResult RunGameQuittingAt(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, const std::string& logPath,
                                const std::string& line, const std::string& workDir) {
  return RunGameDrivenAt(program, args, env, logPath, line, nullptr, workDir);
}

ProcessResult RunGameDrivenAt(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env, const std::string& logPath,
                              const std::string& line, const std::function<void()>& drive,
                              const std::string& workDir) {
  std::vector<std::string> all = env;
  const char* asan = std::getenv("ASAN_OPTIONS");
  all.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  // A log left by an earlier run could already hold the line and end the game at the first poll.
  std::remove(logPath.c_str());
  return RunProcessWatched(
      program, args, all, workDir,
      [&] {
        // Answering true stops further calls, so drive runs once, after the line appears and
        // before SIGTERM is sent.
        if (!FileHasLine(logPath, line)) return false;
        if (drive) drive();
        return true;
      },
      GameLimitMs());
}

ProcessResult RunGameWhile(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::function<bool()>& drive,
                           const std::string& workDir) {
  std::vector<std::string> all = env;
  const char* asan = std::getenv("ASAN_OPTIONS");
  all.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  std::future<bool> driving;
  bool started = false, done = false;
  ProcessResult r = RunProcessWatched(
      program, args, all, workDir,
      [&] {
        // drive gets its own thread so that the polling, and with it the time limit, goes on while
        // it works. It starts at the first poll, when the child already exists.
        if (!started) driving = std::async(std::launch::async, drive), started = true;
        // done must be tested first: get() leaves the future without a state, and wait_for may not
        // be called on it then.
        if (done || driving.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        done = true;
        // A false answer from drive asks the game to quit; true leaves it to end by itself or at
        // the limit.
        return !driving.get();
      },
      GameLimitMs());
  // The game can end before drive does. Waiting here keeps drive from outliving the call and
  // whatever it refers to.
  if (driving.valid()) driving.wait();
  return r;
}

std::string CopyGameInto(const std::string& dir) {
  std::string dest = dir + "/nightspire";
  std::filesystem::copy_file(KEZ_NIGHTSPIRE_EXE, dest, std::filesystem::copy_options::overwrite_existing);
  return dest;
}

void UseAsGameData(const TempDir& dir) {
  for (const char* marker : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"})
    WriteFile(dir / marker, "");
  // The folder is then named by the argument alone. Both changes affect the whole process and stay
  // after this returns.
  unsetenv("KEZ_DATA");
  InitGameDirectories("nightspire", dir.path().c_str());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  // A bare file name has no parent path, and there is no folder to make.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

uint32_t LittleEndian(const std::string& bytes, size_t at, int n) {
  uint32_t v = 0;
  // The uint8_t step stops a byte such as 0x80 from being sign-extended over the higher ones.
  // Bytes 34 12 with n = 2 give 0x1234. The caller keeps n to 4 at most and at + n within the
  // string.
  for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}

}  // namespace kez_test
