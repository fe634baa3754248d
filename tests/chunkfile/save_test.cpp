// Saving LOF files: packed through a temporary file beside the target,
// renamed over it; failures leave the target as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/lockable.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "support/level_builder.h"
#include "support/lof_builder.h"
#include "test_support.h"

using namespace lofb;
using kez_test::ReadFile;
using kez_test::TempDir;
using kez_test::WriteFile;

namespace {

std::string Level(int version) {
  return Plain(Ck("LOFFNAME", Text("level")) + Ck("ULVENUMS", Header("ENUMHEAD", 0, "me", version)) +
               Ck("RSPRITES", Header("ASPRHEAD", 1, "", version + 10)) +
               Ck("DUMMYOBJ", Ck("MYSTERY", "raw bytes!!!") + Ck("DUMOBJTX", Text("note"))) + Ck("RAWTOP", ""));
}

TEST(LofSave, PackedSaveReadsBackAsTheSameTreeWithVersionsRaised) {
  TempDir dir;
  auto f = ReadLof(Level(5));
  ASSERT_EQ(f->error_code, 0);
  ASSERT_EQ(f->WritePackedFile((dir / "level.lof").c_str()), 1);
  EXPECT_EQ(f->GetFileName(), dir / "level.lof");
  std::string packed = ReadFile(dir / "level.lof");
  ASSERT_GE(packed.size(), 316u);
  EXPECT_EQ(packed.substr(0, 8), "ULVCLOF1");
  EXPECT_FALSE(std::filesystem::exists(dir / "~temp~level.lof"));

  auto back = ReadLof(packed);
  ASSERT_EQ(back->error_code, 0);
  EXPECT_TRUE(back->WasPacked());
  EXPECT_EQ(Written(back.get()), Level(6));

  // A second save through the file's own name raises them again.
  ASSERT_EQ(back->UpdateFile(), 0);  // read from memory without a name
  auto named = std::make_unique<File_Chunk>(packed.data(), packed.size(), (dir / "level.lof").c_str());
  ASSERT_EQ(named->UpdateFile(), 1);
  auto twice = ReadLof(ReadFile(dir / "level.lof"));
  ASSERT_EQ(twice->error_code, 0);
  EXPECT_EQ(Written(twice.get()), Level(7));
}

// Versions at the largest int32 wrap to the smallest; a shape with two
// geometry chunks of a kind keeps both through the save.
TEST(LofSave, ResaveKeepsRepeatedGeometryAndWrapsTheLargestVersions) {
  auto level = [](int32_t version) {
    return Plain(Ck("ULVENUMS", Header("ENUMHEAD", 0, "me", version)) +
                 Ck("ULVSHAPE", ShapeHeader(0, 1, 0, {"box"}, version) + Ck("SHPRAWVT", Ints({1, 2, 3, 4, 5, 6})) +
                                    Ck("SHPRAWVT", Ints({7, 8, 9}))) +
                 Ck("ULOBJECT", ObjectHeader(0, 0, 0, "box", version)));
  };
  TempDir dir;
  auto f = ReadLof(level(INT32_MAX));
  ASSERT_EQ(f->error_code, 0);
  ASSERT_EQ(f->WritePackedFile((dir / "level.lof").c_str()), 1);
  auto back = ReadLof(ReadFile(dir / "level.lof"));
  ASSERT_EQ(back->error_code, 0);
  EXPECT_EQ(Written(back.get()), level(INT32_MIN));
}

TEST(LofSave, ReadOnlyTargetIsLeftAlone) {
  TempDir dir;
  std::string target = dir / "level.lof";
  WriteFile(target, "old contents");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  auto f = std::make_unique<File_Chunk>(Level(1).data(), Level(1).size(), "first.lof");
  EXPECT_EQ(f->WritePackedFile(target.c_str()), 0);
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(f->GetFileName(), "first.lof");
  EXPECT_FALSE(std::filesystem::exists(dir / "~temp~level.lof"));
}

TEST(LofSave, FailedWriteOrRenameLeavesTheTargetWhole) {
  TempDir dir;
  auto f = ReadLof(Level(1));
  ASSERT_EQ(f->error_code, 0);

  // The temporary file cannot be created.
  std::string target = dir / "a.lof";
  WriteFile(target, "old a");
  std::filesystem::create_directory(dir / "~temp~a.lof");
  EXPECT_EQ(f->WritePackedFile(target.c_str()), 0);
  EXPECT_EQ(ReadFile(target), "old a");

  // The rename cannot replace the target (a folder that is not empty); the
  // temporary file stays beside it, named after it.
  std::string blocked = dir / "b.lof";
  std::filesystem::create_directories(blocked + "/inside");
  EXPECT_EQ(f->WritePackedFile(blocked.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
  std::string temporary = ReadFile(dir / "~temp~b.lof");
  EXPECT_EQ(temporary.substr(0, 8), "ULVCLOF1");

  // A folder that does not exist.
  EXPECT_EQ(f->WritePackedFile((dir / "missing/c.lof").c_str()), 0);
  // A path without a base name.
  EXPECT_EQ(f->WritePackedFile((dir.path() + "/").c_str()), 0);
  EXPECT_EQ(f->WritePackedFile(nullptr), 0);
}

// Top-level shapes and objects flagged deleted are gone from the tree, its
// object table and the saved file; other lockables stay.
TEST(LofSave, UpdateFileDropsDeletedShapesAndObjects) {
  TempDir dir;
  std::string target = dir / "level.lof";
  std::string image =
      Plain(Ck("ULVENUMS", Header("ENUMHEAD", 0, "me", 1)) + Ck("ULVSHAPE", ShapeHeader(0, 0, 0, {})) +
            Ck("ULVSHAPE", ShapeHeader(1, 0, 0, {})) + Ck("ULOBJECT", ObjectHeader(0, 0, 0, "a")) +
            Ck("ULOBJECT", ObjectHeader(0, 1, 1, "b")) + Ck("ULOBJECT", ObjectHeader(0, 2, 1, "c")));
  auto f = std::make_unique<File_Chunk>(image.data(), image.size(), target.c_str());
  ASSERT_EQ(f->error_code, 0);
  ASSERT_NE(f->GetObjectByIndex(1), nullptr);  // the table is built before the deletion
  Object_Chunk* c = f->GetObjectByIndex(2);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->GetShape(), nullptr);
  List<Shape_Chunk*> shapes;
  f->ListShapes(shapes);
  ASSERT_EQ(shapes.Count(), 2);
  dynamic_cast<Lockable_Chunk_With_Children*>(shapes.At(1))->deleted = 1;
  dynamic_cast<Lockable_Chunk_With_Children*>(f->GetObjectByIndex(1))->deleted = 1;
  dynamic_cast<Lockable_Chunk_With_Children*>(f->FindChild("ULVENUMS"))->deleted = 1;
  ASSERT_EQ(f->UpdateFile(), 1);

  auto back = ReadLof(ReadFile(target));
  ASSERT_EQ(back->error_code, 0);
  for (File_Chunk* tree : {f.get(), back.get()}) {
    EXPECT_EQ(tree->CountChildren("ULVSHAPE"), 1);
    EXPECT_EQ(tree->CountChildren("ULOBJECT"), 2);
    EXPECT_EQ(tree->GetObjectByIndex(1), nullptr);
    ASSERT_NE(tree->GetObjectByIndex(2), nullptr);
    EXPECT_EQ(tree->GetObjectByIndex(2)->GetShape(), nullptr);  // its shape went
    ASSERT_NE(tree->GetObjectByIndex(0), nullptr);
    EXPECT_EQ(tree->GetObjectByIndex(0)->GetShape(), dynamic_cast<Shape_Chunk*>(tree->FindChild("ULVSHAPE")));
    EXPECT_NE(tree->FindChild("ULVENUMS"), nullptr);
  }
}

// A chunk that overruns the file fails it, but the objects read before it
// are still linked to their shapes.
TEST(LofSave, ObjectsReadBeforeAnOverrunAreLinked) {
  std::string image = Plain(Ck("ULVSHAPE", ShapeHeader(3, 0, 0, {})) + Ck("ULOBJECT", ObjectHeader(0, 0, 3, "a")) +
                            Ck("ULOBJECT", ObjectHeader(0, 1, 3, "b")));
  PutI32(image, image.size() - ObjectHeader(0, 1, 3, "b").size() - 4, int32_t(image.size()));
  auto f = ReadLof(image);
  EXPECT_EQ(f->error_code, -2);
  EXPECT_EQ(f->CountChildren("ULOBJECT"), 1);
  Object_Chunk* a = f->GetObjectByIndex(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetShape(), dynamic_cast<Shape_Chunk*>(f->FindChild("ULVSHAPE")));
}

}  // namespace
