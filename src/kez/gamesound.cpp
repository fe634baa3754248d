#include "kez/gamesound.h"

int GameSoundsEnabled = 1;

void SoundSys_Start() {
  // stand-in
}

void SoundSys_Shutdown() {
  // stand-in
}

void GameSound_FrameUpdate() {
  // stand-in
}

void GameSound_HaltAll() {
  // stand-in
}

void GameSound_FadeOut() {
  // stand-in
}

void GameSound_FullVolume() {
  // stand-in
}

void GameSound_UnloadAll() {
  // stand-in
}

void GameSound_SaveLoose() {
  // stand-in
}

void GameSound_LoadLoose(const uint8_t* block) {
  // stand-in
}
