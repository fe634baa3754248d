/*
 * Builds the ammunition and weapon tables and puts two jobs on top of them: handing out weapons
 * and finding what a hand-to-hand strike reaches. Each weapon row is joined at compile time from
 * three parallel arrays that share the weapon id as index, after which the species' fill functions
 * complete it. The finished rows go into a constant table and a writable one, so a reset can
 * restore the second from the first. Giving weapons writes ownership and ammunition straight into
 * the player's slots and lets the inventory load them last.
 */
#include "kez/weapons.h"

#include <array>

#include "engine/dblocks.h"
#include "kez/gameflow.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons_marine.h"
#include "kez/weapons_ozrak.h"
#include "kez/weapons_vorrak.h"

// ------------------------------------------------------------- ammunition

namespace {

// Whole rounds in 16.16 fixed point, so 6 becomes 393216. A count has to pass through here to mean
// rounds; the bare 10 in row 21 is 10/65536 of one.
constexpr Fixed Rounds(int32_t whole) { return whole * ONE_FIXED; }

// A row whose four difficulty profiles are equal and carry the given id.
constexpr AmmoTemplate Ammo(int32_t id, Fixed rounds, DamageProfile p, int32_t range, int32_t nameText,
                            uint32_t kind) {
  // The id goes into a by-value copy before it is repeated, so damage is the same at each
  // difficulty. Giving one difficulty its own numbers means writing that row out without this
  // helper.
  p.Id = id;
  return {rounds, {p, p, p, p}, range, nameText, kind};
}

}  // namespace

