// The game-data directory and the game-file layer.
#include "win95/gamefiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Paths relative to a data directory, one in each of three folders. A directory counts as game
// data only when all of them are there.
const char* const Markers[] = {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"};

// The markers are written empty, which is enough because the directory check accepts them on their
// presence alone. The folder has to exist before a file can be written into it.
void MakeGameData(const std::string& dir) {
  for (const char* m : Markers) {
    fs::create_directories(fs::path(dir + "/" + m).parent_path());
    kez_test::WriteFile(dir + "/" + m, "");
  }
}

void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  kez_test::WriteFile(path, bytes);
}

// Reads from the current position to the end and leaves the stream open for the caller. Each block
// is appended by its length, so zero bytes in the file are kept.
std::string ReadAll(FILE* f) {
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// A game-data directory set up as the program's own data and user directory.
class GameFiles : public ::testing::Test {
 protected:
  // The markers must be in place before InitGameDirectories is called, since a directory without
  // them is not accepted. The variable is cleared so that a setting in the shell running the tests
  // cannot steer the choice away from the temporary directory.
  void SetUp() override {
    unsetenv("KEZ_DATA");
    MakeGameData(dir.path());
    InitGameDirectories("nightspire", dir.path().c_str());
  }
  // The contents of a game file opened for reading, or "<null>".
  std::string Open(const char* name, int location = FILELOC_DATA_THEN_USER) {
    FILE* f = GameFile_Open(name, FILEMODE_READONLY, location);
    // A file that cannot be opened gets a text of its own, so it is not mistaken for an empty one.
    if (!f) return "<null>";
    std::string s = ReadAll(f);
    GameFile_Close(f);
    return s;
  }
  // The framework builds a new fixture for each test, so each starts from a directory of its own
  // and sees no files of another test.
  kez_test::TempDir dir;
};

// The candidates are tried in the order of the arguments: kez, opt, base, the folder of argv0,
// then the entries of path. The first two are explicit: if either is given and is not valid, the
// answer is false with that directory reported. The others are passed over when invalid.
TEST(GameDirChoice, CandidatesInOrderAndExplicitChoicesNeverFallBack) {
  kez_test::TempDir t;
  std::string kez = t / "kez", opt = t / "opt", base = t / "base", argvDir = t / "argv", onPath = t / "path";
  for (const std::string& d : {kez, opt, base, argvDir, onPath}) MakeGameData(d);
  std::string bad = t / "bad";
  // This directory exists but holds no markers, so it is refused for its contents and not for
  // being absent.
  fs::create_directories(bad);
  std::string prog = argvDir + "/nightspire";
  std::string path = bad + ":" + onPath;
  // The table below keeps pointers into these strings, so they need names that live as long as it
  // does and cannot be built inside the braces.
  std::string optSlash = opt + "/", baseSlashes = base + "//", backslashProg = argvDir + "\\nightspire",
              badProg = bad + "/nightspire";
  // An empty kez still counts as a choice and fails. The slash on opt is kept, while the slashes
  // on base are removed. A program name without a folder is looked for along path, where the
  // invalid first entry is skipped.
  struct Case {
    const char *kez, *opt, *base, *argv0, *path;
    bool ok;
    std::string chosen;
  } cases[] = {
      {kez.c_str(), opt.c_str(), base.c_str(), prog.c_str(), path.c_str(), true, kez},
      {bad.c_str(), opt.c_str(), base.c_str(), prog.c_str(), path.c_str(), false, bad},
      {"", nullptr, base.c_str(), prog.c_str(), path.c_str(), false, ""},
      {nullptr, opt.c_str(), base.c_str(), prog.c_str(), path.c_str(), true, opt},
      {nullptr, bad.c_str(), base.c_str(), prog.c_str(), path.c_str(), false, bad},
      {nullptr, optSlash.c_str(), nullptr, nullptr, nullptr, true, opt + "/"},
      {nullptr, nullptr, baseSlashes.c_str(), prog.c_str(), path.c_str(), true, base},
      {nullptr, nullptr, bad.c_str(), prog.c_str(), path.c_str(), true, argvDir},
      {nullptr, nullptr, nullptr, backslashProg.c_str(), nullptr, true, argvDir},
      {nullptr, nullptr, bad.c_str(), "nightspire", path.c_str(), true, onPath},
      {nullptr, nullptr, nullptr, badProg.c_str(), bad.c_str(), false, bad},
  };
  for (const Case& c : cases) {
    std::string chosen;
    EXPECT_EQ(GameDir_ChooseDataDirectory(c.kez, c.opt, c.base, c.argv0, c.path, chosen), c.ok)
        << (c.kez ? c.kez : "-") << " " << (c.opt ? c.opt : "-") << " " << (c.argv0 ? c.argv0 : "-");
    // The chosen directory is checked after a failure as well, so the caller can name the one that
    // was refused.
    EXPECT_EQ(chosen, c.chosen);
  }
}

TEST(GameDirChoice, EveryMarkerIsRequired) {
  // The folders are listed beside their files: removing a folder takes its marker with it, while
  // removing the file leaves an empty folder, and both must be refused.
  const char* const all[] = {"kez_huds", "kez_huds/ozrak.lof", "kez_lofs", "kez_lofs/temple.lof", "fastfile",
                             "fastfile/ffinfo.txt"};
  for (const char* missing : all) {
    // A new directory for each round, so exactly one thing is missing each time.
    kez_test::TempDir t;
    MakeGameData(t.path());
    fs::remove_all(t / missing);
    EXPECT_FALSE(GameDir_IsValidDataDirectory(t.path())) << missing;
  }
  kez_test::TempDir t;
  MakeGameData(t.path());
  EXPECT_TRUE(GameDir_IsValidDataDirectory(t.path()));
  EXPECT_FALSE(GameDir_IsValidDataDirectory(""));
}

TEST_F(GameFiles, StartUpSetsBothDirectoriesAndDeletesTheDiagnosticLog) {
  Put(dir / "dx_error.log", "old");
  // SetUp has already run this once, before the log existed. The second call is the one that finds
  // the old log and deletes it.
  InitGameDirectories("nightspire", dir.path().c_str());
  EXPECT_STREQ(GameDir_DataPath(), dir.path().c_str());
  EXPECT_STREQ(GameDir_UserPath(), dir.path().c_str());
  EXPECT_FALSE(fs::exists(dir / "dx_error.log"));
  EXPECT_STREQ(GameDir_GraphicsPrefix, "graphics/");
  EXPECT_STREQ(GameDir_SoundPrefix, "sound/");
}

// Backslashes and colons both become slashes, and the name ends at the first carriage return or
// line feed, so a line read from a text file can be used as it is. Letter case changes only when
// asked for.
TEST(GameFileBuildPath, SeparatorsLineEndsAndLowerCase) {
  struct Case {
    const char* name;
    int lower;
    const char* path;
  } cases[] = {
      {"SOUND\\Foo.WAV", 0, "d/SOUND/Foo.WAV"},
      {"SOUND\\Foo.WAV", 1, "d/sound/foo.wav"},
      {"a:b/c\\D", 1, "d/a/b/c/d"},
      {"name.txt\nrest", 0, "d/name.txt"},
      {"Name.TXT\r\n", 1, "d/name.txt"},
  };
  for (const Case& c : cases) {
    char* p = GameFile_BuildPath(c.name, "d", c.lower);
    EXPECT_STREQ(p, c.path) << c.name;
    // The path is allocated for the caller, who releases it with free.
    std::free(p);
  }
}

TEST_F(GameFiles, NamesAreTriedAsGivenThenLowerCasedThenWithoutRegardToCase) {
  // Two files whose names differ only in case lie side by side, which needs a case-sensitive file
  // system. Their contents tell which of the lookups found the file.
  Put(dir / "SOUND/Foo.WAV", "as given");
  Put(dir / "sound/foo.wav", "lower");
  Put(dir / "sound/only.wav", "only lower");
  Put(dir / "Graphics/Menu/Title.BMP", "mixed");
  Put(dir / "text/line.txt", "line");
  struct Case {
    const char* name;
    const char* contents;
  } cases[] = {
      {"SOUND\\Foo.WAV", "as given"},
      {"sound/foo.wav", "lower"},
      {"SOUND\\ONLY.WAV", "only lower"},
      {"graphics/menu/title.bmp", "mixed"},
      {"GRAPHICS:MENU:TITLE.bmp", "mixed"},
      {"text/line.txt\n", "line"},
      {"text/missing.txt", "<null>"},
      {"text", "<null>"},  // a directory is not a file
  };
  for (const Case& c : cases) EXPECT_EQ(Open(c.name), c.contents) << c.name;
  // Each location on its own makes the same search, not just the combined one.
  EXPECT_EQ(Open("graphics/menu/title.bmp", FILELOC_DATA), "mixed");
  EXPECT_EQ(Open("graphics/menu/title.bmp", FILELOC_USER), "mixed");
}

TEST_F(GameFiles, WritingNeedsTheUserLocationAndAKnownMode) {
  // Writing is refused for the data location, even when the user location is allowed beside it,
  // and so is the mode value 3. A refused open must not leave a file behind.
  EXPECT_EQ(GameFile_Open("out.txt", FILEMODE_WRITEONLY, FILELOC_DATA), nullptr);
  EXPECT_EQ(GameFile_Open("out.txt", FILEMODE_APPEND, FILELOC_DATA_THEN_USER), nullptr);
  EXPECT_EQ(GameFile_Open("out.txt", 3, FILELOC_USER), nullptr);
  EXPECT_FALSE(fs::exists(dir / "out.txt"));

  FILE* f = GameFile_Open("out.txt", FILEMODE_WRITEONLY, FILELOC_USER);
  ASSERT_NE(f, nullptr);
  std::fputs("one", f);
  GameFile_Close(f);
  f = GameFile_Open("out.txt", FILEMODE_APPEND, FILELOC_USER);
  ASSERT_NE(f, nullptr);
  std::fputs("two", f);
  GameFile_Close(f);
  EXPECT_EQ(kez_test::ReadFile(dir / "out.txt"), "onetwo");

  // Opening for reading and writing empties the file first: after "onetwo" only the "3" is left.
  f = GameFile_Open("out.txt", FILEMODE_READWRITE, FILELOC_USER);
  ASSERT_NE(f, nullptr);
  std::fputs("3", f);
  // The C library requires a reposition or a flush between writing to a stream and reading from
  // it.
  std::rewind(f);
  EXPECT_EQ(ReadAll(f), "3");
  GameFile_Close(f);

  // A mixed-case folder on disk takes files written under its lower-case name.
  fs::create_directories(dir / "User_Profiles");
  f = GameFile_Open("user_profiles/p.prf", FILEMODE_WRITEONLY, FILELOC_USER);
  ASSERT_NE(f, nullptr);
  GameFile_Close(f);
  EXPECT_TRUE(fs::exists(dir / "User_Profiles/p.prf"));
}

// A replace writes its temporary file beside the file it replaces and
// renames it over that same file, wherever the name matched only without
// regard to case; failures keep the old file and leave no temporary one.
TEST_F(GameFiles, ReplaceWritesBesideTheFileItReplaces) {
  // The whole sequence for a replace: begin, write to the stream it returned, then end with the
  // same name and that stream. Failing to begin and failing to end both count as false.
  auto Replace = [](const char* name, const char* bytes) {
    FILE* f = GameFile_BeginReplace(name);
    if (!f) return false;
    std::fputs(bytes, f);
    return GameFile_EndReplace(name, f);
  };
  // The full set of names in a folder, so that a temporary file left behind shows up as an extra
  // entry.
  auto Listing = [&](const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / folder)) names.insert(e.path().filename().string());
    return names;
  };
  fs::create_directories(dir / "User_Profiles");
  ASSERT_TRUE(Replace("user_profiles/p.prf", "first"));
  EXPECT_EQ(Listing("User_Profiles"), std::set<std::string>{"p.prf"});
  EXPECT_EQ(kez_test::ReadFile(dir / "User_Profiles/p.prf"), "first");

  // An existing file found under another letter case is the one replaced.
  Put(dir / "User_Profiles/Q.PRF", "old");
  // The file keeps its own spelling Q.PRF. A second file named q.prf in the listing would mean
  // that the rename used the requested name instead of the one found.
  ASSERT_TRUE(Replace("USER_PROFILES/q.prf", "second"));
  EXPECT_EQ(Listing("User_Profiles"), (std::set<std::string>{"p.prf", "Q.PRF"}));
  EXPECT_EQ(kez_test::ReadFile(dir / "User_Profiles/Q.PRF"), "second");

  // No folder to write into, or a name leaving the directory: nothing begins.
  EXPECT_EQ(GameFile_BeginReplace("missing/p.prf"), nullptr);
  EXPECT_EQ(GameFile_BeginReplace("../p.prf"), nullptr);
  // The rename fails (a folder that is not empty holds the name).
  fs::create_directories(dir / "User_Profiles/Busy/inside");
  // The name matches the folder Busy without regard to case, and a file cannot be renamed over a
  // folder with something in it. The failure comes only at the end, after the bytes were written,
  // so the listing must show the temporary file gone.
  EXPECT_FALSE(Replace("user_profiles/busy", "x"));
  EXPECT_EQ(Listing("User_Profiles"), (std::set<std::string>{"p.prf", "Q.PRF", "Busy"}));
  // A stream that was not begun as a replace is refused.
  FILE* other = std::tmpfile();
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(GameFile_EndReplace("user_profiles/p.prf", other));
  EXPECT_EQ(kez_test::ReadFile(dir / "User_Profiles/p.prf"), "first");
}

