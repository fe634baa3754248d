#pragma once
// Game flow: start-up defaults, level start, one game frame, the play clock.
#include <cstdint>

#include "win95/fixed.h"

// The single game state record.
struct GameState {
  int32_t GameMode;      // 0 normal; 2 skips one frame of the level loop
  int32_t PlayerSpecies; // 0 marine, 1 Vorrak, 2 Ozrak
  int32_t NetworkMode;   // 0 single player, 1 host, 2 client
  int32_t Difficulty;    // 0..3
  int32_t Environment;   // current level number
  int32_t DefaultVideoMode;
  Fixed SelfDestructCountdown;
  int32_t PlayMinutes;
  Fixed PlaySeconds;
  int32_t PlayHours;
  uint8_t StateFlags;
};

// Bits of Kez.StateFlags.
enum : uint8_t {
  MainLoopRunning = 1 << 0,
  RestartRequested = 1 << 1,
  LevelCompleted = 1 << 2,
  NetworkGameHasNpcs = 1 << 3,
};

extern GameState Kez;

void InitGame();
void Game_LevelStart();
void Game_Frame();
void PlayClock_Advance();
