// kezheadless: the game without a window, for network games of many
// processes on one machine. The program's own boot and level loop run with
// the window, GL, swap and event entries of the spine replaced: no GL
// entry points (every GL call does nothing), polygons counted instead of
// drawn, sound on OpenAL's null back end (mixing as little as it can), the
// fixed 33 ms frame paced to real time. The game itself is chosen by
// KEZ_NET_START and played by KEZ_NET_AUTOPILOT; at exit the driver writes
// a report of the game.
//
//   kezheadless --data DIR [--log DIR] [--report FILE]
//               [--lossy LOSS,DUP,DELAYMS] [--seed N] [--send-rate 30|15]
//
// --send-rate 15 plays as over the slow links' connection type: a frame's
// messages go out 15 times a second (and no decals), as the menus set it.
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/menus.h"
#include "image/iff.h"
#include "image/texlib.h"
#include "kez/gameflow.h"
#include "kez/player.h"
#include "net/gametypes.h"
#include "net/netmsg.h"
#include "net/session.h"
#include "net/session_transport.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/gl_setup.h"
#include "platform/input_script.h"
#include "platform/mainloop.h"
#include "net/net_autostart.h"
#include "platform/net_autopilot.h"
#include "platform/platform_config.h"
#include "platform/render_world.h"
#include "platform/sdl_layer.h"
#include "platform/spine.h"
#include "platform/window.h"
#include "win95/logfile.h"

namespace {

constexpr int FrameMs = 33;
constexpr int FramesPerSecond = 30;

struct Options {
  std::string Data, Log = ".", Report;
  bool Lossy = false;
  LossSettings Loss;
  uint64_t Seed = 1;
  bool SlowLink = false;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "kezheadless: %s\n", why);
  std::fprintf(stderr,
               "usage: kezheadless --data DIR [--log DIR] [--report FILE] [--lossy LOSS,DUP,DELAYMS] [--seed N]\n"
               "                   [--send-rate 30|15]\n");
  std::exit(2);
}

bool ReadNumber(const std::string& text, long lo, long hi, long* out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::strtol(text.c_str(), nullptr, 10);
  return *out >= lo && *out <= hi;
}

Options ReadOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage(("\"" + arg + "\" without its value").c_str());
    const std::string value = argv[++i];
    if (arg == "--data") {
      o.Data = value;
    } else if (arg == "--log") {
      o.Log = value;
    } else if (arg == "--report") {
      o.Report = value;
    } else if (arg == "--seed") {
      long seed;
      if (!ReadNumber(value, 0, 999999999, &seed)) Usage("--seed wants a number");
      o.Seed = uint64_t(seed);
    } else if (arg == "--lossy") {
      long v[3];
      size_t at = 0;
      for (int k = 0; k < 3; ++k) {
        const size_t comma = k < 2 ? value.find(',', at) : value.size();
        if (comma == std::string::npos || !ReadNumber(value.substr(at, comma - at), 0, k < 2 ? 100 : 10000, &v[k]))
          Usage("--lossy wants LOSS,DUP,DELAYMS (percentages 0..100, milliseconds 0..10000)");
        at = comma + 1;
      }
      o.Lossy = true;
      o.Loss.LossPercent = int(v[0]);
      o.Loss.DuplicatePercent = int(v[1]);
      o.Loss.MaxDelayMs = uint32_t(v[2]);
      o.Loss.ReorderWindow = 4;
    } else if (arg == "--send-rate") {
      if (value != "30" && value != "15") Usage("--send-rate wants 30 or 15");
      o.SlowLink = value == "15";
    } else {
      Usage(("unknown option \"" + arg + "\"").c_str());
    }
  }
  if (o.Data.empty()) Usage("--data DIR is needed");
  return o;
}

// ---------------------------------------------------------------- sound

// Nobody hears the null device, yet its mixer thread mixes every source and
// the reverb at the rate the game asks for. OpenAL's own configuration
// (read from the file ALSOFT_CONF names, after the system's) mixes the
// least it can instead; the game's sound code is the same. The file lives
// in memory, reached through this process's descriptor table.
void QuietNullMixer() {
  static const char Config[] =
      "[general]\n"
      "frequency = 8000\n"
      "channels = mono\n"
      "resampler = point\n"
      "output-limiter = false\n"
      "dither = false\n";
  const int fd = memfd_create("alsoft.conf", MFD_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, Config, sizeof Config - 1) != ssize_t(sizeof Config - 1)) {
    close(fd);
    return;
  }
  setenv("ALSOFT_CONF", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
}

