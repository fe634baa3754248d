// The MD5 digest against RFC 1321's test suite.
#include <gtest/gtest.h>

#include <string>

#include "win95/md5.h"

namespace {

// The high four bits come first, so byte 0x0c gives "0c" and the leading zero is kept, as the
// expected digests are written.
std::string Hex(const uint8_t d[16]) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    uint8_t d[16];
    Md5_Digest(text.data(), text.size(), d);
    EXPECT_EQ(Hex(d), c.digest) << '"' << text << '"';
    // The same digest when the bytes arrive in pieces of every size.
    for (size_t piece = 1; piece < 70 && !text.empty(); piece += 13) {
      Md5Context ctx;
      Md5_Begin(&ctx);
      // The sizes are 1, 14, 27, 40, 53 and 66, and min cuts the last piece: 26 letters in pieces
      // of 14 go in as 14 and 12. The 80-byte text in pieces of 66 makes one call cross the
      // 64-byte block edge.
      for (size_t at = 0; at < text.size(); at += piece) Md5_Add(&ctx, text.data() + at, std::min(piece, text.size() - at));
      Md5_End(&ctx, d);
      EXPECT_EQ(Hex(d), c.digest) << '"' << text << "\" in pieces of " << piece;
    }
  }
}

TEST(Md5, PaddingBoundaries) {
  // Lengths around the 56-byte padding edge; digests from an independent tool.
  const struct {
    size_t n;
    const char* digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},
      {56, "3b0c8ac703f828b04c6c197006d17218"},
      {64, "014842d480b571495a4a0363793f7367"},
  };
  for (const auto& c : cases) {
    // Padding adds one marker byte and an 8-byte length. 55 + 1 + 8 = 64 just fills a block, 56
    // spills into a second one, and 64 leaves a full block followed by one of padding alone.
    std::string text(c.n, 'a');
    uint8_t d[16];
    Md5_Digest(text.data(), text.size(), d);
    EXPECT_EQ(Hex(d), c.digest) << c.n;
  }
}

}  // namespace
