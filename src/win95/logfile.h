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
