#pragma once
// Heads-up display logic.
#include <cstdint>

#include "win95/fixed.h"

struct WeaponTemplate;

// The heads-up display's layout scale, screen height / 540 (1.0 = 65536):
// it scales the layout, the digit counters and the scaled text.
extern Fixed HudTextScale;
inline Fixed& HudScale = HudTextScale;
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
// The Vorrak's zoom step of the display, once per input read.
void Hud_StepZoom();

// The rounds the marine's display shows: primary and secondary.
extern int32_t DisplayedRounds[2];
// A Vorrak zoom step is under way, and its progress 0..1 within the bracket.
extern int32_t ZoomStepping;
extern float ZoomProgress;
// The Vorrak's lock-on: time left until it completes, the triangles' turn
// and the lock tone's handle (-1 none).
constexpr Fixed LockOnStartTime = 109226;
extern Fixed LockOnTime;
extern Angle LockOnAngle;
extern int32_t LockOnSound;
// The profile's "Show Crosshair" setting (1 by default).
extern int ShowCrosshair;
// Called with the name of each step of the frame's display as it runs;
// null when nobody watches (tests).
extern void (*HudTraceHook)(const char* step);

// Moves the aim point towards the auto-target's screen point, clamped to the
// weapon's aim range around the screen centre; step 0 jumps.
void Hud_SmoothAimPoint(int32_t step, const WeaponTemplate* t);
// The marine's health and armour counters or the Ozrak's health bars.
void Hud_DrawHealthArmour();
// The Vorrak's health, field-charge and speargun segment bars.
void Hud_DrawVorrakBars();
// The Vorrak's lock tone, lock-on triangles and centre reticle.
void Hud_VorrakLockOn();

// The percentage a health or armour counter shows: rounded up, at most 99
// while the value is below the whole-point maximum.
unsigned Hud_ShownPercent(Fixed value, int32_t maximum);
// One frame of a shown round count following the magazine's rounds.
void Hud_StepDisplayedRounds(int32_t* shown, Fixed rounds);
// The three lock-on triangles' progress for the time left l; -1 where a
// triangle is not drawn.
void Hud_LockOnProgress(Fixed l, Fixed progress[3]);
// The frame-rate text, at most 24 characters.
void Hud_FormatFrameRate(char text[25], int fps, double preferredHz, double displayHz);