// Weapons refer to these rows by position, while the first argument only ends up in the profiles.
// A row inserted in the middle would shift what the later indices mean, so new ones belong at the
// end, with NumAmmoTemplates raised.
const AmmoTemplate AmmoTemplates[NumAmmoTemplates] = {
    Ammo(0, Rounds(99), {{2, 0, 8, 0, 0, 0}, 0x400, 0}, 0, 1204, 0),
    Ammo(1, Rounds(20), {{20, 10, 0, 0, 0, 0}, 0x400, 0}, 0, 1205, 0),
    Ammo(2, Rounds(500), {{8, 0, 2, 0, 0, 0}, 0x400, 0}, 0, 1206, 0),
    Ammo(3, Rounds(100), {{0, 0, 0, 25, 0, 0}, 0, 0}, 500, 1207, 1),
    Ammo(4, Rounds(10), {{0, 0, 0, 0, 0, 0}, 0, 0}, 5000, 0, 1),
    Ammo(5, Rounds(1), {{0, 0, 500, 0, 0, 0}, 0x2, 0}, 14000, 1208, 1),
    Ammo(6, Rounds(6), {{110, 0, 1, 5, 0, 0}, 0x2, 0}, 10000, 1209, 3),
    Ammo(7, Rounds(800), {{20, 0, 8, 0, 0, 0}, 0x400, 0}, 0, 1210, 0),
    Ammo(8, Rounds(5), {{50, 0, 1, 0, 0, 0}, 0x1, 0}, 5000, 1211, 3),
    Ammo(9, Rounds(6), {{0, 0, 0, 0, 0, 0}, 0, 0}, 0, 1214, 1),
    Ammo(10, Rounds(6), {{40, 10, 1, 10, 0, 0}, 0x1, 0}, 0, 1215, 3),
    Ammo(11, Rounds(6), {{40, 0, 1, 5, 0, 0}, 0x1, 0}, 5000, 1216, 3),
    Ammo(12, Rounds(100), {{0, 0, 0, 0, 15, 0}, 0, 0}, 0, 0, 0),
    Ammo(13, Rounds(100), {{0, 0, 0, 0, 0, 0}, 0, 0}, 0, 0, 1),
    Ammo(14, 0, {{0, 10, 0, 0, 0, 0}, 0x8, 0}, 2500, 1203, 0),
    Ammo(15, Rounds(100), {{0, 0, 0, 0, 20, 0}, 0x23, 0}, 5000, 1203, 1),
    Ammo(16, Rounds(20), {{0, 0, 200, 0, 20, 0}, 0x470, 0}, 0, 1203, 1),
    Ammo(17, Rounds(99), {{50, 0, 300, 50, 100, 0}, 0x124, 0}, 0, 1203, 1),
    Ammo(18, Rounds(1), {{0, 300, 0, 0, 0, 0}, 0x18, 0}, 1000, 1034, 3),
    Ammo(19, 0, {{0, 21, 0, 0, 0, 2}, 0x8, 0}, 4000, 1203, 0),
    Ammo(20, 0, {{0, 30, 0, 0, 0, 0}, 0x20, 0}, 5000, 1203, 0),
    Ammo(21, 10, {{0, 30, 0, 0, 0, 20}, 0, 0}, 0, 1203, 1),  // a fraction of a round
    Ammo(22, 0, {{2, 0, 8, 0, 0, 0}, 0x400, 0}, 0, 0, 0),
    Ammo(23, 0, {{0, 10, 0, 0, 10, 0}, 0x400, 0}, 0, 1203, 0),
    Ammo(24, 0, {{0, 40, 0, 0, 0, 20}, 0, 0}, 0, 1203, 0),
    Ammo(25, 0, {{0, 30, 0, 0, 0, 0}, 0, 0}, 0, 1203, 0),
    Ammo(26, 0, {{0, 0, 0, 0, 0, 10}, 0, 0}, 0, 1203, 0),
    Ammo(27, 0, {{0, 0, 0, 0, 0, 10}, 0, 0}, 3000, 1203, 0),
    Ammo(28, Rounds(20), {{10, 0, 0, 5, 0, 0}, 0x1, 0}, 5000, 1203, 0),
    Ammo(29, Rounds(1), {{60, 0, 0, 10, 0, 0}, 0x2, 0}, 10000, 1203, 1),
    Ammo(30, Rounds(1), {{0, 0, 501, 0, 0, 0}, 0x28, 0}, 5000, 1203, 1),
    Ammo(31, Rounds(1), {{100, 0, 0, 20, 0, 0}, 0x1, 0}, 12000, 1203, 3),
    Ammo(32, 0, {{0, 10, 0, 0, 0, 2}, 0x8, 0}, 0, 1203, 0),
    Ammo(33, 0, {{0, 70, 0, 0, 0, 0}, 0x8, 0}, 0, 1203, 0),
    Ammo(34, 0, {{50, 0, 30, 10, 0, 0}, 0x1, 0}, 0, 1203, 0),
    Ammo(35, 0, {{0, 10, 30, 0, 0, 2}, 0x20, 0}, 0, 1203, 0),
    Ammo(36, 0, {{0, 20, 10, 0, 0, 2}, 0x28, 0}, 0, 1203, 0),
    Ammo(37, 0, {{20, 20, 0, 0, 0, 2}, 0x8, 0}, 0, 1203, 0),
    Ammo(38, 0, {{0, 20, 20, 0, 0, 2}, 0x28, 0}, 0, 1203, 0),
    Ammo(39, 0, {{10, 10, 40, 0, 0, 2}, 0x20, 0}, 0, 1203, 0),
    Ammo(40, 0, {{0, 20, 20, 0, 0, 2}, 0x8, 0}, 0, 1203, 0),
    Ammo(41, 0, {{0, 30, 20, 0, 0, 2}, 0x28, 0}, 0, 1203, 0),
    Ammo(42, 0, {{0, 10, 60, 0, 0, 2}, 0x20, 0}, 0, 1203, 0),
    Ammo(43, 0, {{0, 120, 0, 0, 0, 0}, 0x28, 0}, 0, 1203, 0),
    Ammo(44, 0, {{0, 80, 0, 0, 0, 0}, 0x8, 0}, 0, 1203, 0),
    Ammo(45, 0, {{0, 0, 45, 0, 0, 0}, 0x28, 0}, 0, 1203, 0),
    Ammo(46, 0, {{0, 80, 0, 0, 0, 60}, 0x8, 0}, 2500, 1203, 0),
    Ammo(47, Rounds(12), {{4, 0, 16, 0, 0, 0}, 0x400, 0}, 0, 1203, 0),
    Ammo(48, Rounds(100), {{0, 0, 0, 0, 30, 0}, 0x20, 0}, 5000, 1203, 1),
    Ammo(49, Rounds(99), {{0, 0, 12, 0, 0, 0}, 0x124, 0}, 0, 1203, 1),
    Ammo(50, Rounds(99), {{15, 0, 65, 15, 25, 0}, 0x124, 0}, 2000, 1203, 1),
    Ammo(51, Rounds(99), {{2, 0, 8, 0, 0, 0}, 0x400, 0}, 0, 1204, 0),
    Ammo(52, Rounds(500), {{8, 0, 2, 0, 0, 0}, 0x400, 0}, 0, 1206, 0),
    Ammo(53, Rounds(800), {{20, 0, 8, 0, 0, 0}, 0x400, 0}, 0, 1210, 0),
    Ammo(54, Rounds(6), {{1, 0, 1, 5, 0, 0}, 0x5, 0}, 5000, 1209, 3),
    Ammo(55, 0, {{0, 30, 0, 0, 0, 0}, 0, 0}, 0, 1203, 0),
    Ammo(56, Rounds(1), {{0, 0, 501, 0, 0, 0}, 0x128, 0}, 5000, 1203, 1),
    Ammo(57, 0, {{10, 0, 0, 0, 0, 0}, 0, 0}, 2500, 1203, 0),
    // Shares row 30's identity for the friendly-fire rule and profile comparison.
    Ammo(30, Rounds(1), {{0, 0, 501, 0, 0, 0}, 0x128, 0}, 5000, 1203, 1),
    Ammo(59, Rounds(12), {{4, 0, 16, 0, 0, 0}, 0x400, 0}, 0, 1212, 0),
    Ammo(60, Rounds(1), {{0, 0, 500, 0, 0, 0}, 0x6, 0}, 14000, 1213, 1),
    Ammo(61, Rounds(1), {{60, 0, 0, 10, 0, 0}, 0x2, 0}, 10000, 1203, 1),
    Ammo(62, Rounds(5), {{50, 0, 1, 0, 0, 0}, 0x1, 0}, 5000, 1203, 3),
};

