// Linked into every libFuzzer program: a fuzz build without AddressSanitizer
// and UndefinedBehaviorSanitizer finds only the inputs that crash outright,
// and alloc_bound.h has no allocation hooks to check with, so it refuses to
// build at all.
#if !defined(__has_feature)
#error "the fuzz build needs clang"
#elif !__has_feature(address_sanitizer) || !__has_feature(undefined_behavior_sanitizer)
#error "the fuzz build needs -fsanitize=address,undefined"
#endif