TEST_F(GameFiles, NamesLeavingTheGameDirectoriesAreRefused) {
  Put(dir / "inside.txt", "in");
  // The file really exists next to the temporary directory, so a refusal cannot be explained by a
  // missing file. Its name contains that of the directory, which keeps two runs at the same time
  // apart.
  kez_test::WriteFile(fs::path(dir.path()).parent_path().string() + "/outside_" +
                          fs::path(dir.path()).filename().string(),
                      "out");
  std::string outside = "../outside_" + fs::path(dir.path()).filename().string();
  // Parent references are written with each of the three separators, and one is hidden behind a
  // real folder name, so the check has to see the name after the separators are unified. Absolute
  // names are refused in both spellings.
  const std::string names[] = {outside, "a/../../x", "..\\inside.txt", "sub:..:inside.txt", "/etc/passwd",
                               "\\etc\\passwd"};
  // Each function reports refusal in its own way: a null pointer, -1, or attributes of 0.
  for (const std::string& n : names) {
    EXPECT_EQ(GameFile_Open(n.c_str(), FILEMODE_READONLY, FILELOC_DATA_THEN_USER), nullptr) << n;
    EXPECT_EQ(GameFile_Open(n.c_str(), FILEMODE_WRITEONLY, FILELOC_USER), nullptr) << n;
    EXPECT_EQ(GameFile_Delete(n.c_str()), -1) << n;
    EXPECT_EQ(GameDir_Create(n.c_str()), -1) << n;
    EXPECT_EQ(GameFile_GetAttributes(n.c_str(), FILELOC_DATA_THEN_USER), 0u) << n;
    EXPECT_EQ(GameDir_OpenScan(n.c_str(), "*", FILELOC_USER), nullptr) << n;
  }
  // The file lies beside the temporary directory and not in it, so the test removes it itself.
  fs::remove(fs::path(dir.path()).parent_path().string() + "/outside_" + fs::path(dir.path()).filename().string());
  // Dots inside a name are no parent reference.
  Put(dir / "a..b/..c", "dots");
  EXPECT_EQ(Open("a..b/..c"), "dots");
}