// ------------------------------------------------------------------ weapons

namespace {

// The cast drops what is left below 1/65536; W(0.75) is exactly 49152. Some rates stand in the
// tables as raw numbers instead, such as 43690 for two thirds.
constexpr Fixed W(double rate) { return static_cast<Fixed>(rate * ONE_FIXED); }

// The disc and the SD launcher fire through their state functions; the
// trigger itself only has to say yes.
int32_t FireAlwaysSucceeds(WeaponSlot*) { return 1; }

struct TriggerRow {
  int32_t primaryAmmo, secondaryAmmo;
  WeaponFireFunction primaryFire;
  int32_t jam;
  Fixed roundsPerSecond;
  uint32_t flags;
};

// Fire functions of the species' weapons come with their own code and
// are hung on the rows there.
constexpr TriggerRow Triggers[NumWeaponTemplates] = {
    {0, 8, nullptr, 32, 1092266, 0x3cc0c},   {1, -1, nullptr, 32, W(1), 0xcc01},
    {2, -1, nullptr, 32, W(50), 0x34c0e},    {3, -1, nullptr, 32, W(15), 0xfc0c},
    {4, -1, nullptr, 32, W(1), 0xcc01},      {5, -1, nullptr, 32, W(1), 0x3cc00},
    {6, -1, nullptr, 32, W(1), 0x24c00},     {7, -1, nullptr, 32, W(100), 0x3cc0d},
    {13, -1, nullptr, 32, W(1), 0xcc01},     {12, -1, nullptr, 32, 1092266, 0xcc0d},
    {2, 8, nullptr, 32, 2184533, 0xcc0f},    {14, 46, nullptr, 0, W(1), 0x4f8},
    {15, -1, nullptr, 32, W(16), 0x3e060},   {16, -1, nullptr, 32, W(1), 0x30008},
    {17, -1, nullptr, 32, W(1), 0x33c6e},    {18, -1, FireAlwaysSucceeds, 0, W(1), 0x2},
    {-1, -1, nullptr, 32, W(1), 0x3800},     {43, -1, nullptr, 0, W(1), 0x494},
    {19, 20, nullptr, 0, W(1), 0xcfa},       {20, -1, nullptr, 0, W(1), 0xcf2},
    {21, -1, nullptr, 32, W(1), 0xc02},      {57, 57, nullptr, 0, W(1), 0x4f8},
    {59, 59, nullptr, 32, W(12), 0x3cc40},   {60, -1, FireAlwaysSucceeds, 32, W(1), 0x3cc00},
    {59, 59, nullptr, 32, W(12), 0x3cc40},
};

// One row per weapon id, one column per state number. The marine state functions take the
// reciprocal of columns 3, 7 and 8 as the seconds a reload, raise or lower sequence lasts: 43690
// in column 3 gives 1.5 seconds. Other sequences have their length written out in the state
// function, so changing a rate here can leave the animation out of step.
constexpr Fixed StateRates[NumWeaponTemplates][NumWeaponStates] = {
    {W(1), 0, 0, W(1), 0, W(1), W(1), W(8), W(8), W(1), 0, 0, 0},
    {0, 0, W(8), W(4), 0, 0, 0, W(8), W(8), W(1), 0, 0, 0},
    {W(1), 0, 0, W(1), 0, 0, 0, W(4), W(4), W(1), 0, 0, 0},
    {W(1), 0, 0, W(1), 0, 0, 0, W(1), W(1), W(1), 0, 0, 0},
    {0, 0, 0, W(1), 0, 0, 0, W(1), W(1), W(1), 0, 0, 0},
    {W(1), 0, W(6), 43690, 0, 0, 0, W(1), W(1), W(1), 0, 0, 0},
    {W(1), 0, W(0.75), W(0.75), 0, W(0.75), 0, W(4), W(4), W(1), 0, 0, 0},
    {W(1), 0, 0, W(2), 0, 0, 0, W(4), W(4), W(1), 0, 0, W(1)},
    {0, 0, W(8), W(2), 0, 0, 0, W(1), W(1), W(1), 0, 0, 0},
    {0, 0, 0, W(2), 0, 0, 0, W(1), W(1), W(1), 0, W(1), W(1)},
    {0, 0, 0, W(1), 0, W(6), W(1), W(2), W(2), W(1), 0, 0, 0},
    {W(1), W(0.25), 0, 0, 0, W(0.25), 0, W(3), W(3), W(1), 0, W(2), W(2)},
    {W(1), 0, W(2), 0, 0, 0, W(1), 54613, 54613, W(1), 0, 0, 0},
    {W(1), 0, W(2), W(4), 0, 0, 0, W(1), W(1), W(1), 0, 0, 0},
    {W(1), 0, W(8), W(4), 0, W(8), 0, W(3), W(3), W(1), 0, 31208, 40960},
    {W(1), W(2), 0, W(2), W(2), 0, 0, W(8), W(8), W(1), 0, 0, 0},
    {W(1), W(0.25), 0, 0, W(0.25), 0, 0, W(3), W(3), W(1), 0, 31208, 40960},
    {W(1), W(0.25), 0, 0, 0, 0, 0, W(1), W(1), W(1), 0, W(2), W(2)},
    {0, W(6), 0, 0, 0, W(2), 0, 0, 0, 0, 0, 0, 0},
    {0, W(6), 0, 0, 0, W(2), 0, 0, 0, 0, 0, 0, 0},
    {0, 0, W(6), 43690, 0, 0, 0, W(1), W(1), W(1), 0, 0, 0},
    {W(1), W(0.25), 0, 0, W(0.25), 0, 0, W(3), W(3), W(1), 0, W(2), W(2)},
    {W(1), 0, W(5), 43690, 0, W(5), W(1), W(1), W(1), W(1), 0, 0, 0},
    {W(1), 80659, 65000, 43690, 0, 0, 0, W(1), W(1), W(1), 0, 0, 0},
    {W(1), 0, 0, 21845, 0, 0, W(1), W(1), W(1), W(1), 0, 0, 0},
};

struct HudRow {
  int32_t nameText;
  const char* shape;
  const char* flash;
  const char* file;
  const char* hierarchy;
  int32_t sequenceType, idle;
  int32_t offsetX;  // y and z are 0 on every row
  int32_t recoilBase, recoilMask, jitterX, jitterY;
  int32_t tracking, smoothing;
  Fixed aimRange;
};

constexpr const char* Shell = "Shell";
constexpr const char* Flash = "Sntrymuz";
constexpr const char* Marine = "MarineWeapons";
constexpr const char* Vorrak = "vorr_HUD";
constexpr const char* Ozrak = "ozrak_HUD";

constexpr HudRow Huds[NumWeaponTemplates] = {
    {1019, Shell, Flash, Marine, "Assault Rifle", 10, 0, 0, 90, 60, 30, 30, 4, 160, 0},
    {0, Shell, Flash, nullptr, nullptr, -1, -1, 0, 80, 31, -31, 15, 4, 160, 5500},
    {1020, Shell, Flash, Marine, "Auto Gun", 10, 0, 0, 60, 31, 15, 15, 4, 160, 55000},
    {1021, Shell, nullptr, Marine, "Flamethrower", 10, 0, -350, 0, 0, 0, 0, 4, 160, 0},
    {0, Shell, Flash, nullptr, nullptr, -1, -1, 0, 0, 0, 0, 0, 4, 160, 5500},
    {1022, Shell, Flash, Marine, "Rocket Launcher", 10, 0, 0, 0, 0, 0, 0, 4, 160, 0},
    {1023, Shell, Flash, Marine, "Grenade Launcher", 10, 0, 0, 0, 0, 0, 0, 4, 160, 0},
    {1024, Shell, Flash, Marine, "Minigun", 10, 0, 0, 60, 31, 31, 31, 4, 160, 0},
    {0, "Hsonicg", Flash, nullptr, nullptr, -1, -1, 0, 0, 0, 0, 0, 4, 160, 5500},
    {0, Shell, Flash, nullptr, nullptr, -1, -1, 0, 60, 31, 5, 5, 4, 160, 5500},
    {0, "Hmystry", Flash, nullptr, nullptr, -1, -1, 0, 60, 31, 31, 15, 4, 160, 55000},
    {1030, Shell, nullptr, Vorrak, "Template", 9, 2, 0, 0, 0, 0, 0, 4, 160, 0},
    {1031, Shell, Flash, Vorrak, "pistol", 9, 0, 0, 0, 0, 0, 0, 4, 160, 0},
    {1032, Shell, Flash, Vorrak, "Speargun", 9, 0, 0, 0, 0, 0, 0, 4, 640, 0},
    {1033, Shell, nullptr, Vorrak, "Template", 9, 2, 0, 0, 0, 0, 0, 0, 0, 65000},
    {1034, Shell, nullptr, Vorrak, "disk", 9, 0, 0, 0, 0, 0, 0, 4, 160, 20000},
    {1035, Shell, nullptr, Vorrak, "Template", 9, 2, 0, 0, 0, 0, 0, 0, 0, 65000},
    {0, Shell, nullptr, Vorrak, "staff", 9, 2, 0, 0, 0, 0, 0, 4, 160, 0},
    {1028, Shell, nullptr, Ozrak, "claws", 20, 0, 0, 0, 0, 0, 0, 0, 1500, 55000},
    {1029, "claw", nullptr, Ozrak, "eat", 20, 13, 0, 0, 0, 0, 0, 4, 160, 0},
    {0, nullptr, nullptr, nullptr, nullptr, -1, -1, 0, 0, 0, 0, 0, 4, 160, 55000},
    {1019, Shell, nullptr, Marine, "Cudgel", 10, 0, 0, 0, 0, 0, 0, 4, 160, 0},
    {1025, Shell, Flash, Marine, "Pistol", 10, 0, 0, 90, 60, 30, 30, 4, 160, 0},
    {1026, Shell, Flash, Marine, "SD", 10, 0, 200, 0, 0, 0, 0, 4, 160, 0},
    {1027, Shell, Flash, Marine, "Two pistol", 10, 0, 0, 90, 60, 30, 30, 4, 160, 0},
};

constexpr MoveScale Unhindered = {ONE_FIXED, ONE_FIXED, ONE_FIXED, 3};

// Starts from a zeroed template, so what no step writes stays 0 or null, the secondary fire, setup
// and state functions among them until a species fills them in. It has to stay usable in a
// constant expression, as do the fill functions it calls.
constexpr WeaponTemplate BuildRow(int id) {
  const TriggerRow& t = Triggers[id];
  const HudRow& h = Huds[id];
  WeaponTemplate w{};
  w.PrimaryAmmo = t.primaryAmmo;
  w.SecondaryAmmo = t.secondaryAmmo;
  w.PrimaryFire = t.primaryFire;
  for (int s = 0; s < NumWeaponStates; ++s) w.StateRate[s] = StateRates[id][s];
  w.JamChance = t.jam;
  w.RoundsPerSecond = t.roundsPerSecond;
  w.SightTrackingRate = h.tracking;
  w.AimSmoothingRate = h.smoothing;
  w.AimRange = h.aimRange;
  w.HudOffset[0] = h.offsetX;
  w.RecoilBase = h.recoilBase;
  w.RecoilMask = h.recoilMask;
  w.JitterX = h.jitterX;
  w.JitterY = h.jitterY;
  if (id == 11 || (id >= 14 && id <= 17)) {
    w.Unused[0] = 300;
    w.Unused[1] = 350;
  } else if (id == 18) {
    w.Unused[0] = 600;
    w.Unused[1] = -100;
    w.Unused[2] = 400;
  } else if (id == 19) {
    w.Unused[0] = 300;
    w.Unused[2] = 500;
  }
  w.NameText = h.nameText;
  w.HudShapeName = h.shape;
  w.MuzzleFlashShape = h.flash;
  w.HudModelFile = h.file;
  w.HudHierarchy = h.hierarchy;
  w.HudSequenceType = h.sequenceType;
  w.HudIdleSubsequence = h.idle;
  // Ids 11 to 20 belong to the Vorrak and Ozrak and leave movement at full scale. The rest walk at
  // 7/8 when idle (57344 of 65536), at two thirds while the primary fires and at half while the
  // secondary does.
  if (id >= 11 && id <= 20) {
    w.MoveScales[0] = w.MoveScales[1] = w.MoveScales[2] = Unhindered;
  } else {
    w.MoveScales[0] = {57344, 57344, 57344, 3};
    // The minigun cannot walk while it fires.
    w.MoveScales[1] = id == 7 ? MoveScale{0, 57344, 0, 3} : MoveScale{43690, 57344, 43690, 3};
    w.MoveScales[2] = {32768, 57344, 43690, 3};
  }
  w.Flags = t.flags;
  // These run last and for each id, whatever its species, so they can replace anything set above,
  // and where two of them write the same field the later call wins.
  MarineWeapons_FillRow(w, id);
  VorrakWeapons_FillRow(w, id);
  OzrakWeapons_FillRow(w, id);
  return w;
}

template <std::size_t... I>
constexpr std::array<WeaponTemplate, NumWeaponTemplates> BuildTable(std::index_sequence<I...>) {
  return {BuildRow(I)...};
}

// Being constexpr forces the compiler to work the rows out. The two tables below are then
// initialised as constants, ready before the constructors of other globals run.
constexpr std::array<WeaponTemplate, NumWeaponTemplates> BuiltIn = BuildTable(std::make_index_sequence<NumWeaponTemplates>{});

}  // namespace

