// Fast-file archives: the index, archive loading, lookups, subfiles and unloads.
#include "win95/ffstdio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "alloc_watch.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace {

namespace fs = std::filesystem;

// Builds the bytes by shifting, low byte first, so the result does not depend on the machine's
// byte order: 13 gives 0D 00 00 00.
std::string LE32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (8 * i));
  return s;
}

// Twenty bytes: the four characters of the magic without a terminator, then the version, entry
// count, directory size and data size. The defaults make a valid header, and the corrupt cases
// override them.
std::string Header(uint32_t count, uint32_t dirSize, uint32_t dataSize, const char* magic = "UFFL",
                   uint32_t version = 0) {
  return std::string(magic, 4) + LE32(version) + LE32(count) + LE32(dirSize) + LE32(dataSize);
}

// An entry laid out by hand: offset, length, name, zero, padding to `size` bytes.
std::string Entry(uint32_t offset, uint32_t length, const std::string& name, size_t size) {
  std::string e = LE32(offset) + LE32(length) + name;
  // The resize writes both the terminator and the padding. With "abc" the entry is 11 bytes long
  // and gains one zero; with "abcd" it is 12 and gains four.
  e.resize(size, '\0');
  return e;
}

// "abc" (12 bytes), "abcd" (16 bytes) and "Sub/Five5" (20 bytes) over the data "xyzHELLOfive!".
std::string SmallArchive() {
  // Offsets count from the start of the data block: 0 to 3, 3 to 8 and 8 to 13. The directory is
  // 12 + 16 + 20 = 48 bytes.
  std::string dir = Entry(0, 3, "abc", 12) + Entry(3, 5, "abcd", 16) + Entry(8, 5, "Sub/Five5", 20);
  return Header(3, (uint32_t)dir.size(), 13) + dir + "xyzHELLOfive!";
}

// An archive of (name, bytes) members, laid out entry by entry.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string dir, data;
  for (const auto& [name, bytes] : members) {
    // Two numbers, the name and its zero, rounded up to a multiple of four: names of 3, 4 and 9
    // characters give 12, 16 and 20. The entry must be added before its bytes, because the data's
    // size so far is the member's offset.
    dir += Entry((uint32_t)data.size(), (uint32_t)bytes.size(), name, (12 + name.size()) & ~(size_t)3);
    data += bytes;
  }
  return Header((uint32_t)members.size(), (uint32_t)dir.size(), (uint32_t)data.size()) + dir + data;
}

std::string Archive(const std::string& name, const std::string& bytes) { return Archive({{name, bytes}}); }

// The "<null>" text keeps a file that was not found apart from an empty one, which gives "".
std::string Bytes(const void* p, size_t n) { return p ? std::string((const char*)p, n) : "<null>"; }

// A game-data directory with an index and archives written by each test.
class FastFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KEZ_DATA");
    for (const char* m : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"}) Put(m, "");
    InitGameDirectories("nightspire", dir.path().c_str());
    // Loaded archives are global state, so they are dropped before each test as well as after it.
    ffUnloadAll();
  }
  void TearDown() override { ffUnloadAll(); }
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(dir / name).parent_path());
    kez_test::WriteFile(dir / name, bytes);
  }
  // Writes the index and has it read at once. The second argument of ffInit is the folder put
  // before each archive name; the archives themselves are loaded later, by the first lookup that
  // needs them.
  void Index(const std::string& text) {
    Put("fastfile/ffinfo.txt", text);
    ASSERT_EQ(ffInit("fastfile/ffinfo.txt", "fastfile/"), 1);
  }
  // The length starts at 0, and Bytes does not use it when the lookup gives null.
  std::string Find(const char* name) {
    size_t length = 0;
    const void* p = ffFindFile(name, &length);
    return Bytes(p, length);
  }
  // What the diagnostics received: standard error now, dx_error.log once the log has a home.
  std::string Diagnostics(const std::string& captured) {
    std::error_code ec;
    return captured + (fs::exists(dir / "dx_error.log", ec) ? kez_test::ReadFile(dir / "dx_error.log") : "");
  }
  kez_test::TempDir dir;
};

