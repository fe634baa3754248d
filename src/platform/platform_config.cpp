#include "platform/platform_config.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "net/relay.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

int DesktopMirror = 0;
int IntroMovies = 1;
int MenuBackgroundVideo = 1;

// The built-in relay. No relay serves the game yet, so its name lies in the
// reserved domain "invalid": it never resolves, and no query about it ever
// leaves the machine. Players name a relay of their own (tools/kezrelay).
#define KEZ_DEFAULT_RELAY "relay.nightspire.invalid:27017"
const char* const DefaultRelayServer = KEZ_DEFAULT_RELAY;
char RelayServerName[48] = KEZ_DEFAULT_RELAY;
int RelaySettingMode = 0;
char RelayCustomHost[48];
char RelayNameAtSave[48] = KEZ_DEFAULT_RELAY;
#undef KEZ_DEFAULT_RELAY

static uint64_t TicksNow() { return Sdl_GetTicks(); }
static const RelayServices RealRelayServices = {TicksNow, Net_StartRelayProbe, Net_GetRelayProbeStatus,
                                                Net_SetRelayServer};
RelayServices Relay = RealRelayServices;

static constexpr const char* ConfigName = "config.cfg";
static constexpr const char* TempVideoName = "kez_tempvideo.cfg";
// The longest config.cfg that is rewritten; a larger one is left alone,
// and only this much of it is read.
static constexpr long MaxConfigSize = 0xFFFFF;

// Copies at most 47 characters and always terminates.
static void CopyName(char (&to)[48], const char* from) { std::snprintf(to, sizeof to, "%.47s", from); }

// -------------------------------------------- the user directory's files
// Every access to the user's files goes through these few functions.

static FILE* UserFile_OpenRead(const char* name) { return GameFile_Open(name, FILEMODE_READONLY, FILELOC_USER); }

static void UserFile_Delete(const char* name) { GameFile_Delete(name); }

enum class ReadResult { Read, Missing, Failed };

// The whole file, when it exists and holds at most maxSize bytes.
static ReadResult UserFile_ReadAll(const char* name, long maxSize, std::string* bytes) {
  FILE* f = UserFile_OpenRead(name);
  if (!f) return GameFile_GetAttributes(name, FILELOC_USER) & FILEATTR_EXISTS ? ReadResult::Failed : ReadResult::Missing;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  bool ok = size >= 0 && size <= maxSize && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    try {
      bytes->resize((size_t)size);
    } catch (const std::bad_alloc&) {
      ok = false;  // the memory cannot be had: nothing is rewritten
    }
    ok = ok && std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  return ok ? ReadResult::Read : ReadResult::Failed;
}

// ------------------------------------------------------------- keys

static bool LineHasKey(const char* line, const char* key) {
  size_t n = std::strlen(key);
  for (size_t i = 0; i < n; i++) {
    if (std::toupper((unsigned char)line[i]) != key[i]) return false;
  }
  return line[n] == ' ' || line[n] == '\t';
}

bool Config_IsVideoModeLine(const char* line) { return LineHasKey(line, "#VIDEOMODE"); }
bool Config_IsDesktopMirrorLine(const char* line) { return LineHasKey(line, "#DESKTOPMIRROR"); }
bool Config_IsIntroMoviesLine(const char* line) { return LineHasKey(line, "#INTROMOVIES"); }
bool Config_IsMenuVideoLine(const char* line) { return LineHasKey(line, "#MENUVIDEO"); }
bool Config_IsRelayLine(const char* line) { return LineHasKey(line, "#RELAY"); }

static bool IsPlatformLine(const char* line) {
  return Config_IsVideoModeLine(line) || Config_IsDesktopMirrorLine(line) || Config_IsIntroMoviesLine(line) ||
         Config_IsMenuVideoLine(line) || Config_IsRelayLine(line);
}

// Calls take(line) for every line of the file in order, each whole however
// long (a key deep inside a long comment is no line start), over at most
// the first MaxConfigSize bytes.
template <typename Take>
static void ForEachLine(FILE* f, Take take) {
  std::rewind(f);
  std::string line;
  int c;
  for (long read = 0; read < MaxConfigSize && (c = std::fgetc(f)) != EOF; read++) {
    line += (char)c;
    if (c == '\n') take(line.c_str()), line.clear();
  }
  if (!line.empty()) take(line.c_str());
}

// Calls take(value text) for every line with the key, in file order.
template <typename Take>
static void ForEachKeyLine(FILE* f, bool (*isKey)(const char*), size_t keyLength, Take take) {
  ForEachLine(f, [&](const char* line) {
    if (isKey(line)) take(line + keyLength);
  });
}

