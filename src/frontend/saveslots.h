#pragma once
// Save slots: the slot file names, the unpacked header block at the start of
// every save file, and the scan that fills the slot summaries of the menus.
#include <cstddef>
#include <cstdint>

constexpr int NumSaveSlots = 8;
constexpr int SaveGameHeaderBytes = 28;
constexpr char SaveGameMagic[8] = {'K', 'E', 'Z', 'S', 'A', 'V', 'E', '0'};

struct SaveSlotSummaryEntry {
  uint8_t InUse;
  uint8_t SavesLeft;
  uint8_t Species;
  uint8_t Episode;
  uint8_t Hours;
  uint8_t Minutes;
  uint8_t Seconds;  // whole seconds
  uint8_t Difficulty;
  int64_t FileTime;
};

extern SaveSlotSummaryEntry SaveSlotSummary[NumSaveSlots];

// "user_profiles/" + the current profile's name + "_" + (slot + 1) + ".sav";
// false (and an empty buffer) when the slot is outside 0..7, the name is not
// a safe file name or the path does not fit.
bool SaveSlot_MakePath(int slot, char* buffer, size_t size);
// Reserves the 28 bytes of block 0 at the end of the save buffer and fills
// them from the current game.
void SaveGameHeader_Build();
// Restores the play clock from a header block whose size field is 28; the
// caller has checked the block's bytes are there.
void SaveGame_ReadHeader(const uint8_t* block);
// Fills SaveSlotSummary from the current profile's slot files. A slot is in
// use only when its file holds a whole header whose species, episode and
// difficulty a game can start from; the scan reads no menu state.
void Menus_ScanSaveSlots();
// Whether a header's species (0..2), episode (of that species' map) and
// difficulty (0..3) name a game that can be started.
bool SaveSlot_HeaderPlayable(int species, int episode, int difficulty);
