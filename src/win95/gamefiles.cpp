/*
 * Turns game-relative names into real paths under a data root and a user root, and opens,
 * replaces, deletes, lists and loads files there. Nearly all lookups funnel through TryUnderRoot,
 * which hands a caller's small function one candidate path after another until one succeeds, so
 * the operation itself is the test for existence. InitGameDirectories has to run first, because an
 * empty root refuses every lookup. Replaces are kept in a shared pending list between begin and
 * end, and a directory scan owns its open listings until they run out or the scan is closed.
 */
#include "win95/gamefiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "win95/fail.h"
#include "win95/logfile.h"
#include "win95/mem.h"

const char* GameDir_GraphicsPrefix = "graphics/";
const char* GameDir_SoundPrefix = "sound/";
// Raised by LoadFileToMemory and not lowered again here, so it tells that some load ran out of
// memory, not that the latest one did.
int AllocationFailed = 0;

// Both are set once by InitGameDirectories; empty until then, and nothing
// opens while they are.
static std::string DataDirectory;
static std::string UserDirectory;

// The pointer leads into the static string, so it holds only until InitGameDirectories assigns
// that string again.
const char* GameDir_DataPath() { return DataDirectory.c_str(); }
const char* GameDir_UserPath() { return UserDirectory.c_str(); }

// ---------------------------------------------------------------------------
// Names and paths

// The name with every separator made '/', cut at the first line end.
static std::string NormaliseName(const char* name, bool lowerCase) {
  std::string out;
  for (const char* p = name; *p && *p != '\r' && *p != '\n'; ++p) {
    char c = *p;
    // Drive-style colons count as separators too: with lowerCase set, "Sound\Hud:A.WAV" becomes
    // "sound/hud/a.wav".
    if (c == '/' || c == ':' || c == '\\')
      c = '/';
    else if (lowerCase)
      c = (char)std::tolower((unsigned char)c);
    // The cast to unsigned char above matters because tolower is undefined for negative values,
    // which plain char can hold for bytes past 127.
    out += c;
  }
  return out;
}

// The caller owns the block and releases it with free; null means malloc failed.
char* GameFile_BuildPath(const char* name, const char* directory, int lowerCase) {
  std::string path = std::string(directory) + "/" + NormaliseName(name, lowerCase != 0);
  char* out = (char*)std::malloc(path.size() + 1);
  if (out) std::memcpy(out, path.c_str(), path.size() + 1);
  return out;
}

// Empty components are dropped, so doubled and trailing slashes do no harm: "a//b/" gives "a" and
// "b". At the end start becomes size + 1, which stops the loop.
static std::vector<std::string> SplitComponents(const std::string& normalised) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= normalised.size()) {
    size_t end = normalised.find('/', start);
    if (end == std::string::npos) end = normalised.size();
    if (end > start) parts.push_back(normalised.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Judges the text alone and does not touch the disk. Only a whole component equal to ".." is
// refused, so "a..b" passes while "a\..\b" does not. An empty name passes and stands for the root
// itself. TryUnderRoot makes no such check, so callers ask here first.
bool GameFile_NameIsSafe(const char* name) {
  if (!name) return false;
  std::string n = NormaliseName(name, false);
  bool safe = n.empty() || n[0] != '/';
  for (const std::string& part : SplitComponents(n))
    if (part == "..") safe = false;
  if (!safe) dx_strf_log("GameFile: refused \"%s\": it leaves the game directories", name);
  return safe;
}

unsigned GameFile_PathAttributes(const char* fullPath) {
  struct stat st;
  if (!fullPath || stat(fullPath, &st) != 0) return 0;
  // A path that can be examined gives a nonzero answer even for a plain file, which lets
  // GameFile_GetAttributes use zero for "not found".
  return FILEATTR_EXISTS | FILEATTR_EXISTS2 | (S_ISDIR(st.st_mode) ? FILEATTR_DIRECTORY : 0);
}

// The two strings are joined with no separator between them, so relativePath must bring its own
// leading '/'.
bool GameDir_HasEntry(const char* directory, const char* relativePath) {
  std::string path = std::string(directory) + relativePath;
  return access(path.c_str(), F_OK) == 0;
}

// Resolves a normalised name below root one component at a time, each
// matched without regard to case when the exact spelling is absent (the
// first match in byte order, so runs repeat). With lastMayBeMissing the
// final component is kept as given when nothing matches (a file to create).
static bool ResolveNoCase(const std::string& root, const std::string& normalised, bool lastMayBeMissing,
                          std::string& out) {
  std::vector<std::string> parts = SplitComponents(normalised);
  std::string path = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string exact = path + "/" + parts[i];
    if (access(exact.c_str(), F_OK) == 0) {
      path = exact;
      continue;
    }
    // Collects the lowest match because readdir gives no fixed order. With both "sound" and
    // "SOUND" on disk and "Sound" asked for, "SOUND" wins, since capitals sort first in bytes. A
    // folder that cannot be opened leaves best empty, the same as no match.
    std::string best;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (!strcasecmp(e->d_name, parts[i].c_str()) && (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0))
          best = e->d_name;
      closedir(d);
    }
    if (best.empty()) {
      // Only the last component may be absent; a missing folder in the middle fails even when a
      // file is to be created.
      if (!(lastMayBeMissing && i + 1 == parts.size())) return false;
      best = parts[i];
    }
    path += "/" + best;
  }
  out = path;
  return true;
}