// A plain array cannot be initialised from a std::array, hence the macro naming each element. A
// new weapon needs its ROW in both lists: a forgotten one still compiles and leaves a row of
// zeros, whose primary ammunition would be row 0.
const WeaponTemplate WeaponTemplateDefaults[NumWeaponTemplates] = {
#define ROW(n) BuiltIn[n]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),
    ROW(9),  ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17),
    ROW(18), ROW(19), ROW(20), ROW(21), ROW(22), ROW(23), ROW(24),
};

// The working copy starts as the built-in rows.
WeaponTemplate WeaponTemplates[NumWeaponTemplates] = {
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),
    ROW(9),  ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17),
    ROW(18), ROW(19), ROW(20), ROW(21), ROW(22), ROW(23), ROW(24),
#undef ROW
};

void WeaponTemplates_Reset() {
  for (int i = 0; i < NumWeaponTemplates; ++i) WeaponTemplates[i] = WeaponTemplateDefaults[i];
}

// The outer index is the species number as in Kez.PlayerSpecies, the inner one the slot. Slot
// order does not follow id order: the marine's pistol, 22, sits in slot 7 and the pair, 24, in
// slot 8, so code that needs them searches by weapon id.
const int32_t WeaponLoadouts[3][11] = {
    {0, 2, 3, 5, 6, 7, 23, 22, 24, -1, 21},
    {11, 13, 14, 16, 12, 15, -1, -1, -1, -1, -1},
    {18, 19, 20, -1, -1, -1, -1, -1, -1, -1, -1},
};