// ------------------------------------------------------------------ log

std::string LogDirectory;
LogOutputFunction LogOutput;
const char* LogBasePath() { return LogDirectory.c_str(); }
void LogChain(LogOutputFunction output, LogOutputFunction* previous, void** user) {
  LogOutput = output;
  if (previous) *previous = nullptr;
  if (user) *user = nullptr;
}
void LogWrite(const char* line) {
  if (LogOutput) LogOutput(nullptr, 0, 0, line);
}
const LogBackend HeadlessLog = {LogBasePath, LogChain, LogWrite};

// -------------------------------------------------------------- display

int EmittedPolygons;
void CountPolygon(const PolygonItem*, const ClipVertex*, int, int) { ++EmittedPolygons; }
void CountParticle(const Particle*, const ClipVertex*, int, int) { ++EmittedPolygons; }
void CountDecal(const Decal*, const ClipVertex*, int, int) { ++EmittedPolygons; }

int HeadlessInitSdl() {
  Log_Open();
  Config_LoadPlatformSettings();
  if (!MenuSurface) MenuSurface = Sdl_CreateSurfaceRGB565(640, 480);
  return MenuSurface ? 0 : -1;
}

int HeadlessVideoMode() {
  GL_LoadEntryPoints(0);
  InGameDisplay = 1;
  Platform_SetScreenSize(640, 480, 640, 480);
  RenderWorld.Render_GouraudTexturedPolygon = CountPolygon;
  RenderWorld.Render_GouraudPolygon = CountPolygon;
  RenderWorld.Render_CloakedPolygon = CountPolygon;
  RenderWorld.Render_FlatColourPolygon = CountPolygon;
  RenderWorld.Render_SkyPolygon = CountPolygon;
  RenderWorld.Render_ParticlePolygon = CountParticle;
  RenderWorld.Render_DecalPolygon = CountDecal;
  return 0;
}

void HeadlessShutdownVideo() {}

// The event pump without a window: only the script's and the autopilot's keys.
void HeadlessPumpEvents() {
  GotAnyKey = 0;
  AnyKeyPressedThisFrame = 0;
  for (uint8_t& k : KeyPressedThisFrame) k = 0;
  int screenshot = 0;
  InputScript_Pump(&screenshot);
  NetAutostart_Pump();
  NetAutopilot_Pump(&screenshot);
}

// ----------------------------------------------------------- the report

struct Death {
  DPID Killer;
  int Cause;
  Fixed Elapsed;
};

struct Report {
  DPID Local = 0;
  NetPlayerSlot Slots[NetMaxPlayers] = {};
  int Occupied = -1;  // the slots filled when the game ended; -1 before
  Fixed EndElapsed = 0;
  std::vector<Death> Deaths;
  long Frames = 0;
  NetSessionStats Stats;
  int32_t FinalState = 0;
  std::vector<long> CpuPerFrameUs;  // the process's CPU over each frame of play
  // The game thread's own share (without the sound mixer's thread), split
  // into user and system time (the latter mostly the datagrams' sends).
  std::vector<long> ThreadUserPerFrameUs, ThreadSystemPerFrameUs;
};
Report TheReport;
std::string ReportPath;

int OccupiedSlots() {
  int n = 0;
  for (const NetPlayerSlot& s : NetGame.Slots) n += s.DPID != 0;
  return n;
}

void NoteDeath(DPID killer, int cause) {
  if (NetGame.State == 2) TheReport.Deaths.push_back({killer, cause, NetGame.ElapsedTime});
}

double Seconds(Fixed f) { return double(f) / 65536.0; }

