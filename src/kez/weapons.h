#pragma once
// Weapon and ammunition templates, weapon slots and loadouts.

#include <cstdint>
#include <functional>

#include "engine/shapeanim.h"
#include "kez/damage.h"
#include "win95/fixed.h"

struct PlayerStatus;
struct TxAnimBlock;

// Movement scales and flags of the weapon in the hands.
struct MoveScale {
  Fixed ForwardStrafe;
  Fixed Turn;
  Fixed Jump;
  uint32_t Flags;  // bit 0 may crouch, bit 1 may run
};

// One of the player's eleven weapon slots.
struct WeaponSlot {
  int32_t WeaponId;  // -1 empty
  int32_t State;     // 0..12
  Fixed StateTimer;
  Fixed Recoil;  // the aim's recoil value (targeting); not saved
  Fixed PrimaryRounds;
  Fixed SecondaryRounds;
  uint8_t PrimaryMagazines;
  uint8_t SecondaryMagazines;
  int32_t HudOffset[3];
  Angle HudAngles[3];
  ShapeAnimControl HudShapeAnim;
  TxAnimBlock* HudTextureAnims;  // owned by the slot
  uint32_t Possession;           // bit 0 owned; bit 1 cleared whenever bit 0 is set
};

// Bits of WeaponSlot::Possession.
enum : uint32_t { Possession_Owned = 0x1, Possession_Withheld = 0x2 };

constexpr int NumWeaponStates = 13;

typedef int32_t (*WeaponFireFunction)(WeaponSlot* slot);  // non-zero: it fired
typedef void (*WeaponSetupFunction)(WeaponSlot* slot);
typedef void (*WeaponStateFunction)(PlayerStatus* player, WeaponSlot* slot);

// Bits of WeaponTemplate::Flags.
enum : uint32_t {
  WeaponFlag_AnimatedHud = 0x1,
  WeaponFlag_LockOnDisplay = 0x2,
  WeaponFlag_AutomaticPrimary = 0x4,
  WeaponFlag_NoHoldPrimary = 0x8,
  WeaponFlag_PrimaryAtEnd = 0x10,
  WeaponFlag_AutomaticSecondary = 0x20,
  WeaponFlag_NoHoldSecondary = 0x40,
  WeaponFlag_SecondaryAtEnd = 0x80,
  WeaponFlag_ShapeAnimatedHud = 0x100,
  WeaponFlag_TextureAnimatedHud = 0x200,
  WeaponFlag_KeepsCloak = 0x400,
  WeaponFlag_FiresInVisionMode = 0x800,
  WeaponFlag_DeferPrimary = 0x1000,
  WeaponFlag_DeferSecondary = 0x2000,
  WeaponFlag_PrimaryMuzzleLight = 0x4000,
  WeaponFlag_SecondaryMuzzleLight = 0x8000,
  WeaponFlag_StatsSumA = 0x10000,
  WeaponFlag_StatsSumB = 0x20000,
};

// One row of the weapon table; the row index is the weapon id.
struct WeaponTemplate {
  int32_t PrimaryAmmo;    // -1 none
  int32_t SecondaryAmmo;  // -1 none
  WeaponFireFunction PrimaryFire;
  WeaponFireFunction SecondaryFire;
  WeaponSetupFunction HudModelSetup;
  Fixed StateRate[NumWeaponStates];
  WeaponStateFunction StateFunction[NumWeaponStates];
  int32_t JamChance;  // out of 65536
  Fixed RoundsPerSecond;
  int32_t SightTrackingRate;
  int32_t AimSmoothingRate;
  Fixed AimRange;
  int32_t HudOffset[3];
  int32_t RecoilBase;
  int32_t RecoilMask;
  int32_t JitterX;
  int32_t JitterY;
  int32_t Unused[3];  // carried, read by nothing
  int32_t NameText;
  const char* HudShapeName;      // null: no HUD model
  const char* MuzzleFlashShape;  // null: no flash
  const char* HudModelFile;
  const char* HudHierarchy;      // null: no hierarchical model
  int32_t HudSequenceType;
  int32_t HudIdleSubsequence;
  MoveScale MoveScales[3];  // idle, firing primary, firing secondary
  uint32_t Flags;
};

constexpr int NumWeaponTemplates = 25;
// The rows as built into the program.
extern const WeaponTemplate WeaponTemplateDefaults[NumWeaponTemplates];
// The working table the game reads: the wrist blade (11), claws (18) and
// jaws (19) rows change while the game runs and are never saved.
extern WeaponTemplate WeaponTemplates[NumWeaponTemplates];
// Puts the built-in rows back.
void WeaponTemplates_Reset();

// One row of the ammunition table.
struct AmmoTemplate {
  Fixed RoundsPerMagazine;
  DamageProfile Profiles[4];  // by Kez.Difficulty
  int32_t Range;              // melee reach or blast radius
  int32_t NameText;
  uint32_t Kind;  // bit 0 fired as a projectile object; bit 1 area damage without falloff
};

constexpr int NumAmmoTemplates = 63;
extern const AmmoTemplate AmmoTemplates[NumAmmoTemplates];

// The grenade launcher's store of its four grenade kinds (6, 9, 11, 10 in
// this order): the loaded kind's pair is kept in the launcher's slot.
struct GrenadeAmmoPair {
  Fixed Rounds;
  uint8_t Magazines;
};
struct GrenadeStore {
  int32_t LoadedKind;  // 6, 9, 10 or 11
  GrenadeAmmoPair Kinds[4];
};
extern GrenadeStore GrenadeAmmoStore;
// The marine auto gun's targeting mode, 0 or 1.
extern int32_t AutoGunMode;

// The weapon id of slots 0..10 by species (marine, Vorrak, Ozrak); -1 empty.
extern const int32_t WeaponLoadouts[3][11];

// Gives the species' weapons (marine and Vorrak), then loads empty weapons.
void GiveAllWeapons(PlayerStatus* player);
// The console's GIVEALLWEAPONS on the player's status record.
void Cmd_GiveAllWeapons();

// A hand-to-hand strike's reach, shared by the weapons that strike it:
// every display block but the player's, from the last drawn to the first,
// that inReach accepts is visited; of the creatures among them only the
// first is hurt (hurt false for the rest). When nothing is in reach, the
// player's target is visited (hurt, not in view) if it is nearer than
// range. Answers how many were visited.
struct DisplayBlock;
struct StrategyBlock;
int32_t Melee_VisitReach(int32_t range, const std::function<bool(DisplayBlock*)>& inReach,
                         const std::function<void(StrategyBlock*, DisplayBlock*, bool hurt, bool inView)>& visit);

// Clears the ability word of the player's status; once per game frame.
void Player_ClearAbilityBits();