TEST(FastFileImage, EntriesOfThreeAndFourCharacterNamesTake12And16Bytes) {
  std::string image = SmallArchive();
  FFHeaderI archive;
  ASSERT_EQ(archive.ReadImage(image.data(), image.size()), nullptr);
  ASSERT_EQ(archive.EntryCount(), 3);
  EXPECT_EQ(archive.Entry(1).Name, "abcd");
  // The third member starts after 3 + 5 bytes of data.
  EXPECT_EQ(archive.Entry(2).Data - archive.DataBlock(), 8);
  struct Case {
    const char* name;
    const char* bytes;
  } cases[] = {{"abc", "xyz"}, {"ABCD", "HELLO"}, {"sub/five5", "five!"}, {"SUB/FIVE5", "five!"}, {"ab", "<null>"}};
  // Lookups ignore case both ways, and "ab", though the start of two names, must not match either.
  for (const Case& c : cases) {
    size_t length = 0;
    const void* p = archive.Find(c.name, &length);
    EXPECT_EQ(Bytes(p, length), c.bytes) << c.name;
  }
  // The hash adds up the upper-case characters, here 65 + 66 + 67 = 198, and keeps the remainder
  // by 256: three tildes give 378, which becomes 122.
  EXPECT_EQ(FF_HashName("abc"), (unsigned)('A' + 'B' + 'C'));
  EXPECT_EQ(FF_HashName("~~~"), (unsigned)(3 * '~') % 256);
}

// Empty members are found, also when every member is empty and the data
// block is empty too, whether read from memory or from the archive's file.
TEST_F(FastFiles, EmptyMembersAreFound) {
  const std::string allEmpty = Archive({{"graphics/a", ""}, {"graphics/b", ""}});
  const std::string someEmpty = Archive({{"graphics/a", ""}, {"graphics/b", "bee"}});
  for (const std::string* image : {&allEmpty, &someEmpty}) {
    FFHeaderI archive;
    ASSERT_EQ(archive.ReadImage(image->data(), image->size()), nullptr);
    // Starts at a value no member has, so the 0 checked below must have been written by Find.
    size_t length = 99;
    // An empty member still needs a non-null address, since null means not found, even when the
    // data block has no bytes to point at.
    EXPECT_NE(archive.Find("GRAPHICS/A", &length), nullptr);
    EXPECT_EQ(length, 0u);
  }
  Put("fastfile/empty.ffl", allEmpty);
  Index("graphics/;empty.ffl\n");
  EXPECT_EQ(Find("graphics/b"), "");
  EXPECT_EQ(Find("graphics/c"), "<null>");
}

// Memory running out while an archive is read is an error like the others,
// with the system's text for it, and leaves no entries behind.
TEST(FastFileImage, RunningOutOfMemoryIsAnError) {
  const std::string image = SmallArchive();
  const std::string noMemory = std::strerror(ENOMEM);
  // Mismatches are counted and checked after the run, because a failing gtest assertion would
  // itself allocate memory while allocations are being made to fail.
  int wrong = 0;
  FFHeaderI archive;  // reading replaces what it held
  long failures = kez_test::RunWithEachAllocationFailing([&] {
    const char* reason = archive.ReadImage(image.data(), image.size());
    size_t length = 0;
    if (reason)
      wrong += reason != noMemory || archive.EntryCount() != 0;
    else
      wrong += archive.EntryCount() != 3 || !archive.Find("sub/five5", &length) || length != 5;
  });
  // Without this the test would also pass if no allocation had failed. At least four must have.
  EXPECT_GT(failures, 3);
  EXPECT_EQ(wrong, 0);
}

// Corrupt images: each gives its reason and never a read outside the image.
struct Corrupt {
  const char* what;
  std::string bytes;
  const char* reason;
};

