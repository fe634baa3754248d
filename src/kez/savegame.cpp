/*
 * Collects the blocks of a save in one growing buffer, packs them into a slot's file, and on
 * loading checks, unpacks and applies them in stream order. Writers reserve zeroed blocks with
 * SaveBlock_Reserve and fill them through SaveWriter. Loading walks the stream with one shared
 * cursor, which SaveBlock_TakeNext also advances, so a loader can take the blocks that follow its
 * own. SaveSlot_Save and SaveSlot_Load serve the pending slot numbers and drive the two
 * directions. The header block stays unpacked at the front of the file and everything after it is
 * Huffman packed.
 */
#include "kez/savegame.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "frontend/cheatmodes.h"
#include "frontend/menus.h"
#include "frontend/saveslots.h"
#include "npc/bh_ais.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "win95/gamefiles.h"
#include "win95/huffman.h"
#include "win95/logfile.h"

namespace {

// The save buffer: kept between saves, grown to the multiple of 100000
// bytes above the need.
uint8_t* SaveBuffer = nullptr;
size_t SaveCapacity = 0;
size_t SaveUsed = 0;
// Set when the buffer could not grow for a block; the save then fails.
bool SaveBufferFailed = false;

// The loaded save and its read cursor.
const uint8_t* LoadBytes = nullptr;
size_t LoadSize = 0;
size_t LoadAt = 0;

// The low byte comes first. Each byte is widened to unsigned before the shift, so a top byte of
// 0x80 or more does not overflow a signed int; FF FF FF FF gives -1.
int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint8_t* SaveBlock_Reserve(int n) {
  if (n < 0) {
    SaveBufferFailed = true;
    return nullptr;
  }
  size_t need = SaveUsed + static_cast<size_t>(n);
  if (need > SaveCapacity) {
    // The result is strictly above the need: 250000 bytes give a capacity of 300000, and exactly
    // 300000 give 400000.
    size_t capacity = need / 100000 * 100000 + 100000;
    // Growing may move the buffer, so a pointer from an earlier call must not be used after a
    // later reservation. When realloc fails, the old buffer and its contents stay valid.
    auto* grown = static_cast<uint8_t*>(std::realloc(SaveBuffer, capacity));
    if (!grown) {
      SaveBufferFailed = true;
      return nullptr;
    }
    SaveBuffer = grown;
    SaveCapacity = capacity;
  }
  uint8_t* p = SaveBuffer + SaveUsed;
  // The memory is reused between saves, so clearing it keeps old bytes out of fields a writer
  // leaves unset.
  std::memset(p, 0, static_cast<size_t>(n));
  SaveUsed = need;
  return p;
}

const uint8_t* SaveBuffer_Data() { return SaveBuffer; }
size_t SaveBuffer_Used() { return SaveUsed; }
// Only the fill level and the failure flag are reset; the memory and its capacity stay for the
// next save.
void SaveBuffer_Empty() {
  SaveUsed = 0;
  SaveBufferFailed = false;
}

void SaveLoad_SetBuffer(const uint8_t* bytes, size_t size) {
  LoadBytes = bytes;
  LoadSize = bytes ? size : 0;
  LoadAt = 0;
}

size_t SaveLoad_Remaining() { return LoadSize - LoadAt; }

const uint8_t* SaveBlock_TakeNext(int blockType, int32_t* size) {
  size_t left = LoadSize - LoadAt;
  if (left < SaveBlockHeaderBytes) return nullptr;
  const uint8_t* block = LoadBytes + LoadAt;
  int32_t type = ReadI32(block);
  int32_t bytes = ReadI32(block + 4);
  // A block of another type leaves the cursor where it is, so a caller can probe for an optional
  // block. The lower bound is tested before the cast, which keeps a negative size from turning
  // into a huge one.
  if (type != blockType || bytes < SaveBlockHeaderBytes || static_cast<size_t>(bytes) > left) return nullptr;
  LoadAt += static_cast<size_t>(bytes);
  if (size) *size = bytes;
  return block;
}

uint8_t* SaveWriter::Take(size_t n) {
  // The request is compared with the space left instead of being added to At_, so a huge n cannot
  // wrap round. Once one write is refused Ok_ stays false and later, smaller writes are refused
  // too, which keeps fields from landing at the wrong offset.
  if (!Ok_ || n > Size_ - At_) {
    Ok_ = false;
    return nullptr;
  }
  uint8_t* p = Bytes_ + At_;
  At_ += n;
  return p;
}

void SaveWriter::U8(uint8_t v) {
  if (uint8_t* p = Take(1)) p[0] = v;
}
void SaveWriter::U16(uint16_t v) {
  if (uint8_t* p = Take(2)) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
}
void SaveWriter::I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
void SaveWriter::U32(uint32_t v) {
  // The least significant byte goes first on any host: 0x01020304 is stored as 04 03 02 01.
  if (uint8_t* p = Take(4))
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void SaveWriter::I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
void SaveWriter::Raw(const void* src, size_t n) {
  if (uint8_t* p = Take(n)) std::memcpy(p, src, n);
}
void SaveWriter::Zero(size_t n) {
  if (uint8_t* p = Take(n)) std::memset(p, 0, n);
}

const uint8_t* SaveReader::Take(size_t n) {
  // One read past the end makes all later ones fail as well, so a caller can read a run of fields
  // and test Ok() once at the end.
  if (!Ok_ || n > Size_ - At_) {
    Ok_ = false;
    return nullptr;
  }
  const uint8_t* p = Bytes_ + At_;
  At_ += n;
  return p;
}

uint8_t SaveReader::U8() {
  const uint8_t* p = Take(1);
  return p ? p[0] : 0;
}
uint16_t SaveReader::U16() {
  const uint8_t* p = Take(2);
  return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}
int16_t SaveReader::I16() { return static_cast<int16_t>(U16()); }
uint32_t SaveReader::U32() {
  const uint8_t* p = Take(4);
  return p ? static_cast<uint32_t>(ReadI32(p)) : 0;
}
int32_t SaveReader::I32() { return static_cast<int32_t>(U32()); }
void SaveReader::Raw(void* dst, size_t n) {
  if (const uint8_t* p = Take(n))
    std::memcpy(dst, p, n);
  else if (dst)
    std::memset(dst, 0, n);
}
void SaveReader::Skip(size_t n) { Take(n); }

// ------------------------------------------------------------ the save file

int32_t SavesLeft;

namespace {

// The loaded file (then the unpacked stream), kept for the length of one load.
uint8_t* LoadFileBytes = nullptr;
uint8_t* LoadStream = nullptr;

// The most saves a level allows at a difficulty; -1 for a difficulty without one.
int32_t MaxSavesFor(int difficulty) {
  switch (difficulty) {
    case 0:
      return 99;
    case 1:
      return 24;
    case 2:
    case 3:
      return 2;
    default:
      return -1;
  }
}

void ShowText(int id) { FLOW(Hud_ShowMessage)(FLOW(Text_Get)(id)); }

// Goes over the records of the whole pool, not the active list, and picks them by the flag alone.
// Each name gets its own block of 16 bytes: 8 of header and 8 of name.
void WriteDestroyedNames() {
  for (int i = 0; i < MaxStrategyBlocks; ++i) {
    const StrategyBlock* sb = StrategyBlock_PoolRecord(i);
    if (!(sb->ObjectFlags & ObFlag_DestroyedName)) continue;
    uint8_t* block = SaveBlock_Reserve(DestroyedNameBlockBytes);
    if (!block) return;
    SaveWriter w(block, DestroyedNameBlockBytes);
    w.Header(1, DestroyedNameBlockBytes);
    w.Raw(sb->Name.bytes, 8);
  }
}

void WriteLevelGlobals() {
  uint8_t* block = SaveBlock_Reserve(LevelGlobalsBlockBytes);
  if (!block) return;
  SaveWriter w(block, LevelGlobalsBlockBytes);
  w.Header(10, LevelGlobalsBlockBytes);
  w.I32(StrategyBlockNameCounter);
  LevelStats_Write(w);
  w.I32(Kez.FallStartHeight);
  w.I32(SavesLeft);
  int screenMessage = 0, spare = 0;
  FLOW(FMV_GetScreenMessageState)(&screenMessage, &spare);
  w.I32(screenMessage);
  w.I32(0);
}

void ReadLevelGlobals(const uint8_t* block) {
  // The reader starts behind the block header, so its first value is the one WriteLevelGlobals
  // wrote right after Header.
  SaveReader r(block + SaveBlockHeaderBytes, LevelGlobalsBlockBytes - SaveBlockHeaderBytes);
  StrategyBlockNameCounter = r.I32();
  // This must consume exactly as many bytes as LevelStats_Write produced, or the fall height and
  // the saves left after it would be read from the wrong place.
  LevelStats_Read(r);
  Kez.FallStartHeight = r.I32();
  SavesLeft = r.I32();
}

// The loaders of the subsystem blocks, by block type.
struct SubsystemLoader {
  int Type;
  const char* Name;
  // A pointer to a member of FlowServices that is itself a function pointer. The table thus names
  // a service, and the function is fetched from Flow only when a block is handed over.
  void (*FlowServices::*Load)(const uint8_t* block);
};
const SubsystemLoader SubsystemLoaders[] = {
    {4, "Hive_Load", &FlowServices::Hive_Load},
    {11, "MarineSquad_Load", &FlowServices::MarineSquad_Load},
    {12, "Particles_LoadBlock", &FlowServices::Particles_LoadBlock},
    {13, "Decals_LoadBlock", &FlowServices::Decals_LoadBlock},
    {14, "TrailSegments_Load", &FlowServices::TrailSegments_Load},
    {15, "VolExplosions_Load", &FlowServices::VolExplosions_Load},
    {16, "LightElements_Load", &FlowServices::LightElements_Load},
    {17, "MsgHistory_Load", &FlowServices::MsgHistory_Load},
    {18, "PlayerWeapons_LoadBlock", &FlowServices::PlayerWeapons_LoadBlock},
    {19, "GameSound_LoadLoose", &FlowServices::GameSound_LoadLoose},
};

// Reads the header of the block at the load cursor without moving it.
bool PeekBlock(int32_t& type, int32_t& size) {
  if (LoadSize - LoadAt < SaveBlockHeaderBytes) return false;
  type = ReadI32(LoadBytes + LoadAt);
  size = ReadI32(LoadBytes + LoadAt + 4);
  return true;
}

// Whether every block of an unpacked stream is framed as the walk below
// needs: a whole header, a type 0..19, a size that fits what remains, and
// the sizes the walk itself insists on. Nothing is applied.
bool BlocksWhole(const uint8_t* stream, size_t length) {
  // The loop succeeds only when the block sizes add up to exactly the length, so 1 to 7 stray
  // bytes at the end fail. A size is at least 8, so each turn moves forward, and an empty stream
  // passes.
  for (size_t at = 0; at < length;) {
    if (length - at < static_cast<size_t>(SaveBlockHeaderBytes)) return false;
    const int32_t type = ReadI32(stream + at), size = ReadI32(stream + at + 4);
    if (type < 0 || type > MaxSaveBlockType || size < SaveBlockHeaderBytes || static_cast<size_t>(size) > length - at)
      return false;
    if ((type == 1 && size != DestroyedNameBlockBytes) || (type == 2 && size < StrategySaveHeaderBytes)) return false;
    at += static_cast<size_t>(size);
  }
  return true;
}

// Walks the unpacked stream, applying each block; false at a bad block.
bool WalkBlocks() {
  while (SaveLoad_Remaining() > 0) {
    int32_t type, size;
    if (!PeekBlock(type, size)) return false;
    if (type < 0 || type > MaxSaveBlockType || size < SaveBlockHeaderBytes ||
        static_cast<size_t>(size) > SaveLoad_Remaining())
      return false;
    const uint8_t* block = LoadBytes + LoadAt;
    // The cursor moves past the block before its loader runs, so a loader that calls
    // SaveBlock_TakeNext gets the block after its own.
    LoadAt += static_cast<size_t>(size);
    switch (type) {
      case 0:
        SaveGame_ReadHeader(block);
        break;
      case 1: {
        if (size != DestroyedNameBlockBytes) return false;
        StrategyBlockName name;
        std::memcpy(name.bytes, block + SaveBlockHeaderBytes, 8);
        StrategyBlock_MarkDestroyed(StrategyBlock_FindByName(name));
        break;
      }
      case 2:
        if (!SaveSlot_LoadObject(block, size)) return false;
        break;
      case 10:
        // A globals block of another size is passed over without failing the load, and the current
        // values stay.
        if (size == LevelGlobalsBlockBytes) ReadLevelGlobals(block);
        break;
      default:
        // Subsystem blocks go to their owners; 3 and 5..9 met here belong
        // to an object before them and are passed over.
        for (const SubsystemLoader& l : SubsystemLoaders)
          if (l.Type == type) {
            Flow_Trace(l.Name);
            (Flow.*l.Load)(block);
          }
        break;
    }
  }
  return true;
}

// The whole file, or null (missing, empty, too large or no memory).
uint8_t* ReadWholeFile(const char* path, size_t* size) {
  FILE* f = GameFile_Open(path, FILEMODE_READONLY, FILELOC_USER);
  if (!f) return nullptr;
  // Stays -1 when the seek fails, so that case is refused together with an empty file.
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length <= 0 || static_cast<size_t>(length) > MaxSaveFileBytes || std::fseek(f, 0, SEEK_SET) != 0) {
    if (length > 0) Log_Printf("WARNING: save game %s is too large to read (%ld bytes)", path, length);
    GameFile_Close(f);
    return nullptr;
  }
  auto* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
  bool ok = bytes && std::fread(bytes, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
  GameFile_Close(f);
  if (!ok) {
    std::free(bytes);
    return nullptr;
  }
  *size = static_cast<size_t>(length);
  return bytes;
}

int EpisodeOf(int species) {
  switch (species) {
    case 0:
      return MarineEpisode;
    case 1:
      return VorrakEpisode;
    case 2:
      return OzrakEpisode;
    default:
      return -1;
  }
}

}  // namespace

// The layout is block type at 0, size at 4, behaviour type at 8 and name at 12 to 19.
// SaveBlock_FindObject and SaveSlot_LoadObject read those offsets directly, so they must change
// together with this.
void StrategySaveHeader_Write(SaveWriter& w, const StrategyBlock* sb, int32_t blockSize) {
  w.Header(2, blockSize);
  w.I32(sb->BehaviourType);
  w.Raw(sb->Name.bytes, 8);
}

void ObjectDamage_Write(SaveWriter& w, const StrategyBlock* sb) {
  w.I32(sb->Integrity);
  w.I32(sb->Damage.Health);
  w.I32(sb->Damage.Armour);
  w.U32(sb->Damage.Status);
  w.U32(sb->Damage.ToughnessFlags);
}

// Reads the five values, 20 bytes in all, in the order ObjectDamage_Write stores them.
void ObjectDamage_Read(SaveReader& r, StrategyBlock* sb) {
  sb->Integrity = r.I32();
  sb->Damage.Health = r.I32();
  sb->Damage.Armour = r.I32();
  sb->Damage.Status = r.U32();
  sb->Damage.ToughnessFlags = r.U32();
}

StrategyBlock* SaveBlock_FindObject(const uint8_t* block, int type, int32_t exactSize) {
  if (!block || ReadI32(block + 4) != exactSize || exactSize < StrategySaveHeaderBytes) return nullptr;
  StrategyBlockName name;
  std::memcpy(name.bytes, block + 12, 8);
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  // A name match is not enough: an object of another behaviour type, or one flagged as destroyed,
  // also gives null.
  return sb && sb->BehaviourType == type && !(sb->ObjectFlags & ObFlag_DestroyedName) ? sb : nullptr;
}

StrategyBlock* StrategySaveHeader_Read(SaveReader& r, int32_t blockSize, int32_t type) {
  // Passes over the block type, which has already served to choose the loader. On success the
  // reader stands at offset 20, where the object's own fields begin.
  r.Skip(4);
  if (r.I32() != blockSize || r.I32() != type) return nullptr;
  StrategyBlockName name;
  r.Raw(name.bytes, 8);
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  return sb && sb->BehaviourType == type && sb->DataPtr ? sb : nullptr;
}

void SaveSlot_SaveObjects() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    // A behaviour type without a Save function leaves no block, so its objects are absent from the
    // save.
    if (auto save = Behaviour_Functions(sb->BehaviourType).Save) save(sb);
  }
}

