#pragma once
// Crash reports: signal handlers that write "CRASH: " lines and kez_crash.dmp.

// Installs the crash handlers with their own 64 KiB stack.
void Crash_Install();
