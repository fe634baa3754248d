#include "kez/hud.h"

#include <algorithm>
#include <cstdio>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "engine/shapelist.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "frontend/console_game.h"
#include "frontend/menu_draw.h"
#include "frontend/profiles.h"
#include "frontend/texts.h"
#include "npc/bh_clutch.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/grapple.h"
#include "kez/hmodel.h"
#include "kez/hud_draw.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/tracker.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/weapons_marine.h"
#include "kez/weapons_ozrak.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/shapenames.h"
#include "net/gametypes.h"
#include "net/mp_display.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "win95/logfile.h"
#include "win95/trig_tables.h"

Fixed HudTextScale = ONE_FIXED;
Fixed PlayerScreenFlash;
Fixed JawOpening;
Fixed OverlayBoxTimer;
Fixed EpisodeDescriptionFade;
int32_t HudAimPoint[2];
int32_t DisplayedRounds[2];
int32_t ZoomStepping;
float ZoomProgress;
Fixed LockOnTime = LockOnStartTime;
Angle LockOnAngle;
int32_t LockOnSound = -1;
int ShowCrosshair = 1;
void (*HudTraceHook)(const char* step);

void Vector2_Rotate(int32_t* v, Angle angle) {
  const int64_t s = SineTable[angle & 4095], c = CosineTable[angle & 4095];
  const int64_t x = v[0], y = v[1];
  v[0] = (int32_t)((x * c - y * s) >> 16);
  v[1] = (int32_t)((y * c + x * s) >> 16);
}

namespace {

constexpr uint32_t White = 0xffffffff;
const float ZoomFactors[4] = {1.0f, 0.4f, 0.1f, 0.02f};

void Trace(const char* step) {
  if (HudTraceHook) HudTraceHook(step);
}

// The aim point and the auto-target's screen point at the screen centre.
void CentreAimPoint() {
  HudAimPoint[0] = AutoTargetScreenPoint[0] = ScreenGeometry.Width * 32768;
  HudAimPoint[1] = AutoTargetScreenPoint[1] = ScreenGeometry.Height * 32768;
}

// Health displays are skipped in frames where SpawnProtection / 12000 is odd.
bool HealthBlinkedOut() {
  const PlayerStatus* p = PlayerStatusPtr;
  return p && ((p->SpawnProtection / 12000) & 1);
}

StrategyBlock* PlayerStrategy() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

const WeaponSlot* CurrentSlot() {
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p || p->CurrentSlot < 0 || p->CurrentSlot >= NumWeaponSlots) return nullptr;
  const WeaponSlot* s = &p->Slots[p->CurrentSlot];
  return s->WeaponId >= 0 && s->WeaponId < NumWeaponTemplates ? s : nullptr;
}

// Halts the lock tone when it plays.
void HaltLockOnSound() {
  if (LockOnSound != -1) GameSound_Halt(LockOnSound);
}

void DrawHudModel() {
  if (HudWeaponDisplay.ShapeHeader || HudWeaponDisplay.HModel) RenderDisplayBlock_GlobalView(&HudWeaponDisplay);
}

// Automatic weapons flash every second frame.
int MuzzleFlashToggle = 1;

void Hud_MarineSight() {
  Trace("sight");
  PlayerWeapon_UpdateViewModel();
  const WeaponSlot* s = CurrentSlot();
  if (!s) return;
  const WeaponTemplate& t = WeaponTemplates[s->WeaponId];
  if (!t.HudShapeName) return;
  DrawHudModel();
  const bool firing = s->State == 1 || ((s->WeaponId == 22 || s->WeaponId == 24) && s->State == 4);
  if (t.MuzzleFlashShape && !(t.Flags & WeaponFlag_PrimaryAtEnd) && firing) {
    MuzzleFlash_Place();
    bool draw = true;
    if (t.Flags & WeaponFlag_AutomaticPrimary) {
      draw = MuzzleFlashToggle != 0;
      MuzzleFlashToggle ^= 1;
    }
    if (draw) {
      const Matrix& o = MuzzleFlashDisplay.Orientation;
      const Vector direction{o.m31, o.m32, o.m33};
      Sfx_DrawMuzzleFlash(&MuzzleFlashDisplay.Position, &direction,
                          s->WeaponId == 2 ? 0 : s->WeaponId == 23 ? 2 : 1);
    }
  }
  Target_AutoSelect(t.SightTrackingRate, 0);
  Hud_SmoothAimPoint(t.AimSmoothingRate * FrameTime, &t);
}