// Runs attempt on root + name: the name unchanged, lower-cased, then matched
// component by component without regard to case. Answers whether one succeeded.
static bool TryUnderRoot(const std::string& root, const char* name, bool lastMayBeMissing,
                         const std::function<bool(const std::string&)>& attempt) {
  // With an empty root the joined path would start at "/", the top of the file system.
  if (root.empty()) return false;
  std::string asGiven = root + "/" + NormaliseName(name, false);
  if (attempt(asGiven)) return true;
  std::string lower = root + "/" + NormaliseName(name, true);
  // A spelling that has already failed is not tried twice, here or after the case-blind match. The
  // attempt may create or delete something, so the order of spellings decides which path is acted
  // on.
  if (lower != asGiven && attempt(lower)) return true;
  std::string resolved;
  if (!ResolveNoCase(root, NormaliseName(name, false), lastMayBeMissing, resolved)) return false;
  return resolved != asGiven && resolved != lower && attempt(resolved);
}

// The roots a reading location covers, in order.
static std::vector<const std::string*> ReadRoots(int location) {
  // Pointers to the two static strings, so nothing is copied and they outlive the vector.
  // FILELOC_DATA_THEN_USER passes both tests, which puts the data directory first.
  std::vector<const std::string*> roots;
  if (location != FILELOC_USER) roots.push_back(&DataDirectory);
  if (location != FILELOC_DATA) roots.push_back(&UserDirectory);
  return roots;
}

// ---------------------------------------------------------------------------
// Files

