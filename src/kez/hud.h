#pragma once
// Heads-up display logic.
#include "win95/fixed.h"

// Scale of the display's digit counters and scaled text (1.0 = 65536).
extern Fixed HudTextScale;
// The heads-up display's layout scale: screen height / 540.
extern Fixed HudScale;
// How far the Ozrak's jaws have closed on a bite target, 0..1.0.
extern Fixed JawOpening;
// Time left of the Ozrak's overlay box.
extern Fixed OverlayBoxTimer;
// The aim point of the display, screen coordinates in 16.16.
extern int32_t HudAimPoint[2];

// Rotates (x, y) in place by the angle.
void Vector2_Rotate(int32_t* v, Angle angle);

void Hud_UpdateFrame();
void Hud_DrawFrameRate();
// One frame of the completed-level statistics screen.
void Hud_LevelStatsScreen();
void Hud_StopForSpecies();
// At level start, once the species' files are loaded.
void Hud_StartForSpecies();
// At a level restart.
void Hud_ResetValues();
// The episode description's fade: 1.0 when the loading screen is left, falls to 0.
extern Fixed EpisodeDescriptionFade;
// Shows one message line on screen.
void Hud_ShowMessage(const char* text);

// Strength of the damage flash, a percentage of the maximum health (Fixed).
extern Fixed PlayerScreenFlash;
// The lock tone loop; -1 when none plays.
extern int32_t LockOnSound;
// The Vorrak's zoom step of the display, once per input read.
void Hud_StepZoom();
