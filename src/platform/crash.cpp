#include "platform/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "win95/logfile.h"

void (*Crash_DuringReportHook)();

namespace {

constexpr size_t CrashStackSize = 65536;
constexpr int MaxFrames = 32;
const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<int> Reported{0};
bool Installed;
alignas(16) char AlternateStack[CrashStackSize];
char DumpPath[4096];  // empty when the executable's folder is unknown

// A line built on the stack without stdio: text, decimal and hexadecimal.
struct Line {
  char text[512];
  size_t len = 0;

  Line& Str(const char* s) {
    while (s && *s && len + 1 < sizeof text) text[len++] = *s++;
    text[len] = 0;
    return *this;
  }
  Line& Hex(uint64_t v, int minDigits = 1) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v);
    while (n < minDigits && n < 16) digits[n++] = '0';
    while (n && len + 1 < sizeof text) text[len++] = digits[--n];
    text[len] = 0;
    return *this;
  }
  Line& Dec(int64_t v, int minDigits = 1) {
    char digits[20];
    int n = 0;
    uint64_t u = v < 0 ? (uint64_t)-(v + 1) + 1 : (uint64_t)v;
    do {
      digits[n++] = (char)('0' + u % 10);
      u /= 10;
    } while (u);
    while (n < minDigits && n < 20) digits[n++] = '0';
    if (v < 0) Str("-");
    while (n && len + 1 < sizeof text) text[len++] = digits[--n];
    text[len] = 0;
    return *this;
  }
  // As printf's %p: 0x and the digits, or (nil).
  Line& Pointer(uint64_t v) { return v ? Str("0x").Hex(v) : Str("(nil)"); }
};

bool WriteAll(int fd, const char* data, size_t size) {
  if (fd < 0) return false;
  while (size) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= (size_t)n;
  }
  return true;
}

// A report line goes to the log file and to standard error, never through the windowing library's log.
void Report(const Line& line) {
  WriteAll(Log_FileDescriptor(), line.text, line.len);
  WriteAll(STDERR_FILENO, line.text, line.len);
}

void Report(const char* text) { Report(Line().Str(text)); }

// The signal mapped to the name and code of the matching system exception.
struct ExceptionKind {
  uint32_t code;
  const char* name;
  bool accessFault;  // carries a data address and an access kind
};

// The interrupted program counter (or, with stack = true, stack pointer); 0 when unknown.
uint64_t ContextRegister(const ucontext_t* uc, bool stack) {
  if (!uc) return 0;
#if defined(__x86_64__)
  return (uint64_t)uc->uc_mcontext.gregs[stack ? REG_RSP : REG_RIP];
#elif defined(__aarch64__)
  return stack ? (uint64_t)uc->uc_mcontext.sp : (uint64_t)uc->uc_mcontext.pc;
#else
  return 0;
#endif
}

uint64_t ProgramCounter(const ucontext_t* uc) { return ContextRegister(uc, false); }

// Whether the kernel gave the faulting data address: a page or bus fault
// does; a general-protection fault (SI_KERNEL) and a signal sent by a
// process (si_code <= 0) do not, and their si_addr is no address.
bool HasFaultAddress(const siginfo_t* si) { return si && si->si_code > 0 && si->si_code != SI_KERNEL; }

// A fault close to the interrupted stack pointer is the stack running into its guard.
bool IsStackOverflow(const siginfo_t* si, const ucontext_t* uc) {
  uint64_t addr = (uint64_t)si->si_addr, sp = ContextRegister(uc, true);
  if (!sp || !HasFaultAddress(si)) return false;
  return addr + 65536 >= sp && addr <= sp + 65536;
}