// The muzzle-flash object and the HUD model of the alien species.
void DrawAlienHudWeapon(const WeaponSlot& s, const WeaponTemplate& t) {
  if (t.MuzzleFlashShape && !(t.Flags & WeaponFlag_PrimaryAtEnd) && s.State == 1 &&
      (MuzzleFlashDisplay.ShapeHeader || MuzzleFlashDisplay.HModel))
    RenderDisplayBlock_GlobalView(&MuzzleFlashDisplay);
  if (t.HudShapeName) DrawHudModel();
}


void Hud_MarineRounds() {
  Trace("rounds");
  PlayerStatus* p = PlayerStatusPtr;
  const WeaponSlot* s = CurrentSlot();
  if (!s) return;
  Hud_StepDisplayedRounds(&DisplayedRounds[0], s->PrimaryRounds);
  Hud_StepDisplayedRounds(&DisplayedRounds[1], s->SecondaryRounds);
  const WeaponTemplate& t = WeaponTemplates[s->WeaponId];
  const int primaryAmmo = s->WeaponId == 6 ? GrenadeAmmoStore.LoadedKind : t.PrimaryAmmo;
  auto nameOf = [](int ammo) { return ammo >= 0 && ammo < NumAmmoTemplates ? AmmoTemplates[ammo].NameText : 0; };
  DrawHUDTextLines(nameOf(primaryAmmo), 1222, s->PrimaryMagazines, 1221, DisplayedRounds[0], 1);
  if (s->WeaponId == 0 || s->WeaponId == 24)
    DrawHUDTextLines(nameOf(t.SecondaryAmmo), 1222, s->SecondaryMagazines, 1221, DisplayedRounds[1], 0);
  (void)p;
}

void Hud_MarineCrosshairs() {
  if (!ShowCrosshair) return;
  Trace("crosshair");
  const int w = ScreenGeometry.Width;
  const bool mirrored = ActiveCheatMode == 6;
  int x = HudAimPoint[0] >> 16;
  DrawHUDCrosshairIfReady(mirrored ? w - x : x, HudAimPoint[1] >> 16, 0);
  const WeaponSlot* s = CurrentSlot();
  if (s && (WeaponTemplates[s->WeaponId].Flags & WeaponFlag_LockOnDisplay)) {
    x = AutoTargetScreenPoint[0] >> 16;
    DrawHUDCrosshairIfReady(mirrored ? w - x : x, AutoTargetScreenPoint[1] >> 16, AutoTarget ? 2 : 1);
  }
}

void Hud_LivingMarine() {
  Hud_MarineSight();
  if (VisionMode == 0) {
    Trace("tracker");
    MotionTracker_Update();
  }
  if (!HealthBlinkedOut()) Hud_DrawHealthArmour();
  Hud_MarineRounds();
  Hud_MarineCrosshairs();
  HaltLockOnSound();
}

// The "Dum bar display" section of the HUD model, or null.
HModelSection* DumBarSection() {
  HModelSection* root = HudWeaponController.SectionRoot;
  return root ? HModel_FindSectionByName(root, "Dum bar display") : nullptr;
}