TEST_F(GameFiles, DeleteCreateAndAttributes) {
  Put(dir / "Saves/Slot.SAV", "x");
  EXPECT_EQ(GameFile_GetAttributes("saves/slot.sav", FILELOC_DATA), (unsigned)(FILEATTR_EXISTS | FILEATTR_EXISTS2));
  EXPECT_EQ(GameFile_GetAttributes("SAVES", FILELOC_USER),
            (unsigned)(FILEATTR_DIRECTORY | FILEATTR_EXISTS | FILEATTR_EXISTS2));
  EXPECT_EQ(GameFile_GetAttributes("saves/none.sav", FILELOC_DATA_THEN_USER), 0u);
  // This function takes a full path instead of a game name. The value is that of a folder that
  // exists, and 0 means nothing is there.
  EXPECT_EQ(GameFile_PathAttributes((dir / "Saves").c_str()), 0x700u);
  EXPECT_EQ(GameFile_PathAttributes((dir / "nothing").c_str()), 0u);

  EXPECT_EQ(GameFile_Delete("saves/slot.sav"), 0);
  EXPECT_FALSE(fs::exists(dir / "Saves/Slot.SAV"));
  EXPECT_EQ(GameFile_Delete("saves/slot.sav"), -1);

  // The existing folder Saves is found without regard to case, while the new folder keeps the
  // letters it was asked for. Creating it again in another case fails, and missing parents are not
  // created.
  EXPECT_EQ(GameDir_Create("saves/Sub"), 0);
  EXPECT_TRUE(fs::is_directory(dir / "Saves/Sub"));
  EXPECT_EQ(GameDir_Create("saves/sub"), -1);
  EXPECT_EQ(GameDir_Create("missing/sub"), -1);
  // This lookup is exact, unlike the game-file functions: the same name in other letters is not
  // found.
  EXPECT_TRUE(GameDir_HasEntry(dir.path().c_str(), "/Saves/Sub"));
  EXPECT_FALSE(GameDir_HasEntry(dir.path().c_str(), "/Saves/sub"));
}