ExceptionKind Classify(int sig, const siginfo_t* si, const ucontext_t* uc) {
  switch (sig) {
    case SIGSEGV:
      if (IsStackOverflow(si, uc)) return {0xC00000FD, "stack overflow", false};
      return {0xC0000005, "access violation", HasFaultAddress(si)};
    case SIGBUS:
      if (si->si_code == BUS_ADRALN) return {0x80000002, "misaligned data", false};
      return {0xC0000006, "in-page error", HasFaultAddress(si)};
    case SIGILL:
      if (si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG) return {0xC0000096, "privileged instruction", false};
      return {0xC000001D, "illegal instruction", false};
    case SIGFPE:
      switch (si->si_code) {
        case FPE_INTDIV: return {0xC0000094, "integer divide by zero", false};
        case FPE_FLTDIV: return {0xC000008E, "float divide by zero", false};
        case FPE_FLTINV: return {0xC0000090, "float invalid operation", false};
        case FPE_INTOVF: return {0xC0000095, "exception", false};
        case FPE_FLTOVF: return {0xC0000091, "exception", false};
        case FPE_FLTUND: return {0xC0000093, "exception", false};
        case FPE_FLTRES: return {0xC000008F, "exception", false};
        default: return {0, "exception", false};
      }
  }
  return {0, "exception", false};
}

// The access kind from the x86-64 page-fault error code: bit 4 instruction fetch, bit 1 write.
const char* AccessKind(const ucontext_t* uc) {
#if defined(__x86_64__)
  uint64_t err = uc ? (uint64_t)uc->uc_mcontext.gregs[REG_ERR] : 0;
  if (err & 0x10) return "execute";
  if (err & 0x2) return "write";
#endif
  return "read";
}

void Crash_PrintFrame(int index, uint64_t pc, bool exact) {
  CrashFrameInfo info;
  // A return address points after its call; look up the call itself.
  uint64_t lookup = exact || pc == 0 ? pc : pc - 1;
  Line line;
  line.Str("CRASH: #").Dec(index, 2).Str(" pc ");
  if (Crash_DescribeAddress((uintptr_t)lookup, &info) && info.module[0]) {
    line.Str(info.module).Str("+0x").Hex(info.moduleOffset + (pc - lookup));
    if (info.symbol[0]) {
      char readable[sizeof info.symbol];
      const char* name = Crash_Demangle(info.symbol, readable, sizeof readable) ? readable : info.symbol;
      line.Str(" (").Str(name).Str("+0x").Hex(info.symbolOffset + (pc - lookup)).Str(")");
    }
  } else {
    line.Str("0x").Hex(pc);
  }
  Report(line.Str("\n"));
}

// The dump beside the executable; answers whether it was written.
bool WriteDump(int sig, const siginfo_t* si, const ExceptionKind* kind, const ucontext_t* uc, void* const* frames,
               int frameCount) {
  if (!DumpPath[0]) return false;
  int fd = open(DumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  auto put = [fd, &ok](const Line& l) { ok = WriteAll(fd, l.text, l.len) && ok; };
  put(Line().Str("KEZ CRASH DUMP 1\n"));
  put(Line().Str("signal ").Dec(sig).Str(" code ").Dec(si ? si->si_code : 0).Str("\n"));
  if (kind)
    put(Line().Str("exception 0x").Hex(kind->code, 8).Str(" ").Str(kind->name).Str("\n"));
  else
    put(Line().Str("exception none\n"));
  put(Line().Str("address 0x").Hex(kind && kind->accessFault ? (uint64_t)si->si_addr : 0).Str("\n"));
  put(Line().Str("pc 0x").Hex(ProgramCounter(uc)).Str("\n"));
  put(Line().Str("thread ").Dec(syscall(SYS_gettid)).Str("\n"));
#if defined(__x86_64__)
  static const char* const names[NGREG] = {"r8",  "r9",  "r10", "r11", "r12", "r13",    "r14", "r15",
                                           "rdi", "rsi", "rbp", "rbx", "rdx", "rax",    "rcx", "rsp",
                                           "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
  for (int i = 0; uc && i < NGREG; i++)
    put(Line().Str("register ").Str(names[i]).Str(" 0x").Hex((uint64_t)uc->uc_mcontext.gregs[i]).Str("\n"));
#endif
  for (int i = 0; i < frameCount; i++) put(Line().Str("frame ").Dec(i).Str(" 0x").Hex((uint64_t)frames[i]).Str("\n"));
  put(Line().Str("maps\n"));
  int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(maps, buffer, sizeof buffer)) > 0) ok = WriteAll(fd, buffer, (size_t)n) && ok;
    close(maps);
  }
  put(Line().Str("end\n"));
  return close(fd) == 0 && ok;
}

