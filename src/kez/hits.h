#pragma once
// Hit locations, bullet and spear hits, area damage.
#include <cstdint>

#include "win95/fixed.h"

struct DamageProfile;
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;

// HitLocation::Flags.
enum : uint32_t {
  HitFlag_NotFromBehind = 0x1,  // weapon attachments on a Mekrax's forearms
  HitFlag_NotFromFront = 0x2,   // tails, back packs, exhausts
};

// One entry of a location list; a list ends with an entry whose name is null.
struct HitLocation {
  const char* SectionName;
  uint32_t Flags;
  int32_t Weight;  // 65536 / entries in the list, rounded down
};

constexpr int NumHitRegions = 9;  // centre, top, base, left, right, four corners

struct HitTable {
  const char* Name;
  int32_t Index;
  const HitLocation* Lists[NumHitRegions];
};

constexpr int NumHitTables = 10;
constexpr int NumAimPoints = 11;
// A region or aspect when no aim point lay nearer than the search limit.
constexpr int AimNone = -1;

// The region (0 or 3..10, AimNone) and aspect (0 centre, 1 front, 2 back,
// AimNone) of the last Aim_NearestPoint, read by HitTable_ForCreature.
extern int AimRegion;
extern int AimAspect;
// The view-space aim points of the last Aim_NearestPoint.
extern Vector AimPointsInView[NumAimPoints];

// Chooses AimRegion and AimAspect for the block from the current view.
void Aim_NearestPoint(const DisplayBlock* block);

HitTable* HitTable_FindByName(const char* name);
// The weighted pick over one list with a 16-bit draw r and an aspect:
// the chosen entry, or the list's terminator (no section).
const HitLocation* HitLocation_Pick(const HitLocation* list, int32_t r, int aspect);
// The creature's table, a 16-bit draw and the list of AimRegion; null for a
// type without a table. The entry's name may be null: no section.
const HitLocation* HitTable_ForCreature(StrategyBlock* sb);

// The section a shot at the target strikes, or null; attacker may be null.
HModelSection* Object_PickHitSection(StrategyBlock* target, StrategyBlock* attacker);
// Damages the section the target's hit table chooses, else the whole
// object; the display block of a cut-off piece, or null.
DisplayBlock* Damage_ToHitLocation(StrategyBlock* target, const DamageProfile* profile, Fixed multiplier,
                                   StrategyBlock* attacker, const Vector* direction);

// A hit-scan round of ammunition id ammo: reads LosHit, so call it right
// after the ray that found point. target and section may be null.
void BulletHit_Object(const Vector* point, StrategyBlock* target, int ammo, const Vector* direction,
                      Fixed multiplier, HModelSection* section);
// The spin axis a hit at point gives the target; out is left alone without
// a dynamics or display block.
void BulletHit_SpinImpulse(Vector* out, const Vector* point, const StrategyBlock* target);
// A spear (n rounds) at point; the cut-off piece's display block it
// impaled, or null.
DisplayBlock* SpearHit_Object(const Vector* point, StrategyBlock* target, int ammo, const Vector* direction, int n,
                              HModelSection* section);
// Turns a cut-off piece into an impaled object, or (piece null) leaves a
// spear stuck at point. Answers the piece.
DisplayBlock* SpearImpale_Make(DisplayBlock* piece, const Vector* point, const Vector* direction);

// Damages every object within range of centre (none at the centre or at
// the range) and makes the profile's blast; source may be null.
void Damage_InArea(StrategyBlock* source, const Vector* centre, int32_t range, const DamageProfile* profile,
                   int fullStrength);

// Whether the Ozrak's tail strike may hit the object.
int Object_IsMeleeTarget(const StrategyBlock* sb);

// An orientation whose third row is the (unit) direction.
void MakeOrientationFromDirection(const Vector* direction, Matrix* out);
// The world direction in the object's own axes, normalised; zeros without
// a dynamics block.
void Object_WorldToLocal(const StrategyBlock* sb, const Vector* world, Vector* out);
// The table of that index (0..9), or null.
HitTable* HitTable_FromIndex(int32_t index);