// Scans a decimal int as "%d" does (blanks, an optional sign, digits) and
// moves text past it; false when there are no digits or the number does
// not fit an int, so an out-of-range value never becomes a wrapped one.
static bool ScanInt(const char*& text, int* value) {
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  text = end;
  *value = (int)v;
  return true;
}

// An integer setting: the last line whose value scans and is in range wins.
static void ReadIntKey(FILE* f, bool (*isKey)(const char*), size_t keyLength, int low, int high, int* setting) {
  ForEachKeyLine(f, isKey, keyLength, [&](const char* text) {
    int v;
    if (ScanInt(text, &v) && v >= low && v <= high) *setting = v;
  });
}

int Config_FindSavedVideoMode() {
  int index = -1;
  if (FILE* f = UserFile_OpenRead(ConfigName)) {
    ForEachKeyLine(f, Config_IsVideoModeLine, std::strlen("#VIDEOMODE"), [&](const char* text) {
      int w, h;
      if (ScanInt(text, &w) && ScanInt(text, &h) && VideoMode_Find(w, h) >= 0) index = VideoMode_Find(w, h);
    });
    std::fclose(f);
  }
  if (index >= 0) return index;
  if (FILE* f = UserFile_OpenRead(TempVideoName)) {
    // One number, after any blank lines.
    bool found = false;
    ForEachLine(f, [&](const char* text) {
      while (std::isspace((unsigned char)*text)) text++;
      if (found || !*text) return;
      found = true;
      int v;
      if (ScanInt(text, &v) && v >= 0 && v < NumVideoModes) index = v;
    });
    std::fclose(f);
  }
  return index;
}

static void ReadRelayKey(FILE* f) {
  ForEachKeyLine(f, Config_IsRelayLine, std::strlen("#RELAY"), [](const char* text) {
    text++;  // the blank or tab after the key
    while (*text == ' ' || *text == '\t') text++;
    size_t n = std::strlen(text);
    while (n > 0 && std::strchr(" \t\r\n", text[n - 1])) n--;
    std::string value(text, n);
    if (value == "-") value.clear();
    CopyName(RelayServerName, value.c_str());
  });
}

static void ReadPlatformKeys() {
  FILE* f = UserFile_OpenRead(ConfigName);
  if (!f) return;
  ReadIntKey(f, Config_IsDesktopMirrorLine, std::strlen("#DESKTOPMIRROR"), 0, 3, &DesktopMirror);
  ReadIntKey(f, Config_IsIntroMoviesLine, std::strlen("#INTROMOVIES"), 0, 1, &IntroMovies);
  ReadIntKey(f, Config_IsMenuVideoLine, std::strlen("#MENUVIDEO"), 0, 1, &MenuBackgroundVideo);
  ReadRelayKey(f);
  std::fclose(f);

  CopyName(RelayNameAtSave, RelayServerName);
  if (!std::strcmp(RelayServerName, DefaultRelayServer)) {
    RelaySettingMode = 0;
  } else if (!RelayServerName[0]) {
    RelaySettingMode = 1;
  } else {
    RelaySettingMode = 2;
    CopyName(RelayCustomHost, RelayServerName);
  }
}

// The network layer takes the relay setting, unless KEZ_RELAY names
// another relay (the setting itself, and config.cfg, keep the choice).
static void HandRelayToNetwork() {
  const char* env = std::getenv("KEZ_RELAY");
  Relay.SetServer(env ? env : RelayServerName);
}

void Config_LoadPlatformSettings() {
  int saved = Config_FindSavedVideoMode();
  CurrentVideoMode = saved >= 0 && VideoModeTable[saved].Usable ? saved : VideoMode_Default();
  ReadPlatformKeys();
  HandRelayToNetwork();
}

// ------------------------------------------------------------ writers

void Config_WriteVideoMode(FILE* file) {
  if (!file || CurrentVideoMode == VideoMode_Default()) return;
  const VideoModeRow& r = VideoModeTable[CurrentVideoMode];
  std::fprintf(file, "%s %d %d\n", "#VIDEOMODE", r.Width, r.Height);
}

void Config_WriteDesktopMirror(FILE* file) {
  if (file && DesktopMirror >= 1 && DesktopMirror <= 3) std::fprintf(file, "%s %d\n", "#DESKTOPMIRROR", DesktopMirror);
}

void Config_WriteIntroMovies(FILE* file) {
  if (file && IntroMovies == 0) std::fprintf(file, "%s 0\n", "#INTROMOVIES");
}

void Config_WriteMenuVideo(FILE* file) {
  if (file && MenuBackgroundVideo == 0) std::fprintf(file, "%s 0\n", "#MENUVIDEO");
}

void Config_WriteRelay(FILE* file) {
  if (file && std::strcmp(RelayServerName, DefaultRelayServer))
    std::fprintf(file, "%s %s\n", "#RELAY", RelayServerName[0] ? RelayServerName : "-");
}