// A star stands for any run of characters, also an empty one, and a question mark for exactly one.
// The pattern has to cover the whole name: *.prf does not match a.prf.bak, and an empty pattern
// does not match a.
TEST(GameDirPattern, WildcardsAndCase) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"*.prf", "a.prf", true},   {"*.prf", "A.PRF", true},  {"*.prf", "a.prf.bak", false},
      {"*.prf", ".prf", true},    {"?.prf", "ab.prf", false}, {"?.prf", "b.prf", true},
      {"x_?.sav", "x_3.sav", true}, {"x_?.sav", "x_.sav", false}, {"*", "", true},
      {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false}, {"", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(GameDir_MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(GameFiles, ScansYieldMatchingEntriesDataFirstAndNeverDotEntries) {
  Put(dir / "user_profiles/a.prf", "a");
  Put(dir / "user_profiles/B.PRF", "b");
  Put(dir / "user_profiles/c.txt", "c");
  fs::create_directories(dir / "user_profiles/d.prf");

  // Turns a scan into names that carry their properties: a slash for a folder and an @ for an
  // entry with a modification time. It closes the scan, so each scan is used once, and sorts the
  // names because a directory is read in no fixed order.
  auto list = [](GameDirScan* scan) {
    std::vector<std::string> names;
    while (const GameDirEntry* e = GameDir_NextEntry(scan)) {
      names.push_back(std::string(e->Name) + (e->Attributes & FILEATTR_DIRECTORY ? "/" : "") +
                      (e->ModificationTime ? "@" : ""));
      EXPECT_EQ(e->Attributes & 0x600u, 0x600u);
    }
    GameDir_CloseScan(scan);
    std::sort(names.begin(), names.end());
    return names;
  };
  // A slash after the folder name is accepted and the pattern ignores case, so B.PRF is found.
  // Folders are matched like files.
  GameDirScan* scan = GameDir_OpenScan("user_profiles/", "*.prf", FILELOC_USER);
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(list(scan), (std::vector<std::string>{"B.PRF@", "a.prf@", "d.prf/@"}));

  // Entries from the data location carry no time, so the @ is missing here. The pattern * would
  // match . and .. too, so their absence shows that they are left out.
  scan = GameDir_OpenScan("USER_PROFILES", "*", FILELOC_DATA);
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(list(scan), (std::vector<std::string>{"B.PRF", "a.prf", "c.txt", "d.prf/"}));

  // Both listings of the same folder: the data entries (no time) then the user entries.
  scan = GameDir_OpenScan("user_profiles", "?.txt", FILELOC_DATA_THEN_USER);
  ASSERT_NE(scan, nullptr);
  const GameDirEntry* e = GameDir_NextEntry(scan);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ModificationTime, 0);
  e = GameDir_NextEntry(scan);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->ModificationTime, 0);
  EXPECT_EQ(GameDir_NextEntry(scan), nullptr);
  // Asking again after the end must go on giving null.
  EXPECT_EQ(GameDir_NextEntry(scan), nullptr);
  EXPECT_EQ(GameDir_CloseScan(scan), 0);

  EXPECT_EQ(GameDir_OpenScan("no_such_folder", "*", FILELOC_DATA_THEN_USER), nullptr);
  EXPECT_EQ(GameDir_CloseScan(nullptr), -1);
}

