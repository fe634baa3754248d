// kezdata lof-dump and lof-resave on files made by an independent builder.
#include <gtest/gtest.h>

#include <string>

#include "../chunkfile/support/lof_builder.h"
#include "test_support.h"

using namespace lofb;
using kez_test::RunProcess;

namespace {

// Builds a small tree with both kinds of chunk: nested ones the program knows, and MYSTERY and
// UNKNOWN, which the dump must mark raw. One raw chunk sits inside a parent and has a payload, the
// other is at the top and empty.
std::string Level() {
  return Plain(Ck("LOFFNAME", Text("level")) +
               Ck("ULVENUMS", Header("ENUMHEAD", 0, "me", 1) + Ck("MYSTERY", "abcd")) +
               Ck("DUMMYOBJ", Ck("DUMOBJTX", Text("hi"))) + Ck("UNKNOWN", ""));
}

// Sizes count the 12-byte chunk header and a payload padded to four bytes. LOFFNAME is 12 + 8 for
// "level" with its zero, ULVENUMS 12 + 36 + 16 = 64, and the root 12 + 20 + 64 + 28 + 12 = 136.
const char* LevelTree =
    "ULVINFF2 136\n"
    "  LOFFNAME 20\n"
    "  ULVENUMS 64\n"
    "    ENUMHEAD 36\n"
    "    MYSTERY 16 raw\n"
    "  DUMMYOBJ 28\n"
    "    DUMOBJTX 16\n"
    "  UNKNOWN 12 raw\n";

TEST(KezdataLof, DumpPrintsTheTree) {
  kez_test::TempDir dir;
  kez_test::WriteFile(dir / "level.lof", Level());
  auto r = RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / "level.lof"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, LevelTree);
}

// A registered chunk kept raw because its payload does not read is marked
// raw like a chunk without a creator.
TEST(KezdataLof, DumpMarksChunksKeptRawForTheirPayload) {
  kez_test::TempDir dir;
  kez_test::WriteFile(dir / "odd.lof", Plain(Ck("ULVENUMS", Ck("ENUMHEAD", Ints({0, 0, 0}))) +
                                             Ck("ULVSHAPE", Ck("SHPPOLYS", Ints({5, 0, 0, 0, 0, 1, 2, 3, 4})))));
  auto r = RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / "odd.lof"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // Three integers make ENUMHEAD 12 + 12 = 24 bytes and nine make SHPPOLYS 12 + 36 = 48. Their
  // parents still read as trees, so one bad payload does not turn the chunk around it raw.
  EXPECT_EQ(r.out,
            "ULVINFF2 108\n"
            "  ULVENUMS 36\n"
            "    ENUMHEAD 24 raw\n"
            "  ULVSHAPE 60\n"
            "    SHPPOLYS 48 raw\n");
}

TEST(KezdataLof, DumpOfABrokenFileNamesTheError) {
  kez_test::TempDir dir;
  std::string bad = Level();
  // Offset 8 is the root's length, just after its eight-character name. Claiming 1000 bytes in a
  // 136-byte file gives error -2, while three bytes are too few for a header and give -1.
  PutI32(bad, 8, 1000);
  kez_test::WriteFile(dir / "bad.lof", bad);
  kez_test::WriteFile(dir / "tiny.lof", "ULV");
  struct Case {
    const char* file;
    const char* out;
  } cases[] = {{"bad.lof", "error -2\n"}, {"tiny.lof", "error -1\n"}};
  for (const Case& c : cases) {
    auto r = RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / c.file});
    EXPECT_EQ(r.exitStatus, 1) << c.file;
    // The error text is expected on standard output, where the tree would have been.
    EXPECT_EQ(r.out, c.out) << c.file;
  }
}

TEST(KezdataLof, PackedResavePrintsTheSameTree) {
  kez_test::TempDir dir;
  kez_test::WriteFile(dir / "level.lof", Level());
  auto save = RunProcess(KEZ_KEZDATA_EXE, {"lof-resave", dir / "level.lof", dir / "packed.lof"});
  ASSERT_EQ(save.exitStatus, 0) << save.err;
  auto r = RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / "packed.lof"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::string packed = kez_test::ReadFile(dir / "packed.lof");
  // The header version rose by one in the save; the tree is the same.
  std::string first = "ULVCLOF1 " + std::to_string(packed.size()) + " 136\n";
  // The first line shows the packed size and then the unpacked 136. The packed size depends on the
  // compressor, so it is taken from the file itself and not written out here.
  EXPECT_EQ(r.out, first + LevelTree);
}

}  // namespace