bool SaveSlot_LoadObject(const uint8_t* block, int32_t size) {
  if (!block || size < StrategySaveHeaderBytes) return false;
  int32_t type = ReadI32(block + 8);
  // A type without a loader still counts as success; only a block too short for its header stops
  // the walk.
  if (auto load = Behaviour_Functions(type).Load) load(block);
  return true;
}

void SaveSlot_ResetSavesLeft() {
  int32_t most = MaxSavesFor(Kez.Difficulty);
  if (most >= 0) SavesLeft = most;
}

void SaveSlot_ShowSavesLeft() {
  char line[160];
  std::snprintf(line, sizeof line, "%s: %d", FLOW(Text_Get)(SaveText_SavesLeftLabel), SavesLeft);
  FLOW(Hud_ShowMessage)(line);
}

void SaveSlot_FreeBuffer() {
  // The cursor is detached before the memory goes, so it is not left pointing into freed bytes.
  // Both pointers are nulled, which makes a repeated call harmless.
  SaveLoad_SetBuffer(nullptr, 0);
  std::free(LoadStream);
  LoadStream = nullptr;
  std::free(LoadFileBytes);
  LoadFileBytes = nullptr;
}

bool SaveGame_BuildFileImage(uint8_t** image, size_t* size) {
  *image = nullptr;
  *size = 0;
  if (SaveBufferFailed || SaveUsed < static_cast<size_t>(SaveGameHeaderBytes)) return false;
  size_t packedSize = 0;
  // Only the part after the header is packed: with 5028 bytes used, 28 are copied as they are and
  // 5000 go to the packer.
  uint8_t* packed = HuffmanPackBuffer(SaveBuffer + SaveGameHeaderBytes, SaveUsed - SaveGameHeaderBytes, &packedSize);
  if (!packed) return false;
  // On success this block passes to the caller, who releases it with std::free, as WriteSaveFile
  // does.
  auto* file = static_cast<uint8_t*>(std::malloc(SaveGameHeaderBytes + packedSize));
  if (!file) {
    std::free(packed);
    return false;
  }
  std::memcpy(file, SaveBuffer, SaveGameHeaderBytes);
  std::memcpy(file + SaveGameHeaderBytes, packed, packedSize);
  std::free(packed);
  *image = file;
  *size = SaveGameHeaderBytes + packedSize;
  return true;
}