void Hud_LivingVorrak() {
  PlayerStatus* p = PlayerStatusPtr;
  const int w = ScreenGeometry.Width, h = ScreenGeometry.Height;
  if (const WeaponSlot* s = CurrentSlot()) {
    Trace("weapon");
    const WeaponTemplate& t = WeaponTemplates[s->WeaponId];
    DrawAlienHudWeapon(*s, t);
    Trace("aim");
    if (!(t.Flags & WeaponFlag_PrimaryAtEnd)) {
      Target_AutoSelect(t.SightTrackingRate, 65536);
      if (s->WeaponId == 14) {
        if (LockOnTime != 0) {
          HudAimPoint[0] = w * 32768;
          HudAimPoint[1] = h * 32768;
        } else {
          HudAimPoint[0] = AutoTargetScreenPoint[0];
          HudAimPoint[1] = AutoTargetScreenPoint[1];
        }
      } else {
        Hud_SmoothAimPoint(t.AimSmoothingRate * FrameTime, &t);
      }
    } else {
      HudAimPoint[0] = w * 32768;
      HudAimPoint[1] = h * 32768;
    }
  }
  if (HModelSection* bar = DumBarSection()) {
    Trace("gauge");
    Hud_DrawWeaponBarGauge(p->IonCannonCharge, &bar->WorldPosition, &bar->WorldOrientation);
  }
  Trace("vision");
  Hud_VorrakVision();
  if (ZoomStepping) {
    Trace("pulse");
    Render_PulseOverlay(ZoomProgress);
  }
  Hud_VorrakLockOn();
  if (!HealthBlinkedOut()) Hud_DrawVorrakBars();
}

// The two jaw shapes, view-space (0, y, 80) each, turned into the world.
void DrawOzrakJaws(Fixed opening) {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb || !MainShapeList) return;
  const int o = Fixed_Mul(SineTable[(opening / 64) & 4095], 80);
  Matrix toWorld = vdb->ViewMatrix;
  Matrix_Transpose(&toWorld);
  const char* const names[2] = {"uppertuth@tongue", "lowertuth@tongue"};
  const int ys[2] = {o - 200, 200 - o};
  for (int i = 0; i < 2; i++) {
    const int index = get_shape_index_by_name(names[i]);
    if (index < 0) continue;
    DisplayBlock jaw{};
    jaw.ShapeIndex = index;
    jaw.ShapeHeader = MainShapeList[index];
    if (!jaw.ShapeHeader) continue;
    const Vector local{0, ys[i], 80};
    Vector_RotateInto(&local, &toWorld, &jaw.Position);
    jaw.Position.x += vdb->ViewPosition.x;
    jaw.Position.y += vdb->ViewPosition.y;
    jaw.Position.z += vdb->ViewPosition.z;
    jaw.Orientation = toWorld;
    jaw.Flags = 0x20020;
    RenderDisplayBlock_GlobalView(&jaw);
  }
}

void Hud_LivingOzrak() {
  Trace("jaws");
  if (Ozrak_FindBiteTarget())
    JawOpening = std::min(ONE_FIXED, JawOpening + 2 * FrameTime);
  else
    JawOpening = std::max(0, JawOpening - FrameTime);
  if (JawOpening != 0) DrawOzrakJaws(JawOpening);
  if (OverlayBoxTimer != 0) {
    Trace("overlay box");
    View_DrawTimedOverlayBox(OverlayBoxTimer);
    OverlayBoxTimer = std::max(0, OverlayBoxTimer - FrameTime);
  }
  ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  Trace("weapon");
  if (vdb) {
    SetFrustumClipMode(vdb->ClipHeight * 4 < vdb->ClipWidth * 3 ? 1 : 0);
    vdb->ProjectionX = 2 * vdb->ClipHeight / 3;
    vdb->ProjectionY = vdb->ClipHeight / 2;
  }
  if (const WeaponSlot* s = CurrentSlot()) {
    const WeaponTemplate& t = WeaponTemplates[s->WeaponId];
    DrawAlienHudWeapon(*s, t);
    if (t.HudShapeName) {
      if (s->WeaponId == 18 && OzrakAttackPhase == 0) {
        HudAimPoint[0] = ScreenGeometry.Width * 32768;
        HudAimPoint[1] = ScreenGeometry.Height * 32768;
      } else {
        Target_AutoSelect(t.SightTrackingRate, 0);
        Hud_SmoothAimPoint(t.AimSmoothingRate * FrameTime, &t);
      }
    }
  }
  Trace("vision");
  Hud_OzrakVision();
  if (vdb) {
    SetFrustumClipMode(1);
    vdb->ProjectionX = std::max((vdb->ClipWidth + 5) / 6, vdb->ClipHeight / 3);
    vdb->ProjectionY = vdb->ClipHeight / 4;
  }
  if (!HealthBlinkedOut()) Hud_DrawHealthArmour();
  HaltLockOnSound();
}

