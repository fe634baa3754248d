// Crashes on purpose, in the way its argument names, after installing the
// crash handlers beside its own executable (where the tests look).
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crash.h"
#include "win95/logfile.h"

extern "C" {

__attribute__((noinline, no_sanitize_address, no_sanitize_undefined)) void ProbeWriteThroughNull() {
  volatile int* volatile p = nullptr;  // read back at run time, so the store is really made
  *p = 42;
}

__attribute__((noinline)) void ProbeAbort() { abort(); }

__attribute__((noinline)) int ProbeDivideByZero(int a, int b) {
  int q;
  // The division itself, not the sanitizer's check of it, must trap.
  __asm__ volatile("cltd\n\tidivl %2" : "=a"(q) : "a"(a), "r"(b) : "edx", "cc");
  return q;
}

volatile int ProbeNeverReached = -1;  // keeps the recursion from looking endless to the compiler

__attribute__((noinline)) int ProbeRecurse(int depth) {
  if (depth == ProbeNeverReached) return 0;
  volatile char frame[512];
  frame[0] = (char)depth;
  frame[511] = (char)depth;
  return ProbeRecurse(depth + 1) + frame[0] + frame[511];
}

__attribute__((noinline)) void ProbeIllegalInstruction() { __builtin_trap(); }

__attribute__((noinline)) int ProbeReadPastFile(const char* dir) {
  // A mapping of an empty file: touching it is a bus error.
  char path[4096];
  std::snprintf(path, sizeof path, "%s/empty.bin", dir);
  FILE* f = std::fopen(path, "w");
  if (!f) return 1;
  std::fclose(f);
  FILE* r = std::fopen(path, "r");
  volatile char* p = (volatile char*)mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fileno(r), 0);
  return p[0];
}

// Faults while the abort report is being written.
void ProbeFaultInsideReport() { ProbeWriteThroughNull(); }
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Log_Open();
  Crash_Install();
  const char* mode = argv[1];
  if (!std::strcmp(mode, "segv")) ProbeWriteThroughNull();
  if (!std::strcmp(mode, "abort")) ProbeAbort();
  volatile int zero = 0;
  if (!std::strcmp(mode, "fpe")) return ProbeDivideByZero(argc, zero);
  if (!std::strcmp(mode, "overflow")) return ProbeRecurse(0);
  if (!std::strcmp(mode, "ill")) ProbeIllegalInstruction();
  if (!std::strcmp(mode, "bus")) return ProbeReadPastFile(argc > 2 ? argv[2] : ".");
  if (!std::strcmp(mode, "nested")) {
    Crash_DuringReportHook = ProbeFaultInsideReport;
    ProbeAbort();
  }
  return 3;
}
