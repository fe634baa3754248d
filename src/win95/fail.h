#pragma once
// Diagnostics (dx_error.log in the user directory) and the fatal-error exit.

// The folder dx_error.log lives in; set by the game-file layer once it knows
// the user directory. Until then (and when the file cannot be opened) dx
// lines go to standard error. Null clears it.
void Dx_SetUserDirectory(const char* dir);

void dx_line_log(int line, const char* file);
void dx_strf_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dx_str_log(const char* text, int line, const char* file);

// Appends a dx_str_log line holding the format itself, prints the formatted
// message (when there is one) to standard error and exits with status 1.
[[noreturn]] void FatalErrorExit(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The failure hook that ignores the failure (containers that carry on).
void Fail_NoOp(const char* format, ...);

// The signature every failure hook shares.
typedef void (*FailHook)(const char* format, ...);
