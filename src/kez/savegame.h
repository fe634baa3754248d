#pragma once
// The save-game buffers and the one bounded little-endian writer/reader pair
// every save block goes through.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

// {block type 0..19, block size including this header} at the start of every block.
struct SaveBlockHeader {
  int32_t BlockType;
  int32_t BlockSize;
};
enum : int { SaveBlockHeaderBytes = 8 };

// Appends n zeroed bytes to the save buffer being written and returns them;
// null when n is negative or memory runs out (the save then fails cleanly).
uint8_t* SaveBlock_Reserve(int n);

// The next unread block of the loaded save when its type is blockType and
// its size (at least a header) fits in what is left; steps past it. Null
// otherwise, and nothing moves. *size (when given) receives the block size.
const uint8_t* SaveBlock_TakeNext(int blockType, int32_t* size = nullptr);

// The save buffer written so far, and emptying it.
const uint8_t* SaveBuffer_Data();
size_t SaveBuffer_Used();
void SaveBuffer_Empty();

// Points the block reader at a loaded (unpacked) save; the bytes must outlive
// the reads. Null or 0 bytes leave nothing to read.
void SaveLoad_SetBuffer(const uint8_t* bytes, size_t size);
size_t SaveLoad_Remaining();

// Writes fields little-endian into a fixed span; a write past the end is
// refused and remembered (Ok() false), never performed.
class SaveWriter {
 public:
  SaveWriter(uint8_t* bytes, size_t size) : Bytes_(bytes), Size_(size) {}
  void U8(uint8_t v);
  void I16(int16_t v);
  void U16(uint16_t v);
  void I32(int32_t v);
  void U32(uint32_t v);
  void Raw(const void* src, size_t n);
  void Zero(size_t n);
  void Header(int32_t blockType, int32_t blockSize) { I32(blockType); I32(blockSize); }
  void Vec(const Vector& v) { I32(v.x); I32(v.y); I32(v.z); }
  bool Ok() const { return Ok_; }
  size_t Used() const { return At_; }

 private:
  uint8_t* Take(size_t n);
  uint8_t* Bytes_;
  size_t Size_;
  size_t At_ = 0;
  bool Ok_ = true;
};

// Reads fields little-endian from a fixed span; a read past the end answers
// 0 (or zero bytes) and is remembered (Ok() false).
class SaveReader {
 public:
  SaveReader(const uint8_t* bytes, size_t size) : Bytes_(bytes), Size_(size) {}
  uint8_t U8();
  int16_t I16();
  uint16_t U16();
  int32_t I32();
  uint32_t U32();
  void Raw(void* dst, size_t n);
  void Skip(size_t n);
  Vector Vec() {
    Vector v;
    v.x = I32();
    v.y = I32();
    v.z = I32();
    return v;
  }
  bool Ok() const { return Ok_; }
  size_t Used() const { return At_; }
  size_t Remaining() const { return Size_ - At_; }

 private:
  const uint8_t* Take(size_t n);
  const uint8_t* Bytes_;
  size_t Size_;
  size_t At_ = 0;
  bool Ok_ = true;
};

// ------------------------------------------------------------ the save file

struct AIModule;
struct StrategyBlock;

// Sizes of the save file's own blocks.
constexpr int StrategySaveHeaderBytes = 20;  // {2, size, BehaviourType, StrategyBlockName}
constexpr int DestroyedNameBlockBytes = 16;
constexpr int LevelGlobalsBlockBytes = 416;
constexpr int MaxSaveBlockType = 19;
// A save file larger than this is not read.
constexpr size_t MaxSaveFileBytes = 64u << 20;

// The texts of the save and load messages, by id: the one table the save
// code, the demo data kit's language file and the tests share.
enum : int {
  SaveText_BadFile = 1339,      // a saved game that would not load
  SaveText_NoSavesLeft = 1340,
  SaveText_Saved = 1341,
  SaveText_Loaded = 1342,
  SaveText_Refused = 1343,      // saving in debug or cheat mode
  SaveText_SavesLeftLabel = 1344,
};

// The saves still allowed in this level.
extern int32_t SavesLeft;

// Serve PendingSaveSlot and PendingLoadSlot (once per frame, from Game_Frame).
void SaveSlot_Save();
void SaveSlot_Load();
// Every active object's type-2 block and sub-blocks, in list order.
void SaveSlot_SaveObjects();
// Hands a type-2 block to the loader of its behaviour type; false when the
// block is too short to hold its header.
bool SaveSlot_LoadObject(const uint8_t* block, int32_t size);
// 99, 24, 2, 2 by difficulty (other difficulties leave it).
void SaveSlot_ResetSavesLeft();
// "%s: %d" with text SaveText_SavesLeftLabel and SavesLeft as a heads-up message.
void SaveSlot_ShowSavesLeft();
// Frees the load buffer.
void SaveSlot_FreeBuffer();

// Writes the start of a type-2 block (its header of 20 bytes) for sb.
void StrategySaveHeader_Write(SaveWriter& w, const StrategyBlock* sb, int32_t blockSize);
// An object's integrity, health, armour, damage status and toughness flags,
// as every object block stores them.
void ObjectDamage_Write(SaveWriter& w, const StrategyBlock* sb);
void ObjectDamage_Read(SaveReader& r, StrategyBlock* sb);
// The object a type-2 block names when the block has exactly that size and
// the object that behaviour type; null otherwise.
StrategyBlock* SaveBlock_FindObject(const uint8_t* block, int type, int32_t exactSize);
// Reads that header back: the object of the block's name when the size and
// behaviour type are those given and the object is of that type with its
// data; null otherwise.
StrategyBlock* StrategySaveHeader_Read(SaveReader& r, int32_t blockSize, int32_t type);

// Empties the save buffer and writes every block of a save in its order:
// the header, the destroyed names, the objects, then the subsystems.
void SaveGame_WriteBlocks();
// Builds the file image of the blocks in the save buffer: the 28 header
// bytes as they are, then the rest packed. False (and nothing kept) when
// the buffer holds no header or memory runs out.
bool SaveGame_BuildFileImage(uint8_t** image, size_t* size);
// Reads a whole save file's bytes: the header block, the packed image and
// the walk over its blocks, applying each. False for a bad file (the walk
// ends at the first bad block; blocks before it stay applied).
bool SaveGame_ApplyFile(const uint8_t* bytes, size_t size);
// Whether a save file would load: its header block, its packed image and
// the framing of every block, checked without applying anything.
bool SaveGame_CheckFile(const uint8_t* bytes, size_t size);

// AI modules in save blocks: the index, -1 for none; the module, or null
// for an index outside 0..NumAIModules-1.
int32_t AIModule_ToIndex(const AIModule* module);
AIModule* AIModule_FromIndex(int32_t index);
