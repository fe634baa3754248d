#pragma once
// Crash reports. Handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT run
// on their own 64 KiB stack (so a stack overflow is reported too) and write
// the "CRASH: " lines to kez_log.txt and standard error, then a dump,
// kez_crash.dmp, beside the executable. Only the first crash of a run is
// reported; the signal's default action then ends the process. A fault
// while the report is being written (or a second crash) writes only its own
// first lines ("CRASH: exception ..." and, for an access fault, the access
// line; "CRASH: abort()" for an abort) and no second report.
//
// Everything the handlers do is safe inside a signal handler: no heap, no
// stdio, only write(2)-family calls on buffers on the handler's stack. Frames
// are named from /proc/self/maps (module and offset) and the module's own
// ELF symbol table (function and displacement); C++ names are demangled in
// a forked child (Crash_Demangle). The interrupted frame and the first
// frame are looked up at their own address, the other frames (return
// addresses) at the address before, inside their call.
//
// kez_crash.dmp is a text file of "key value" lines:
//   KEZ CRASH DUMP 1
//   signal <number> code <si_code>       (the signal and its si_code)
//   exception 0x<code> <name>            ("exception none" for an abort)
//   address 0x<hex>                      (the faulting data address; 0 when the kernel gives none)
//   pc 0x<hex>
//   thread <id>
//   register <name> 0x<hex>              (one line per general register)
//   frame <index> 0x<hex>                (the backtrace, at most 32)
//   maps                                 (then /proc/self/maps verbatim)
//   end
#include <cstddef>
#include <cstdint>

// Installs the crash handlers; call right after Log_Open (the report goes to
// the log file that is open then). Calling it again changes nothing.
void Crash_Install();

// The module, offset, symbol and displacement of a code address, read from
// /proc/self/maps and the module's ELF symbol table. Safe in a signal
// handler. Answers false when no module maps the address; the symbol is ""
// when the module's symbols do not cover it.
struct CrashFrameInfo {
  char module[256];  // the file name after the last '/'
  uint64_t moduleOffset;
  char symbol[256];
  uint64_t symbolOffset;
};
bool Crash_DescribeAddress(uintptr_t address, CrashFrameInfo* info);

// The readable form of a mangled C++ name, through the C++ runtime's
// demangler. The demangler allocates, which a crashed process must not
// risk, so it runs in a forked child; a child that does not answer within a
// second is killed, and from then on names stay mangled. False (and out
// empty) for a name that is not mangled or cannot be demangled.
bool Crash_Demangle(const char* mangled, char* out, size_t size);

// Tests only: called once in the middle of a report, so a test can fault
// inside the report and see that no second report follows.
extern void (*Crash_DuringReportHook)();
