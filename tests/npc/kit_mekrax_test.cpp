// The kit's Mekrax model file: the LED's texture animation, one face of the
// "led" section's shape showing a dark picture as sequence 0 and a lit one
// as sequence 1, the way the Mekrax switches it, both pictures on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "../kez/support/level_fixture.h"
#include "chunkfile/animchunks.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/shapechunks.h"
#include "test_support.h"

namespace {

TEST(KitMekrax, TheLedShowsItsDarkAndLitPicturesBySequence) {
  RegisterAllChunkCreators();
  const std::string dir = kez_test::KitData();
  const std::string bytes = kez_test::ReadFile(dir + "/kez_huds/hnpc_mekrax.lof");
  File_Chunk file(bytes.data(), bytes.size());
  ASSERT_EQ(file.error_code, 0);
  int animatedShapes = 0;
  for (Chunk* c = file.children; c; c = c->next) {
    auto* shape = dynamic_cast<Shape_Chunk*>(c);
    auto* anim = shape ? dynamic_cast<Animation_Chunk*>(shape->FindChild("TEXTANIM")) : nullptr;
    if (!anim) continue;
    ++animatedShapes;
    ASSERT_EQ(anim->entries.size(), 1u) << "one face only";
    const Texture_Animation_Entry& face = anim->entries[0];
    ASSERT_GE(face.polygon, 0);
    ASSERT_LT(size_t(face.polygon), shape->shape_data.polygons.size());
    // The face looks ahead, along the Mekrax's +z.
    EXPECT_GT(shape->shape_data.poly_normals[size_t(face.polygon)].z, 0.5f);
    ASSERT_EQ(face.sequences.size(), 2u);
    EXPECT_EQ(face.sequences[0].image_indices, std::vector<int32_t>{1});
    EXPECT_EQ(face.sequences[1].image_indices, std::vector<int32_t>{2});
  }
  EXPECT_EQ(animatedShapes, 1);
  for (const char* picture : {"c300000.bmp", "cff3030.bmp"})
    EXPECT_TRUE(std::filesystem::exists(dir + "/graphics/kez/huds/" + picture)) << picture;
}

}  // namespace
