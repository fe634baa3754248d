#pragma once
// Diagnostics (dx_error.log) and the fatal-error exit.

void dx_line_log(int line, const char* file);
void dx_strf_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dx_str_log(const char* text, int line, const char* file);

// Appends the dx_str_log line, prints the message and exits with status 1.
[[noreturn]] void FatalErrorExit(const char* format, ...) __attribute__((format(printf, 1, 2)));
