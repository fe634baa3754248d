#include "kez/gameflow.h"

GameState Kez;

void InitGame() {
  // stand-in: the defaults only; the console registrations come with their owners.
  Kez.Difficulty = 1;
  Kez.GameMode = 0;
  Kez.NetworkMode = 0;
  Kez.StateFlags &= ~NetworkGameHasNpcs;
  Kez.DefaultVideoMode = 6;
  Kez.Environment = 23;
  Kez.PlayerSpecies = 0;
  Kez.PlayMinutes = 0;
  Kez.PlaySeconds = 0;
  Kez.PlayHours = 0;
}

void Game_LevelStart() {
  // stand-in
}

void Game_Frame() {
  // stand-in
}

void PlayClock_Advance() {
  // stand-in
}