void SaveGame_WriteBlocks() {
  SaveBuffer_Empty();
  // The header must be the first block, because SaveGame_BuildFileImage copies the leading
  // SaveGameHeaderBytes of the buffer unpacked.
  SaveGameHeader_Build();
  WriteDestroyedNames();
  SaveSlot_SaveObjects();
  FLOW(Hive_Save)();
  FLOW(MarineSquad_Save)();
  WriteLevelGlobals();
  FLOW(GameSound_SaveLoose)();
  FLOW(Decals_SaveBlock)();
  FLOW(Particles_SaveBlock)();
  FLOW(VolExplosions_Save)();
  FLOW(TrailSegments_Save)();
  FLOW(LightElements_Save)();
  FLOW(MsgHistory_Save)();
  FLOW(PlayerWeapons_SaveBlock)();
}

namespace {

// Shown when a save's file could not be written; no text id names it.
constexpr const char* SaveFailedText = "The game could not be saved";

// The file of the slot from the save buffer; false (logged) when it could
// not be written.
bool WriteSaveFile(int slot) {
  char path[96];
  if (!SaveSlot_MakePath(slot, path, sizeof path)) {
    Log_Printf("WARNING: save game: no file name for slot %d", slot + 1);
    return false;
  }
  uint8_t* image = nullptr;
  size_t imageSize = 0;
  // The image is complete before the file is opened, so a failure to build it does not touch the
  // slot.
  if (!SaveGame_BuildFileImage(&image, &imageSize)) {
    Log_Printf("WARNING: save game: could not build %s (out of memory)", path);
    return false;
  }
  FILE* f = GameFile_BeginReplace(path);
  if (!f) {
    Log_Printf("WARNING: save game: could not open %s for writing: %s", path, std::strerror(errno));
    std::free(image);
    return false;
  }
  std::fwrite(image, 1, imageSize, f);
  std::free(image);
  return GameFile_EndReplace(path, f);
}

}  // namespace

