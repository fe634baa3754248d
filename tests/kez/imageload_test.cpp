// Image paths in the texture store and in the level's bitmap catalogues,
// and the environment tables of a level file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "chunkfile/bmpnames.h"
#include "chunkfile/envchunks.h"
#include "kez/win95/imageload.h"
#include "kez/win95/lofhandles.h"
#include "support/level_fixture.h"
#include "win95/mem.h"

using namespace kez_test;

namespace {

// Each test gets a fresh level tree whose environment is named temple.lof, which is where the
// "temple" in the expected paths comes from. The four roots are single letters, so the first
// letter of a path tells which root was chosen.
class ImagePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    TextureRootGeneral = "G\\";
    TextureRootFixed = "F\\";
    TextureRootGame = "M\\";
    TextureRootTools = "T\\";
    GameModeName = nullptr;
    // The tree belongs to this pointer. Chunks made later with new are handed their parent and are
    // not deleted by the tests.
    file = NewLevelTree();
    env = EnvironmentOf(file.get());
    (new LOF_Name_Chunk(env))->name = "c:\\levels\\temple.lof";
  }
  void TearDown() override {
    ResetTextureRoots();
    GameModeName = nullptr;
    // This global may still point at the test's tree, which is destroyed along with the fixture,
    // so it is cleared first.
    EnvironmentFileChunk = nullptr;
  }
  // The length is passed separately from the real buffer size, so a test can claim less room than
  // there is. A null result becomes "(null)" and can be compared as text.
  std::string Build(const ImageDescriptor& d, bool pg, size_t length = 260) {
    char buffer[260];
    const char* r = build_texture_path(buffer, length, d, env, pg);
    return r ? r : "(null)";
  }
  std::unique_ptr<File_Chunk> file;
  Chunk_With_Children* env = nullptr;
};

// Directories, a drive prefix and the old extension are stripped from the image name. Plain images
// use the general root for BM0 and the tools root for PG0; flag 4 picks the fixed root, flag 1
// adds Sprites, and 8 with 2 files the image under SubShps\All and its object's name.
TEST_F(ImagePaths, TextureStorePathsByFlagsAndGameMode) {
  EXPECT_EQ(Build(ImageDescriptor(1, "pics\\alien.bmp"), false), "G\\Sprites\\temple\\alien.BM0");
  EXPECT_EQ(Build(ImageDescriptor(8 | 2, "x/rock.bmp", "boulder"), false), "G\\SubShps\\All\\boulder\\rock.BM0");
  EXPECT_EQ(Build(ImageDescriptor(0, "wall.bmp"), true), "T\\temple\\wall.PG0");
  EXPECT_EQ(Build(ImageDescriptor(4 | 1, "a:glow.pcx", nullptr, "fx"), true), "F\\fx\\Sprites\\temple\\glow.PG0");
  EXPECT_EQ(Build(ImageDescriptor(4, "glow.pcx"), true), "F\\temple\\glow.PG0");
  GameModeName = "marine";
  EXPECT_EQ(Build(ImageDescriptor(2, "wall.bmp", "door"), true), "M\\temple\\marine\\door\\wall.PG0");
}

// The path has 26 characters, so a length of 27 holds it with its terminator and 26 gives null
// rather than a shortened path.
TEST_F(ImagePaths, APathMustFitWithItsTerminator) {
  ImageDescriptor d(1, "alien.bmp");
  std::string path = "G\\Sprites\\temple\\alien.BM0";
  EXPECT_EQ(Build(d, false, path.size() + 1), path);
  EXPECT_EQ(Build(d, false, path.size()), "(null)");
}