void Hud_CommonTail() {
  const int h = ScreenGeometry.Height;
  Trace("console");
  RootGadget_RenderHUD();
  if (Kez.PlayerSpecies == 0) Hud_MarineVision();
  if (ZoomLurchActive && ZoomDepthScale != 0.25f) {
    Trace("zoom tint");
    Render_ScreenOverlay(std::max<Fixed>(32768, (Fixed)(ZoomDepthScale * 65536)), 0xff0000);
  }
  const StrategyBlock* sb = PlayerStrategy();
  if (sb && (sb->Damage.Status & 1)) {
    Trace("burning");
    Render_NoiseOverlay();
  } else {
    const int f = std::min(PlayerScreenFlash / 4096, 128);
    if (f != 0) {
      Trace("flash");
      Render_ColourFlashOverlay(f);
    }
    PlayerScreenFlash = std::max(0, PlayerScreenFlash - 32 * FrameTime);
  }
  if (EpisodeDescriptionFade != 0) {
    Trace("episode");
    const Fixed e = EpisodeDescriptionFade;
    Render_ScreenOverlay(ONE_FIXED - e, 0);
    Menus_DrawEpisodeDescription(h / 2, e);
    EpisodeDescriptionFade = std::max(0, e - UnscaledFrameTime / 2);
  }
  const PlayerStatus* p = PlayerStatusPtr;
  const bool dead = p && !(p->Status & PlayerStatus_Alive);
  if (Kez.NetworkMode == 0) {
    if (dead) {
      Trace("stats");
      LevelStats_DrawOnDeath();
    }
  } else {
    Trace("multiplayer");
    Multiplayer_DrawOverlay();
  }
}

// Maximum health and armour of the player's toughness row, whole points.
const ToughnessRecord& PlayerToughness(int marineRow) {
  static const int offsets[4] = {-3, 0, 3, 6};
  const int row = marineRow + offsets[std::clamp(Kez.Difficulty, 0, 3)];
  return ToughnessTable[std::clamp(row, 0, NumToughnessRecords - 1)];
}

}  // namespace

unsigned Hud_ShownPercent(Fixed value, int32_t maximum) {
  if (maximum <= 0) return 0;
  const int64_t scaled = (int64_t)value * 100 / maximum;
  int64_t shown = (scaled + 0xffff) >> 16;
  if (value < (int64_t)maximum << 16) shown = std::min<int64_t>(shown, 99);
  return (unsigned)std::max<int64_t>(shown, 0);
}

void Hud_StepDisplayedRounds(int32_t* shown, Fixed rounds) {
  const int32_t r = (int32_t)(((int64_t)rounds + 0xffff) >> 16);
  // Counting up stops at the magazine: never a frame showing more.
  if (*shown < r)
    *shown = std::min(r, *shown + FrameTime / 512);
  else
    *shown = r;
}

void Hud_LockOnProgress(Fixed l, Fixed progress[3]) {
  progress[0] = l <= ONE_FIXED ? l : -1;
  const Fixed p2 = std::max(0, l - 21845);
  progress[1] = p2 <= ONE_FIXED ? p2 : -1;
  progress[2] = std::min(ONE_FIXED, std::max(0, p2 - 21845));
}

void Hud_FormatFrameRate(char text[25], int fps, double preferredHz, double displayHz) {
  const double hz = preferredHz > 0 ? preferredHz : displayHz;
  if (hz > 0)
    std::snprintf(text, 25, "%d fps/%.0f Hz", fps, hz);
  else
    std::snprintf(text, 25, "%d fps", fps);
}

