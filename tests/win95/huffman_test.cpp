// The packed form: round trips, the header, images built by hand, and
// malformed images of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "win95/huffman.h"

namespace {

using ByteVec = std::vector<uint8_t>;

// The pack and unpack calls return buffers that are released with std::free, so delete must not be
// used on them.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;

// The top byte is widened to unsigned before the shift, because shifting 0x80 or more left by 24
// does not fit a signed int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A failed pack is reported here and yields an empty vector, so callers that index the image have
// to check its size first.
ByteVec Pack(const ByteVec& in) {
  size_t size = 0;
  Owned image(HuffmanPackBuffer(in.data(), in.size(), &size));
  EXPECT_NE(image, nullptr);
  if (!image) return {};
  return ByteVec(image.get(), image.get() + size);
}

// Unpacks; false when the unpacker refuses the image.
bool Unpack(const ByteVec& image, ByteVec* out) {
  size_t length = 0;
  Owned data(HuffmanUnpackBuffer(image.data(), image.size(), &length));
  if (!data) return false;
  // The unpacker's buffer extends at least 16 zero bytes past the reported length, and this reads
  // them.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(data.get()[length + i], 0) << "spare byte " << i;
  out->assign(data.get(), data.get() + length);
  return true;
}

// The code counts start at offset 16, one 32-bit word for each length from 1 to 11. Length 11 is
// therefore at 56, and the 256 symbol bytes follow from 60 to 315.
uint32_t Count(const ByteVec& image, int length) { return Get32(image.data() + 16 + 4 * (length - 1)); }

ByteVec Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  ByteVec b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

struct RoundTrip {
  const char* name;
  ByteVec input;
  int maxLength;        // longest code expected
  size_t maxImageSize;  // 0: not checked
};

std::vector<RoundTrip> RoundTrips() {
  std::vector<RoundTrip> cases;
  cases.push_back({"one byte", {0x41}, 11, 0});
  // One bit for each of the 80000 bytes gives 10000 bytes after the 316-byte header. The last 8
  // leave room for the end symbol and for rounding up to a whole word.
  cases.push_back({"one value repeated", ByteVec(80000, 0x7E), 11, 316 + 80000 / 8 + 8});
  ByteVec all;
  for (int r = 0; r < 64; ++r)
    for (int v = 0; v < 256; ++v) all.push_back(uint8_t(v));
  // With 257 equally deep codes wanted, 255 get 8 bits and two get 9. One byte value then costs 64
  // extra bits and the end symbol 9, which rounds up to 12 bytes over the input size.
  cases.push_back({"all values equally often", all, 9, all.size() + 316 + 16});
  cases.push_back({"1 MB random", Random(1 << 20, 7), 11, 0});
  // Fibonacci counts make a tree about 25 deep: the limiter must act.
  ByteVec fib;
  uint32_t a = 1, b = 1;
  for (int v = 0; v < 25; ++v) {
    // Multiplying by 7 keeps the 25 values distinct, the highest being 168, so each Fibonacci
    // count belongs to a byte value of its own.
    fib.insert(fib.end(), a, uint8_t(v * 7));
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  std::shuffle(fib.begin(), fib.end(), std::mt19937(3));
  cases.push_back({"skewed histogram", fib, 11, 0});
  std::string text;
  for (int i = 0; i < 500; ++i) text += "The quick brown fox " + std::to_string(i * i) + "\n";
  // The bound includes the 316-byte header, so the text passes only if its codes save more than
  // the header costs.
  cases.push_back({"text", ByteVec(text.begin(), text.end()), 11, text.size()});
  return cases;
}

TEST(Huffman, RoundTripsWithExactHeaders) {
  for (const RoundTrip& c : RoundTrips()) {
    SCOPED_TRACE(c.name);
    ByteVec image = Pack(c.input);
    ASSERT_GE(image.size(), 316u);
    EXPECT_EQ(std::memcmp(image.data(), "ULVCLOF1", 8), 0);
    uint32_t stream = Get32(image.data() + 8);
    EXPECT_EQ(stream % 4, 0u);
    EXPECT_EQ(stream, image.size() - 316);
    EXPECT_EQ(Get32(image.data() + 12), c.input.size());
    // Every symbol has a code and the code space is used exactly.
    uint32_t codes = 0, kraft = 0;
    int longest = 0;
    // A code of length L covers 2^(11-L) of the 2048 patterns of 11 bits. For example, 255 codes
    // of 8 bits cover 2040 and two of 9 bits cover the other 8. The 257 codes are the byte values
    // plus the end symbol.
    for (int L = 1; L <= 11; ++L) {
      codes += Count(image, L);
      kraft += Count(image, L) << (11 - L);
      if (Count(image, L)) longest = L;
    }
    EXPECT_EQ(codes, 257u);
    EXPECT_EQ(kraft, 2048u);
    EXPECT_LE(longest, c.maxLength);
    if (c.maxImageSize) {
      EXPECT_LE(image.size(), c.maxImageSize);
    }
    ByteVec out;
    ASSERT_TRUE(Unpack(image, &out));
    EXPECT_EQ(out, c.input);
    // Packing is deterministic.
    EXPECT_EQ(Pack(c.input), image);
  }
}

TEST(Huffman, CodeLengthsOfTheEdgeCases) {
  ByteVec same = Pack(ByteVec(1000, 9));
  EXPECT_EQ(Count(same, 1), 1u);
  EXPECT_EQ(same[315], 9);  // the most frequent symbol is stored last

  ByteVec all;
  // The cast wraps at 256, so each byte value occurs exactly four times.
  for (int v = 0; v < 256 * 4; ++v) all.push_back(uint8_t(v));
  ByteVec even = Pack(all);
  for (int L = 1; L <= 11; ++L)
    if (L != 8 && L != 9) {
      EXPECT_EQ(Count(even, L), 0u) << L;
    }
}

// The limiter's results, worked through its steps by hand: over-full
// histograms first move codes down to 11 bits, then any slack moves codes
// up from the longest length that fits.
TEST(Huffman, LimiterGivesThePartsLengths) {
  // Both arrays are indexed by code length, so element 0 stays unused. The limiter may move codes
  // between lengths but keeps their number: the first row has 257 before and after.
  struct Case {
    const char* name;
    uint32_t count[12];
    uint32_t expected[12];
  };
  const Case cases[] = {
      {"one at each length, 247 at 11", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 247}, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 252}},
      {"all at 11", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 257}, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 252}},
      {"slack filled one length at a time", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0}},
      {"slack filled from 11 to 9", {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 255, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t count[12];
    // LimitCodeLengths rewrites the array it is given, so it works on a copy of the constant row.
    std::memcpy(count, c.count, sizeof count);
    ASSERT_TRUE(LimitCodeLengths(count, 11));
    for (int L = 1; L <= 11; ++L) EXPECT_EQ(count[L], c.expected[L]) << "length " << L;
  }
  // Only 2048 different codes of 11 bits exist, so no arrangement can hold 2049.
  uint32_t tooMany[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2049};
  EXPECT_FALSE(LimitCodeLengths(tooMany, 11));
}

