#include "kez/hud.h"

#include "kez/gameflow.h"
#include "platform/events.h"
#include "win95/logfile.h"

Fixed HudTextScale = ONE_FIXED;
Fixed HudScale = ONE_FIXED;
Fixed JawOpening;
Fixed OverlayBoxTimer;
Fixed EpisodeDescriptionFade;

void Hud_UpdateFrame() {
  // stand-in
}

void Hud_DrawFrameRate() {
  // stand-in
}

void Hud_LevelStatsScreen() {
  // stand-in: the key handling only; nothing is drawn yet.
  if (KeyPressedThisFrame[0]) {
    Kez.StateFlags |= RestartRequested;
  } else if (AnyKeyPressedThisFrame) {
    Log_Printf("EXIT: completed-level stats screen took a key - leaving the level");
    Kez.StateFlags &= ~MainLoopRunning;
  }
}

void Hud_StopForSpecies() {
  // stand-in
}

void Hud_ShowMessage(const char* text) {
  // stand-in: no on-screen messages yet.
}

void Hud_StartForSpecies() {
  // stand-in
}

void Hud_ResetValues() {
  // stand-in
}