void WriteReport() {
  if (ReportPath.empty()) return;
  const std::string temporary = ReportPath + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "kezheadless: cannot write %s\n", temporary.c_str());
    return;
  }
  const Report& r = TheReport;
  std::fprintf(f, "dpid %d\n", r.Local);
  for (int i = 0; i < NetMaxPlayers; ++i) {
    const NetPlayerSlot& s = r.Slots[i];
    if (!s.DPID) continue;
    std::fprintf(f, "slot %d dpid %d species %d kills", i, s.DPID, s.Species);
    for (int32_t k : s.KillsOfSlot) std::fprintf(f, " %d", k);
    std::fprintf(f, " score %d against %d other %d\n", s.Score, s.ScoreAgainst, s.OtherDeaths);
  }
  std::fprintf(f, "ghosts");
  for (int d : NetAutopilot_Ghosts()) std::fprintf(f, " %d", d);
  std::fprintf(f, "\n");
  std::fprintf(f, "seen");
  for (int d : NetAutopilot_Seen()) std::fprintf(f, " %d", d);
  std::fprintf(f, "\n");
  for (const Death& d : r.Deaths) std::fprintf(f, "death killer %d cause %d elapsed %.3f\n", d.Killer, d.Cause, Seconds(d.Elapsed));
  std::fprintf(f, "end %.3f\n", Seconds(r.EndElapsed));
  std::fprintf(f, "frames %ld\n", r.Frames);
  std::fprintf(f, "sent %llu bytes %llu datagrams\n", (unsigned long long)r.Stats.BytesSent,
               (unsigned long long)r.Stats.DatagramsSent);
  std::fprintf(f, "received %llu bytes %llu datagrams\n", (unsigned long long)r.Stats.BytesReceived,
               (unsigned long long)r.Stats.DatagramsReceived);
  std::fprintf(f, "retransmissions %llu\n", (unsigned long long)r.Stats.Retransmissions);
  auto median = [](std::vector<long> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0L : v[v.size() / 2];
  };
  std::fprintf(f, "cpu_us_median %ld over %zu frames\n", median(r.CpuPerFrameUs), r.CpuPerFrameUs.size());
  std::vector<long> thread(r.ThreadUserPerFrameUs.size());
  for (size_t i = 0; i < thread.size(); ++i) thread[i] = r.ThreadUserPerFrameUs[i] + r.ThreadSystemPerFrameUs[i];
  std::fprintf(f, "thread_cpu_us_median %ld\n", median(thread));
  // The split is sampled at the clock tick, so only its means over the
  // whole game are worth reading, never a frame's.
  auto mean = [](const std::vector<long>& v) {
    long sum = 0;
    for (long x : v) sum += x;
    return v.empty() ? 0L : sum / long(v.size());
  };
  std::fprintf(f, "thread_user_us_mean %ld\n", mean(r.ThreadUserPerFrameUs));
  std::fprintf(f, "thread_system_us_mean %ld\n", mean(r.ThreadSystemPerFrameUs));
  std::fprintf(f, "state %d\n", r.FinalState);
  const bool ok = std::fclose(f) == 0;
  if (!ok || std::rename(temporary.c_str(), ReportPath.c_str()) != 0)
    std::fprintf(stderr, "kezheadless: cannot write %s\n", ReportPath.c_str());
}

// The session is about to close: what the report needs is read first.
void HeadlessMultiplayerShutdown() {
  TheReport.Local = LocalDPID;
  TheReport.FinalState = NetGame.State;
  TheReport.Stats = Net_GameSession().Stats;
  if (TheReport.Occupied < 0) std::memcpy(TheReport.Slots, NetGame.Slots, sizeof TheReport.Slots);
  Multiplayer_Shutdown();
}

// --------------------------------------------------------------- frames

using SteadyClock = std::chrono::steady_clock;
SteadyClock::time_point NextFrame;
long GameOverFrames;
long PlayFrames;

// Keeps the final table while everyone who ended the game is still in it:
// a player who leaves takes his row and column with him.
void KeepFinalTable() {
  const int occupied = OccupiedSlots();
  if (TheReport.Occupied < 0) {
    TheReport.Occupied = occupied;
    TheReport.EndElapsed = NetGame.ElapsedTime;
  }
  if (occupied == TheReport.Occupied) std::memcpy(TheReport.Slots, NetGame.Slots, sizeof TheReport.Slots);
}