// Inputs whose length does not fit the header's 32-bit field are refused
// before a byte of them is read.
TEST(Huffman, PackingRefusesFourGibibytesOrMore) {
  const uint8_t byte = 1;
  size_t imageSize = 123;
  // Only one byte really stands behind the pointer, so the refusal has to come from the length
  // alone. The shift needs a 64-bit size_t.
  for (size_t length : {size_t(1) << 32, SIZE_MAX}) {
    EXPECT_EQ(HuffmanPackBuffer(&byte, length, &imageSize), nullptr) << length;
  }
}

// A bit writer of the test's own: codes most significant bit first into
// 32-bit little-endian words from bit 0 upwards.
struct StreamWriter {
  std::vector<bool> bits;
  // Code(6, 3) appends 1, 1, 0. The vector holds the bits in the order the decoder meets them.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bits.push_back((code >> i) & 1);
  }
  ByteVec Words() const {
    // The size is rounded up to whole words, so 33 bits take 8 bytes and the unused bits stay
    // zero. The codes 0, 10 and 110 set bits 1, 3 and 4, giving a first byte of 0x1A.
    ByteVec out(((bits.size() + 31) / 32) * 4, 0);
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) out[(i / 32) * 4 + (i % 32) / 8] |= uint8_t(1u << (i % 8));
    return out;
  }
};

