/*
 * Sends formatted status lines through a replaceable backend and copies them into a file beside
 * the executable. Log_Printf hands its text to Backend->Write; once Log_Open has chained
 * Log_Output, the line arrives there and goes first to the previous output, then to the file. The
 * static variables hold this chain, and Log_Open and Log_Reset change them without a lock. A
 * backend has to be set before Log_Open, because that is where Log_Output gets installed.
 */
#include "win95/logfile.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

static FILE* LogFile = nullptr;
static int LogFd = -1;  // kept apart so a signal handler can read it
static LogOutputFunction PreviousOutput = nullptr;
static void* PreviousUser = nullptr;
static bool OutputChained = false;

// ------------------------------------------------------- default backend

static const char* DefaultBasePath() {
  static char folder[PATH_MAX];
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return nullptr;
  // readlink writes no terminator, which is why one byte of path was held back.
  path[n] = 0;
  char* slash = std::strrchr(path, '/');
  if (!slash) return nullptr;
  slash[1] = 0;
  // The count takes in the slash and the null after it: for "/a/b" the slash is at index 2, so 4
  // bytes copy "/a/". The static buffer outlives the call.
  std::memcpy(folder, path, (size_t)(slash + 2 - path));
  return folder;
}

static void StandardErrorOutput(void*, int, int, const char* message) {
  // One call per line, so lines of two threads do not mix.
  std::fprintf(stderr, "%s\n", message);
}

static void DefaultChainOutput(LogOutputFunction, LogOutputFunction* previous, void** previousUser) {
  // Nothing to install: Write below calls Log_Output itself once chained.
  *previous = StandardErrorOutput;
  *previousUser = nullptr;
}

static void DefaultWrite(const char* line) {
  // Until Log_Open has chained the output, a line goes to standard error alone.
  if (OutputChained)
    Log_Output(nullptr, 0, 0, line);
  else
    StandardErrorOutput(nullptr, 0, 0, line);
}

static const LogBackend DefaultBackend = {DefaultBasePath, DefaultChainOutput, DefaultWrite};
static const LogBackend* Backend = &DefaultBackend;

void Log_SetBackend(const LogBackend* backend) { Backend = backend ? backend : &DefaultBackend; }

// ------------------------------------------------------------------- log

const char* Log_BasePath() { return Backend->BasePath ? Backend->BasePath() : nullptr; }

bool Log_JoinBasePath(const char* base, const char* name, char* out, size_t size) {
  if (!size) return false;
  out[0] = 0;
  if (!base || !name) return false;
  size_t len = std::strlen(base), nameLen = std::strlen(name);
  bool separator = len && (base[len - 1] == '/' || base[len - 1] == '\\');
  size_t total = len + (separator ? 0 : 1) + nameLen;
  // total leaves out the null, so equality is already too long: "/a" and "b" give 4 and need a
  // size of 5.
  if (total >= size) return false;
  std::memcpy(out, base, len);
  if (!separator) out[len++] = '/';
  std::memcpy(out + len, name, nameLen + 1);
  return true;
}

void Log_Open() {
  if (LogFile) return;
  char path[512];
  if (!Log_JoinBasePath(Log_BasePath(), "kez_log.txt", path, sizeof path)) return;
  LogFile = std::fopen(path, "w");
  if (!LogFile) return;
  LogFd = fileno(LogFile);
  PreviousOutput = nullptr;
  PreviousUser = nullptr;
  Backend->ChainOutput(Log_Output, &PreviousOutput, &PreviousUser);
  OutputChained = true;
  Log_Printf("Log file: %s", path);
}

void Log_Output(void* user, int category, int priority, const char* message) {
  if (PreviousOutput) PreviousOutput(PreviousUser, category, priority, message);
  FILE* file = LogFile;
  if (!file) return;
  // Locked as one unit, so a line of another thread cannot land inside it.
  flockfile(file);
  fputs_unlocked(message, file);
  fputc_unlocked('\n', file);
  fflush_unlocked(file);
  funlockfile(file);
}

void Log_Printf(const char* format, ...) {
  char line[4096];
  va_list ap;
  va_start(ap, format);
  // A longer line is cut to 4095 characters and its null.
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  Backend->Write(line);
}

int Log_FileDescriptor() { return LogFd; }

void Log_Reset() {
  // The default backend installed nothing, so there is nothing to put back for it.
  if (OutputChained && PreviousOutput && Backend != &DefaultBackend) {
    LogOutputFunction ours;
    void* ourUser;
    Backend->ChainOutput(PreviousOutput, &ours, &ourUser);
  }
  if (LogFile) std::fclose(LogFile);
  LogFile = nullptr;
  LogFd = -1;
  PreviousOutput = nullptr;
  PreviousUser = nullptr;
  OutputChained = false;
}
