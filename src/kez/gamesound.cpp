#include "kez/gamesound.h"

// stand-in
int SoundVolume = 127;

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