void SaveSlot_Save() {
  int saveThenQuit = SaveThenQuit;
  // The request is consumed before the early returns, so a refused save neither leaves the level
  // nor carries the wish over to a later save.
  SaveThenQuit = 0;
  if (PendingSaveSlot == -1) return;
  int slot = PendingSaveSlot;
  if (slot < 0 || slot >= NumSaveSlots || Kez.NetworkMode != 0 || !FLOW(Player_CanSave)()) {
    PendingSaveSlot = -1;
    return;
  }
  if (DebugMode || ActiveCheatMode != 22) {
    ShowText(SaveText_Refused);
    PendingSaveSlot = -1;
    return;
  }
  int32_t most = MaxSavesFor(Kez.Difficulty);
  // SavesLeft can come from a loaded save, so it is brought into range first: 50 at difficulty 1
  // becomes 24. A difficulty without a limit, where most is -1, gets no upper bound.
  if (SavesLeft < 0) SavesLeft = 0;
  if (most >= 0 && SavesLeft > most) SavesLeft = most;
  if (SavesLeft == 0) {
    ShowText(SaveText_NoSavesLeft);
    PendingSaveSlot = -1;
    return;
  }
  // Lowered before the blocks are written, because the level globals store SavesLeft and a
  // reloaded game has to show this save as spent.
  --SavesLeft;
  SaveGame_WriteBlocks();
  PendingSaveSlot = -1;

  // Written beside the slot and renamed over it, so a failed save leaves
  // the previous one whole. A failure is logged and shown, and gives the
  // save back: the player lost nothing but the save.
  if (!WriteSaveFile(slot)) {
    ++SavesLeft;
    FLOW(Hud_ShowMessage)(SaveFailedText);
    return;
  }

  ShowText(SaveText_Saved);
  SaveSlot_ShowSavesLeft();
  // Reached only after the file was written, so a failed save keeps the player in the level.
  if (saveThenQuit) {
    Log_Printf("EXIT: save-then-abort chose to leave the level");
    Kez.StateFlags &= ~MainLoopRunning;
  }
}

