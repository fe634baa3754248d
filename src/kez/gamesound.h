#pragma once
// The game sound table and the play interface.

// The game sounds' volume, 0..127 (user profile).
extern int SoundVolume;

void SoundSys_Start();
void SoundSys_Shutdown();
void GameSound_FrameUpdate();
void GameSound_HaltAll();
void GameSound_FadeOut();
void GameSound_FullVolume();
void GameSound_UnloadAll();
