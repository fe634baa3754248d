#pragma once
// The MD5 message digest (RFC 1321), used to name level objects and to
// identify bitmaps.
#include <cstddef>
#include <cstdint>

// Runs one 64-byte block through the four state words.
void Md5_Transform(uint32_t state[4], const uint8_t block[64]);

// The 16-byte digest of length bytes.
void Md5_Digest(const void* data, size_t length, uint8_t out[16]);

// Incremental form, for input that arrives in pieces (files).
struct Md5Context {
  uint32_t state[4];
  uint64_t length;
  uint8_t pending[64];
};
void Md5_Begin(Md5Context* ctx);
void Md5_Add(Md5Context* ctx, const void* data, size_t length);
void Md5_End(Md5Context* ctx, uint8_t out[16]);