FILE* GameFile_Open(const char* name, int mode, int location) {
  if (!GameFile_NameIsSafe(name)) return nullptr;
  FILE* file = nullptr;
  if (mode == FILEMODE_READONLY) {
    auto openForReading = [&](const std::string& path) {
      file = std::fopen(path.c_str(), "rb");
      struct stat st;
      // On Linux fopen can open a directory for reading. Closing it and reporting failure lets the
      // search go on to the next spelling or root instead of stopping at a folder.
      if (file && (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(file);
        file = nullptr;
      }
      return file != nullptr;
    };
    for (const std::string* root : ReadRoots(location))
      if (TryUnderRoot(*root, name, false, openForReading)) return file;
    return nullptr;
  }
  const char* how = mode == FILEMODE_WRITEONLY  ? "wb"
                    : mode == FILEMODE_READWRITE ? "w+"
                    : mode == FILEMODE_APPEND    ? "ab"
                                                 : nullptr;
  // Refuses unknown mode codes, and any writing outside the user directory, before a path is
  // tried.
  if (!how || location != FILELOC_USER) return nullptr;
  auto openForWriting = [&](const std::string& path) { return (file = std::fopen(path.c_str(), how)) != nullptr; };
  TryUnderRoot(UserDirectory, name, true, openForWriting);
  return file;
}

// Uses the same search order as opening for reading but only examines each path. fullPath is
// written just on success.
bool GameFile_FindPath(const char* name, int location, std::string& fullPath) {
  if (!GameFile_NameIsSafe(name)) return false;
  auto isFile = [&](const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    fullPath = path;
    return true;
  };
  for (const std::string* root : ReadRoots(location))
    if (TryUnderRoot(*root, name, false, isFile)) return true;
  return false;
}

void GameFile_Close(FILE* file) {
  if (file) std::fclose(file);
}

// The user file a replace writes: the one the name opens now (in whatever
// letter case it was found), else the name inside its folder as that
// folder was found. Begin and end must agree on it, so it is found once.
static bool ResolveReplaceTarget(const char* name, std::string& target) {
  if (GameFile_FindPath(name, FILELOC_USER, target)) return true;
  // The search above answers false both for a refused name and for a missing file, so the name is
  // checked again before the lookup below.
  if (!GameFile_NameIsSafe(name)) return false;
  // Accepts a path as soon as its folder exists; the file itself need not. This settles the target
  // without creating anything.
  auto inFolder = [&](const std::string& path) {
    size_t cut = path.find_last_of('/');
    struct stat st;
    if (cut == std::string::npos || stat(path.substr(0, cut).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    target = path;
    return true;
  };
  return TryUnderRoot(UserDirectory, name, true, inFolder);
}

// The targets of the replaces under way, by their temporary file.
static std::vector<std::pair<FILE*, std::string>> PendingReplaces;

// The temporary file lies beside its target, so the later rename stays within one folder. The
// stream must be finished with GameFile_EndReplace, which alone removes its pending entry; a plain
// close would leave the entry behind.
FILE* GameFile_BeginReplace(const char* name) {
  std::string target;
  if (!ResolveReplaceTarget(name, target)) return nullptr;
  FILE* temp = std::fopen((target + ".tmp").c_str(), "wb");
  if (temp) PendingReplaces.emplace_back(temp, target);
  return temp;
}

// Counts down only in calls whose real flush succeeded.
static int InjectedWriteFailures;

void GameFile_InjectWriteFailures(int count) { InjectedWriteFailures = count; }

bool GameFile_EndReplace(const char* name, FILE* temp, int* errorOut) {
  if (errorOut) *errorOut = 0;
  if (!temp) return false;
  std::string path;
  for (auto it = PendingReplaces.begin(); it != PendingReplaces.end(); ++it)
    if (it->first == temp) {
      path = it->second;
      // Dropped before the stream is closed, because a later fopen may hand out the same FILE
      // pointer, which must not find an old target. Erasing invalidates the iterator, hence the
      // break.
      PendingReplaces.erase(it);
      break;
    }
  // Flushing first brings out errors of bytes still buffered, such as a full disk, before the
  // target is touched.
  bool ok = std::fflush(temp) == 0 && !std::ferror(temp);
  if (ok && InjectedWriteFailures > 0) {
    --InjectedWriteFailures;
    errno = EIO;
    ok = false;
  }
  // fclose stands on the left of && so that it runs even when ok is already false; the other way
  // round a failed write would leak the stream.
  ok = std::fclose(temp) == 0 && ok;
  int error = ok ? 0 : errno;
  if (path.empty()) {
    Log_Printf("could not save %s: %s", name, "not begun as a replace");
    return false;
  }
  std::string tempPath = path + ".tmp";
  // POSIX rename swaps the new file in as one step, so a reader of the name finds either the old
  // contents or the new, not a half-written file.
  if (ok && std::rename(tempPath.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    std::remove(tempPath.c_str());
    Log_Printf("could not save %s: %s", name, std::strerror(error));
    if (errorOut) *errorOut = error;
  }
  return ok;
}

// A failed unlink moves on to the next spelling, and the first one that succeeds ends the search,
// so at most one file goes.
int GameFile_Delete(const char* name) {
  if (!GameFile_NameIsSafe(name)) return -1;
  auto remove = [](const std::string& path) { return unlink(path.c_str()) == 0; };
  return TryUnderRoot(UserDirectory, name, false, remove) ? 0 : -1;
}

// Makes a single level: the parent folders must exist already, in whatever letter case.
int GameDir_Create(const char* name) {
  if (!GameFile_NameIsSafe(name)) return -1;
  auto make = [](const std::string& path) { return mkdir(path.c_str(), 0777) == 0; };
  return TryUnderRoot(UserDirectory, name, true, make) ? 0 : -1;
}

// Unlike GameFile_Open, a folder counts as found here and ends the search.
unsigned GameFile_GetAttributes(const char* name, int location) {
  if (!GameFile_NameIsSafe(name)) return 0;
  unsigned bits = 0;
  auto examine = [&](const std::string& path) { return (bits = GameFile_PathAttributes(path.c_str())) != 0; };
  for (const std::string* root : ReadRoots(location))
    if (TryUnderRoot(*root, name, false, examine)) return bits;
  return 0;
}

void* LoadFileToMemory(const char* name, size_t* length) {
  FILE* f = GameFile_Open(name, FILEMODE_READONLY, FILELOC_DATA);
  if (!f) return nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // Covers a failed seek or ftell as well as an empty file, since size starts at -1.
  if (size <= 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  // One zero byte past the data, so text readers always find an end.
  void* block = AllocMem((size_t)size + 1);
  if (!block) {
    AllocationFailed = 1;
    std::fclose(f);
    return nullptr;
  }
  bool ok = std::fread(block, 1, (size_t)size, f) == (size_t)size;
  std::fclose(f);
  if (!ok) {
    FreeMem(block);
    return nullptr;
  }
  // Written only on success; after a null answer the caller's length is unchanged.
  if (length) *length = (size_t)size;
  return block;
}

void FreeLoadedFile(const char* name, void* block) { FreeMem(block); }

int AppendPathName(char* buffer, size_t bufferSize, const char* name) {
  size_t len = strnlen(buffer, bufferSize);
  // No terminating zero within bufferSize, so there is no path to append to.
  if (len == bufferSize) return -1;
  bool separator = len > 0 && buffer[len - 1] != '/' && buffer[len - 1] != '\\' && name[0] != '.';
  size_t total = len + (separator ? 1 : 0) + std::strlen(name);
  // Both zeros are counted: "graphics" plus "a.rim" gives 8 + 1 + 5 = 14, which just fits 16
  // bytes, while a name one letter longer is refused. The test comes before the first write, which
  // keeps the buffer unchanged on failure.
  if (total + 2 > bufferSize || total > INT_MAX) return -1;
  if (separator) buffer[len++] = '/';
  std::memcpy(buffer + len, name, total - len);
  buffer[total] = 0;
  buffer[total + 1] = 0;
  return (int)total;
}

// The mask drops the higher bits, so the wider writers can pass shifted values as they are:
// 0x12345678 goes out as 78 56 34 12.
void BmpFile_PutByte(unsigned value, FILE* file) { std::fputc((int)(value & 0xFF), file); }

void BmpFile_PutInt16(unsigned value, FILE* file) {
  BmpFile_PutByte(value, file);
  BmpFile_PutByte(value >> 8, file);
}

void BmpFile_PutInt32(unsigned value, FILE* file) {
  BmpFile_PutInt16(value, file);
  BmpFile_PutInt16(value >> 16, file);
}

// ---------------------------------------------------------------------------
// Directory scans

struct GameDirScan {
  DIR* DataScan = nullptr;
  // The folder as it was actually found, which may differ in case from the one asked for; entry
  // paths are built from it.
  std::string DataScanPath;
  DIR* UserScan = nullptr;
  std::string UserScanPath;
  std::string Pattern;
  // Owns the text that Current.Name points to, which is why a name lasts only until the next
  // entry.
  std::string CurrentName;
  GameDirEntry Current = {};
};

// Greedy matching that goes back only to the latest '*'. On a mismatch that star takes one more
// character and matching resumes behind it: "*.lof" against "a.b.lof" fails at 'b' after the first
// dot, then succeeds from the second. One remembered star is enough, since a later star can absorb
// whatever an earlier one could have.
bool GameDir_MatchPattern(const char* pattern, const char* name) {
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starP = pattern++;
      starN = name;
    } else if (*pattern && (*pattern == '?' || std::tolower((unsigned char)*pattern) == std::tolower((unsigned char)*name))) {
      ++pattern;
      ++name;
    } else if (starP) {
      pattern = starP + 1;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

static DIR* OpenFolderUnder(const std::string& root, const char* folder, std::string& path) {
  DIR* d = nullptr;
  auto open = [&](const std::string& p) {
    d = opendir(p.c_str());
    if (d) path = p;
    return d != nullptr;
  };
  TryUnderRoot(root, folder, false, open);
  return d;
}

// One listing is enough for a scan; a folder missing from the other root is passed over.
GameDirScan* GameDir_OpenScan(const char* folder, const char* pattern, int location) {
  if (!GameFile_NameIsSafe(folder) || !pattern) return nullptr;
  GameDirScan* scan = new GameDirScan;
  if (location != FILELOC_USER) scan->DataScan = OpenFolderUnder(DataDirectory, folder, scan->DataScanPath);
  if (location != FILELOC_DATA) scan->UserScan = OpenFolderUnder(UserDirectory, folder, scan->UserScanPath);
  if (!scan->DataScan && !scan->UserScan) {
    delete scan;
    return nullptr;
  }
  scan->Pattern = pattern;
  return scan;
}

// The next matching name of one listing; closes it at its end.
static bool NextFrom(DIR*& dir, std::string& dirPath, GameDirScan* scan, bool withTime) {
  while (dir) {
    dirent* e = readdir(dir);
    if (!e) {
      closedir(dir);
      // Cleared through the reference so that later calls skip this listing and GameDir_CloseScan
      // does not close it a second time.
      dir = nullptr;
      dirPath.clear();
      return false;
    }
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (!GameDir_MatchPattern(scan->Pattern.c_str(), e->d_name)) continue;
    // Copied, because the next readdir may overwrite the entry.
    scan->CurrentName = e->d_name;
    std::string full = dirPath + "/" + scan->CurrentName;
    scan->Current.Name = scan->CurrentName.c_str();
    scan->Current.Attributes = GameFile_PathAttributes(full.c_str());
    scan->Current.ModificationTime = 0;
    struct stat st;
    if (withTime && stat(full.c_str(), &st) == 0) scan->Current.ModificationTime = st.st_mtime;
    return true;
  }
  return false;
}

// Exhausts the data listing before the user listing. Names are not compared between them, so one
// present in both comes twice.
const GameDirEntry* GameDir_NextEntry(GameDirScan* scan) {
  if (!scan) return nullptr;
  if (NextFrom(scan->DataScan, scan->DataScanPath, scan, false)) return &scan->Current;
  if (NextFrom(scan->UserScan, scan->UserScanPath, scan, true)) return &scan->Current;
  return nullptr;
}

int GameDir_CloseScan(GameDirScan* scan) {
  if (!scan) return -1;
  if (scan->DataScan) closedir(scan->DataScan);
  if (scan->UserScan) closedir(scan->UserScan);
  delete scan;
  return 0;
}

// ---------------------------------------------------------------------------
// Finding the game-data directory

static const char* const StartupMarkers[] = {"/kez_huds", "/kez_huds/ozrak.lof", "/kez_lofs",
                                             "/kez_lofs/temple.lof", "/fastfile", "/fastfile/ffinfo.txt"};

// The markers are looked up in their exact spelling, without the case-blind retry that game files
// get.
bool GameDir_IsValidDataDirectory(const std::string& dir) {
  if (dir.empty()) return false;
  for (const char* marker : StartupMarkers)
    if (!GameDir_HasEntry(dir.c_str(), marker)) return false;
  return true;
}

bool GameDir_ChooseDataDirectory(const char* kezData, const char* dataPathOption, const char* basePath,
                                 const char* argv0, const char* pathList, std::string& chosen) {
  // An explicit choice is final: a wrong one must not silently pick other data.
  const char* explicitChoice = kezData ? kezData : dataPathOption;
  if (explicitChoice) {
    chosen = explicitChoice;
    return GameDir_IsValidDataDirectory(chosen);
  }
  if (basePath) {
    // Trailing separators are stripped before the markers, which begin with '/', are added; the
    // first character is kept so that "/" survives.
    std::string base = basePath;
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    if (GameDir_IsValidDataDirectory(base)) {
      chosen = base;
      return true;
    }
  }
  std::string argvDir = argv0 ? argv0 : "";
  // "/opt/kez/game" leaves "/opt/kez". A bare command name has no separator and stays whole, so
  // finding its folder falls to the search of pathList.
  size_t cut = argvDir.find_last_of("/\\");
  if (cut != std::string::npos) argvDir.resize(cut);
  if (GameDir_IsValidDataDirectory(argvDir)) {
    chosen = argvDir;
    return true;
  }
  if (pathList) {
    std::string list = pathList;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string entry = list.substr(start, end - start);
      if (GameDir_IsValidDataDirectory(entry)) {
        chosen = entry;
        return true;
      }
      start = end + 1;
    }
  }
  chosen = argvDir;
  return false;
}

void InitGameDirectories(const char* argv0, const char* dataPathOption) {
  GameDir_GraphicsPrefix = "graphics/";
  GameDir_SoundPrefix = "sound/";
  if (!argv0) {
    std::fprintf(stderr, "InitGameDirectories failure\n");
    std::exit(1);
  }
  std::string chosen;
  if (!GameDir_ChooseDataDirectory(std::getenv("KEZ_DATA"), dataPathOption, Log_BasePath(), argv0,
                                   std::getenv("PATH"), chosen)) {
    std::fprintf(stderr, "Unable to find the Kez gamedata.\n");
    std::fprintf(stderr, "The directory last examined was: %s\n", chosen.c_str());
    std::fprintf(stderr, "Has the game been installed and\n");
    std::fprintf(stderr, "are all game files lowercase?\n");
    std::exit(1);
  }
  DataDirectory = chosen;
  // Both roots are the same directory, so a location code decides whether writing is allowed and
  // which lookups are made, not where the files lie.
  UserDirectory = chosen;
  struct stat st;
  if (stat(UserDirectory.c_str(), &st) != 0) {
    std::printf("Creating local directory %s...\n", UserDirectory.c_str());
    mkdir(UserDirectory.c_str(), 0777);
  }
  // The roots are set by now, which the deletion below relies on. Its answer is ignored, as there
  // may be no old log.
  Dx_SetUserDirectory(UserDirectory.c_str());
  GameFile_Delete("dx_error.log");
}
