// User profiles: the list of profile files, newest first behind the
// new-profile entry, their names, and writing and deleting their files.
#include "frontend/profiles.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "frontend/texts.h"
#include "platform/platform_config.h"
#include "win95/asan_poison.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

KEZ_USER_PROFILE* CurrentUserProfile;

namespace {

constexpr const char* ProfileFolder = "user_profiles/";

// Row 0 is the new-profile entry once the list is built; the records are owned here.
std::vector<KEZ_USER_PROFILE*> ProfileList;
KEZ_USER_PROFILE* NewProfileEntry;
int Cursor = -1;

std::string ProfilePath(const char* name) { return std::string(ProfileFolder) + name + ".prf"; }

// The records of the last rebuild, kept for the next: the menu rebuilds the
// list each time it opens, and 44 KB taken fresh from the allocator and
// zero-filled per profile cost more than reading the files. Kept records are
// poisoned, so that a stale pointer into one still shows under ASan.
std::vector<KEZ_USER_PROFILE*> SpareRecords;

// A record for the list: a kept one holds its last profile's bytes, for the
// caller to overwrite whole.
KEZ_USER_PROFILE* TakeRecord() {
  if (SpareRecords.empty()) return new KEZ_USER_PROFILE{};
  KEZ_USER_PROFILE* p = SpareRecords.back();
  SpareRecords.pop_back();
  KEZ_UNPOISON(p, sizeof *p);
  return p;
}

void KeepRecord(KEZ_USER_PROFILE* p) {
  SpareRecords.push_back(p);
  KEZ_POISON(p, sizeof *p);
}

// Empties the list, its records kept for the next rebuild.
void ReleaseRecords() {
  for (KEZ_USER_PROFILE* p : ProfileList) KeepRecord(p);
  ProfileList.clear();
  NewProfileEntry = nullptr;
  Cursor = -1;
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

bool NameTaken(const char* name, const KEZ_USER_PROFILE* self) {
  for (const KEZ_USER_PROFILE* p : ProfileList)
    if (p != self && p != NewProfileEntry && EqualNoCase(UserProfile_Name(p), name)) return true;
  return false;
}

// Reads one profile file of the folder into a new record; null when it is
// not a profile.
KEZ_USER_PROFILE* ReadProfileFile(const GameDirEntry& entry) {
  const std::string fileName = entry.Name;
  // The file layer reads "\" and ":" as folder separators: such a name
  // would open some other file.
  if (fileName.find_first_of("\\:") != std::string::npos) return nullptr;
  const std::string path = ProfileFolder + fileName;
  FILE* f = GameFile_Open(path.c_str(), FILEMODE_READONLY, FILELOC_USER);
  if (!f) return nullptr;
  static uint8_t bytes[UserProfileBytes];
  const size_t count = std::fread(bytes, 1, sizeof bytes, f);
  GameFile_Close(f);
  const std::string stem = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
  // Decoding writes every byte of the record.
  KEZ_USER_PROFILE* profile = TakeRecord();
  if (!UserProfile_Decode(bytes, count, path.c_str(), stem.c_str(), profile)) {
    KeepRecord(profile);
    return nullptr;
  }
  profile->TimeStamp = static_cast<int64_t>(entry.ModificationTime);
  return profile;
}

// Why a write failed, for the log.
const char* Reason(int error) { return error ? std::strerror(error) : "the file cannot be made"; }

}  // namespace

const char* UserProfile_Name(const KEZ_USER_PROFILE* profile) {
  // The stored name need not be terminated: at most 15 characters are used.
  static char name[UserProfileNameChars + 1];
  name[0] = 0;
  if (!profile) return name;
  int n = 0;
  while (n < UserProfileNameChars && profile->Name[n]) {
    name[n] = profile->Name[n];
    ++n;
  }
  name[n] = 0;
  return name;
}

bool UserProfile_NameIsSafe(const char* name) {
  if (!name || !name[0] || name[0] == '.') return false;
  size_t n = 0;
  for (; name[n]; ++n) {
    const unsigned char c = static_cast<unsigned char>(name[n]);
    if (n >= static_cast<size_t>(UserProfileNameChars) || c < 32 || c == 127 || std::strchr("/\\:*?", c))
      return false;
  }
  return true;
}

bool UserProfile_MakeNameUnique(char* name, const KEZ_USER_PROFILE* self) {
  if (!NameTaken(name, self)) return true;
  for (int k = 2; k <= 9; ++k) {
    char candidate[UserProfileNameChars + 1];
    const size_t keep = strnlen(name, UserProfileNameChars - 2);
    std::snprintf(candidate, sizeof candidate, "%.*s %d", static_cast<int>(keep), name, k);
    if (NameTaken(candidate, self)) continue;
    std::memset(name, 0, UserProfileNameChars + 1);
    std::memcpy(name, candidate, std::strlen(candidate));
    return true;
  }
  return false;
}

void ProfileList_Destroy() {
  for (KEZ_USER_PROFILE* p : ProfileList)
    if (p == CurrentUserProfile) CurrentUserProfile = nullptr;
  ReleaseRecords();
  for (KEZ_USER_PROFILE* p : SpareRecords) {
    KEZ_UNPOISON(p, sizeof *p);
    delete p;
  }
  SpareRecords.clear();
}

void UserProfiles_InsertByTime(KEZ_USER_PROFILE* profile) {
  if (!profile) return;
  // The new-profile entry stays row 0, even before a file dated ahead of now.
  size_t at = NewProfileEntry && !ProfileList.empty() && ProfileList[0] == NewProfileEntry ? 1 : 0;
  while (at < ProfileList.size() && profile->TimeStamp <= ProfileList[at]->TimeStamp) ++at;
  ProfileList.insert(ProfileList.begin() + static_cast<std::ptrdiff_t>(at), profile);
}

int UserProfiles_ReadAll() {
  GameDirScan* scan = GameDir_OpenScan(ProfileFolder, "*.prf", FILELOC_USER);
  if (!scan) {
    GameDir_Create("user_profiles");
    return 0;
  }
  while (const GameDirEntry* entry = GameDir_NextEntry(scan)) {
    if (entry->Attributes & FILEATTR_DIRECTORY) continue;
    if (KEZ_USER_PROFILE* profile = ReadProfileFile(*entry)) UserProfiles_InsertByTime(profile);
  }
  GameDir_CloseScan(scan);
  return 1;
}

void UserProfiles_LoadList() {
  // The records go: a current profile among them is found again by name.
  std::string current;
  bool currentListed = false;
  for (KEZ_USER_PROFILE* p : ProfileList)
    if (p == CurrentUserProfile) {
      currentListed = true;
      current = UserProfile_Name(p);
    }
  ReleaseRecords();
  if (currentListed) CurrentUserProfile = nullptr;
  UserProfiles_ReadAll();

  KEZ_USER_PROFILE* entry = TakeRecord();
  std::memset(entry, 0, sizeof *entry);
  entry->TimeStamp = static_cast<int64_t>(std::time(nullptr));
  std::snprintf(entry->Name, sizeof entry->Name, "%.*s", UserProfileNameChars, Text_Get(511));
  const int keptMenuVideo = MenuBackgroundVideo, keptMirror = DesktopMirror, keptIntro = IntroMovies;
  UserProfile_SetDefaults(entry);
  MenuBackgroundVideo = keptMenuVideo;
  DesktopMirror = keptMirror;
  IntroMovies = keptIntro;
  NewProfileEntry = entry;
  ProfileList.insert(ProfileList.begin(), entry);

  if (currentListed) {
    CurrentUserProfile = NewProfileEntry;
    for (size_t row = 1; row < ProfileList.size(); ++row)
      if (current == UserProfile_Name(ProfileList[row])) {
        CurrentUserProfile = ProfileList[row];
        break;
      }
  }
}

KEZ_USER_PROFILE* Profiles_First() {
  if (ProfileList.empty()) return nullptr;
  Cursor = 0;
  return ProfileList[0];
}

KEZ_USER_PROFILE* Profiles_Next() {
  if (ProfileList.empty()) return nullptr;
  Cursor = Cursor + 1 < static_cast<int>(ProfileList.size()) ? Cursor + 1 : 0;
  return ProfileList[static_cast<size_t>(Cursor)];
}

KEZ_USER_PROFILE* Profiles_Row(int row) {
  return row >= 0 && row < static_cast<int>(ProfileList.size()) ? ProfileList[static_cast<size_t>(row)] : nullptr;
}

int Profiles_Count() { return ProfileList.empty() ? 0 : static_cast<int>(ProfileList.size()) - 1; }

int UserProfile_WriteFile(KEZ_USER_PROFILE* profile) {
  if (!profile) return 0;
  const char* name = UserProfile_Name(profile);
  if (!UserProfile_NameIsSafe(name)) {
    Log_Printf("PROFILE: a profile could not be written: %s", "its name is not a safe file name");
    return 0;
  }
  const std::string path = ProfilePath(name);
  if (!(GameFile_GetAttributes("user_profiles", FILELOC_USER) & FILEATTR_DIRECTORY)) GameDir_Create("user_profiles");
  errno = 0;
  FILE* f = GameFile_BeginReplace(path.c_str());
  if (!f) {
    Log_Printf("PROFILE: '%s' could not be written: %s", path.c_str(), Reason(errno));
    return 0;
  }
  UserProfile_StoreSettings(profile);
  static uint8_t bytes[UserProfileBytes];
  UserProfile_Encode(profile, bytes);
  std::fwrite(bytes, 1, sizeof bytes, f);
  int error = 0;
  if (!GameFile_EndReplace(path.c_str(), f, &error)) {
    Log_Printf("PROFILE: '%s' could not be written: %s", path.c_str(), Reason(error));
    return 0;
  }
  return 1;
}

void UserProfile_Delete(int row) {
  // Row 0 is the new-profile entry, which has no file.
  const KEZ_USER_PROFILE* profile = row > 0 ? Profiles_Row(row) : nullptr;
  if (!profile) return;
  const char* name = UserProfile_Name(profile);
  if (!UserProfile_NameIsSafe(name)) return;
  GameFile_Delete(ProfilePath(name).c_str());
  for (int slot = 1; slot <= 8; ++slot) {
    char path[64];
    std::snprintf(path, sizeof path, "%s%s_%d.sav", ProfileFolder, name, slot);
    GameFile_Delete(path);
  }
}
