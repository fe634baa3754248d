#pragma once
// Marking memory the program keeps but must not touch, so that the
// address sanitizer reports a stale pointer into it; nothing otherwise.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KEZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KEZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define KEZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KEZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef KEZ_POISON
#define KEZ_POISON(p, n) ((void)(p), (void)(n))
#define KEZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
