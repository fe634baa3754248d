// Crashes on purpose, in the way its argument names, after installing the
// crash handlers beside its own executable (where the tests look), or in
// the folder a third argument names.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/crash.h"
#include "win95/logfile.h"

extern "C" {

__attribute__((noinline, no_sanitize("address", "undefined"))) void ProbeWriteThroughNull() {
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

// A general-protection fault: the kernel gives no fault address.
__attribute__((noinline, no_sanitize("address", "undefined"))) void ProbeGeneralProtection() {
  volatile int* volatile p = (volatile int*)0x8000000000000000ull;  // not a canonical address
  *p = 1;
}

// Spins on its own first instruction until a signal comes.
void ProbeSpinAtEntry();
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".globl ProbeSpinAtEntry\n"
    ".type ProbeSpinAtEntry, @function\n"
    "ProbeSpinAtEntry:\n"
    ".cfi_startproc\n"
    "  jmp ProbeSpinAtEntry\n"
    ".cfi_endproc\n"
    ".size ProbeSpinAtEntry, .-ProbeSpinAtEntry\n");

// Faults while the abort report is being written.
void ProbeFaultInsideReport() { ProbeWriteThroughNull(); }
}

// A function with a C++ (mangled) name.
namespace kezprobe {
__attribute__((noipa, no_sanitize("address", "undefined"))) void WriteThrough(volatile int* p) { *p = 7; }
}  // namespace kezprobe

// The log and the dump in a folder of the test's choosing.
static const char* ProbeBase;
static const char* ProbeBasePath() { return ProbeBase; }
static void ProbeChainOutput(LogOutputFunction, LogOutputFunction* previous, void** previousUser) {
  *previous = nullptr;
  *previousUser = nullptr;
}
static void ProbeWrite(const char* line) { Log_Output(nullptr, 0, 0, line); }
static const LogBackend ProbeBackend = {ProbeBasePath, ProbeChainOutput, ProbeWrite};

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 3) {
    ProbeBase = argv[3];
    Log_SetBackend(&ProbeBackend);
  }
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
  if (!std::strcmp(mode, "gpf")) ProbeGeneralProtection();
  volatile int* volatile nowhere = nullptr;
  if (!std::strcmp(mode, "cxx")) kezprobe::WriteThrough(nowhere);
  if (!std::strcmp(mode, "spin")) {
    // An abort sent from outside while the main thread spins.
    pthread_t spinner = pthread_self();
    std::thread([spinner] {
      usleep(100000);
      pthread_kill(spinner, SIGABRT);
    }).detach();
    ProbeSpinAtEntry();
  }
  if (!std::strcmp(mode, "nested")) {
    Crash_DuringReportHook = ProbeFaultInsideReport;
    ProbeAbort();
  }
  return 3;
}
