// The heads-up display and weapon files of the demo data read cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "chunkfile/bmpnames.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "test_support.h"

namespace {

TEST(KezdataMake, HudAndWeaponFilesReadWithoutError) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  RegisterAllChunkCreators();
  struct File {
    const char* file;
    const char* name;  // the name the file gives itself
  };
  for (auto [file, name] : {File{"marine", "marine"}, File{"vorrak", "vorrak"}, File{"multip", "multip"},
                            File{"marwep", "MarineWeapons"}, File{"vorr_hud", "vorr_HUD"},
                            File{"ozrak_hud", "ozrak_HUD"}}) {
    std::string bytes = kez_test::ReadFile(dir / (std::string("kez_huds/") + file + ".lof"));
    File_Chunk f(bytes.data(), bytes.size());
    ASSERT_EQ(f.error_code, 0) << name;
    Chunk* envChunk = f.FindChild("ULVENVDT");
    ASSERT_NE(envChunk, nullptr) << name;
    // Until the environment container has its class it is held raw: read its children on their own.
    std::unique_ptr<File_Chunk> inner;
    auto* env = dynamic_cast<Chunk_With_Children*>(envChunk);
    if (auto* raw = dynamic_cast<Miscellaneous_Chunk*>(envChunk)) {
      std::string image = "ULVINFF2" + std::string(4, '\0') + std::string(raw->Payload(), size_t(raw->PayloadLength()));
      uint32_t size = uint32_t(image.size());
      for (int i = 0; i < 4; ++i) image[size_t(8 + i)] = char(size >> (8 * i));
      inner = std::make_unique<File_Chunk>(image.data(), image.size());
      ASSERT_EQ(inner->error_code, 0) << name;
      env = inner.get();
    }
    ASSERT_NE(env, nullptr) << name;
    auto* file_name = dynamic_cast<LOF_Name_Chunk*>(env->FindChild("LOFFNAME"));
    ASSERT_NE(file_name, nullptr) << name;
    EXPECT_EQ(file_name->name, name);
    auto* list = dynamic_cast<Global_BMP_Name_Chunk*>(env->FindChild("BMPNAMES"));
    ASSERT_NE(list, nullptr) << name;
    EXPECT_EQ(list->GetVersion(), 1) << name;
    // The weapon files list their colours' images, which lie in the
    // graphics folder; the display files list none.
    const bool weapons = std::string(file) == "marwep" || std::string(file) == "vorr_hud" ||
                         std::string(file) == "ozrak_hud";
    EXPECT_EQ(list->bmps.empty(), !weapons) << name;
    for (const BMP_Name& b : list->bmps) {
      std::string path = b.filename;
      std::replace(path.begin(), path.end(), '\\', '/');
      EXPECT_TRUE(std::filesystem::is_regular_file(dir / ("graphics/" + path))) << name << ": " << b.filename;
    }
  }
}

}  // namespace