TEST_F(ImagePaths, CataloguesLookInTheNamedContainersAndTheLevelsOwnNames) {
  auto* names = new Global_BMP_Name_Chunk(env);
  BMP_Name wall;
  // Stored in a different case from the name looked up: the match ignores case, and the path
  // returned keeps the catalogue's spelling.
  wall.filename = "Wall.BMP";
  names->bmps = {wall};
  auto* sprites = new Chunk_With_Children(file.get(), "RSPRITES");
  auto* header = new Chunk_With_Children(sprites, "SPRIHEAD");
  (new LOF_Name_Chunk(header))->name = "imp.lof";
  auto* list = new Bitmap_List_Store_Chunk(header);
  BMP_Name frame;
  frame.filename = "walk.bmp";
  list->bmps = {frame};
  EnvironmentFileChunk = file.get();
  char buffer[260];
  auto resolve = [&](const char* name, int flags) -> std::string {
    const char* r = resolve_image_path(buffer, sizeof buffer, name, flags);
    return r ? r : "(null)";
  };
  EXPECT_EQ(resolve("wall.bmp", ImageSearch_Catalogues | ImageLoad_Surface), "T\\temple\\Wall.PG0");
  EXPECT_EQ(resolve("wall.bmp", ImageSearch_Catalogues | ImageLoad_Texture), "G\\temple\\Wall.BM0");
  // A name with a prefix is looked for only in containers of that name.
  EXPECT_EQ(resolve("imp\\walk.bmp", ImageSearch_Catalogues | ImageLoad_Texture), "G\\SubShps\\All\\imp\\walk.BM0");
  EXPECT_EQ(resolve("walk.bmp", ImageSearch_Catalogues | ImageLoad_Texture), "G\\SubShps\\All\\imp\\walk.BM0");
  // No container is called ghost, and in the next case imp exists but does not list wall.bmp.
  // Neither falls back to the level's own names.
  EXPECT_EQ(resolve("ghost\\walk.bmp", ImageSearch_Catalogues | ImageLoad_Texture), "(null)");
  EXPECT_EQ(resolve("imp\\wall.bmp", ImageSearch_Catalogues | ImageLoad_Texture), "(null)");
  EnvironmentFileChunk = nullptr;
  EXPECT_EQ(resolve("wall.bmp", ImageSearch_Catalogues | ImageLoad_Texture), "(null)");
}

TEST_F(ImagePaths, ShortPaletteAndTableDataIsPassedOver) {
  LofHandle handle;
  handle.FileChunk = file.get();
  handle.EnvironmentData = env;
  // The short chunks are added ahead of the good ones, so the loaders must go on past them. A
  // palette of width 4 needs 12 bytes and has 6; a table of 4 by 2 needs 8 and has 3.
  auto* shortPalette = new Environment_Palette_Chunk(env);
  shortPalette->width = 4;
  shortPalette->pixel_data = std::string(6, '\xFC');
  auto* palette = new Environment_Palette_Chunk(env);
  palette->width = 2;
  palette->pixel_data = std::string(6, '\x80');
  auto* shortTable = new Environment_TLT_Chunk(env);
  shortTable->width = 4;
  shortTable->height = 2;
  shortTable->table = "abc";
  auto* table = new Environment_TLT_Chunk(env);
  table->width = 2;
  table->height = 2;
  table->table = "wxyz";
  ScreenDescriptionFlags = 6;
  EXPECT_EQ(load_lof_game_modes(&handle), 1);
  EXPECT_EQ(handle.GameModeChunk, env);
  std::memset(LevelPalette, 0, sizeof LevelPalette);
  EXPECT_EQ(load_lof_palette(&handle), 1);
  // 0x80 becomes 0x20, so components are cut from 8 bits to 6. Had the short palette been used,
  // 0xFC would have given 0x3F. Byte 6 stays 0 because two colours fill only bytes 0 to 5.
  EXPECT_EQ(LevelPalette[0], 0x20);
  EXPECT_EQ(LevelPalette[6], 0);
  EXPECT_EQ(load_lof_tlt(&handle), 1);
  ASSERT_NE(LevelTextureLightingTable, nullptr);
  EXPECT_EQ(std::memcmp(LevelTextureLightingTable, "wxyz", 4), 0);
  FreeMem(LevelTextureLightingTable);
  LevelTextureLightingTable = nullptr;
  // The fixture owns the tree, so the handle gives up its pointer before it goes out of scope.
  handle.FileChunk = nullptr;
}

TEST_F(ImagePaths, StripAndBaseNames) {
  EXPECT_STREQ(StripPathToFileName("c:\\a/b\\c.d.bmp"), "c.d.bmp");
  EXPECT_EQ(GetLofBaseName(env), "temple");
  EXPECT_EQ(GetLofBaseName(nullptr), "empty");
  InitialVideoMode();
  EXPECT_EQ(ScreenDescriptionFlags, 6);
}

}  // namespace
