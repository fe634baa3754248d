/*
 * Moves decals between the KEZDECAL records of a level file and the FixedDecals array, and keeps
 * numbered backups of the file. On disk a decal refers to an object index, in memory to a module
 * index; loading translates one way and saving the other. After loading, Decals_FindModules can
 * refine the module from the decal's position. Saving checks that the file is writable, makes the
 * backup, reads the file afresh, replaces the decal chunk in that tree and writes it out.
 */
#include "kez/win95/leveldecals.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/objchunks.h"
#include "engine/decals.h"
#include "kez/gameflow_services.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "win95/gamefiles.h"

namespace {

constexpr int DecalWords = 15;

// A record is a row of little-endian 32-bit words: 0 the kind, 1 to 12 the corners, 13 the variant
// offset, 14 the object index. Putting the value together from bytes works at any alignment and
// host byte order; the bytes 2C 01 00 00 give 300 and four FF bytes give -1.
int32_t ReadWord(const char* record, int word) {
  const auto* b = reinterpret_cast<const unsigned char*>(record + word * 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void WriteWord(char* record, int word, int32_t value) {
  auto* b = reinterpret_cast<unsigned char*>(record + word * 4);
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(uint32_t(value) >> (8 * i));
}

// The decal's words 0..12 (kind and corners) as stored.
void DecalToWords(const FixedDecal& d, int32_t words[13]) {
  words[0] = d.Kind;
  // Corner c fills words 1+3c to 3+3c, so corner 3 ends at word 12. LoadLevelDecals reads the
  // corners by the same formula, and the two must stay in step.
  for (int c = 0; c < 4; ++c) {
    words[1 + 3 * c] = d.Corners[c].x;
    words[2 + 3 * c] = d.Corners[c].y;
    words[3 + 3 * c] = d.Corners[c].z;
  }
}

// Null when env is null, when either chunk is absent, or when a chunk found under the name is of
// another class, since dynamic_cast then gives null.
KEZ_Decal_Chunk* FindDecalChunk(Chunk_With_Children* env) {
  auto* special = env ? dynamic_cast<Chunk_With_Children*>(env->FindChild("SPECLOBJ")) : nullptr;
  return special ? dynamic_cast<KEZ_Decal_Chunk*>(special->FindChild("KEZDECAL")) : nullptr;
}

int64_t StatvfsFreeSpace() {
  struct statvfs fs;
  const char* data = GameDir_DataPath();
  if (!data || statvfs(data, &fs) != 0) return -1;
  // Counts the blocks open to ordinary users, and multiplies in 64 bits so that large disks do not
  // overflow.
  return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

std::string DataPath(const std::string& name) {
  const char* data = GameDir_DataPath();
  std::string path = data ? data : ".";
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// Writes bytes to path through a temporary file renamed over it.
bool WriteFileReplacing(const std::string& path, const void* bytes, size_t length) {
  // The temporary file lies beside its target, so the rename stays on one file system and a failed
  // write leaves the old file untouched.
  std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, length, f) == length;
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // result also reports errors in data that was still buffered.
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

void ShowMessage(const char* text) { FLOW(Hud_ShowMessage)(text); }

// Where a level file lies: a loaded tree keeps its full path, a name is
// looked up in the data directory. Empty when there is no such file.
std::string LevelFilePath(const std::string& name) {
  std::string full;
  if (!name.empty() && name[0] == '/') return std::filesystem::exists(name) ? name : std::string();
  return GameFile_FindPath(name.c_str(), FILELOC_DATA, full) ? full : std::string();
}

// The whole file, or false.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // Appends to bytes, so callers pass an empty string. An empty path, which is LevelFilePath's
  // answer for a missing file, counts as a failure.
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int64_t (*LevelDecals_FreeSpace)() = StatvfsFreeSpace;
int LowSpaceWarningShown;

void LoadLevelDecals(LofHandle* level) {
  // Cleared before any early return, so a level without decals does not keep those of the level
  // before.
  FixedDecalsNextFree = NumFixedDecals = 0;
  if (!level || !level->FileChunk) return;
  KEZ_Decal_Chunk* chunk = FindDecalChunk(level->EnvironmentData);
  const char* records = chunk ? chunk->GetDecals() : nullptr;
  if (!records) return;
  int taken = 0;
  // Limits the count stored in the file to the records really present: with a stride of 60 and 480
  // bytes of data, a num_decals of 10 still reads 8.
  int64_t available = int64_t(chunk->records.size()) / chunk->stride;
  for (int64_t i = 0; i < chunk->num_decals && i < available && taken < MaxFixedDecals; ++i) {
    const char* entry = records + i * chunk->stride;
    int32_t objectIndex = ReadWord(entry, 14);
    Object_Chunk* object = objectIndex < 0 ? nullptr : level->FileChunk->GetObjectByIndex(objectIndex);
    // Entries without an object, or whose object has no module, are skipped without using a slot,
    // so the array has no gaps.
    if (!object || object->module_number == -1) continue;
    FixedDecal& d = FixedDecals[taken++];
    d.Kind = ReadWord(entry, 0);
    for (int c = 0; c < 4; ++c)
      d.Corners[c] = {ReadWord(entry, 1 + 3 * c), ReadWord(entry, 2 + 3 * c), ReadWord(entry, 3 + 3 * c)};
    // Module indices lie one above the object's module_number: module_number 4 becomes index 5.
    // SaveDecalsToLevelFile relies on the same offset to find the object again.
    d.ModuleIndex = object->module_number + 1;
    d.VariantOffset = ReadWord(entry, 13);
  }
  FixedDecalsNextFree = NumFixedDecals = taken;
}

void Decals_FindModules() {
  Module** list = LevelModuleMap.List;
  // The list ends with a null pointer; its length is needed to check a stored index before it is
  // used as the hint.
  int listed = 0;
  while (list && list[listed]) ++listed;
  for (int i = 0; i < NumFixedDecals; ++i) {
    FixedDecal& d = FixedDecals[i];
    Module* hint = d.ModuleIndex >= 0 && d.ModuleIndex < listed ? list[d.ModuleIndex] : nullptr;
    // The first corner alone decides the module. When no module contains it, the decal keeps the
    // index it had.
    if (Module* found = FLOW(Module_FindContaining)(&d.Corners[0], hint)) d.ModuleIndex = found->Index;
  }
}

void BackupLevelFile(const char* levelFileName) {
  int64_t free = LevelDecals_FreeSpace ? LevelDecals_FreeSpace() : -1;
  // A negative answer means the free space is unknown and does not stop the backup. The warning
  // appears once and can appear again after a call that found enough space.
  if (free >= 0 && free < BackupMinFreeBytes) {
    if (!LowSpaceWarningShown) {
      ShowMessage("LESS THAN 40MB FREE DISC SPACE");
      ShowMessage("NO BACKUP WILL BE MADE");
      LowSpaceWarningShown = 1;
    }
    return;
  }
  LowSpaceWarningShown = 0;
  if (!levelFileName) return;
  // The level path is built with '/', a custom one may carry '\\'.
  std::string base = levelFileName;
  size_t cut = base.find_last_of("/\\");
  if (cut != std::string::npos) base = base.substr(cut + 1);
  // Drops the last four characters as the extension, so "derelict.lof" gives backups from
  // "derelictb0.lof" to "derelictb9.lof".
  if (base.size() >= 4) base.resize(base.size() - 4);
  std::string folder = DataPath("kez_lofs/backup/");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto generation = [&](int n) { return folder + base + "b" + std::to_string(n) + ".lof"; };
  // Generation 0 is the oldest and is given up. The renames must run upwards, 1 to 0, then 2 to 1,
  // so that each target has just been vacated; downwards they would overwrite one another. Gaps in
  // the row merely make a rename fail, which is ignored. The newest copy then goes into 9.
  std::remove(generation(0).c_str());
  for (int n = 1; n <= 9; ++n) std::rename(generation(n).c_str(), generation(n - 1).c_str());
  std::string bytes;
  if (ReadWholeFile(LevelFilePath(levelFileName), bytes)) WriteFileReplacing(generation(9), bytes.data(), bytes.size());
}

void SaveDecalsToLevelFile() {
  if (!LevelLofHandle || !LevelLofHandle->FileChunk) {
    ShowMessage("CAN'T SAVE DECALS. USE -KEEPLOF");
    return;
  }
  File_Chunk* loaded = LevelLofHandle->FileChunk;
  std::string name = loaded->GetFileName();
  std::string fullPath = LevelFilePath(name);
  // An empty path passes this check, but reading the file then fails below and the error message
  // is shown.
  if (!fullPath.empty() && access(fullPath.c_str(), W_OK) != 0) {
    ShowMessage("CAN'T SAVE DECALS.");
    ShowMessage("FILE IS READ ONLY");
    return;
  }
  BackupLevelFile(name.c_str());

  // The loaders took data out of the loaded tree (preprocessed shapes,
  // flagged frames); the file is saved from a fresh read of itself.
  std::string bytes;
  std::unique_ptr<File_Chunk> fresh;
  if (ReadWholeFile(fullPath, bytes))
    fresh.reset(new (std::nothrow) File_Chunk(bytes.data(), bytes.size(), fullPath.c_str()));
  auto* env = fresh && fresh->error_code == 0 ? dynamic_cast<Chunk_With_Children*>(fresh->FindChild("ULVENVDT"))
                                              : nullptr;
  if (!env) {
    ShowMessage("ERROR SAVING DECALS!!!!!!");
    return;
  }
  auto* special = dynamic_cast<Chunk_With_Children*>(env->FindChild("SPECLOBJ"));
  if (!special) special = new Special_Objects_Chunk(env);
  // Deleting null does nothing, so a file without decals needs no special case. With no fixed
  // decals the old chunk goes and none replaces it, which clears the decals in the file.
  delete special->FindChild("KEZDECAL");
  if (NumFixedDecals > 0) {
    // The module numbers belong to the loaded tree; the object indices are the file's.
    List<Object_Chunk*> objects;
    loaded->ListObjects(objects);
    auto* chunk = new KEZ_Decal_Chunk(special, NumFixedDecals);
    for (int i = 0; i < NumFixedDecals; ++i) {
      const FixedDecal& d = FixedDecals[i];
      char* entry = chunk->records.data() + size_t(i) * chunk->stride;
      int32_t words[13];
      DecalToWords(d, words);
      for (int w = 0; w < 13; ++w) WriteWord(entry, w, words[w]);
      WriteWord(entry, 13, d.VariantOffset);
      // Reverses the translation made on loading: for ModuleIndex 5 the first object with
      // module_number 4 gives its index. Without a match -1 is stored, and LoadLevelDecals skips
      // such an entry.
      int32_t objectIndex = -1;
      for (int k = 0; k < objects.Count() && objectIndex < 0; ++k)
        if (objects.At(k)->module_number != -1 && objects.At(k)->module_number + 1 == d.ModuleIndex)
          objectIndex = objects.At(k)->GetIndex();
      WriteWord(entry, 14, objectIndex);
    }
  }
  ShowMessage(fresh->UpdateFile() ? "DECALS SAVED." : "ERROR SAVING DECALS!!!!!!");
}
