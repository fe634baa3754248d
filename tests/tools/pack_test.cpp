// kezdata pack, unpack and md5.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "test_support.h"

namespace {

using kez_test::ReadFile;
using kez_test::RunProcess;
using kez_test::TempDir;
using kez_test::WriteFile;

// Every third byte can have any value and the two after it are among the letters a to g, so the
// data packs, but not to almost nothing. The fixed seed gives the same bytes on each run, and a
// shorter result is the start of a longer one.
std::string Noisy(size_t n) {
  std::mt19937 rng(1);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i % 3) ? char('a' + rng() % 7) : char(rng());
  return s;
}

TEST(KezdataPack, PackThenUnpackGivesTheFileBack) {
  TempDir dir;
  std::string bytes = Noisy(200000);
  WriteFile(dir / "in", bytes);
  auto packed = RunProcess(KEZ_KEZDATA_EXE, {"pack", dir / "in", dir / "in.packed"});
  ASSERT_EQ(packed.exitStatus, 0) << packed.err;
  std::string image = ReadFile(dir / "in.packed");
  EXPECT_EQ(image.substr(0, 8), "ULVCLOF1");
  // Guards against a packer that merely stores its input, which the round trip below would not
  // notice.
  EXPECT_LT(image.size(), bytes.size());
  auto unpacked = RunProcess(KEZ_KEZDATA_EXE, {"unpack", dir / "in.packed", dir / "out"});
  ASSERT_EQ(unpacked.exitStatus, 0) << unpacked.err;
  EXPECT_EQ(ReadFile(dir / "out"), bytes);
}

TEST(KezdataPack, MalformedImagesWriteNothing) {
  TempDir dir;
  WriteFile(dir / "in", Noisy(5000));
  ASSERT_EQ(RunProcess(KEZ_KEZDATA_EXE, {"pack", dir / "in", dir / "good"}).exitStatus, 0);
  std::string good = ReadFile(dir / "good");
  // Unpacked and written a piece at a time: damage past the first piece
  // must still leave nothing behind.
  WriteFile(dir / "big", Noisy(3 << 20));
  ASSERT_EQ(RunProcess(KEZ_KEZDATA_EXE, {"pack", dir / "big", dir / "big.packed"}).exitStatus, 0);
  std::string longer = ReadFile(dir / "big.packed");
  // Adds one to the little-endian length at offset 12 and writes it back low byte first. A length
  // of 3145728 would become 3145729, stored as 01 00 30 00.
  uint32_t length = kez_test::LittleEndian(longer, 12, 4) + 1;
  for (int i = 0; i < 4; ++i) longer[12 + i] = char(length >> (8 * i));
  // The first image lacks the magic and gets its own message. The others start with a good magic
  // and fail later, so they are reported as malformed.
  const struct {
    const char* name;
    std::string image;
    const char* message;
  } cases[] = {
      {"plain", "just some text, no magic", "not a packed file"},
      {"cut", good.substr(0, good.size() - 100), "malformed packed file"},
      {"header only", good.substr(0, 300), "malformed packed file"},
      {"length past the end of a long stream", longer, "malformed packed file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / c.name, c.image);
    std::string out = dir / (std::string(c.name) + ".out");
    auto r = RunProcess(KEZ_KEZDATA_EXE, {"unpack", dir / c.name, out});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Neither the output nor the .tmp file beside it may be left, however far the unpacking got.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
  }
}

TEST(KezdataPack, Md5AgreesWithMd5sum) {
  TempDir dir;
  // 3 MiB is a whole number of MD5's 64-byte blocks, so the four extra bytes make the digest end
  // in a partial block.
  WriteFile(dir / "big", Noisy(3 << 20) + "tail");
  auto ours = RunProcess(KEZ_KEZDATA_EXE, {"md5", dir / "big"});
  ASSERT_EQ(ours.exitStatus, 0) << ours.err;
  auto theirs = RunProcess("/usr/bin/md5sum", {dir / "big"});
  ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
  // The whole line is compared, digest, spacing and file name, so both programs must be given the
  // same path.
  EXPECT_EQ(ours.out, theirs.out);
  EXPECT_EQ(RunProcess(KEZ_KEZDATA_EXE, {"md5", dir / "missing"}).exitStatus, 1);
}

// The byte commands run in kezdata itself, never in the kit beside it (the
// game's libraries would load for nothing); the other commands need the kit
// and say so when it is missing.
TEST(KezdataPack, ByteCommandsRunWithoutTheKit) {
  TempDir dir;
  // The program alone is copied, which leaves it in a folder without the kit.
  std::filesystem::copy_file(KEZ_KEZDATA_EXE, dir / "kezdata");
  const std::string alone = dir / "kezdata";
  WriteFile(dir / "in", Noisy(70000));
  ASSERT_EQ(RunProcess(alone, {"pack", dir / "in", dir / "in.packed"}).exitStatus, 0);
  ASSERT_EQ(RunProcess(alone, {"unpack", dir / "in.packed", dir / "out"}).exitStatus, 0);
  EXPECT_EQ(ReadFile(dir / "out"), ReadFile(dir / "in"));
  auto md5 = RunProcess(alone, {"md5", dir / "out"});
  EXPECT_EQ(md5.exitStatus, 0);
  EXPECT_EQ(md5.out, RunProcess(KEZ_KEZDATA_EXE, {"md5", dir / "out"}).out);
  // The input is no LOF file, but that does not matter: the command has to stop at the missing
  // kit, with status 127, the one shells use for a command not found, and name the kit in its
  // message.
  auto dump = RunProcess(alone, {"lof-dump", dir / "in"});
  EXPECT_EQ(dump.exitStatus, 127);
  EXPECT_NE(dump.err.find("kezdata-kit"), std::string::npos) << dump.err;
}

}  // namespace
