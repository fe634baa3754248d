/*
 * Computes a 16-byte MD5 digest, either in one call or over input that arrives in pieces.
 * Md5_Begin sets the starting state, Md5_Add runs whole 64-byte blocks through Md5_Blocks and
 * keeps the remainder in pending, and Md5_End pads that remainder and writes the state out. The
 * number of pending bytes is not stored but derived as length modulo 64, so length and pending
 * have to change together. Md5_End alters the state, so a context needs Md5_Begin again before the
 * next message.
 */
#include "win95/md5.h"

#include <bit>
#include <cstring>

namespace {

// Goes through memcpy because p may have any alignment; the swap makes the value the same on a
// big-endian machine.
inline uint32_t Load32LE(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void Store32LE(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// One step changes only a. The arguments are pasted in as text and a is assigned twice, so they
// must be plain variables.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);           \
  a = std::rotl(a, s) + b;

// G as two disjoint terms added separately, which shortens the chain of
// dependent operations.
#define MD5_STEP_G(a, b, c, d, x, t, s) \
  a += (x) + (t) + (~(d) & (c));       \
  a += (d) & (b);                      \
  a = std::rotl(a, s) + b;

// Picks the bits of y where x is 1 and those of z where x is 0, without needing a complement.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y ^ z); }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

}  // namespace

// Runs count 64-byte blocks through the state, which stays in registers
// from one block to the next.
static void Md5_Blocks(uint32_t state[4], const uint8_t* block, size_t count) {
  uint32_t sa = state[0], sb = state[1], sc = state[2], sd = state[3];
  for (; count > 0; --count, block += 64) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Load32LE(block + 4 * i);
  // The working copies start from the chaining values, which stay untouched because they are added
  // back in after the last step.
  uint32_t a = sa, b = sb, c = sc, d = sd;

  // Four rounds of 16 steps. Instead of moving values between variables, each step names them one
  // place further round. The rounds differ in the order they take the words: in sequence, then
  // from 1 in steps of 5, from 5 in steps of 3 and from 0 in steps of 7, all modulo 16.
  MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7)
  MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12)
  MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17)
  MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22)
  MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7)
  MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12)
  MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17)
  MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22)
  MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7)
  MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12)
  MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17)
  MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22)
  MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7)
  MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12)
  MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17)
  MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22)

  MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5)
  MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9)
  MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14)
  MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
  MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5)
  MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9)
  MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14)
  MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
  MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5)
  MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9)
  MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14)
  MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20)
  MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5)
  MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
  MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14)
  MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

  MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4)
  MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11)
  MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16)
  MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23)
  MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4)
  MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11)
  MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16)
  MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23)
  MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4)
  MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11)
  MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16)
  MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23)
  MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4)
  MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11)
  MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16)
  MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23)

  MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6)
  MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10)
  MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15)
  MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21)
  MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6)
  MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10)
  MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15)
  MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21)
  MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6)
  MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
  MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15)
  MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21)
  MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6)
  MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10)
  MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
  MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21)

  sa += a;
  sb += b;
  sc += c;
  sd += d;
  }
  state[0] = sa;
  state[1] = sb;
  state[2] = sc;
  state[3] = sd;
}

void Md5_Transform(uint32_t state[4], const uint8_t block[64]) { Md5_Blocks(state, block, 1); }

#undef MD5_STEP
#undef MD5_STEP_G

void Md5_Begin(Md5Context* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->length = 0;
}

void Md5_Add(Md5Context* ctx, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t held = size_t(ctx->length & 63);
  ctx->length += length;
  // Tops up a partial block first. With 60 bytes held and 10 added, 4 complete the block and the
  // other 6 end up at the start of pending; the new length of 70 modulo 64 gives the same 6.
  if (held) {
    size_t take = 64 - held < length ? 64 - held : length;
    std::memcpy(ctx->pending + held, p, take);
    p += take;
    length -= take;
    // Still short of a block, so all the input is already in pending.
    if (held + take < 64) return;
    Md5_Transform(ctx->state, ctx->pending);
  }
  // Whole blocks are read straight from the caller's memory, without a copy through pending.
  Md5_Blocks(ctx->state, p, length / 64);
  p += length & ~size_t(63);
  length &= 63;
  if (length) std::memcpy(ctx->pending, p, length);
}

void Md5_End(Md5Context* ctx, uint8_t out[16]) {
  uint64_t bitLength = ctx->length * 8;
  size_t held = size_t(ctx->length & 63);
  // Zeroed, so the gap between the 0x80 marker and the length is already padded.
  uint8_t tail[128] = {};
  std::memcpy(tail, ctx->pending, held);
  tail[held] = 0x80;
  // The marker and the 8 length bytes need 9 bytes after the data: 55 held bytes just fill one
  // block, 56 need a second.
  size_t total = held < 56 ? 64 : 128;
  Store32LE(tail + total - 8, uint32_t(bitLength));
  Store32LE(tail + total - 4, uint32_t(bitLength >> 32));
  Md5_Transform(ctx->state, tail);
  if (total == 128) Md5_Transform(ctx->state, tail + 64);
  for (int i = 0; i < 4; ++i) Store32LE(out + 4 * i, ctx->state[i]);
}

void Md5_Digest(const void* data, size_t length, uint8_t out[16]) {
  Md5Context ctx;
  Md5_Begin(&ctx);
  Md5_Add(&ctx, data, length);
  Md5_End(&ctx, out);
}
