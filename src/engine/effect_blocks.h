#pragma once
// The common frame of the effect and model save blocks: {type, size, count}
// (and for some a further header word), then count records of a fixed size.
#include <cstdint>

#include "kez/savegame.h"

enum : int { EffectBlock_Trails = 14, EffectBlock_Explosions = 15 };
// The frame of a block without a further header word: {type, size, count}.
constexpr int EffectBlockHeaderBytes = 12;

// Reserves a block of size bytes and writes its type and size; the writer
// then stands after the size. False (nothing reserved) when size cannot hold
// the header or fit its size word, or memory runs out.
bool EffectBlock_Open(int type, int64_t size, SaveWriter* writer);
// Reserves a block of headerBytes + recordBytes × count and writes its type,
// size and count; the writer then stands after the count. False (nothing
// reserved) when count is not above 0 or memory runs out.
bool EffectBlock_Begin(int type, int headerBytes, int recordBytes, int count, SaveWriter* writer);
// The size word of a block (of at least a header).
int32_t EffectBlock_Size(const uint8_t* block);
// The count of a block whose size word equals headerBytes + recordBytes ×
// count, compared in 64 bits so that no count wraps into a matching size;
// -1 for any other block, and for one too short to hold headerBytes (its
// count is then not read).
int32_t EffectBlock_Count(const uint8_t* block, int headerBytes, int recordBytes);
// A reader over the records of a block that EffectBlock_Count accepts, with
// their count in *count; for any other block an empty reader and -1.
SaveReader EffectBlock_Records(const uint8_t* block, int headerBytes, int recordBytes, int32_t* count);