std::vector<Corrupt> CorruptArchives() {
  std::string good = SmallArchive();
  // The member runs from 1 to 4 in a data block of 3 bytes.
  std::string pastData = Header(1, 12, 3) + Entry(1, 3, "abc", 12) + "xyz";
  // The name fills the 12-byte directory to its end with no zero byte, so a reader that went on
  // looking for one would run into the data.
  std::string unterminated = Header(1, 12, 3) + LE32(0) + LE32(3) + "abcd" + "xyz";
  // The header counts two entries, but 12 bytes hold just the one.
  std::string entryPastDirectory = Header(2, 12, 3) + Entry(0, 3, "abc", 12) + "xyz";
  return {
      {"bad magic", Header(0, 0, 0, "UFFX"), "Incorrect file type"},
      {"version 1", Header(0, 0, 0, "UFFL", 1), "Version not supported"},
      {"truncated header", good.substr(0, 13), "Could not write the correct number of bytes"},
      {"truncated data", good.substr(0, good.size() - 1), "Could not write the correct number of bytes"},
      {"huge directory", Header(0, 0x7FFFFFF0, 0), "Could not write the correct number of bytes"},
      {"negative count", Header(0xFFFFFFFF, 0, 0), "Incorrect file type"},
      {"entry past the data", pastData, "Incorrect file type"},
      {"unterminated name", unterminated, "Incorrect file type"},
      {"more entries than the directory holds", entryPastDirectory, "Incorrect file type"},
  };
}

TEST(FastFileImage, CorruptImagesAreRefusedWithTheirReason) {
  for (const Corrupt& c : CorruptArchives()) {
    FFHeaderI archive;
    const char* reason = archive.ReadImage(c.bytes.data(), c.bytes.size());
    EXPECT_STREQ(reason, c.reason) << c.what;
    // A refused image must leave no entries, even when the first of them was good.
    EXPECT_EQ(archive.EntryCount(), 0) << c.what;
  }
}

TEST_F(FastFiles, CorruptArchivesEndTheProgramWithTheArchiveError) {
  // Two index lines, so that a corrupt archive and an absent one can each be reached by a lookup
  // of their own.
  Index("graphics/;bad.ffl\nsound/;missing.ffl\n");
  for (const Corrupt& c : CorruptArchives()) {
    Put("fastfile/bad.ffl", c.bytes);
    // The number is the system error in eight hex digits, 0 for a file that was read but is wrong
    // inside. The path and the reason follow each other with nothing between them.
    std::string expected = "----------ERROR:00000000-----------\n\nfastfile/bad.ffl" + std::string(c.reason) + "\n\n";
    EXPECT_EXIT(ffFindFile("graphics/x", nullptr), ::testing::ExitedWithCode(1), ::testing::HasSubstr(expected))
        << c.what;
  }
  // A missing file does have a system error: ENOENT, which is 2, and its text takes the place of
  // the reason.
  EXPECT_EXIT(ffFindFile("sound/x", nullptr), ::testing::ExitedWithCode(1),
              ::testing::HasSubstr("----------ERROR:00000002-----------\n\nfastfile/missing.ffl" +
                                   std::string(std::strerror(ENOENT)) + "\n\n"));
}

TEST_F(FastFiles, IndexLines) {
  // Six lines give four entries: the comment and the line without a prefix are dropped. The
  // carriage return must not end up in the archive name, and the last line counts although it has
  // no newline.
  Index("# comment\n;no prefix\nSound\\;snd.ffl\r\ngraphics/;gfx.ffl\nfolder/\nlast");
  std::vector<FFileDesc> index;
  for (int i = 0; i < ffIndexCount(); ++i) index.push_back(ffIndexEntry(i));
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0].Prefix, "Sound\\");
  EXPECT_EQ(index[0].PrefixLength, 6);
  EXPECT_EQ(index[0].ArchivePath, "fastfile/snd.ffl");
  EXPECT_EQ(index[1].ArchivePath, "fastfile/gfx.ffl");
  EXPECT_EQ(index[2].Prefix, "folder/");
  // A line that names no archive is left with the bare folder as its path.
  EXPECT_EQ(index[2].ArchivePath, "fastfile/");
  // A line with no separator keeps its entry but has a prefix length of 0, and the lookup below
  // shows that it leads to no file.
  EXPECT_EQ(index[3].PrefixLength, 0);
  EXPECT_EQ(Find("last"), "<null>");
}

