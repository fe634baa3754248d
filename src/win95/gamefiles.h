#pragma once
// The game-data directory and the game-file layer. Every game file is opened
// by a name relative to the game directories, a mode and a location; the
// layer builds the path, normalises separators and retries with the name
// lower-cased and then matched without regard to case, so data copied with
// any letter case is found.
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

// Mode codes.
enum {
  FILEMODE_READONLY = 1,   // "rb"
  FILEMODE_WRITEONLY = 2,  // "wb" (truncating)
  FILEMODE_READWRITE = 4,  // "w+" (truncating)
  FILEMODE_APPEND = 8,     // "ab"
};

// Location codes. Writing modes are allowed only with FILELOC_USER.
enum {
  FILELOC_DATA = 16,         // the data directory only
  FILELOC_DATA_THEN_USER = 32,
  FILELOC_USER = 64,         // the user directory only
};

// Attribute bits.
enum {
  FILEATTR_DIRECTORY = 0x100,
  FILEATTR_EXISTS = 0x200,
  FILEATTR_EXISTS2 = 0x400,  // set together with FILEATTR_EXISTS, by its own test
};

// Folder prefixes set at start-up for the image path resolver and the sound lookup.
extern const char* GameDir_GraphicsPrefix;
extern const char* GameDir_SoundPrefix;

// Set when the block for a whole file cannot be allocated. The game objects
// own the program's allocation-failed state; this is its foundation-level flag.
extern int AllocationFailed;

// Finds the game-data directory (KEZ_DATA, the -p option, the base path,
// the executable's folder, PATH), sets the data and user directories and
// deletes dx_error.log. Exits with status 1 when no valid directory exists.
void InitGameDirectories(const char* argv0, const char* dataPathOption);

// Chooses the game-data directory from the candidates, in order: kezData,
// then dataPathOption (either, when given, without falling back), then
// basePath, then the folder of argv0, then each entry of pathList (split on
// ':'). Null or empty inputs are absent. Answers true and the directory, or
// false and the directory last examined.
bool GameDir_ChooseDataDirectory(const char* kezData, const char* dataPathOption, const char* basePath,
                                 const char* argv0, const char* pathList, std::string& chosen);

// Whether dir holds the six start-up markers.
bool GameDir_IsValidDataDirectory(const std::string& dir);

const char* GameDir_DataPath();
const char* GameDir_UserPath();

// A newly allocated (malloc) path directory + "/" + name: '/', ':' and '\\'
// become '/', a carriage return or line feed ends the name, and with
// lowerCase set every other character is lower-cased.
char* GameFile_BuildPath(const char* name, const char* directory, int lowerCase);

// Whether a name stays inside its root: not absolute and no ".." component
// (after separators are normalised). Refused names get a dx diagnostic.
bool GameFile_NameIsSafe(const char* name);

// Opens a game file (null on failure; nothing is printed).
FILE* GameFile_Open(const char* name, int mode, int location);
void GameFile_Close(FILE* file);
// The full path of the file that GameFile_Open(name, FILEMODE_READONLY,
// location) opens, for callers that must later replace that same file;
// false when there is none.
bool GameFile_FindPath(const char* name, int location, std::string& fullPath);
// Writes a user-directory file in one step: the bytes go to "<name>.tmp"
// beside it (null when that cannot be opened), and GameFile_EndReplace
// closes it and renames it over the name. On any failure the temporary file
// is removed, the old file (if any) stays as it was, a log line says why,
// and the answer is false (with the system's error number in *error, when
// given).
FILE* GameFile_BeginReplace(const char* name);
bool GameFile_EndReplace(const char* name, FILE* temp, int* error = nullptr);
// Tests: the next count calls of GameFile_EndReplace fail as a write error
// (EIO) would, after the bytes were handed to the temporary file.
void GameFile_InjectWriteFailures(int count);
// Deletes a file of the user directory; 0 or -1.
int GameFile_Delete(const char* name);
// Creates a directory in the user directory; 0 or -1.
int GameDir_Create(const char* name);
// The attribute bits of the first path that can be examined, in the order of GameFile_Open.
unsigned GameFile_GetAttributes(const char* name, int location);
// The attribute bits of a full path; 0 when it cannot be examined.
unsigned GameFile_PathAttributes(const char* fullPath);
// Whether directory followed by relativePath exists.
bool GameDir_HasEntry(const char* directory, const char* relativePath);

// One entry of a directory scan; Name is valid until the next call.
struct GameDirEntry {
  const char* Name;
  unsigned Attributes;
  time_t ModificationTime;  // user-directory entries only; 0 otherwise
};

struct GameDirScan;

// Starts a listing of folder (relative to the directories) for names
// matching pattern ('*', '?', letters without regard to case); null when no
// directory of the location could be opened.
GameDirScan* GameDir_OpenScan(const char* folder, const char* pattern, int location);
// The next matching entry (data directory first, then user directory), or null at the end.
const GameDirEntry* GameDir_NextEntry(GameDirScan* scan);
// Releases the scan; -1 for a null scan, else 0.
int GameDir_CloseScan(GameDirScan* scan);

// Whether name matches a '*' / '?' pattern, letters compared without regard to case.
bool GameDir_MatchPattern(const char* pattern, const char* name);

// The whole file from the data directory in a zeroed block with one zero
// byte past the data, or null (cannot open or read, empty file, no memory;
// the last also sets AllocationFailed). length, when given, receives the
// file's size.
void* LoadFileToMemory(const char* name, size_t* length = nullptr);
// Frees a block of LoadFileToMemory; null is ignored.
void FreeLoadedFile(const char* name, void* block);

// Appends "/" to the zero-terminated path in buffer (of bufferSize bytes)
// unless it is empty, already ends in '/' or '\\', or name begins with '.';
// then the name and a second terminating zero. Answers the new length, or -1
// (buffer unchanged) when the result and both zeros would not fit.
int AppendPathName(char* buffer, size_t bufferSize, const char* name);

// Little-endian writers for the screenshot file.
void BmpFile_PutByte(unsigned value, FILE* file);
void BmpFile_PutInt16(unsigned value, FILE* file);
void BmpFile_PutInt32(unsigned value, FILE* file);