void Hud_SmoothAimPoint(int32_t step, const WeaponTemplate* t) {
  const int64_t cx = (int64_t)ScreenGeometry.Width * 32768, cy = (int64_t)ScreenGeometry.Height * 32768;
  const int64_t e = (int64_t)t->AimRange * (ScreenGeometry.Height / 2);
  const int32_t gx = (int32_t)std::clamp<int64_t>(AutoTargetScreenPoint[0], cx - e, cx + e);
  const int32_t gy = (int32_t)std::clamp<int64_t>(AutoTargetScreenPoint[1], cy - e, cy + e);
  const int32_t dx = gx - HudAimPoint[0], dy = gy - HudAimPoint[1];
  const int32_t ax = std::abs(dx), ay = std::abs(dy);
  const int32_t m = std::max(ax, ay) + std::min(ax, ay) / 3;
  if (m == 0) return;
  if (step == 0) {
    HudAimPoint[0] = gx;
    HudAimPoint[1] = gy;
    return;
  }
  auto move = [&](int32_t& at, int32_t goal, int32_t d) {
    const int32_t next = at + Fixed_MulDiv(step, d, m);
    at = d > 0 ? std::min(next, goal) : std::max(next, goal);
  };
  move(HudAimPoint[0], gx, dx);
  move(HudAimPoint[1], gy, dy);
}

void Hud_DrawHealthArmour() {
  Trace("health");
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p) return;
  const ToughnessRecord& row = PlayerToughness(Kez.PlayerSpecies == 0 ? 16 : 15);
  DrawHUDNumberPanel(Hud_ShownPercent(p->Health, row.Health), Hud_ShownPercent(p->Armour, row.Armour));
}

void Hud_DrawVorrakBars() {
  Trace("bars");
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p) return;
  const Fixed s = HudScale;
  const int g = (int)((int64_t)51 * s / 65536);
  auto column = [&](Fixed ratio, int x, uint32_t colour) {
    const int e = (int)((int64_t)ratio * 59 / 65536);
    for (int k = 0; k < 6; k++)
      DrawHUDBarSegment({(int8_t)std::clamp(e - 9 * k, 0, 9), x, k * g, colour}, s);
  };
  const int32_t hm = PlayerToughness(17).Health;
  column(hm > 0 ? Fixed_Div(p->Health, hm << 16) : 0, 0, 0xff0000ff);
  column(Fixed_Div(p->FieldCharge, 30 << 16), ScreenGeometry.Width - g, 0xffffff00);
  const WeaponSlot* slot = CurrentSlot();
  if (slot && slot->WeaponId == 13) {
    const int u = slot->PrimaryRounds >> 16;
    const int xs[4] = {0, g / 2, g, 3 * g / 2};
    for (int k = 0; k < 4; k++)
      DrawHUDBarSegment({(int8_t)std::clamp(u - 9 * k, 0, 9), xs[k], ScreenGeometry.Height - g / 2, 0xffff0000},
                        s / 2);
  }
}