TEST_F(FastFiles, NoIndexMeansEveryLookupFails) {
  Index("graphics/;gfx.ffl\n");
  // A missing index makes ffInit return 0, while an empty one is a success with no lines. After
  // the empty one the earlier graphics/ line must be gone, so the lookup fails without trying to
  // load gfx.ffl.
  fs::remove(dir / "fastfile/ffinfo.txt");
  EXPECT_EQ(ffInit("fastfile/ffinfo.txt", "fastfile/"), 0);
  Put("fastfile/ffinfo.txt", "");
  ASSERT_EQ(ffInit("fastfile/ffinfo.txt", "fastfile/"), 1);
  EXPECT_EQ(Find("graphics/a"), "<null>");
  EXPECT_EQ(ffLoadedArchiveCount(), 0);
}

TEST_F(FastFiles, LookupsLoadAnArchiveOnceAndIgnoreCase) {
  Put("fastfile/gfx.ffl", Archive({{"graphics/dot", "D"}, {"menu/back", "M"}}));
  Put("fastfile/snd.ffl", Archive("sound/beep.wav", "B"));
  Index("graphics/;gfx.ffl\nsound/;snd.ffl\nmenu/;GFX.ffl\n");
  // The messages may go to standard error or to the log file, so Diagnostics joins the two before
  // they are searched.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Find("GRAPHICS/DOT"), "D");
  EXPECT_EQ(ffLoadedArchiveCount(), 1);
  // The third line names the same archive: its files come from the one already loaded.
  EXPECT_EQ(Find("menu/back"), "M");
  EXPECT_EQ(Find("menu/none"), "<null>");
  EXPECT_EQ(ffLoadedArchiveCount(), 1);
  EXPECT_EQ(Find("Sound/Beep.WAV"), "B");
  EXPECT_EQ(ffLoadedArchiveCount(), 2);
  // Loading the second archive must not have disturbed the first.
  EXPECT_EQ(Find("graphics/dot"), "D");
  std::string log = Diagnostics(testing::internal::GetCapturedStderr());
  EXPECT_NE(log.find("Loaded FastFile: fastfile/gfx.ffl\n(for directory: graphics/)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Loaded FastFile: fastfile/snd.ffl\n(for directory: sound/)\n"), std::string::npos) << log;
  // A load message with the third line's spelling would mean the same archive had been loaded
  // twice.
  EXPECT_EQ(log.find("Loaded FastFile: fastfile/GFX.ffl"), std::string::npos) << log;
}

