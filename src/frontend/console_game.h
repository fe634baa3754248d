#pragma once
// The game's console variables and commands, and the handlers of the
// commands that belong to the console.
#include <cstdint>

#include "win95/fixed.h"

struct Vector;

// The game's debug flags. SHOWFPS flips bit 0 (the frame rate on the
// heads-up display) and SHOWPOLYCOUNT bit 9; the game's debug displays test
// others. Registering the commands clears bits 0..9.
extern int32_t DebugFlags;
constexpr int32_t DebugFlag_FrameRate = 1 << 0;
constexpr int32_t DebugFlag_PolyCount = 1 << 9;

// Start values, then the 12 variables, in their listing order.
void GameVariables_Register();
// Bits 0..9 of DebugFlags cleared, then the 28 commands, in their listing order.
void GameCommands_Register();

// The console's own handlers.
void Cmd_CdPlay(int track);
void Cmd_CdPlayLoop(int track);
void Cmd_CdStop();
void Cmd_CdVolume(int volume);
void Cmd_Say(const char* text);
void Cmd_SaySpecies(const char* text);
void Cmd_Light();
void Cmd_ShowFps();
void Cmd_ShowPolyCount();
void Cmd_ShowScore();
void Cmd_QuickSave();
void Cmd_QuickLoad();
void Cmd_Save(int slot);
void Cmd_Load(int slot);

// What the game's commands call in other parts of the game, reached
// through one table so that tests can watch the calls and put fakes in
// their place. It starts out holding the real functions.
struct GameCommandServices {
  void (*GiveAllWeapons)();
  void (*GimmeCharge)();
  void (*NewLightElement)(const Vector* point, int kind);
  void (*CreateOzrakBot)();
  void (*CreateMarineBot)(int choice);
  void (*CreateVorrakBot)(int level);
  void (*CreateVorrozrakBot)();
  void (*CreateWardenBot)();
  void (*CreateMekraxBot)();
  void (*ShowVersion)();
  void (*AddChat)(const char* text, int speciesOnly);
  int (*MusicIsReady)();
  void (*MusicInitIfNeeded)();
  void (*MusicStop)();
  void (*MusicPlayTrackOnce)(int track);
  void (*MusicPlayTrackLooped)(int track);
  void (*MusicSetVolume)(int volume);
  void (*IdentifyPlayer)();
  void (*DetailLevelsSetMax)();
  void (*DetailLevelsSetMin)();
  void (*WriteScreenshot)();
  void (*ShowSavesLeft)();
};
extern GameCommandServices GameCommandCalls;
void GameCommands_ResetServices();