// ------------------------------------------------------------ give all weapons

namespace {

constexpr Fixed MaxRounds = 99 * ONE_FIXED;

// True for an empty slot and for one with both bits set, a combination that Own never leaves
// behind. A slot with only the owned bit is still processed, so weapons already held get their
// ammunition as well.
bool LeftAlone(const WeaponSlot& slot) {
  return slot.WeaponId == -1 ||
         (slot.Possession & (Possession_Owned | Possession_Withheld)) == (Possession_Owned | Possession_Withheld);
}

void Own(WeaponSlot& slot) { slot.Possession = (slot.Possession | Possession_Owned) & ~Possession_Withheld; }

// Adds to what is loaded and stops at 99 rounds: 80 plus 30 gives 99, not 110. A negative sum
// would look huge in the unsigned comparison and also end as 99.
void AddRoundsCapped(WeaponSlot& slot, Fixed rounds) {
  slot.PrimaryRounds += rounds;
  // Compared without sign, as the count never goes below zero.
  if (static_cast<uint32_t>(slot.PrimaryRounds) > static_cast<uint32_t>(MaxRounds)) slot.PrimaryRounds = MaxRounds;
}

// Magazine counts are set, not added to, so a larger count falls to 50. Loading rounds from them
// is left to Inventory_RefillMagazines afterwards.
void GiveAllMarine(PlayerStatus* player) {
  for (int k = NumWeaponSlots - 1; k >= 0; --k) {
    WeaponSlot& slot = player->Slots[k];
    if (LeftAlone(slot)) continue;
    Own(slot);
    slot.PrimaryMagazines = (k == 10 || slot.WeaponId == 21) ? 0 : 50;
    if (slot.WeaponId == 0) slot.SecondaryRounds = MaxRounds;
    if (slot.WeaponId == 24) slot.SecondaryMagazines = 50;
  }
  // The launcher's slot holds only the loaded kind's pair, so the other kinds have to be filled
  // here. Unless that slot was skipped, the loaded kind gets 50 in both places, which keeps slot
  // and store in agreement.
  for (GrenadeAmmoPair& kind : GrenadeAmmoStore.Kinds) kind.Magazines = 50;
}

void GiveAllVorrak(PlayerStatus* player) {
  for (int k = NumWeaponSlots - 1; k >= 0; --k) {
    WeaponSlot& slot = player->Slots[k];
    if (LeftAlone(slot)) continue;
    // No magazine is touched here, only loaded rounds: 30 more for the speargun (13), one more for
    // the disc (15), exactly one on each side for the pistol (12). Weapons under default are just
    // marked as owned.
    switch (slot.WeaponId) {
      case 13:
        AddRoundsCapped(slot, 30 * ONE_FIXED);
        Own(slot);
        break;
      case 15:
        AddRoundsCapped(slot, ONE_FIXED);
        Own(slot);
        break;
      // Weapon 17 is in no loadout; a slot that holds it keeps its ammunition and possession bits
      // as they were.
      case 17:
        break;
      case 12:
        Own(slot);
        slot.PrimaryRounds = slot.SecondaryRounds = ONE_FIXED;
        break;
      default:
        Own(slot);
        break;
    }
  }
}

}  // namespace