// The report proper; the first crash of the run only.
void Crash_WriteReport(int sig, const siginfo_t* si, const ExceptionKind* kind, const ucontext_t* uc) {
  if (Reported.exchange(1) != 0) return;
  if (kind) {
    Report("CRASH: at fault:\n");
    Crash_PrintFrame(0, ProgramCounter(uc), true);
  }
  Report("CRASH: backtrace:\n");
  if (Crash_DuringReportHook) {
    void (*hook)() = Crash_DuringReportHook;
    Crash_DuringReportHook = nullptr;
    hook();
  }
  void* frames[MaxFrames + 8];
  int n = backtrace(frames, MaxFrames + 8);
  // Start at the interrupted code: the frames before it are this handler's own.
  int first = 0;
  uint64_t pc = ProgramCounter(uc);
  if (kind) {
    for (int i = 0; i < n; i++)
      if ((uint64_t)frames[i] == pc) {
        first = i;
        break;
      }
  }
  int count = n - first < MaxFrames ? n - first : MaxFrames;
  // The first frame and the interrupted one hold exact addresses, not return addresses.
  for (int i = 0; i < count; i++) {
    uint64_t at = (uint64_t)frames[first + i];
    Crash_PrintFrame(i, at, i == 0 || (pc && at == pc));
  }
  if (WriteDump(sig, si, kind, uc, frames + first, count)) Report(Line().Str("CRASH: minidump written to ").Str(DumpPath).Str("\n"));
  Report("CRASH: end\n");
}

// Hands the signal back to its default action, which ends the process once this handler returns.
void EndWithDefaultAction(int sig) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  raise(sig);  // blocked while the handler runs: delivered as it returns
}

// The exception lines come before the once-only report, so a fault inside
// a report still names itself.
void Crash_ExceptionFilter(int sig, siginfo_t* si, void* context) {
  const ucontext_t* uc = (const ucontext_t*)context;
  ExceptionKind kind = Classify(sig, si, uc);
  Report(Line().Str("CRASH: exception 0x").Hex(kind.code, 8).Str(" (").Str(kind.name).Str(") at ").Pointer(ProgramCounter(uc)).Str("\n"));
  if (kind.accessFault)
    Report(Line().Str("CRASH: ").Str(AccessKind(uc)).Str(" of address 0x").Hex((uint64_t)si->si_addr).Str("\n"));
  Crash_WriteReport(sig, si, &kind, uc);
  EndWithDefaultAction(sig);
}

void Crash_OnAbort(int sig, siginfo_t* si, void* context) {
  Report("CRASH: abort()\n");
  Crash_WriteReport(sig, si, nullptr, (const ucontext_t*)context);
  EndWithDefaultAction(sig);
}

}  // namespace

void Crash_Install() {
  if (Installed) return;
  Installed = true;

  // The first backtrace loads the unwinder; done now, it needs no loading inside a handler.
  void* prime[2];
  backtrace(prime, 2);

  // Empty when the folder is unknown: then no dump is written.
  Log_JoinBasePath(Log_BasePath(), "kez_crash.dmp", DumpPath, sizeof DumpPath);

  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = AlternateStack;
  ss.ss_size = sizeof AlternateStack;
  sigaltstack(&ss, nullptr);

  for (int sig : CrashSignals) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = sig == SIGABRT ? Crash_OnAbort : Crash_ExceptionFilter;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}
