#pragma once
// The common frame of the effect save blocks: {type, size, count} (and for
// some a further header word), then count records of a fixed size.
#include <cstdint>

#include "kez/savegame.h"

// Reserves a block of headerBytes + recordBytes × count and writes its type,
// size and count; the writer then stands after the count. False (nothing
// reserved) when count is not above 0 or memory runs out.
bool EffectBlock_Begin(int type, int headerBytes, int recordBytes, int count, SaveWriter* writer);
// The count of a block whose size word equals headerBytes + recordBytes ×
// count, compared in 64 bits so that no count wraps into a matching size;
// -1 for any other block.
int32_t EffectBlock_Count(const uint8_t* block, int headerBytes, int recordBytes);