// Does nothing for a null player. A species other than 0 and 1 gains no weapon, yet its slots
// still go through the refill, which comes last because it needs the magazines already set.
void GiveAllWeapons(PlayerStatus* player) {
  if (!player) return;
  if (Kez.PlayerSpecies == 0) GiveAllMarine(player);
  else if (Kez.PlayerSpecies == 1) GiveAllVorrak(player);
  Inventory_RefillMagazines(player);
}

void Cmd_GiveAllWeapons() { GiveAllWeapons(PlayerStatusPtr); }

void Player_ClearAbilityBits() {
  if (PlayerStatusPtr) PlayerStatusPtr->Abilities = 0;
}

// Kind 6 is loaded at the start and its pairs are all empty. Kinds is laid out in the order 6, 9,
// 11, 10, so the ammunition number itself is not an index into it.
GrenadeStore GrenadeAmmoStore = {6, {}};
int32_t AutoGunMode;

// ------------------------------------------------------------------ melee

int32_t Melee_VisitReach(int32_t range, const std::function<bool(DisplayBlock*)>& inReach,
                         const std::function<void(StrategyBlock*, DisplayBlock*, bool hurt, bool inView)>& visit) {
  // Counts everything visited, hurt or not. With a creature, a crate and a second creature in
  // reach, visit is told hurt, hurt and not hurt, and the answer is 3.
  int32_t struck = 0;
  bool creatureHurt = false;
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    // inReach is asked last, so it may rely on the block having a strategy block;
    // MeleeWeapon_HitTest reads through that pointer without testing it.
    if (!block || block == PlayerDisplayBlock || !block->Strategy || !inReach(block)) continue;
    StrategyBlock* sb = block->Strategy;
    ++struck;
    const int type = sb->BehaviourType;
    const bool creature = type == 1 || type == 4 || type == 7 || type == 9 || type == 19;
    // Creatures after the first are still visited so that the caller can push them. Anything that
    // is not a creature is always hurt and does not use up the one creature hit.
    visit(sb, block, !creature || !creatureHurt, true);
    creatureHurt |= creature;
  }
  // The fallback runs only for a strike that met nothing. It skips inReach and asks just for an
  // aimed-at object with dynamics nearer than range, then reports it as not in view, which keeps
  // Strike from aiming at the chest.
  if (struck) return struck;
  DisplayBlock* target = PlayerTarget.Object;
  if (!target || !target->Strategy || !target->Strategy->DynPtr || PlayerTarget.Distance >= range) return 0;
  visit(target->Strategy, target, true, false);
  return 1;
}
