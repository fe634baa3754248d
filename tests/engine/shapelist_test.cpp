// The main shape list, the level image table and the resolving of image numbers.
#include "engine/shapelist.h"

#include <gtest/gtest.h>

#include <string>

#include "../image/image_bytes.h"
#include "engine/clip.h"
#include "support/engine_reset.h"
#include "image/texlib.h"
#include "kez/win95/imageload.h"
#include "platform/debugtext.h"
#include "platform/mainloop.h"
#include "support/shape_builder.h"
#include "test_support.h"

namespace {

using engine_test::EngineTest;
using engine_test::PolygonSpec;
using engine_test::TestShape;

using ShapeList = EngineTest;

// The second call runs with a shape in slot 20. Getting the same box pointer back in the first
// fourteen slots, and the shape still in its place, shows that repeating the set-up neither
// rebuilds the box nor clears what was loaded behind it.
TEST_F(ShapeList, InitBuildsFourteenBoxSlotsOnceAndAnswersFourteen) {
  EXPECT_EQ(ShapeList_Init(), 14);
  ASSERT_EQ(MainShapeListCapacity, 750);
  shapeheader* box = MainShapeList[0];
  MainShapeList[20] = box;  // a loaded shape
  EXPECT_EQ(ShapeList_Init(), 14);
  EXPECT_EQ(MainShapeListCapacity, 750);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(MainShapeList[i], box) << i;
  EXPECT_EQ(MainShapeList[14], nullptr);
  EXPECT_EQ(MainShapeList[20], box);

  ASSERT_EQ(box->NumPoints, 8);
  ASSERT_EQ(box->NumItems, 6);
  Vector low = {0, 0, 0}, high = {0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const Vector& p = (*box->Points)[i];
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  EXPECT_EQ(low.x, -300);
  EXPECT_EQ(high.x, 300);
  EXPECT_EQ(low.z, -300);
  EXPECT_EQ(high.z, 300);
  EXPECT_EQ(high.y, 0);  // standing on y = 0
  // Up is negative y, so a box 2000 high standing on the floor reaches from 0 to -2000.
  EXPECT_EQ(low.y, -2000);
  EXPECT_EQ(box->Instructions[0].Count, 8);
  EXPECT_EQ(box->Instructions[0].Data, box->Points);  // the transform record
}

TEST_F(ShapeList, GrowthAddsFiftyEmptySlotsAndKeepsTheRest) {
  ShapeList_Init();
  shapeheader* box = MainShapeList[0];
  // The last slot before growth is filled, so a copy that stopped short of the old end would show.
  MainShapeList[749] = box;
  ShapeList_Grow();
  ASSERT_EQ(MainShapeListCapacity, 800);
  EXPECT_EQ(MainShapeList[749], box);
  for (int i = 750; i < 800; ++i) EXPECT_EQ(MainShapeList[i], nullptr) << i;
  EXPECT_EQ(GetShapeListEntry(799), nullptr);
  // Index 800 is one past the new end: the lookup answers null there, as it does for an empty
  // slot.
  EXPECT_EQ(GetShapeListEntry(800), nullptr);
}

TEST_F(ShapeList, NameBucketsIgnoreCaseAndAddressesFoldToSixBits) {
  EXPECT_EQ(ShapeTable_NameBucket("Crate"), ShapeTable_NameBucket("CRATE"));
  // 65 + 66 = 131, and the low six bits of 131 give bucket 3.
  EXPECT_EQ(ShapeTable_NameBucket("AB"), ('A' + 'B') & 63);
  EXPECT_EQ(ShapeTable_NameBucket("\xE9"), 0xE9 & 63);  // bytes taken unsigned
  // Only the low six bits count, so 70 shares bucket 6 with index 6.
  EXPECT_EQ(ShapeTable_IndexBucket(70), 6);
  // 0x1234: (0x34 ^ 0x48) = 0x7C, then (0x3C ^ 0x1) = 0x3D.
  EXPECT_EQ(ShapeTable_PointerBucket(reinterpret_cast<const void*>(uintptr_t(0x1234))), 0x3D);
}

// ---- resolving image numbers ------------------------------------------------------

// One polygon of a type, naming texture position 1 in texture table 3.
static std::unique_ptr<TestShape> OnePolygon(int32_t type, int32_t colour = 0x00038001) {
  // In the default colour word the high half is 3, the bit 0x8000 marks a number still to be
  // resolved, and the bits below it hold position 1.
  std::vector<Vector> points = {{0, 0, 0}, {10, 0, 0}, {10, -10, 0}, {0, -10, 0}};
  return std::make_unique<TestShape>(points, std::vector<PolygonSpec>{{type, {0, 1, 2, 3}, 0, colour, {}}});
}

// The remap takes the new image index first and the texture position it replaces second: here
// image 7 goes in wherever position 1 is named.
TEST_F(ShapeList, RemapRewritesOnlyTexturedTypesAndKeepsTheHighHalf) {
  for (int32_t type = 0; type <= 30; ++type) {
    SCOPED_TRACE(type);
    auto shape = OnePolygon(type);
    Shape_RemapImageIndex(shape->header(), 7, 1);
    // These nine types take the new index. Any other type must come through unchanged, even though
    // its low half looks just like an unresolved position 1.
    bool textured = (type >= 5 && type <= 7) || type == 9 || (type >= 21 && type <= 25);
    EXPECT_EQ(uint32_t(shape->item(0)->Colour), textured ? 0x00030007u : 0x00038001u);
  }
}

TEST_F(ShapeList, RemapLeavesOtherPositionsAndResolvedWordsAndMarksAMissingImage) {
  auto other = OnePolygon(22, 0x00038002);
  Shape_RemapImageIndex(other->header(), 7, 1);
  EXPECT_EQ(uint32_t(other->item(0)->Colour), 0x00038002u);
  auto resolved = OnePolygon(22, 0x00030001);  // no 0x8000: already an image index
  Shape_RemapImageIndex(resolved->header(), 7, 1);
  EXPECT_EQ(uint32_t(resolved->item(0)->Colour), 0x00030001u);
  auto missing = OnePolygon(22);
  Shape_RemapImageIndex(missing->header(), -1, 1);
  // The low half has room for sixteen bits, so -1 is stored there as 0xFFFF beside the table
  // number 3.
  EXPECT_EQ(uint32_t(missing->item(0)->Colour), 0x0003FFFFu);  // the texture table survives
}

TEST_F(ShapeList, RemapResolvesAnimatedFramesAndEveryViewOfASprite) {
  // The polygon's own word is 0 because the image numbers under test sit in the animation frames.
  auto shape = OnePolygon(22, 0);
  engine_test::TxSequenceSpec s;
  s.frames = {engine_test::PlainFrame(0x8001), engine_test::PlainFrame(0x8000), engine_test::PlainFrame(0x8001)};
  TxAnimHeader* header = shape->AnimateTexture(0, {s});
  Shape_RemapImageIndex(shape->header(), 9, 1);
  EXPECT_EQ(header->Sequences[0]->Frames[0].Image, 9);
  // This frame names position 0, so a remap of position 1 must pass it by.
  EXPECT_EQ(header->Sequences[0]->Frames[1].Image, 0x8000);
  EXPECT_EQ(header->Sequences[0]->Frames[2].Image, 9);

  engine_test::TxSequenceSpec views;
  views.numViews = 3;
  views.frames = {engine_test::ViewFrame({0x8002, 0x8001, 0x8002}, {{}, {}, {}})};
  auto sprite = engine_test::SpriteShape(10, 10, {views});
  // A view's image number is a whole word without a table half, so a missing image is stored as a
  // full -1, unlike the 0xFFFF in a polygon's colour.
  Shape_RemapImageIndex(sprite->header(), -1, 2);
  const int32_t* images = static_cast<TxAnimHeader*>(sprite->header()->UVTables[0])->Sequences[0]->Frames[0].ViewImages;
  EXPECT_EQ(images[0], -1);
  EXPECT_EQ(images[1], 0x8001);
  EXPECT_EQ(images[2], -1);
}

// ---- the level image table ------------------------------------------------------

class LevelImageTable : public EngineTest {
 protected:
  // The base reset comes first because it empties the image table and sets InGameDisplay to 0.
  // Each test then picks its display before it loads anything. A failed assertion here keeps the
  // test body from running.
  void SetUp() override {
    EngineTest::SetUp();
    QelRegisterAll();
    ASSERT_EQ(kez_test::PutKitInto(dir_.path()), "");
    kez_test::UseAsGameData(dir_);
  }
  kez_test::TempDir dir_;
};

// A shape naming the temple's three textures, one polygon each.
static std::unique_ptr<TestShape> TempleShape() {
  std::vector<Vector> points = {{0, 0, 0}, {10, 0, 0}, {10, -10, 0}};
  std::vector<PolygonSpec> polygons;
  // Polygon i names position i, so after loading its colour shows directly which record answered
  // which name.
  for (int32_t i = 0; i < 3; ++i) polygons.push_back({22, {0, 1, 2}, 0, 0x8000 | i, {}});
  auto shape = std::make_unique<TestShape>(points, polygons);
  shape->SetTextureNames({"temple\\floor.bmp", "temple\\wall.bmp", "temple\\ceiling.bmp"});
  return shape;
}

TEST_F(LevelImageTable, TheTemplesTexturesLoadOnceEachAndResolveTheirPolygons) {
  auto temple = TempleShape();
  auto again = OnePolygon(22, 0x00018000);
  again->SetTextureNames({"TEMPLE\\Wall.bmp"});  // the same file, named in other case
  temple->PlaceInShapeList();
  again->PlaceInShapeList();
  // Without this the loader would run in the menu display left by the reset, where names get
  // records but no images.
  InGameDisplay = 1;
  EXPECT_EQ(LoadLevelImages(), 1);

  ASSERT_EQ(NumLevelImages, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(temple->item(i)->Colour, i);
    const LevelImageRecord* record = LevelImages[i];
    EXPECT_EQ(record->Width, 64);
    EXPECT_EQ(record->Height, 64);
    ASSERT_NE(record->Texture, nullptr);
    EXPECT_EQ(record->TextureValid, 1);
    ASSERT_NE(record->PixelMemory, nullptr);
    for (int t = 0; t < 64 * 64; ++t) ASSERT_NE(record->PixelMemory[t], 0) << "the kit's textures are opaque";
  }
  EXPECT_NE(std::string(LevelImages[2]->FileName).find("ceiling"), std::string::npos);
  // The high half 1 stays, and position 0 of this shape's own names becomes record 1, since the
  // first shape had already loaded floor, wall and ceiling as 0, 1 and 2.
  EXPECT_EQ(again->item(0)->Colour, 0x00010001);  // answered by the wall's record

  // The menus' display mode lets the textures go and keeps the records.
  EXPECT_EQ(ReleaseLevelTextures(), 1);
  EXPECT_EQ(NumLevelImages, 3);
  EXPECT_EQ(LevelImages[1]->Texture, nullptr);
  EXPECT_EQ(LevelImages[1]->TextureValid, 0);
  // The file name outlives the texture, so the record can still be found by it.
  EXPECT_EQ(FindLevelImage(LevelImages[1]->FileName), 1);
  ReleaseLevelImages();
  EXPECT_EQ(NumLevelImages, 0);
  EXPECT_EQ(LevelImages[0], nullptr);
}

TEST_F(LevelImageTable, BeforeTheVideoModeEachNameGetsAZeroedRecordAndNoImage) {
  auto temple = TempleShape();
  temple->PlaceInShapeList();
  InGameDisplay = 0;  // flags 296
  LoadLevelImages();
  ASSERT_EQ(NumLevelImages, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(LevelImages[i]->Texture, nullptr);
    EXPECT_EQ(LevelImages[i]->FileName[0], 0);
    // The polygons' high half is 0, so the whole word can be compared with the missing index.
    EXPECT_EQ(temple->item(i)->Colour, MissingImageIndex);
  }
  EXPECT_EQ(load_image_to_table("kez/temple\\floor.bmp", ImageLoad_NoImageFromGraphics), -1);
}

TEST_F(LevelImageTable, TheWalkStopsAtTheFirstEmptySlot) {
  auto first = TempleShape();
  auto beyond = TempleShape();
  int slot = first->PlaceInShapeList();
  // The gap is made by hand: the second shape is in the list, but behind an empty slot.
  MainShapeList[slot + 2] = beyond->header();  // slot + 1 stays empty
  InGameDisplay = 1;
  LoadLevelImages();
  EXPECT_EQ(first->item(2)->Colour, 2);
  // The word still carries 0x8000, so the walk never reached this shape; a failed load would have
  // left the missing index instead.
  EXPECT_EQ(beyond->item(2)->Colour, 0x8002);
}

TEST_F(LevelImageTable, AFullTableAndOverlongPathsAnswerMinusOne) {
  auto longName = OnePolygon(22, 0x8000);
  // 4 + 140 + 4 = 148 characters. The name is refused before a record is taken, so the table stays
  // empty and the polygon is marked as missing.
  longName->SetTextureNames({std::string(140, 'a') + ".bmp"});  // "kez/" + name passes 143 characters
  longName->PlaceInShapeList();
  InGameDisplay = 1;
  LoadLevelImages();
  EXPECT_EQ(longName->item(0)->Colour, MissingImageIndex);
  EXPECT_EQ(NumLevelImages, 0);

  // A resolved path longer than a record's 131 characters.
  std::string deep = "temple/" + std::string(120, 'd') + "/floor.bmp";
  // The file really exists, so its absence cannot explain the -1. With "kez/" the name has 4 + 137
  // = 141 characters, which passes the first limit of 143 and leaves the record's 131 as the one
  // that refuses it.
  kez_test::WriteFile(dir_ / ("graphics/kez/" + deep), kez_test::ReadFile(dir_ / "graphics/kez/temple/floor.bmp"));
  EXPECT_EQ(load_image_to_table(("kez/" + deep).c_str(), ImageLoad_TextureFromGraphics), -1);
  EXPECT_EQ(NumLevelImages, 0);

  while (NumLevelImages < MaxLevelImages) ASSERT_NE(NewLevelImageRecord(), nullptr);
  EXPECT_EQ(NewLevelImageRecord(), nullptr);
  // The same file loads in the other tests, so here only the full table can turn it away, and the
  // count must not move.
  EXPECT_EQ(load_image_to_table("kez/temple\\floor.bmp", ImageLoad_TextureFromGraphics), -1);
  EXPECT_EQ(NumLevelImages, MaxLevelImages);
}

TEST_F(LevelImageTable, TransparentTexelsKeepAZeroByte) {
  image_test::BmpLayout bmp;
  bmp.Width = 4;
  bmp.Height = 2;
  bmp.Palette = {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
  bmp.ColourCount = 4;
  // Palette entry 0 is the transparent one, so texels 0, 3, 5 and 6 must come out as zero bytes.
  bmp.Pixels = {0, 1, 2, 0, 3, 0, 0, 1};
  image_test::Bytes bytes = image_test::MakeBmp(bmp);
  kez_test::WriteFile(dir_ / "graphics/kez/holes.bmp", std::string(bytes.begin(), bytes.end()));
  for (int flags : {int(ImageLoad_TextureFromGraphics), ImageLoad_TextureFromGraphics - 1}) {  // texture, surface
    SCOPED_TRACE(flags);
    // The table is emptied for each kind of load; otherwise the second pass would find the first
    // pass's record and prove nothing about its own texels.
    ReleaseLevelImages();
    int index = load_image_to_table("kez/holes.bmp", flags);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(load_image_to_table("kez/holes.bmp", flags), 0);  // a repeat answers its slot
    const uint8_t* texels = LevelImages[0]->PixelMemory;
    ASSERT_NE(texels, nullptr);
    // Only zero against non-zero is compared, because the sprite fit asks no more of a texel's
    // byte than that.
    for (int t = 0; t < 8; ++t) EXPECT_EQ(texels[t] != 0, bmp.Pixels[t] != 0) << t;
  }
  EXPECT_EQ(load_image_to_table("kez/absent.bmp", ImageLoad_TextureFromGraphics), -1);
}

}  // namespace
