#pragma once
// Status lines: every line goes through the windowing library's log, whose
// output is chained so that each line is also appended to kez_log.txt beside
// the executable, flushed at once.
//
// The foundation does not know the windowing library, so the platform hands
// in a small backend before Log_Open runs; without one a built-in default
// takes the same path (the executable's folder, standard error as the
// previous output).
#include <cstddef>

typedef void (*LogOutputFunction)(void* user, int category, int priority, const char* message);

struct LogBackend {
  // The executable's folder (may end in '/'), or null when unknown.
  const char* (*BasePath)();
  // Installs `output` (with a null user pointer) as the library's log output
  // and hands back the previous output and its user pointer.
  void (*ChainOutput)(LogOutputFunction output, LogOutputFunction* previous, void** previousUser);
  // Writes one status line through the library's log (which then reaches Log_Output).
  void (*Write)(const char* line);
};

// Null selects the built-in default.
void Log_SetBackend(const LogBackend* backend);

// Opens kez_log.txt (truncated) beside the executable and chains Log_Output
// into the library's log; does nothing when it is already open or the
// executable's folder is unknown.
void Log_Open();

// Formats one status line and hands it to the backend's Write.
void Log_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The chained log output: the previous output, then one flushed line in the file.
void Log_Output(void* user, int category, int priority, const char* message);

// The open log file's descriptor, or -1; safe to call from a signal handler (the
// crash report writes to it directly).
int Log_FileDescriptor();

// The executable's folder as the current backend reports it, or null.
const char* Log_BasePath();

// A file beside the executable: base, then '/' unless base already ends in
// '/' or '\\', then name, into out. False (out empty) when it does not fit:
// a cut path would name some other file.
bool Log_JoinBasePath(const char* base, const char* name, char* out, size_t size);

// Closes the log file and puts the previous output back (tests only; the
// program keeps its log open to the end).
void Log_Reset();
