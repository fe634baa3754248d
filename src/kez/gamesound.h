#pragma once
// The game sound table and the play interface.

void SoundSys_Start();
void SoundSys_Shutdown();
void GameSound_FrameUpdate();
void GameSound_HaltAll();
void GameSound_FadeOut();
void GameSound_FullVolume();
void GameSound_UnloadAll();