void Hud_VorrakLockOn() {
  Trace("lock-on");
  const WeaponSlot* s = CurrentSlot();
  const bool targeted = AutoTarget != nullptr;
  if (s && s->WeaponId == 14) {
    if (LockOnTime != 0 || s->State == 7 || s->State == 11 || !targeted) {
      if (LockOnSound != -1) {
        GameSound_Halt(LockOnSound);
        GameSound_Start(127, "h");
      }
    } else if (LockOnSound == -1) {
      GameSound_Start(126, "elh", &LockOnSound);
    } else if (ActiveSounds[LockOnSound].SoundIndex != 126) {
      GameSound_Halt(LockOnSound);
      GameSound_Start(126, "elh", &LockOnSound);
    }
  } else {
    HaltLockOnSound();
  }
  if (s && (WeaponTemplates[s->WeaponId].Flags & WeaponFlag_LockOnDisplay)) {
    if (targeted && AutoTarget == PreviousAutoTarget) {
      const Fixed l = LockOnTime;
      const Angle a = LockOnAngle;
      Fixed progress[3];
      Hud_LockOnProgress(l, progress);
      const Angle angles[3] = {(a - 1366) & 4095, (a + 1365) & 4095, a & 4095};
      for (int k = 0; k < 3; k++)
        if (progress[k] >= 0) Hud_DrawLockOnTriangle(angles[k], progress[k], l);
      if (LockOnTime > 0) {
        LockOnTime -= 3 * FrameTime;
        if (LockOnTime < 0) {
          LockOnTime = 0;
          if (s->WeaponId == 15) GameSound_Start(130, "h");
          if (s->WeaponId == 14) GameSound_Start(125, "h");
        }
      } else {
        LockOnAngle = (LockOnAngle + FrameTime / 64) & 4095;
      }
    } else {
      LockOnTime = LockOnStartTime;
      LockOnAngle = 0;
      if (targeted) GameSound_Start(146, "h");
    }
  }
  const int w = ScreenGeometry.Width, h = ScreenGeometry.Height;
  DrawHUDSprite({HudSheetImage, (w - 16) / 2, (h - 14) / 2, 1, 51, 17, 15, ONE_FIXED, White});
}

void Hud_StepZoom() {
  float z = ZoomDepthScale;
  int i = 0;
  while (i < 2 && !(ZoomFactors[i] >= z && z > ZoomFactors[i + 1])) i++;
  const int level = std::clamp(ZoomLevel, 0, 3);
  if (z > ZoomFactors[level]) {
    if (z == ZoomFactors[i]) GameSound_Start(164, "h");
    z -= (ZoomFactors[i] - ZoomFactors[i + 1]) * (float)FrameTime / 32768.0f;
    z = std::max(z, ZoomFactors[i + 1]);
    ZoomStepping = 1;
    ZoomProgress = (z - ZoomFactors[i]) / (ZoomFactors[i + 1] - ZoomFactors[i]);
  } else if (z < ZoomFactors[level]) {
    z = ZoomFactors[level];
    ZoomStepping = 1;
    ZoomProgress = 1.0f;
    GameSound_Start(165, "h");
  } else {
    ZoomStepping = 0;
  }
  ZoomDepthScale = z;
}

void Hud_UpdateFrame() {
  const int h = ScreenGeometry.Height;
  HudScale = Fixed_Div(h, 540);
  if (VideoModeType) Particles_UpdateFrame();
  Grapple_BuildRope();
  Render_FlushAndClearDepth();
  const PlayerStatus* p = PlayerStatusPtr;
  if (p && p->Clutcher) {
    Trace("clutcher");
    Clutcher_FollowPlayerFace(p->Clutcher);
  } else if (p && !(p->Status & PlayerStatus_Alive)) {
    if (Kez.PlayerSpecies == 1 || Kez.PlayerSpecies == 2) Trace("vision");
    if (Kez.PlayerSpecies == 1) Hud_VorrakVision();
    if (Kez.PlayerSpecies == 2) Hud_OzrakVision();
  } else if (p) {
    switch (Kez.PlayerSpecies) {
      case 0: Hud_LivingMarine(); break;
      case 1: Hud_LivingVorrak(); break;
      case 2: Hud_LivingOzrak(); break;
      default: break;
    }
  }
  Hud_CommonTail();
}

void Hud_DrawFrameRate() {
  if (!(DebugFlags & DebugFlag_FrameRate)) return;
  char text[25];
  Hud_FormatFrameRate(text, GetFramesPerSecond(), Platform_PreferredRefreshRate(), Platform_DisplayRefreshRate());
  Render_HUDTextLeft(text, 20, 20, White);
}