bool Config_SavePlatformSettings() {
  std::string old;
  if (UserFile_ReadAll(ConfigName, MaxConfigSize, &old) == ReadResult::Failed) return false;

  // Every line but the platform keys, byte for byte, ending in a line feed.
  std::string kept;
  for (size_t pos = 0; pos < old.size();) {
    size_t end = old.find('\n', pos);
    end = end == std::string::npos ? old.size() : end + 1;
    std::string line = old.substr(pos, end - pos);
    if (!IsPlatformLine(line.c_str())) kept += line;
    pos = end;
  }
  if (!kept.empty() && kept.back() != '\n') kept += '\n';

  FILE* f = GameFile_BeginReplace(ConfigName);
  if (!f) {
    Log_Printf("could not save %s: %s", ConfigName, std::strerror(errno));
    return false;
  }
  std::fwrite(kept.data(), 1, kept.size(), f);
  Config_WriteVideoMode(f);
  Config_WriteDesktopMirror(f);
  Config_WriteIntroMovies(f);
  Config_WriteMenuVideo(f);
  Config_WriteRelay(f);
  if (!GameFile_EndReplace(ConfigName, f)) return false;
  UserFile_Delete(TempVideoName);
  return true;
}

// -------------------------------------------------------------- relay

void Relay_ApplySetting() {
  std::string host = RelayCustomHost;
  size_t first = host.find_first_not_of(" \t");
  size_t last = host.find_last_not_of(" \t");
  host = first == std::string::npos ? "" : host.substr(first, last - first + 1);
  CopyName(RelayCustomHost, host.c_str());
  if (RelaySettingMode == 2 && host.empty()) RelaySettingMode = 0;

  if (RelaySettingMode == 1) {
    RelayServerName[0] = 0;
  } else if (RelaySettingMode == 2) {
    CopyName(RelayServerName, RelayCustomHost);
  } else {
    CopyName(RelayServerName, DefaultRelayServer);
    RelaySettingMode = 0;
  }

  // A save that failed is tried again at the next change.
  if (std::strcmp(RelayServerName, RelayNameAtSave) && Config_SavePlatformSettings())
    CopyName(RelayNameAtSave, RelayServerName);

  HandRelayToNetwork();
}

// What the status text last saw: the chosen target and when it changed,
// the target probed and when.
static char StatusTarget[48];
static uint64_t StatusTargetChangedAt;
static char ProbedTarget[48];
static uint64_t ProbedAt;

// Edits settle for this long before a new target is probed.
static constexpr uint64_t SettleMs = 800;
// An answered probe is repeated this often.
static constexpr uint64_t ReprobeMs = 15000;

const char* Relay_StatusText() {
  uint64_t now = Relay.Now();
  char target[48];
  if (RelaySettingMode == 1) {
    target[0] = 0;
  } else if (RelaySettingMode == 2) {
    const char* host = RelayCustomHost;
    while (*host == ' ' || *host == '\t') host++;
    CopyName(target, *host ? host : DefaultRelayServer);
  } else {
    CopyName(target, DefaultRelayServer);
  }

  if (std::strcmp(target, StatusTarget)) {
    CopyName(StatusTarget, target);
    StatusTargetChangedAt = now;
  }
  int ms = 0;
  int status = Relay.ProbeStatus(&ms);
  if (std::strcmp(StatusTarget, ProbedTarget)) {
    if (now - StatusTargetChangedAt < SettleMs) {
      status = StatusTarget[0] ? 1 : 0;
    } else {
      Relay.StartProbe(StatusTarget, 0);
      CopyName(ProbedTarget, StatusTarget);
      ProbedAt = now;
      status = Relay.ProbeStatus(&ms);
    }
  } else if (status >= 2 && status <= 4 && now - ProbedAt >= ReprobeMs) {
    Relay.StartProbe(StatusTarget, 1);
    ProbedAt = now;
  }

  static char online[64];
  switch (status) {
    case 1:
      return "Checking...";
    case 2:
      std::snprintf(online, sizeof online, "Online (%d ms)", ms);
      return online;
    case 3:
      return "No Answer";
    case 4:
      return "Address Not Found";
    default:
      return "Off (LAN)";
  }
}

void Config_ResetPlatformSettings() {
  Relay = RealRelayServices;
  DesktopMirror = 0;
  IntroMovies = 1;
  MenuBackgroundVideo = 1;
  CopyName(RelayServerName, DefaultRelayServer);
  CopyName(RelayNameAtSave, DefaultRelayServer);
  RelayCustomHost[0] = 0;
  RelaySettingMode = 0;
  StatusTarget[0] = ProbedTarget[0] = 0;
  StatusTargetChangedAt = ProbedAt = 0;
}