TEST_F(GameFiles, LoadFileToMemoryEndsWithAZeroAndRefusesEmptyFiles) {
  Put(dir / "Credits.TXT", "abc");
  Put(dir / "empty.txt", "");
  size_t length = 0;
  char* block = (char*)LoadFileToMemory("credits.txt", &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 3u);
  // Four bytes are compared, one more than the reported length, to see the zero after the
  // contents. The expected text needs its length given, or it would stop at that zero.
  EXPECT_EQ(std::string(block, 4), std::string("abc\0", 4));
  FreeLoadedFile("credits.txt", block);
  FreeLoadedFile("credits.txt", nullptr);
  EXPECT_EQ(LoadFileToMemory("empty.txt"), nullptr);
  EXPECT_EQ(LoadFileToMemory("missing.txt"), nullptr);
  // A missing or empty file gives null without being counted as a failed allocation.
  EXPECT_EQ(AllocationFailed, 0);
}

// A slash goes between the two parts unless the start is empty or already ends in a separator, or
// the name begins with a dot, which makes it an extension. The result is the new length. Two zeros
// follow the text, so dir/x needs 5 + 2 = 7 bytes; if they do not fit, the answer is -1.
TEST(AppendPathName, SeparatorRulesAndBounds) {
  struct Case {
    const char *start, *name;
    size_t size;
    int length;
    const char* result;
  } cases[] = {
      {"dir", ".lof", 100, 7, "dir.lof"},
      {"dir/", "x", 100, 5, "dir/x"},
      {"dir\\", "x", 100, 5, "dir\\x"},
      {"", "x", 100, 1, "x"},
      {"kez_lofs", "temple", 100, 15, "kez_lofs/temple"},
      {"dir", "x", 7, 5, "dir/x"},   // exactly room for both zeros
      {"dir", "x", 6, -1, "dir"},    // one byte short: unchanged
      {"dir", ".lof", 8, -1, "dir"},
  };
  for (const Case& c : cases) {
    char buffer[100];
    // The filling makes the second zero checkable: it can only be there if the function wrote it.
    std::memset(buffer, 'Z', sizeof buffer);
    std::strcpy(buffer, c.start);
    EXPECT_EQ(AppendPathName(buffer, c.size, c.name), c.length) << c.start << "+" << c.name;
    EXPECT_STREQ(buffer, c.result);
    if (c.length >= 0) {
      EXPECT_EQ(buffer[c.length + 1], 0);
    }
  }
  // The search for the end of the text must stop at the given size, and without an end there is no
  // place to append.
  char full[3] = {'a', 'b', 'c'};  // no terminator inside the buffer
  EXPECT_EQ(AppendPathName(full, sizeof full, "x"), -1);
}

TEST(BmpFile, LittleEndianWriters) {
  kez_test::TempDir t;
  FILE* f = std::fopen((t / "b").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Only the low eight bits of the value are written, so 0x1AB leaves the byte 0xAB.
  BmpFile_PutByte(0x1AB, f);
  BmpFile_PutInt16(0x1234, f);
  BmpFile_PutInt32(0xDEADBEEF, f);
  // The stream is closed before the file is read back, so that all buffered bytes are on disk.
  std::fclose(f);
  // One, two and four bytes make seven, with the lowest byte of each number first.
  EXPECT_EQ(kez_test::ReadFile(t / "b"), std::string("\xAB\x34\x12\xEF\xBE\xAD\xDE", 7));
}

}  // namespace
