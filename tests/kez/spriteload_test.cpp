// Sprites: the direction entries of each frame, mirrored directions, the
// frame rate and a header that cannot make a sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chunkfile/spritechunks.h"
#include "engine/clip.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "kez/win95/spriteload.h"
#include "support/level_fixture.h"
#include "win95/levelpool.h"

using namespace kez_test;

namespace {

// Builds small sprite trees in memory and reads the loaded animation back through MainShapeList.
// The shape list is process-wide, so it is emptied before and after a test, and slot numbers don't
// carry over.
class SpriteLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ShapeList_Reset();
    MainShapeListFirstFree = MainShapeListUsed = -1;
    file = NewLevelTree();
  }
  void TearDown() override {
    ClearShapeNameTables();
    ShapeList_Reset();
    MainShapeListFirstFree = MainShapeListUsed = -1;
    LevelPool_FreeAll();
  }
  // A sprite header with one action; each record's corners are offset by
  // 100 x direction + 10 x picture so the entries can be told apart.
  Sprite_Header_Chunk* Sprite(int directions, int pictures, int frameTime, int32_t actionFlags, bool size = true) {
    auto* header = new Sprite_Header_Chunk(file.get());
    auto* pc = new PC_Sprite_Chunk(header);
    if (size) {
      auto* s = new Sprite_Size_Chunk(header);
      // The fraction shows which way the width is rounded: 40.7 comes out as MaxX 40 and MinX -40.
      s->half_width = 40.7;
      s->half_height = 20;
      s->radius = 45;
    }
    auto* scales = new Sprite_Bitmap_Scale_Chunk(header);
    float two = 2.0f;
    int32_t word;
    // Scales are kept as integer words holding the bits of a float, so 2.0f is copied bit by bit;
    // a plain conversion would store the integer 2.
    std::memcpy(&word, &two, 4);
    scales->scales = {word};
    auto* a = new Sprite_Action_Chunk(pc);
    a->directions = directions;
    a->pictures = pictures;
    a->frame_count = 1;
    a->frame_time = frameTime;
    a->flags = actionFlags;
    for (int d = 0; d < directions; ++d)
      for (int p = 0; p < pictures; ++p) {
        int32_t o = 100 * d + 10 * p;
        // Eleven words per record: one leading word, the centre (8, 8), then four u, v corners
        // around a one-unit square. Direction 1, picture 1 gives o = 110 and corners (110, 110),
        // (111, 110), (111, 111), (110, 111).
        std::vector<int32_t> r = {0, 8, 8, o, o, o + 1, o, o + 1, o + 1, o, o + 1};
        a->frames.insert(a->frames.end(), r.begin(), r.end());
      }
    return header;
  }
  const TxAnimSequence* Action(int slot) {
    const shapeheader* shape = MainShapeList[slot];
    return static_cast<const TxAnimHeader*>(shape->UVTables[0])->Sequences[0];
  }
  std::unique_ptr<File_Chunk> file;
};

TEST_F(SpriteLoad, OneDirectionUsesOneEntryPerPicture) {
  int slot = load_lof_sprite(Sprite(1, 3, 100, 0));
  ASSERT_GE(slot, 0);
  const TxAnimSequence* s = Action(slot);
  EXPECT_EQ(s->NumViews, 3);
  EXPECT_EQ(s->NumFrames, 2);
  // A second frame is added to the one in the chunk, closing the loop.
  EXPECT_EQ(s->Speed, 655360);
  EXPECT_EQ(s->AzimuthShift, 12);
  // Corners are stored as 16.16 fixed point, hence the shift by 16.
  EXPECT_EQ(s->Frames[0].ViewUVs[2][0], 20 << 16);  // picture 2's first corner
  // The closing frame repeats the first.
  EXPECT_EQ(s->Frames[1].ViewUVs[2][0], 20 << 16);
  const shapeheader* shape = MainShapeList[slot];
  EXPECT_EQ(shape->Flags & 0x18400, 0x18400);
  EXPECT_EQ(shape->MaxX, 40);
  EXPECT_EQ(shape->MinX, -40);
  EXPECT_EQ(shape->MaxZ, 501);
  EXPECT_EQ(shape->Items[0]->PolyType, 21);
  EXPECT_EQ((*shape->Points)[0].x, 40);
  EXPECT_EQ((*shape->Points)[0].y, -20);
}