namespace {

// The run's shots, hits and kills by kind and the level's best run in the
// profile as the page leaves: a state line for test runs of the game
// (KEZ_TRACE_PLAYER).
void LogLeavingStats() {
  int shots = 0, hits = 0;
  for (int i = 0; i < 11; ++i) shots += LevelStats.Shots[i], hits += LevelStats.Hits[i];
  const int32_t* k = LevelStats.Kills;
  static_assert(NumStatKinds == 10);
  Log_Printf("STATS: shots %d hits %d time %d %d %d kills %d %d %d %d %d %d %d %d %d %d", shots, hits,
             Kez.PlaySeconds, Kez.PlayMinutes, Kez.PlayHours, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8],
             k[9]);
  // The per-kind counters as one line, so a run can check who was killed,
  // beheaded and bitten.
  char line[512];
  int at = std::snprintf(line, sizeof line, "STATS:");
  const auto add = [&](const char* name, const int32_t* values) {
    at += std::snprintf(line + at, sizeof line - at, " %s", name);
    for (int i = 0; i < NumStatKinds; ++i) at += std::snprintf(line + at, sizeof line - at, " %d", values[i]);
  };
  add("kills", LevelStats.Kills);
  add("headshots", LevelStats.HeadShots);
  add("heads", LevelStats.HeadsTaken);
  add("bites", LevelStats.Bites);
  add("corpsebites", LevelStats.CorpseBites);
  std::snprintf(line + at, sizeof line - at, " spotted %d", LevelStats.TimesSpotted);
  Log_Printf("%s", line);
  const int difficulty = Kez.Difficulty, level = GetCurrentLevelIndex();
  if (!CurrentUserProfile || difficulty < 0 || difficulty > 3 || level < 0 || level >= 43) return;
  const int32_t* best = CurrentUserProfile->BestRuns[difficulty][level];
  Log_Printf("PROFILE: best run difficulty %d level %d at byte %d time %d %d %d", difficulty, level,
             int(reinterpret_cast<const char*>(best) - reinterpret_cast<const char*>(CurrentUserProfile)),
             best[BestWord_Time], best[BestWord_Time + 1], best[BestWord_Time + 2]);
}

}  // namespace

void Hud_LevelStatsScreen() {
  if (KeyPressedThisFrame[0]) {
    Kez.StateFlags |= RestartRequested;
  } else if (AnyKeyPressedThisFrame) {
    if (PlayerTraceEnabled) LogLeavingStats();
    Log_Printf("EXIT: completed-level stats screen took a key - leaving the level");
    Kez.StateFlags &= ~MainLoopRunning;
  }
  Render_ScreenOverlay(0, 0);
  LevelStats_DrawScreen(1);
  Render_HUDTextCentred(Text_Get(1321), ScreenGeometry.Width / 2, ScreenGeometry.Height - 20, White);
}

void Hud_StopForSpecies() {
  switch (Kez.PlayerSpecies) {
    case 0: PlatformSpecificKillMarineHUD(); break;
    case 1: PlatformSpecificKillVorrakHUD(); break;
    case 2: PlatformSpecificKillOzrakHUD(); break;
    default: break;
  }
}

void Hud_ShowMessage(const char* text) { Console_PrintText(text); }

void Hud_StartForSpecies() {
  switch (Kez.PlayerSpecies) {
    case 0:
      PlatformSpecificInitMarineHUD();
      Target_ClearAutoTarget();
      MotionTracker_ClearDigits();
      CentreAimPoint();
      DisplayedRounds[0] = DisplayedRounds[1] = 0;
      break;
    case 1:
      PlatformSpecificInitVorrakHUD();
      Target_ClearAutoTarget();
      Grapple_ResetForLevel();
      break;
    case 2:
      PlatformSpecificInitOzrakHUD();
      JawOpening = OverlayBoxTimer = 0;
      Target_ClearAutoTarget();
      break;
    default: break;
  }
  ScreenFadeLevel = 0;
}

void Hud_ResetValues() {
  CentreAimPoint();
  JawOpening = OverlayBoxTimer = 0;
  DisplayedRounds[0] = DisplayedRounds[1] = 0;
  Grapple_ResetForLevel();
}
