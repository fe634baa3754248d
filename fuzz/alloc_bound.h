#pragma once
// The allocation rule of every fuzz target: no single allocation while an
// input is read may exceed what that input can justify (a stated multiple
// of its size). A larger one stops the run as a crash, so the input is kept.
// Needs the sanitizer runtime's allocation hooks; without them it checks
// nothing (libFuzzer's -rss_limit_mb and -malloc_limit_mb still hold).
#include <unistd.h>

#include <cstddef>

extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                                    void (*free_hook)(const volatile void*));
}

namespace fuzz_bound {

inline size_t& Limit() {
  static size_t limit = 0;
  return limit;
}

inline void OnMalloc(const volatile void*, size_t size) {
  if (Limit() && size > Limit()) {
    static const char message[] = "fuzz: one allocation exceeds what the input justifies\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    __builtin_trap();
  }
}

inline void OnFree(const volatile void*) {}

// Bounds every single allocation until the returned guard goes: at most
// perByte bytes for each byte of the input, plus 64 KiB.
class Guard {
 public:
  Guard(size_t inputSize, size_t perByte) {
    static bool installed =
        __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    (void)installed;
    Limit() = perByte * inputSize + (64u << 10);
  }
  ~Guard() { Limit() = 0; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace fuzz_bound