// After game over a client leaves after 2 s, the host once everyone else
// has left or after 10 s. A game that never ends is left 90 s after its
// time limit.
void LeaveWhenOver() {
  const bool host = Kez.NetworkMode == 1;
  bool leave = PlayFrames > (long(NetGame.TimeLimit) * 60 + 90) * FramesPerSecond;
  if (NetGame.State == 8) {
    KeepFinalTable();
    ++GameOverFrames;
    if (!host && GameOverFrames >= 2 * FramesPerSecond) leave = true;
    if (host && (OccupiedSlots() <= 1 || GameOverFrames >= 10 * FramesPerSecond)) leave = true;
  }
  if (Kez.NetworkMode == 2 && !Net_GameSession().SessionOpen) leave = true;
  if (leave) Kez.StateFlags &= ~MainLoopRunning;
}

long Us(const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; }
long CpuUs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Us(u.ru_utime) + Us(u.ru_stime);
}
long LastCpuUs = -1;
rusage LastThread{};

void HeadlessSwap() {
  ++TheReport.Frames;
  if (Kez.NetworkMode && (Kez.StateFlags & MainLoopRunning)) {
    ++PlayFrames;
    const long cpu = CpuUs();
    rusage thread{};
    getrusage(RUSAGE_THREAD, &thread);
    if (LastCpuUs >= 0 && NetGame.State == 2) {
      TheReport.CpuPerFrameUs.push_back(cpu - LastCpuUs);
      TheReport.ThreadUserPerFrameUs.push_back(Us(thread.ru_utime) - Us(LastThread.ru_utime));
      TheReport.ThreadSystemPerFrameUs.push_back(Us(thread.ru_stime) - Us(LastThread.ru_stime));
    }
    LastCpuUs = cpu;
    LastThread = thread;
    LeaveWhenOver();
  }
  // Paced to real time: eight of these share two cores.
  const auto now = SteadyClock::now();
  NextFrame += std::chrono::milliseconds(FrameMs);
  if (NextFrame < now)
    NextFrame = now;
  else
    std::this_thread::sleep_until(NextFrame);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ReadOptions(argc, argv);
  setenv("ALSOFT_DRIVERS", "null", 1);
  QuietNullMixer();
  setenv("KEZ_FIXED_FRAME_MS", "33", 1);
  setenv("KEZ_RANDOM_SEED", std::to_string(options.Seed).c_str(), 1);
  LogDirectory = options.Log;
  ReportPath = options.Report;
  QelRegisterAll();

  PosixUdpNetwork udp;
  PlatformNetClock clock;
  std::unique_ptr<LossyNetwork> lossy;
  if (options.Lossy) {
    lossy = std::make_unique<LossyNetwork>(udp, clock, options.Loss, options.Seed * 7919 + 17);
    Net_UseGameSession(lossy.get(), &clock);
  }
  NetLocalDeathObserver = NoteDeath;
  // The connection type of slow links, which the menus would have set.
  if (options.SlowLink) ChosenConnectionType = 3;

  Spine.InitSDL = HeadlessInitSdl;
  Spine.SetOGLVideoMode = HeadlessVideoMode;
  Spine.Platform_PumpEvents = HeadlessPumpEvents;
  Spine.Platform_SwapBuffers = HeadlessSwap;
  Spine.Platform_ShutdownVideo = HeadlessShutdownVideo;
  Spine.Multiplayer_Shutdown = HeadlessMultiplayerShutdown;
  NextFrame = SteadyClock::now();

  std::vector<std::string> args = {"kezheadless", "--datapath", options.Data, "--nocdrom", "--nojoy", "--windowed"};
  std::vector<char*> gameArgv;
  for (std::string& a : args) gameArgv.push_back(a.data());
  Log_SetBackend(&HeadlessLog);
  Main_Startup(int(gameArgv.size()), gameArgv.data());
  while (Spine.Kez_MainMenus()) Main_PlayLevel();
  Main_Shutdown();
  WriteReport();
  if (lossy) Net_UseGameSession(nullptr, nullptr);
  QelTl::FreeLoaderTrie();
  IFF::FreeRegistry();
  return 0;
}
