#pragma once
// C-string helpers. The copying ones take the buffer's size and never write
// past it.
#include <cstddef>

// Writes a then b then NUL; false (and an empty buffer) when they do not fit.
bool Str_JoinInto(char* buffer, size_t size, const char* a, const char* b);
// Copies the text; false (and an empty buffer) when it does not fit.
bool Str_Copy(char* buffer, size_t size, const char* text);
// Copies at most n - 1 characters and a NUL; answers whether the whole text fitted.
bool Str_CopyBounded(char* buffer, size_t n, const char* text);

size_t Str_SizeWithNul(const char* text);
size_t Str_Length(const char* text);
bool Str_IsEmpty(const char* text);
bool Str_Equal(const char* a, const char* b);
// Equal after lower-casing each character.
bool Str_EqualNoCase(const char* a, const char* b);