TEST_F(FastFiles, UnloadAllButKeptKeepsUpperCasePrefixes) {
  Put("fastfile/keep.ffl", Archive("Sound/a", "K"));
  Put("fastfile/drop.ffl", Archive("graphics/b", "G"));
  Index("Sound/;keep.ffl\ngraphics/;drop.ffl\n");
  // The address is kept so that it can be compared after the unload, where an equal one shows that
  // the block stayed in place.
  const void* kept = ffFindFile("sound/a", nullptr);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(ffFindFile("graphics/b", nullptr), nullptr);
  _FFile* open = ffopen("graphics/b", "rb");
  ASSERT_NE(open, nullptr);

  testing::internal::CaptureStderr();
  // The return value is the number of subfiles still open, here the one in the archive being
  // dropped. The index spells Sound/ with a capital and graphics/ without, which decides which of
  // them stays.
  EXPECT_EQ(ffUnloadAllButKept(), 1);
  EXPECT_EQ(ffLoadedArchiveCount(), 1);
  EXPECT_EQ(ffFindFile("SOUND/A", nullptr), kept);  // same block: not reloaded
  EXPECT_EQ(ffLoadedArchiveCount(), 1);
  EXPECT_EQ(Find("graphics/b"), "G");  // loaded again
  EXPECT_EQ(ffLoadedArchiveCount(), 2);
  // Zero this time, because the partial unload already closed the open subfile.
  EXPECT_EQ(ffUnloadAll(), 0);
  EXPECT_EQ(ffLoadedArchiveCount(), 0);
  std::string log = Diagnostics(testing::internal::GetCapturedStderr());
  for (const char* line : {"Unloading almost all fastfiles: 1 subfile(s) still open", "Keeping 1 fastfile(s)",
                           "Loaded FastFile: fastfile/drop.ffl\n(for directory: graphics/)\n",
                           "Unloading all fastfiles: 0 subfile(s) still open"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(ffclose(open), -1);  // closed by the unload already
}

TEST_F(FastFiles, SubfileReadsAndSeeks) {
  Put("fastfile/gfx.ffl", Archive("graphics/text", "0123456789"));
  Index("graphics/;gfx.ffl\n");
  errno = 0;
  EXPECT_EQ(ffopen("graphics/none", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // The name exists, so these two are refused for their modes; "rb" opens the same file below.
  EXPECT_EQ(ffopen("graphics/text", "r"), nullptr);
  EXPECT_EQ(ffopen("graphics/text", "wb"), nullptr);

  _FFile* f = ffopen("GRAPHICS/TEXT", "rb");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  EXPECT_EQ(ffread(buf, 4, f), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f->Flags & FFILE_FLAG_EOF, 0u);
  // Asking for 16 with 6 left gives those 6 and sets the end flag. The earlier read of 4 stopped
  // short of the end and left it clear.
  EXPECT_EQ(ffread(buf, 16, f), 6u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_NE(f->Flags & FFILE_FLAG_EOF, 0u);
  EXPECT_EQ(ffread(buf, 1, f), 0u);

  // The rows run in order and each starts from the position the one before it left. Targets from 0
  // to 10 are allowed, the end included. From 7, moving by 4 would give 11 and by -8 would give
  // -1, so both fail and the position stays 7. The LONG_MAX and LONG_MIN rows need a range check
  // that does not overflow.
  struct Case {
    long offset;
    int whence;
    int result;
    int error;
    size_t position;
  } cases[] = {
      {0, SEEK_SET, 0, 0, 0},       {10, SEEK_SET, 0, 0, 10},  {11, SEEK_SET, 1, EDOM, 10},
      {-1, SEEK_SET, 1, EDOM, 10},  {-10, SEEK_END, 0, 0, 0},  {1, SEEK_END, 1, EDOM, 0},
      {-11, SEEK_END, 1, EDOM, 0},  {0, SEEK_END, 0, 0, 10},   {-3, SEEK_CUR, 0, 0, 7},
      {4, SEEK_CUR, 1, EDOM, 7},    {-8, SEEK_CUR, 1, EDOM, 7}, {3, SEEK_CUR, 0, 0, 10},
      {0, 7, 1, EINVAL, 10},        {LONG_MAX, SEEK_CUR, 1, EDOM, 10}, {LONG_MIN, SEEK_END, 1, EDOM, 10},
  };
  for (const Case& c : cases) {
    // The end flag is set beforehand to show both outcomes: a good seek clears all flags, a failed
    // one keeps this flag and adds the error flag.
    f->Flags = FFILE_FLAG_EOF;
    errno = 0;
    EXPECT_EQ(ffseek(f, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    EXPECT_EQ(errno, c.error) << c.offset << " " << c.whence;
    EXPECT_EQ(f->Position, c.position);
    // Position and remaining bytes must add up to the file's 10 after every seek, failed ones
    // included.
    EXPECT_EQ(f->Remaining, 10 - c.position);
    if (c.result == 0) {
      EXPECT_EQ(f->Flags, 0u);
    } else {
      EXPECT_EQ(f->Flags, (unsigned)(FFILE_FLAG_EOF | FFILE_FLAG_ERROR));
    }
  }
  // The last row left the position at 10 with the error flag set; a good seek makes the file
  // readable again.
  ffseek(f, 7, SEEK_SET);
  EXPECT_EQ(ffread(buf, 3, f), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");

  _FFile* second = ffopen("graphics/text", "rb");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ffclose(second), 0);
  // A second close of the same subfile is answered with -1 rather than closing anything again.
  EXPECT_EQ(ffclose(second), -1);
  // The first subfile, f, was left open on purpose and is the one counted here.
  EXPECT_EQ(ffUnloadAll(), 1);
}

}  // namespace
