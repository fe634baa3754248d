// Media streams over files, memory blocks and sections.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "win95/media.h"

namespace {

using kez_test::ReadFile;
using kez_test::TempDir;
using kez_test::WriteFile;

// Byte i of the test pattern.
uint8_t Pat(unsigned i) { return uint8_t(i * 7 + (i >> 8)); }

// The i >> 8 term keeps the pattern from repeating every 256 bytes: Pat(0) is 0 but Pat(256) is 1,
// so a read that is off by 256 is still noticed.
std::string Pattern(unsigned n) {
  std::string s;
  for (unsigned i = 0; i < n; ++i) s += char(Pat(i));
  return s;
}

class MediaFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // The file is written before it is opened, so a "wb" mode empties it again. The caller owns the
  // medium and must Release it.
  MediaStdFileMedium* Open(const std::string& bytes, const char* mode = "rb") {
    WriteFile(dir / "f", bytes);
    return new MediaStdFileMedium(std::fopen((dir / "f").c_str(), mode));
  }
};

TEST_F(MediaFileTest, TypedReadsAreLittleEndian) {
  // The bytes split as 01, 34 12 and 78 56 34 12, so the two wider reads start at the odd offsets
  // 1 and 3.
  MediaStdFileMedium* m = Open(std::string("\x01\x34\x12\x78\x56\x34\x12", 7));
  uint8_t b = 0;
  uint16_t h = 0;
  uint32_t w = 0;
  EXPECT_TRUE(m->ReadUint8(&b));
  EXPECT_TRUE(m->ReadUint16LE(&h));
  EXPECT_TRUE(m->ReadUint32LE(&w));
  EXPECT_EQ(b, 1);
  EXPECT_EQ(h, 0x1234);
  EXPECT_EQ(w, 0x12345678u);
  EXPECT_EQ(m->LogicalPosition(), 7u);
  EXPECT_EQ(m->errorFlags, 0);
  m->Release();
}

TEST_F(MediaFileTest, ShortTypedReadSetsBeyondAndKeepsTheTarget) {
  MediaStdFileMedium* m = Open("abcde");
  uint32_t w = 0;
  ASSERT_TRUE(m->ReadUint32LE(&w));
  uint16_t h = 0xBEEF;
  // One byte is left of five, half of what is asked. The read must fail as a whole and not store
  // that half.
  EXPECT_FALSE(m->ReadUint16LE(&h));
  EXPECT_EQ(h, 0xBEEF);
  EXPECT_TRUE(m->errorFlags & MediaError_Beyond);
  m->Release();
}

TEST_F(MediaFileTest, ReleasingPartOfAReadBufferPositionsTheFile) {
  MediaStdFileMedium* m = Open(Pattern(300));
  m->Seek(50);
  unsigned got = 0;
  const uint8_t* b = static_cast<const uint8_t*>(m->AcquireReadBuffer(&got, 100));
  ASSERT_EQ(got, 100u);
  EXPECT_EQ(b[0], Pat(50));
  EXPECT_EQ(m->Tell(), 50u);  // bytes still lent do not count
  // The argument is the number of bytes used. The other 60 of the 100 are given back, so the
  // position becomes 50 + 40 = 90.
  m->ReleaseReadBuffer(40);
  EXPECT_EQ(m->Tell(), 90u);
  uint8_t next = 0;
  m->ReadBlock(&next, 1);
  EXPECT_EQ(next, Pat(90));
  EXPECT_EQ(m->errorFlags, 0);
  m->Release();
}