// Four directions fill eight positions, and with two pictures that makes 16 entries. An entry's
// index is position x pictures + picture, so position 2, picture 1 is entry 5.
TEST_F(SpriteLoad, FourDirectionsOfTwoPicturesFillARingOfSixteen) {
  int slot = load_lof_sprite(Sprite(4, 2, 0, 0));
  const TxAnimSequence* s = Action(slot);
  EXPECT_EQ(s->NumViews, 16);
  EXPECT_EQ(s->ElevationShift, 10);
  EXPECT_EQ(s->AzimuthShift, 9);
  // A frame time of 0 cannot be turned into a rate, and 8.0 in 16.16 is expected in its place.
  EXPECT_EQ(s->Speed, 0x80000);
  // Direction 1 (position 2) and its neighbour (position 1), picture 1.
  EXPECT_EQ(s->Frames[0].ViewUVs[2 * 2 + 1][0], 110 << 16);
  EXPECT_EQ(s->Frames[0].ViewUVs[1 * 2 + 1][0], 110 << 16);
  EXPECT_EQ(s->Frames[0].ViewImages[5], -1);  // no bitmap list: no image
}

// Direction d serves positions 2d and 2d - 1, wrapping at eight: direction 3 has entries 6 and 5,
// direction 0 has 0 and 7. Negating x alone would flip the winding, so the corner order is
// reversed with it.
TEST_F(SpriteLoad, MirroredDirectionsOfTheSecondHalfReverseTheCornersAndNegateX) {
  int slot = load_lof_sprite(Sprite(4, 1, 50, 1));
  const TxAnimSequence* s = Action(slot);
  const TxAnimFrame& f = s->Frames[0];
  for (int entry : {6, 5}) {
    const int32_t* w = f.ViewUVs[entry];
    // Corners 3, 2, 1, 0 of direction 3: (300, 301), (301, 301), (301, 300), (300, 300).
    EXPECT_EQ(w[0], 300 << 16) << entry;
    EXPECT_EQ(w[1], 301 << 16);
    EXPECT_EQ(w[6], 300 << 16);
    EXPECT_EQ(w[7], 300 << 16);
    // Words 0 to 7 are the u, v pairs and the x, y offsets start at word 8. Here x is (8 - 300) *
    // 2 = -584, where an unmirrored corner would give +584.
    EXPECT_EQ(w[8], (8 - 300) * 2);  // centre x minus u, times the scale
    EXPECT_EQ(w[9], (301 - 8) * 2);
  }
  for (int entry : {0, 7, 4, 3}) {  // directions 0 and 2 keep their order
    const int32_t* w = f.ViewUVs[entry];
    int32_t u0 = entry == 0 || entry == 7 ? 0 : 200;
    EXPECT_EQ(w[0], u0 << 16) << entry;
    EXPECT_EQ(w[8], (u0 - 8) * 2);
  }
}

TEST_F(SpriteLoad, AHeaderWithoutASizeBuildsNothingAndKeepsNoSlot) {
  ShapeList_AllocSlot();  // set the list up
  // Taken after one slot has been allocated, so that setting up the list is not mistaken for a
  // slot left behind by the failed load.
  int used = MainShapeListUsed;
  EXPECT_EQ(load_lof_sprite(Sprite(1, 1, 10, 0, false)), -1);
  EXPECT_EQ(MainShapeListUsed, used);
  shapeheader* slot = nullptr;
  EXPECT_EQ(load_lof_sprite_data(&slot, Sprite(1, 1, 10, 0, false), 20), 0);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
