/*
 * Checks the layer under save files: a buffer in which blocks are reserved one after another, a
 * read position that hands them back by type, and a bounded little-endian writer and reader for
 * their fields. A block is reserved, then filled through a SaveWriter; for loading, a buffer is
 * set and its blocks are taken in order.
 */
#include "kez/savegame.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SaveBuffer, ReserveGrowsInWholeStepsAndKeepsEarlierBytes) {
  SaveBuffer_Empty();
  uint8_t* a = SaveBlock_Reserve(8);
  ASSERT_NE(a, nullptr);
  // Written before the next reserve, which moves the buffer; the bytes are then checked through
  // SaveBuffer_Data, as the old pointer is no longer valid.
  SaveWriter(a, 8).Header(10, 8);
  ASSERT_NE(SaveBlock_Reserve(150000), nullptr);  // forces a move to 200000 bytes
  EXPECT_EQ(SaveBuffer_Used(), 150008u);
  EXPECT_EQ(SaveBuffer_Data()[0], 10);
  EXPECT_EQ(SaveBuffer_Data()[4], 8);
  EXPECT_EQ(SaveBlock_Reserve(-1), nullptr);
  SaveBuffer_Empty();
  EXPECT_EQ(SaveBuffer_Used(), 0u);
}

TEST(SaveBuffer, TakeNextStepsOnlyOverAFittingBlockOfTheAskedType) {
  std::vector<uint8_t> bytes(8 + 12 + 8);
  SaveWriter w(bytes.data(), bytes.size());
  w.Header(2, 8);
  w.Header(5, 12);
  w.I32(-7);
  w.Header(19, 9);  // claims one byte more than is left
  ASSERT_TRUE(w.Ok());
  SaveLoad_SetBuffer(bytes.data(), bytes.size());
  EXPECT_EQ(SaveBlock_TakeNext(5), nullptr);  // wrong type: nothing moves
  EXPECT_EQ(SaveBlock_TakeNext(2), bytes.data());
  int32_t size = 0;
  const uint8_t* b = SaveBlock_TakeNext(5, &size);
  ASSERT_EQ(b, bytes.data() + 8);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(SaveReader(b + 8, 4).I32(), -7);
  EXPECT_EQ(SaveBlock_TakeNext(19), nullptr);  // past the end
  EXPECT_EQ(SaveLoad_Remaining(), 8u);
  // A null buffer counts as empty whatever size is given.
  SaveLoad_SetBuffer(nullptr, 100);
  EXPECT_EQ(SaveBlock_TakeNext(19), nullptr);
}

TEST(SaveWriterReader, FieldsAreLittleEndianAndOverrunsAreRefused) {
  uint8_t bytes[7] = {};
  SaveWriter w(bytes, sizeof bytes);
  w.I32(0x01020304);
  w.I16(-2);
  w.U8(9);
  EXPECT_TRUE(w.Ok());
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[3], 1);
  EXPECT_EQ(bytes[4], 0xFE);
  w.U8(1);  // no room
  EXPECT_FALSE(w.Ok());
  EXPECT_EQ(w.Used(), 7u);

  SaveReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.I32(), 0x01020304);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.U8(), 9);
  EXPECT_TRUE(r.Ok());
  // A read past the end gives 0 and clears Ok, so callers must check Ok to tell it from a stored
  // 0.
  EXPECT_EQ(r.I32(), 0);
  EXPECT_FALSE(r.Ok());
}
