#include "win95/huffman.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int NumSymbols = 257;  // the byte values and the end symbol
constexpr int EndSymbol = 256;
constexpr int TableBits = HuffmanMaxCodeLength;
constexpr uint32_t TableSize = 1u << TableBits;

uint32_t Load32LE(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

uint64_t Load64LE(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

void Store32LE(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// The code's bits in the order they appear in the stream, lowest first.
uint32_t ReverseBits(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
  return r;
}

struct Node {
  uint64_t weight;
  int left, right;  // children, or -1 for a leaf
};

void LeafDepths(const Node* nodes, int root, int* depth) {
  // Iterative walk: a tree over 257 leaves can be 256 deep.
  int stack[2 * NumSymbols], stackDepth[2 * NumSymbols];
  int top = 0;
  stack[top] = root;
  stackDepth[top++] = 0;
  while (top > 0) {
    --top;
    int n = stack[top], d = stackDepth[top];
    if (nodes[n].left < 0) {
      depth[n] = d;
      continue;
    }
    stack[top] = nodes[n].left;
    stackDepth[top++] = d + 1;
    stack[top] = nodes[n].right;
    stackDepth[top++] = d + 1;
  }
}

}  // namespace

bool Huffman_IsPacked(const void* data, size_t size) {
  return data && size >= sizeof HuffmanMagic && !std::memcmp(data, HuffmanMagic, sizeof HuffmanMagic);
}

bool LimitCodeLengths(uint32_t* count, int maxLength) {
  const int64_t A = int64_t(1) << maxLength;
  int64_t K = 0, N = 0;
  for (int L = 1; L <= maxLength; ++L) {
    K += int64_t(count[L]) * (A >> L);
    N += count[L];
  }
  if (N > A) return false;
  // Over-full: push codes down to the longest length until the lengths fit.
  while (K > A) {
    for (int j = maxLength - 1; j >= 1 && K > A; --j) {
      if (count[j] == 0) continue;
      int64_t c = (int64_t(1) << (maxLength - j)) - 1;
      int64_t d = std::min<int64_t>(count[j], (K - A + c - 1) / c);
      count[j] -= uint32_t(d);
      count[maxLength] += uint32_t(d);
      K -= c * d;
    }
  }
  // Spend any slack by shortening codes, the shortest target length first.
  // Length 0 is not a code, so the targets start at 1.
  int64_t S = A - K;
  for (int k = 1; k < maxLength && S > 0; ++k) {
    for (int l = k + 1; l <= maxLength; ++l) {
      int64_t c = (int64_t(1) << (maxLength - k)) - (int64_t(1) << (maxLength - l));
      if (S < c) break;
      if (count[l] == 0) continue;
      int64_t d = std::min<int64_t>(count[l], S / c);
      count[l] -= uint32_t(d);
      count[k] += uint32_t(d);
      S -= c * d;
    }
  }
  return true;
}

uint8_t* HuffmanPackBuffer(const void* data, size_t length, size_t* imageSize) {
  if (length > 0xFFFFFFFFu || (length > 0 && !data)) return nullptr;
  const uint8_t* in = static_cast<const uint8_t*>(data);

  uint64_t freq[NumSymbols] = {};
  for (size_t i = 0; i < length; ++i) ++freq[in[i]];

  // Ascending by count; the end symbol goes first among the zero counts so
  // that it always takes rank 0 and the output repeats from run to run.
  int order[NumSymbols];
  order[0] = EndSymbol;
  for (int s = 0; s < 256; ++s) order[s + 1] = s;
  std::stable_sort(order, order + NumSymbols, [&](int a, int b) { return freq[a] < freq[b]; });

  // Huffman tree: leaves 0..256 are the symbols; joins follow.
  Node nodes[2 * NumSymbols];
  for (int s = 0; s < NumSymbols; ++s) nodes[s] = {freq[s], -1, -1};
  int list[NumSymbols];
  int listSize = NumSymbols;
  std::copy(order, order + NumSymbols, list);
  int nextNode = NumSymbols;
  while (listSize > 1) {
    int a = list[0], b = list[1];
    int n = nextNode++;
    nodes[n] = {nodes[a].weight + nodes[b].weight, a, b};
    std::memmove(list, list + 2, sizeof(int) * (listSize - 2));
    listSize -= 2;
    // Before the first entry that is strictly heavier.
    int* at = std::upper_bound(list, list + listSize, nodes[n].weight,
                               [&](uint64_t w, int e) { return w < nodes[e].weight; });
    std::memmove(at + 1, at, sizeof(int) * (list + listSize - at));
    *at = n;
    ++listSize;
  }
  int depth[2 * NumSymbols] = {};
  LeafDepths(nodes, list[0], depth);

  uint32_t count[HuffmanMaxCodeLength + 1] = {};
  for (int s = 0; s < NumSymbols; ++s) ++count[std::clamp(depth[s], 1, HuffmanMaxCodeLength)];
  LimitCodeLengths(count, HuffmanMaxCodeLength);

  // Canonical codes from the most frequent symbol down.
  uint32_t codeOf[NumSymbols];
  uint8_t lengthOf[NumSymbols];
  {
    uint32_t code = 0;
    int k = NumSymbols - 1;
    for (int L = 1; L <= HuffmanMaxCodeLength; ++L) {
      for (uint32_t i = 0; i < count[L]; ++i, --k) {
        codeOf[order[k]] = ReverseBits(code++, L);
        lengthOf[order[k]] = uint8_t(L);
      }
      code <<= 1;
    }
  }

  uint64_t bits = 11ull * (uint64_t(length) + 1);
  size_t worstStream = size_t((bits + 31) / 32) * 4;
  uint8_t* image = static_cast<uint8_t*>(std::malloc(HuffmanHeaderSize + worstStream));
  if (!image) return nullptr;

  std::memcpy(image, HuffmanMagic, 8);
  Store32LE(image + 12, uint32_t(length));
  for (int L = 1; L <= HuffmanMaxCodeLength; ++L) Store32LE(image + 16 + 4 * (L - 1), count[L]);
  for (int r = 1; r < NumSymbols; ++r) image[60 + r - 1] = uint8_t(order[r]);

  uint8_t* out = image + HuffmanHeaderSize;
  uint64_t acc = 0;
  int accBits = 0;
  for (size_t i = 0; i < length; ++i) {
    int s = in[i];
    acc |= uint64_t(codeOf[s]) << accBits;
    accBits += lengthOf[s];
    if (accBits >= 32) {
      Store32LE(out, uint32_t(acc));
      out += 4;
      acc >>= 32;
      accBits -= 32;
    }
  }
  acc |= uint64_t(codeOf[EndSymbol]) << accBits;
  accBits += lengthOf[EndSymbol];
  while (accBits > 0) {
    Store32LE(out, uint32_t(acc));
    out += 4;
    acc >>= 32;
    accBits -= 32;
  }
  uint32_t streamSize = uint32_t(out - (image + HuffmanHeaderSize));
  Store32LE(image + 8, streamSize);
  if (imageSize) *imageSize = HuffmanHeaderSize + streamSize;
  return image;
}

namespace {

// Decoding table entries: (length << 8) | byte for a byte; values below
// 0x100 for the end symbol and for bit patterns no code starts.
constexpr uint16_t EntryEnd = 0x00FF;
inline bool IsByteEntry(uint16_t e) { return e >= 0x100; }

// The fast loop looks up 12 stream bits at a time and takes every whole
// code among them, up to three: entry bits 0..23 hold the bytes in stream
// order, 24..25 how many there are (0: none, the careful loop decides) and
// 26..29 the bits they use.
constexpr uint32_t MultiSize = 1u << HuffmanMultiBits;
constexpr int MultiMaxBytes = 3;
constexpr uint32_t MultiCountMask = 3u << 24;

void BuildMultiTable(const uint16_t* single, uint32_t* multi) {
  for (uint32_t w = 0; w < MultiSize; ++w) {
    uint32_t bytes = 0, n = 0, used = 0;
    while (n < MultiMaxBytes) {
      uint16_t e = single[(w >> used) & (TableSize - 1)];
      // A code counts only when all its bits lie inside the window.
      if (!IsByteEntry(e) || used + (e >> 8) > HuffmanMultiBits) break;
      bytes |= uint32_t(e & 0xFF) << (8 * n);
      used += e >> 8;
      ++n;
    }
    multi[w] = bytes | n << 24 | used << 26;
  }
}

// Below this many bytes the multi-code table costs more than it saves.
constexpr uint64_t MultiTableWorthFrom = 8192;

}  // namespace

bool HuffmanUnpack_Begin(HuffmanUnpacker* u, const void* imageData, size_t imageSize) {
  if (!HuffmanUnpack_BeginHeader(u, imageData, imageSize)) return false;
  const uint8_t* image = static_cast<const uint8_t*>(imageData);
  HuffmanUnpack_Input(u, image + HuffmanHeaderSize, size_t(Load32LE(image + 8)));
  return true;
}

void HuffmanUnpack_Input(HuffmanUnpacker* u, const void* bytes, size_t size) {
  u->Next = static_cast<const uint8_t*>(bytes);
  u->StreamEnd = u->Next + size;
}

bool HuffmanUnpack_BeginHeader(HuffmanUnpacker* u, const void* imageData, size_t imageSize) {
  const uint8_t* image = static_cast<const uint8_t*>(imageData);
  u->Failed = true;
  u->Next = u->StreamEnd = nullptr;
  if (!Huffman_IsPacked(image, imageSize) || imageSize < HuffmanHeaderSize) return false;
  uint64_t streamSize = Load32LE(image + 8);
  uint64_t length = Load32LE(image + 12);
  if (streamSize > imageSize - HuffmanHeaderSize) return false;
  // Every byte takes at least one bit of the stream.
  if (length > streamSize * 8) return false;

  uint32_t count[HuffmanMaxCodeLength + 1] = {};
  uint64_t codes = 0, kraft = 0;
  for (int L = 1; L <= HuffmanMaxCodeLength; ++L) {
    count[L] = Load32LE(image + 16 + 4 * (L - 1));
    codes += count[L];
    kraft += uint64_t(count[L]) << (HuffmanMaxCodeLength - L);
  }
  if (codes > NumSymbols || kraft > TableSize) return false;

  // Entry for every window whose low L bits are a code in stream order;
  // windows no code starts stay 0.
  std::memset(u->Table, 0, sizeof u->Table);
  uint32_t code = 0;
  int k = 0;
  for (int L = 1; L <= HuffmanMaxCodeLength; ++L) {
    for (uint32_t i = 0; i < count[L]; ++i, ++k) {
      uint16_t entry = k < 256 ? uint16_t((L << 8) | image[315 - k]) : EntryEnd;
      for (uint32_t w = ReverseBits(code, L); w < TableSize; w += 1u << L) u->Table[w] = entry;
      ++code;
    }
    code <<= 1;
  }
  u->UseMulti = length >= MultiTableWorthFrom;
  if (u->UseMulti) BuildMultiTable(u->Table, u->Multi);
  u->StreamSize = streamSize;
  u->Bits = 0;
  u->BitCount = 0;
  u->Length = length;
  u->Remaining = length;
  u->Failed = false;
  return true;
}

size_t HuffmanUnpack_Next(HuffmanUnpacker* u, uint8_t* outBuf, size_t room) {
  if (u->Failed) return 0;
  const size_t want = room < u->Remaining ? room : size_t(u->Remaining);
  const uint8_t* p = u->Next;
  const uint8_t* const streamEnd = u->StreamEnd;
  uint8_t* out = outBuf;
  uint8_t* const outEnd = outBuf + want;
  uint64_t bits = u->Bits;
  int nbits = u->BitCount;

  // Fast path: while eight stream bytes remain, refill to at least 56 bits
  // and make four lookups (at most 48 bits). A lookup stores four bytes and
  // keeps those it decoded, so a round needs 16 bytes of room.
  if (u->UseMulti) {
    const uint32_t* multi = u->Multi;
    while (outEnd - out >= 16 && streamEnd - p >= 8) {
      bits |= Load64LE(p) << nbits;
      p += (63 - nbits) >> 3;
      nbits |= 56;
      uint32_t e0 = multi[bits & (MultiSize - 1)];
      Store32LE(out, e0);
      out += (e0 >> 24) & 3;
      bits >>= e0 >> 26;
      uint32_t e1 = multi[bits & (MultiSize - 1)];
      Store32LE(out, e1);
      out += (e1 >> 24) & 3;
      bits >>= e1 >> 26;
      uint32_t e2 = multi[bits & (MultiSize - 1)];
      Store32LE(out, e2);
      out += (e2 >> 24) & 3;
      bits >>= e2 >> 26;
      uint32_t e3 = multi[bits & (MultiSize - 1)];
      Store32LE(out, e3);
      out += (e3 >> 24) & 3;
      bits >>= e3 >> 26;
      nbits -= int((e0 >> 26) + (e1 >> 26) + (e2 >> 26) + (e3 >> 26));
      // An end or an unknown code uses no bits, so every later lookup of
      // the round finds it again: the careful path decides.
      if (!(e3 & MultiCountMask)) break;
    }
  }

  // Careful path: byte-wise refills; bits past the stream's end read as 0.
  const uint16_t* table = u->Table;
  while (out < outEnd) {
    while (nbits <= 56 && p < streamEnd) {
      bits |= uint64_t(*p++) << nbits;
      nbits += 8;
    }
    uint16_t e = table[bits & (TableSize - 1)];
    int L = e >> 8;
    // The end symbol before the stored length, no code, or a stream that
    // ends inside a code.
    if (!IsByteEntry(e) || L > nbits) {
      u->Failed = true;
      return 0;
    }
    *out++ = uint8_t(e);
    bits >>= L;
    nbits -= L;
  }
  u->Next = p;
  u->Bits = bits;
  u->BitCount = nbits;
  u->Remaining -= want;
  return want;
}

uint8_t* HuffmanUnpackBuffer(const void* imageData, size_t imageSize, size_t* lengthOut) {
  std::unique_ptr<HuffmanUnpacker> u(new (std::nothrow) HuffmanUnpacker);
  if (!u || !HuffmanUnpack_Begin(u.get(), imageData, imageSize)) return nullptr;
  const size_t length = size_t(u->Length);
  uint8_t* out = static_cast<uint8_t*>(std::malloc(length + 16));
  if (!out) return nullptr;
  if (HuffmanUnpack_Next(u.get(), out, length) != length || u->Failed) {
    std::free(out);
    return nullptr;
  }
  std::memset(out + length, 0, 16);
  if (lengthOut) *lengthOut = length;
  return out;
}