TEST_F(MediaFileTest, SkipWithinAndAcrossBuffers) {
  MediaStdFileMedium* m = Open(Pattern(5000));
  // With a buffer this small, the long skips have to leave it while the first short ones can stay
  // inside.
  m->bufferRequestSize = 64;
  uint8_t b = 0;
  struct Step {
    int skip;
    unsigned expectAt;  // position of the byte read after the skip
  };
  // Start at 0; each step skips then reads one byte.
  const Step steps[] = {{10, 11}, {-5, 7}, {100, 108}, {-50, 59}, {3000, 3060}, {-3058, 3}};
  // This read moves the position to 1. Skipping 10 then reads byte 11 and stops at 12, skipping -5
  // reads byte 7 and stops at 8, and so on down the table.
  ASSERT_TRUE(m->ReadUint8(&b));
  for (const Step& s : steps) {
    m->Skip(s.skip);
    ASSERT_TRUE(m->ReadUint8(&b)) << s.skip;
    EXPECT_EQ(b, Pat(s.expectAt)) << s.skip;
    EXPECT_EQ(m->LogicalPosition(), s.expectAt + 1) << s.skip;
  }
  // Block reads settle the lent buffer first.
  uint8_t block[3];
  // The last step ended at position 4, though the file itself may be further on because of the
  // lent buffer. Three bytes from 4 end at 7, hence the 5000 - 7 below.
  m->ReadBlock(block, 3);
  EXPECT_EQ(block[0], Pat(4));
  EXPECT_EQ(m->RemainingBytes(), 5000u - 7);
  EXPECT_EQ(m->errorFlags, 0);
  m->Release();
}

// A skip to before the start fails as a seek does (0x10) and moves nothing.
TEST_F(MediaFileTest, SkipBeforeTheStartFails) {
  // Both ways reach position 4, one with a buffer on loan and one without.
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "through a lent buffer" : "unbuffered");
    MediaStdFileMedium* m = Open(Pattern(50));
    uint32_t w = 0;
    if (buffered)
      ASSERT_TRUE(m->ReadUint32LE(&w));  // borrows a buffer, read position 4
    else
      m->Seek(4);
    m->Skip(-100);
    EXPECT_TRUE(m->errorFlags & MediaError_Unsupported);
    EXPECT_EQ(m->LogicalPosition(), 4u);
    m->errorFlags = 0;
    uint8_t b = 0;
    // Reading byte 4 shows that the refused skip disturbed neither the buffer nor the file
    // position.
    ASSERT_TRUE(m->ReadUint8(&b));
    EXPECT_EQ(b, Pat(4));
    m->Release();
  }
}

TEST_F(MediaFileTest, DestroyingWritesTheUsedPartOfALentWriteBuffer) {
  MediaStdFileMedium* m = Open("", "wb");
  m->WriteBlock("head", 4);
  uint8_t* w = m->BorrowWriteBuffer(100);
  ASSERT_NE(w, nullptr);
  std::memcpy(w, "body!", 5);
  // Of the 100 bytes lent only these 5 count. Release has to write them after "head" and leave out
  // the unused 95.
  m->writePosition = 5;
  m->Release();
  EXPECT_EQ(ReadFile(dir / "f"), "headbody!");
}

TEST_F(MediaFileTest, EndOfFileAndMissingFile) {
  MediaStdFileMedium* m = Open("xy");
  char buf[4];
  // Four bytes are asked of a two-byte file. A short block read reports EndOfFile, where a short
  // typed read reports Beyond.
  m->ReadBlock(buf, 4);
  EXPECT_TRUE(m->errorFlags & MediaError_EndOfFile);
  m->Release();

  // A medium over a null FILE* can still be used: reads fail, the position stays 0 and the
  // Unsupported flag is set.
  MediaStdFileMedium* none = new MediaStdFileMedium(nullptr);
  uint8_t b = 0;
  EXPECT_FALSE(none->ReadUint8(&b));
  none->Seek(3);
  EXPECT_EQ(none->Tell(), 0u);
  EXPECT_TRUE(none->errorFlags & MediaError_Unsupported);
  none->Release();
}

