#include "kez/hud.h"

#include "kez/gameflow.h"
#include "kez/targeting.h"
#include "platform/events.h"
#include "platform/window.h"
#include "win95/logfile.h"
#include "win95/trig_tables.h"

Fixed HudTextScale = ONE_FIXED;
Fixed PlayerScreenFlash;
Fixed HudScale = ONE_FIXED;
Fixed JawOpening;
Fixed OverlayBoxTimer;
Fixed EpisodeDescriptionFade;
int32_t HudAimPoint[2];

void Vector2_Rotate(int32_t* v, Angle angle) {
  const int64_t s = SineTable[angle & 4095], c = CosineTable[angle & 4095];
  const int64_t x = v[0], y = v[1];
  v[0] = (int32_t)((x * c - y * s) >> 16);
  v[1] = (int32_t)((y * c + x * s) >> 16);
}

namespace {

// The aim point and the auto-target's screen point at the screen centre.
void CentreAimPoint() {
  HudAimPoint[0] = AutoTargetScreenPoint[0] = ScreenGeometry.Width * 32768;
  HudAimPoint[1] = AutoTargetScreenPoint[1] = ScreenGeometry.Height * 32768;
}

}  // namespace

void Hud_UpdateFrame() {
  // stand-in: the weapons aim at the screen centre until the sight follows targets.
  CentreAimPoint();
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
  // stand-in: the aim and targets only.
  Target_ClearAutoTarget();
  CentreAimPoint();
}

void Hud_ResetValues() {
  // stand-in
}

void Hud_StepZoom() {
  // stand-in
}