namespace {

// The first block's size when the file starts with a header block (type 0)
// that it holds whole, else 0.
int32_t HeaderBlockSize(const uint8_t* bytes, size_t size) {
  if (!bytes || size < static_cast<size_t>(SaveBlockHeaderBytes)) return 0;
  int32_t type = ReadI32(bytes), first = ReadI32(bytes + 4);
  // The result is also the offset of the packed image in the file. Zero can stand for failure
  // because a valid header block has at least 8 bytes.
  return type == 0 && first >= SaveBlockHeaderBytes && static_cast<size_t>(first) <= size ? first : 0;
}

// The unpacked block stream after the header block, or null.
uint8_t* UnpackStream(const uint8_t* bytes, size_t size, int32_t first, size_t* length) {
  const uint8_t* image = bytes + first;
  size_t imageSize = size - static_cast<size_t>(first);
  if (!Huffman_IsPacked(image, imageSize)) return nullptr;
  // The unpacked stream belongs to the caller, who frees it.
  return HuffmanUnpackBuffer(image, imageSize, length);
}

}  // namespace

// Unpacks into a stream of its own and frees it again, leaving LoadStream and the read cursor
// alone, so it can run while a level is in progress.
bool SaveGame_CheckFile(const uint8_t* bytes, size_t size) {
  const int32_t first = HeaderBlockSize(bytes, size);
  size_t length = 0;
  uint8_t* stream = first ? UnpackStream(bytes, size, first, &length) : nullptr;
  const bool whole = stream && BlocksWhole(stream, length);
  std::free(stream);
  return whole;
}

