#pragma once
// Targeting and aim: the player's aim ray and what it strikes, the
// auto-target lock, objects' aim points and projectile leads.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;
struct HModelController;
struct HModelSection;
struct StrategyBlock;
struct WeaponSlot;
struct WeaponTemplate;

// What the player's aim ray struck this frame.
struct PlayerTargetRecord {
  Vector Point;  // the struck point, or a far point along the view
  int32_t Distance;
  DisplayBlock* Object;   // null when nothing was struck
  HModelSection* Section;
};
extern PlayerTargetRecord PlayerTarget;
// The aim direction in the world, length 65536.
extern Vector AimDirection;

// The auto-target: this frame's locked block (null for none), last frame's,
// and the smoothed screen point (Fixed pixels) the display's aim follows.
extern DisplayBlock* AutoTarget;
extern DisplayBlock* PreviousAutoTarget;
extern Fixed AutoTargetScreenPoint[2];

// The Vorrak's triple sight: three ray origins and their struck (or far)
// points, valid for this frame only when the flag is set.
extern Vector TripleSightOrigins[3];
extern Vector TripleSightPoints[3];
extern int TripleSightValid;

// Bit of the debug option word that prints the target position.
constexpr int DebugFlag_TargetPosition = 0x10;

// Updates PlayerTarget and AimDirection for the current weapon's slot.
void Target_PlayersTarget(WeaponSlot* slot);
// AimDirection from the display's aim point, with recoil and spread.
void Target_AimFromScreen(const WeaponTemplate* weapon, WeaponSlot* slot);
// Chooses this frame's auto-target and answers last frame's (rate: the
// smoothing rate, leadSpeed: a projectile speed to lead by, 0 for none).
DisplayBlock* Target_AutoSelect(int32_t rate, int32_t leadSpeed);
// The section a model is aimed at: its "chest", else its root.
HModelSection* Target_ChestOrRoot(HModelController* model);
// The world aim point of a displayed object.
void Target_PointOfDisplayBlock(DisplayBlock* block, Vector* out);
// The world aim point of any object; out is left alone for a far object
// without a dynamics block.
void Target_PointOfStrategyBlock(const StrategyBlock* sb, Vector* out);
// The view-space aim point used by the auto-target.
void Target_PointOfObjectForAim(const DisplayBlock* block, Vector* out);
// Whether the player's current weapon may lock on to the object.
int Target_ValidForWeapon(const StrategyBlock* sb);
// The unit direction in which a projectile of that speed from from meets a
// target at target moving with velocity; 0 (out unchanged) when none.
int Projectile_InterceptDirection(const Vector* from, const Vector* target, const Vector* velocity, int32_t speed,
                                  Vector* out);
// Clears the auto-target and the previous target.
void Target_ClearAutoTarget();