TEST(MediaMemory, ReadsStopAtTheBlocksEnd) {
  // A heap block of the exact size: ASan catches any read past it.
  std::unique_ptr<uint8_t[]> block(new uint8_t[5]{1, 2, 3, 4, 5});
  MediaMemoryReadMedium* m = new MediaMemoryReadMedium(block.get(), 5);
  // A memory medium does not report the 5 bytes it has, so this value cannot serve as a bound for
  // reading.
  EXPECT_EQ(m->RemainingBytes(), 0xFFFFFFFFu);
  uint32_t w = 0;
  ASSERT_TRUE(m->ReadUint32LE(&w));
  EXPECT_EQ(w, 0x04030201u);
  uint16_t h = 7;
  EXPECT_FALSE(m->ReadUint16LE(&h));
  EXPECT_EQ(h, 7);
  EXPECT_TRUE(m->errorFlags & MediaError_Beyond);
  m->Seek(3);
  uint8_t two[2];
  // Bytes 3 and 4 are the last ones; a read that ends exactly at the block's end is allowed.
  m->ReadBlock(two, 2);
  EXPECT_EQ(two[1], 5);
  m->errorFlags = 0;
  uint8_t past[4] = {};
  m->ReadBlock(past, 4);
  EXPECT_TRUE(m->errorFlags & MediaError_EndOfFile);
  m->errorFlags = 0;
  // Position 5, just past the last byte, is the furthest one allowed, so 6 is refused.
  m->Seek(6);
  EXPECT_TRUE(m->errorFlags & MediaError_Beyond);
  EXPECT_EQ(m->Tell(), 5u);
  m->WriteBlock("x", 1);
  EXPECT_TRUE(m->errorFlags & MediaError_Unsupported);
  m->Release();
}

TEST_F(MediaFileTest, SectionsAreBounded) {
  MediaStdFileMedium* file = Open(Pattern(400));
  file->Seek(100);
  // The section begins where the file stands, so its offset n is file byte 100 + n. After 94 bytes
  // the file is therefore at 194.
  MediaSection* s = new MediaSection(file, 100);
  std::vector<uint8_t> buf(100);
  s->ReadBlock(buf.data(), 94);
  EXPECT_EQ(buf[0], Pat(100));
  EXPECT_EQ(s->errorFlags, 0);
  // 10 bytes with 6 left: flag set, nothing moved.
  s->ReadBlock(buf.data(), 10);
  EXPECT_TRUE(s->errorFlags & MediaError_Beyond);
  EXPECT_EQ(s->Tell(), 94u);
  EXPECT_EQ(file->Tell(), 194u);
  EXPECT_EQ(s->RemainingBytes(), 6u);
  s->errorFlags = 0;
  // Typed reads borrow at most what is left in the section.
  uint32_t w = 0;
  EXPECT_TRUE(s->ReadUint32LE(&w));
  // Six bytes were left and the first read took four. The remaining two cannot fill this one,
  // although the file itself has plenty more.
  EXPECT_FALSE(s->ReadUint32LE(&w));
  EXPECT_TRUE(s->errorFlags & MediaError_Beyond);
  s->Release();
  file->Release();
}

TEST_F(MediaFileTest, SectionUsedBytesKeepTheFurthestPosition) {
  MediaStdFileMedium* file = Open(Pattern(300));
  file->Seek(20);
  MediaSection* s = new MediaSection(file, 100);
  std::vector<uint8_t> buf(60);
  s->ReadBlock(buf.data(), 60);
  s->Seek(10);
  // Seeking back to 10 does not lower the count; it stays at the furthest point reached.
  EXPECT_EQ(s->UsedBytes(), 60u);
  uint8_t b = 0;
  ASSERT_TRUE(s->ReadUint8(&b));
  // Section offset 10 over a start of 20 is file byte 30.
  EXPECT_EQ(b, Pat(30));
  s->Seek(101);
  EXPECT_TRUE(s->errorFlags & MediaError_Beyond);
  s->Release();

  // A section without a medium can be created, and reading from it only sets the flag.
  MediaSection* orphan = new MediaSection(nullptr, 10);
  orphan->ReadBlock(buf.data(), 1);
  EXPECT_TRUE(orphan->errorFlags & MediaError_Unsupported);
  orphan->Release();
  file->Release();
}

}  // namespace
