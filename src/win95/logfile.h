#pragma once
// Status lines: every line is handed to the chained output (standard error
// by default) and appended to kez_log.txt beside the executable.

// Opens kez_log.txt (truncated) beside the executable and installs the log
// output; does nothing when it is already open.
void Log_Open();

// Formats one status line and hands it to the log output.
void Log_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The log output: the previous output, then the file, one flushed line.
void Log_Output(void* user, int category, int priority, const char* message);

// Where status lines go: the platform's log library when it installs one,
// else the built-in default (standard error and the log file).
typedef void (*LogOutputFunction)(void* user, int category, int priority, const char* message);
struct LogBackend {
  const char* (*BasePath)();  // executable's folder (may end in '/'), or null when unknown
  // Installs `output` (with a null user pointer) as the library's log output;
  // hands back the previous output and its user pointer.
  void (*ChainOutput)(LogOutputFunction output, LogOutputFunction* previous, void** previousUser);
  void (*Write)(const char* line);  // one status line through the library's log
};
// Null puts the built-in default back.
void Log_SetBackend(const LogBackend* backend);
