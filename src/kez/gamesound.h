#pragma once
// The game sound table and the play interface.
#include <cstdint>

// Game sounds start only while this is non-zero (level start holds them back).
extern int GameSoundsEnabled;

void SoundSys_Start();
void SoundSys_Shutdown();
void GameSound_FrameUpdate();
void GameSound_HaltAll();
void GameSound_FadeOut();
void GameSound_FullVolume();
void GameSound_UnloadAll();
// Save block 19 for every playing sound without a handle, and restarting one.
void GameSound_SaveLoose();
void GameSound_LoadLoose(const uint8_t* block);