// Takes at most 256 symbols: they are stored backwards from offset 315, and a 257th would
// overwrite the count for length 11. Table places that are not filled stay zero.
ByteVec HandImage(const uint32_t (&counts)[11], const ByteVec& symbolsFromMostFrequent, uint32_t length,
                const StreamWriter& w) {
  ByteVec stream = w.Words();
  ByteVec image(316, 0);
  std::memcpy(image.data(), "ULVCLOF1", 8);
  Put32(&image[8], uint32_t(stream.size()));
  Put32(&image[12], length);
  for (int i = 0; i < 11; ++i) Put32(&image[16 + 4 * i], counts[i]);
  for (size_t k = 0; k < symbolsFromMostFrequent.size(); ++k) image[315 - k] = symbolsFromMostFrequent[k];
  image.insert(image.end(), stream.begin(), stream.end());
  return image;
}

TEST(Huffman, DecodesAnImageBuiltByHand) {
  // Four codes: a=0, b=10, c=110, d=111; no end symbol.
  {
    StreamWriter w;
    // Each pair is a code and its length in bits, indexed by letter, so the text may use only a to
    // d.
    const std::pair<uint32_t, int> code[4] = {{0, 1}, {2, 2}, {6, 3}, {7, 3}};
    std::string text = "abacdbaddc";
    for (char ch : text) w.Code(code[ch - 'a'].first, code[ch - 'a'].second);
    const uint32_t counts[11] = {1, 1, 2};
    ByteVec out;
    ASSERT_TRUE(Unpack(HandImage(counts, {'a', 'b', 'c', 'd'}, uint32_t(text.size()), w), &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
  }
  // All 257 codes: bytes 0..254 take the 8-bit codes 0..254, byte 255 the
  // 9-bit code 510 and the end symbol 511.
  {
    ByteVec symbols(256);
    for (int k = 0; k < 256; ++k) symbols[k] = uint8_t(k);
    // After the 8-bit codes 0 to 254, the next pattern, 255, is extended by one bit, which makes
    // 510 the first 9-bit code. The end symbol has no entry in the 256-byte table and takes the
    // last code.
    const uint32_t counts[11] = {0, 0, 0, 0, 0, 0, 0, 255, 2};
    ByteVec text = {'H', 'i', 0xFF, 0, 0xFE, 0xFF, '!'};
    StreamWriter w;
    for (uint8_t ch : text) ch == 0xFF ? w.Code(510, 9) : w.Code(ch, 8);
    w.Code(511, 9);
    ByteVec out;
    ASSERT_TRUE(Unpack(HandImage(counts, symbols, uint32_t(text.size()), w), &out));
    EXPECT_EQ(out, text);
  }
}

// Text, records and runs as level files hold them, long enough that the
// unpacker takes its multi-code path.
ByteVec LevelLike(size_t n) {
  std::mt19937 rng(3);
  ByteVec b;
  while (b.size() < n) {
    const char* text = "module temple hall shrine ";
    if (rng() % 3 == 0) b.insert(b.end(), text, text + std::strlen(text));
    if (rng() % 3 == 1) b.insert(b.end(), 40 + rng() % 100, 0);
    // About 15 of 16 bytes fall below 8, which skews the histogram and gives those values short
    // codes.
    for (int i = 0; i < 16; ++i) b.push_back(uint8_t(rng() % 16 == 0 ? rng() : rng() % 8));
  }
  b.resize(n);
  return b;
}

// Unpacked in pieces of every size, the bytes are those of the whole.
TEST(Huffman, UnpacksAPieceAtATime) {
  const ByteVec input = LevelLike(300000);
  const ByteVec image = Pack(input);
  ByteVec whole;
  ASSERT_TRUE(Unpack(image, &whole));
  ASSERT_EQ(whole, input);
  // The last size exceeds the input, so a single call must deliver everything. With 4099, 73 full
  // pieces are followed by one of 773 bytes.
  for (size_t piece : {size_t(1), size_t(15), size_t(16), size_t(4099), size_t(1) << 20}) {
    SCOPED_TRACE(piece);
    auto u = std::make_unique<HuffmanUnpacker>();
    ASSERT_TRUE(HuffmanUnpack_Begin(u.get(), image.data(), image.size()));
    EXPECT_EQ(u->Length, input.size());
    ByteVec out, buffer(piece);
    while (u->Remaining > 0) {
      size_t n = HuffmanUnpack_Next(u.get(), buffer.data(), buffer.size());
      // The assertions also end the loop, which would otherwise repeat for ever if a call failed
      // without lowering Remaining.
      ASSERT_FALSE(u->Failed);
      ASSERT_EQ(n, std::min<size_t>(piece, input.size() - out.size()));
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(out, input);
  }
}

TEST(Huffman, RefusesMalformedImages) {
  const std::string textStr = "malformed images answer null, never a read past the end";
  // A short image, and one long enough for the multi-code path.
  for (const ByteVec& input : {ByteVec(textStr.begin(), textStr.end()), LevelLike(20000)}) {
    SCOPED_TRACE(input.size());
    const ByteVec good = Pack(input);
    struct Case {
      const char* name;
      ByteVec image;
    };
    std::vector<Case> cases;
    // Every case starts from a fresh copy of the good image, so changes never add up.
    auto with = [&](const char* name, auto change) {
      ByteVec b = good;
      change(b);
      cases.push_back({name, b});
    };
    with("empty", [](ByteVec& b) { b.clear(); });
    with("header cut short", [](ByteVec& b) { b.resize(200); });
    with("wrong magic", [](ByteVec& b) { b[7] = '2'; });
    with("stream size past the image", [](ByteVec& b) { Put32(&b[8], Get32(&b[8]) + 4); });
    with("image cut inside the stream", [](ByteVec& b) { b.resize(b.size() - 4); });
    // The size field and the image agree on one word here, so the refusal must come from running
    // out of codes.
    with("stream shorter than its codes", [](ByteVec& b) {
      Put32(&b[8], 4);
      b.resize(320);
    });
    with("stream cut by a word, sizes agreeing", [](ByteVec& b) {
      Put32(&b[8], Get32(&b[8]) - 4);
      b.resize(b.size() - 4);
    });
    with("length the stream cannot hold", [](ByteVec& b) { Put32(&b[12], 0xFFFFFFFF); });
    with("length past the end symbol", [](ByteVec& b) { Put32(&b[12], Get32(&b[12]) + 1); });
    // Only two codes of 1 bit can exist, so three exceed the code space whatever the other counts
    // say.
    with("over-subscribed counts", [](ByteVec& b) { Put32(&b[16], 3); });
    with("counts past 257 symbols", [](ByteVec& b) {
      for (int L = 1; L <= 11; ++L) Put32(&b[16 + 4 * (L - 1)], 0);
      // 300 codes of 11 bits fit into the 2048 patterns, so it is the number of symbols that is
      // wrong here, not the code space.
      Put32(&b[16 + 40], 300);
    });
    // A 32-bit running total would wrap with this count: 0xFFFFFFFF + 2 gives 1.
    with("huge count", [](ByteVec& b) { Put32(&b[16 + 40], 0xFFFFFFFF); });
    with("a pattern no code starts", [](ByteVec& b) {
      for (int L = 1; L <= 11; ++L) Put32(&b[16 + 4 * (L - 1)], 0);
      Put32(&b[16], 1);            // one code: 0
      std::fill(b.begin() + 316, b.end(), 0xFF);
    });
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A heap copy of the exact size, so ASan sees any read past it.
      std::unique_ptr<uint8_t[]> exact(new uint8_t[c.image.size()]);
      // The data pointer of an empty vector may be null, which memcpy does not accept even for
      // zero bytes.
      if (!c.image.empty()) std::memcpy(exact.get(), c.image.data(), c.image.size());
      size_t length = 123;
      EXPECT_EQ(HuffmanUnpackBuffer(exact.get(), c.image.size(), &length), nullptr);
      // A refusal must leave the caller's length as it was, hence the recognisable starting value.
      EXPECT_EQ(length, 123u);
    }
  }
}

// No result is compared, since some damaged images may still decode. The test passes if the
// unpacker returns each time, and it shows most under ASan.
TEST(Huffman, SurvivesRandomDamage) {
  for (const ByteVec& good : {Pack(Random(3000, 11)), Pack(LevelLike(10000))}) {
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
      ByteVec b = good;
      int edits = 1 + rng() % 4;
      // The XOR value is between 1 and 255, never zero, so each edit changes the byte it hits.
      for (int e = 0; e < edits; ++e) b[rng() % b.size()] ^= uint8_t(1 + rng() % 255);
      if (rng() % 4 == 0) b.resize(rng() % b.size());
      std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size()]);
      if (!b.empty()) std::memcpy(exact.get(), b.data(), b.size());
      // A refused image gives null, which std::free accepts.
      std::free(HuffmanUnpackBuffer(exact.get(), b.size()));
    }
  }
}

}  // namespace
