#pragma once
// Game flow: start-up defaults, level start, one game frame, the play clock.
#include <cstdint>

#include "win95/fixed.h"

struct DamageProfile;

// The single game state record.
struct GameState {
  int32_t GameMode;      // 0 normal; 2 skips one frame of the level loop
  int32_t PlayerSpecies; // 0 marine, 1 Vorrak, 2 Ozrak
  int32_t NetworkMode;   // 0 single player, 1 host, 2 client
  int32_t Difficulty;    // 0..3
  int32_t Environment;   // current level number
  int32_t DefaultVideoMode;
  Fixed SelfDestructCountdown;  // -1 when none runs
  int32_t PlayMinutes;
  Fixed PlaySeconds;
  int32_t PlayHours;
  uint8_t StateFlags;
  int32_t FallStartHeight;  // the player's world y where the current fall began
};

// Bits of Kez.StateFlags.
enum : uint8_t {
  MainLoopRunning = 1 << 0,
  RestartRequested = 1 << 1,
  LevelCompleted = 1 << 2,
  NetworkGameHasNpcs = 1 << 3,
};

extern GameState Kez;

// Save and load requests (slot 0..7, -1 none), served by the game frame.
extern int32_t PendingSaveSlot;
extern int32_t PendingLoadSlot;
// Set by a travelling lift when the environment changed under it; cleared
// at the start of every behaviour pass.
extern int LiftHandOverPending;

void InitGame();
void Game_LevelStart();
void Game_Frame();
void PlayClock_Advance();
// 1 when the amounts, effect bits 0..10 and ids are equal; 0 otherwise or
// when either is null.
int DamageProfile_Equal(const DamageProfile* a, const DamageProfile* b);
// The cheat-mode 9 alpha for an elapsed-time count: 64 + 128 x sin^2.
int32_t CheatMode9Alpha(int32_t elapsedTimeUnits);
