#include "kez/hud.h"

#include "engine/draworder.h"
#include "engine/trails.h"
#include "kez/gameflow.h"
#include "kez/player.h"
#include "kez/targeting.h"
#include "kez/weapon_state.h"
#include "kez/weapons_marine.h"
#include "platform/render_batch.h"
#include "platform/events.h"
#include "platform/window.h"
#include "win95/logfile.h"
#include "win95/trig_tables.h"

Fixed HudTextScale = ONE_FIXED;
Fixed PlayerScreenFlash;
int32_t LockOnSound = -1;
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

namespace {

// Automatic weapons flash every second frame.
int MuzzleFlashToggle = 1;

// The marine's HUD weapon and its muzzle flash.
void Hud_MarineSight() {
  PlayerWeapon_UpdateViewModel();
  const PlayerStatus* p = PlayerStatusPtr;
  const WeaponSlot& s = p->Slots[p->CurrentSlot];
  if (s.WeaponId < 0) return;
  const WeaponTemplate& t = WeaponTemplates[s.WeaponId];
  if (!t.HudShapeName) return;
  if (HudWeaponDisplay.ShapeHeader || HudWeaponDisplay.HModel) RenderDisplayBlock_GlobalView(&HudWeaponDisplay);
  const bool firing = s.State == 1 || ((s.WeaponId == 22 || s.WeaponId == 24) && s.State == 4);
  if (!t.MuzzleFlashShape || (t.Flags & WeaponFlag_PrimaryAtEnd) || !firing) return;
  MuzzleFlash_Place();
  bool draw = true;
  if (t.Flags & WeaponFlag_AutomaticPrimary) {
    draw = MuzzleFlashToggle != 0;
    MuzzleFlashToggle ^= 1;
  }
  if (!draw) return;
  const Matrix& o = MuzzleFlashDisplay.Orientation;
  const Vector direction{o.m31, o.m32, o.m33};
  Sfx_DrawMuzzleFlash(&MuzzleFlashDisplay.Position, &direction, s.WeaponId == 2 ? 0 : s.WeaponId == 23 ? 2 : 1);
}

}  // namespace

void Hud_UpdateFrame() {
  // stand-in: the depth is cleared so the HUD weapon lies over the world, the
  // living marine's weapon and flash are drawn, and the weapons aim at the
  // screen centre until the sight follows targets.
  Render_FlushAndClearDepth();
  const PlayerStatus* p = PlayerStatusPtr;
  if (p && !p->Clutcher && (p->Status & PlayerStatus_Alive) && Kez.PlayerSpecies == 0) Hud_MarineSight();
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