bool SaveGame_ApplyFile(const uint8_t* bytes, size_t size) {
  const int32_t first = HeaderBlockSize(bytes, size);
  if (!first) return false;
  // A header block of another size is stepped over without being read, and the packed image after
  // it is still applied.
  if (first == SaveGameHeaderBytes) SaveGame_ReadHeader(bytes);
  size_t length = 0;
  std::free(LoadStream);
  LoadStream = UnpackStream(bytes, size, first, &length);
  if (!LoadStream) return false;
  SaveLoad_SetBuffer(LoadStream, length);
  bool good = WalkBlocks();
  // The cursor points into LoadStream, so it is cleared before that memory is freed.
  SaveLoad_SetBuffer(nullptr, 0);
  std::free(LoadStream);
  LoadStream = nullptr;
  return good;
}

void SaveSlot_Load() {
  if (PendingLoadSlot == -1) return;
  int slot = PendingLoadSlot;
  if (slot < 0 || slot >= NumSaveSlots) {
    PendingLoadSlot = -1;
    return;
  }
  // Refreshes the slot summaries before the entry is used for the checks below.
  FLOW(Menus_ScanSaveSlots)();
  const SaveSlotSummaryEntry& entry = SaveSlotSummary[slot];
  // A slot without a valid file is dropped, not kept for a later save into it.
  if (!entry.InUse) {
    PendingLoadSlot = -1;
    return;
  }
  if (entry.Species != Kez.PlayerSpecies || entry.Episode != EpisodeOf(Kez.PlayerSpecies) || ActiveCheatMode != 22 ||
      Kez.NetworkMode != 0) {
    // The front end starts the slot's level; the load runs in its first frames.
    Log_Printf("EXIT: load-game slot is for another level - leaving the level");
    // PendingLoadSlot is kept here, unlike in the refusals above, so the request is still there
    // when the slot's level runs.
    Kez.StateFlags &= ~MainLoopRunning;
    return;
  }
  // The request also stays pending through the frame whose counter is 0 and is served in a later
  // one.
  if (FrameCounter == 0) return;
  // Cleared before the file is read, so a bad file is reported once and not tried again in the
  // next frame.
  PendingLoadSlot = -1;

  // The file is read and checked before the level is restarted: a file
  // that cannot be read or is malformed is refused with a message, and the
  // level in progress goes on as it was.
  char path[96] = "";
  size_t size = 0;
  if (SaveSlot_MakePath(slot, path, sizeof path)) LoadFileBytes = ReadWholeFile(path, &size);
  if (!LoadFileBytes || !SaveGame_CheckFile(LoadFileBytes, size)) {
    Log_Printf("WARNING: save game %s cannot be loaded", path);
    SaveSlot_FreeBuffer();
    ShowText(SaveText_BadFile);
    return;
  }
  // Set before the restart, so the level starts again under the difficulty of the save.
  Kez.Difficulty = entry.Difficulty;
  FLOW(RestartLevel)();
  bool good = SaveGame_ApplyFile(LoadFileBytes, size);
  if (!good) {
    // Blocks before the bad one have already been applied, so the level is restarted a second time
    // to drop that half-loaded state.
    FLOW(RestartLevel)();
    ShowText(SaveText_BadFile);
  }
  SaveSlot_FreeBuffer();
  // From here to the timer reset the steps also run after a failed load, since the level was
  // restarted in that case too.
  FLOW(StrategyBlock_RemoveMarked)();
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!sb->NearFarManaged || !sb->DynPtr) continue;
    // A loaded position may lie in another module than the one recorded, so the module is looked
    // up again before visibility is updated. When none is found, the old one is kept.
    if (Module* m = FLOW(Module_FindContaining)(&sb->DynPtr->Position, sb->containingModule)) sb->containingModule = m;
  }
  FLOW(UpdateModuleVisibility)();
  FLOW(ObjectVisibility_UpdateAll)();
  FLOW(FrameTimer_Reset)();
  if (good) {
    ShowText(SaveText_Loaded);
    SaveSlot_ShowSavesLeft();
  }
}

int32_t AIModule_ToIndex(const AIModule* module) { return module ? module->Index : -1; }

// Reverses AIModule_ToIndex: the -1 written for no module fails the range test and comes back as
// null, as does any index while there is no module table.
AIModule* AIModule_FromIndex(int32_t index) {
  return AIModules && index >= 0 && index < NumAIModules ? &AIModules[index] : nullptr;
}
