// The marine weapon table, and the firing of the automatic rows: the
// hit-scan burst with its hit roll, the assault rifle's grenade, the auto
// gun and the minigun; the shared steps of every firing function.
#include "npc/marine_weapons.h"

#include "engine/dblocks.h"
#include "kez/bh_projectile.h"
#include "kez/damage.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/projectiles.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "npc/bh_marin.h"
#include "npc/marine_weapons_steps.h"
#include "npc/npc_common.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

namespace {

// Short names keep each row of the table to a few lines. They are undefined straight after it,
// since a macro as short as n would rewrite any later variable of that name.
#define P MarineWeapon_FireAssaultRifle
#define F MarineWeapon_FireFlamer
#define S MarineWeapon_FireAutoGun
#define R MarineWeapon_FireRamok
#define G MarineWeapon_FireGrenadeLauncher
#define M MarineWeapon_FireMinigun
#define Pi MarineWeapon_FirePistol
#define Sh MarineWeapon_FireShotgun
#define B MarineWeapon_ThrowMolotov
#define P2 MarineWeapon_FireTwoPistols
#define Sk MarineWeapon_FireSkeeter
#define pA MarineWeapon_PanicFireAutomatic
#define pF MarineWeapon_PanicFireFlamer
#define pG MarineWeapon_PanicFireGrenadeLauncher
#define pM MarineWeapon_PanicFireMinigun
#define pP MarineWeapon_PanicFirePistol
#define pS MarineWeapon_PanicFireShotgun
#define pU MarineWeapon_PanicUnarmed
#define n MarineWeapon_NoPanicFire
#define E MarineWeapon_EmitFlame

// The values fill MarineWeapon's fields by position, so a field added or moved in the struct must
// be matched in each row here. Rows are not in id order (5 is followed by 11), so they are looked
// up by Id and not by index. Rates and times are 16.16 Fixed: the assault rifle's 1092266 is about
// 16.7 rounds a second, its 65536 a burst of one second, and the flame thrower's clip of 196608
// three seconds of fuel.
const MarineWeapon Rows[] = {
    {0, 2, P, nullptr, pA, "hnpcmarine", "marine with assault rifle", "dum flash", "assault rifle",
     "marine with assault rifle", "Template", "pulse mag", 0, 3000, -1, 0, 1092266, 65536, 10, 51, 99, 45, 300, 802,
     7, 802, 15, 0},
    {1, 0, F, E, pF, "hnpcmarine", "marine with flame thrower", "dum flash", "flamer", "marine with flame thrower",
     "Template", "flamer mag", 0, 5000, 10000, 65536, 200, 262144, 0, 3, 196608, 45, 0, 75, 76, 77, 14, 0},
    {2, 1, S, nullptr, pA, "hnpcmarine", "marine with auto gun", "dum flash", "auto gun", "marine with auto gun",
     "Template", "smart mag", 0, 3000, 36000, 65536, 3276800, 65536, 50, 52, 300, 45, 0, 802, 80, 802, 14, 0},
    {3, 2, R, nullptr, n, "hnpcmarine", "marine with Ramok", "dum flame", "Ramok Tube", "marine with Ramok",
     "Template", "Ramok", 5000, 3000, -1, 0, 1092266, 65536, 0, 0, 1, 45, 300, 78, 802, 802, 15, 0},
    {4, 2, G, nullptr, pG, "hnpcmarine", "marine + grenade launcher", "dum flash", "gren stock",
     "marine + grenade launcher", "Template", "gren mag", 9000, 3000, -1, 0, 1092266, 65536, 0, 0, 6, 45, 0, 78,
     802, 802, 15, 0},
    {5, 2, M, nullptr, pM, "hnpcmarine", "Marine with Mini Gun", "dum flash", "mini gun", "Marine with Mini Gun",
     "Template", "mini mag", 0, 3000, -1, 0, 6553600, 65536, 25, 53, 500, 45, 0, 802, 88, 87, 14, 0},
    {11, 2, Pi, nullptr, pP, "hnpcmarine", "PISTOL", "dum flash", "Rbicep", "PISTOL", "Template", nullptr, 0, 3000,
     -1, 30000, 1, 65536, 0, 47, 12, 45, 250, 79, 802, 802, 10, 0},
    {6, 2, Sh, nullptr, pS, "hnpc_civvie", "male_shotgun", "flash dummy", "shot gun", "male_shotgun", "TEMPLATE",
     nullptr, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 79, 802, 802, 2, 0},
    {7, 2, Pi, nullptr, pP, "hnpc_civvie", "male_pistol", "flash dummy", "male right bicep", "male_pistol",
     "TEMPLATE", nullptr, 0, 3000, -1, 10000, 1, 65536, 0, 51, 8, 45, 0, 79, 802, 802, 2, 0},
    {8, 0, F, E, pF, "hnpc_civvie", "male_flamer", "flash dummy", "male right bicep", "male_flamer", "TEMPLATE",
     "flame canaster", 0, 5000, 10000, 65536, 200, 262144, 0, 3, 131072, 45, 0, 75, 76, 77, 2, 0},
    {9, 0, nullptr, nullptr, pU, "hnpc_civvie", "male_unarmed", nullptr, nullptr, "male_unarmed", "TEMPLATE",
     nullptr, 0, 3000, -1, 0, 1, 65536, 0, -1, -1, 0, 0, 802, 802, 802, 0, 0},
    {10, 0, B, nullptr, n, "hnpc_civvie", "male_bottle", "bottle", nullptr, "male_bottle", "TEMPLATE", nullptr, 0,
     3000, 10000, -10000, 1, 65536, 0, 0, -1, 0, 0, 802, 802, 802, 0, 0},
    {12, 2, Sh, nullptr, pS, "hnpc_civvie", "Android shotgun", "flash dummy", "shot gun", "Android shotgun",
     "Android template", nullptr, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 79, 802, 802, 18, 0},
    {13, 2, Sh, nullptr, pS, "hnpc_civvie", "Android Shotgun Special", "flash dummy", "male right bicep",
     "Android Shotgun Special", "Android template", nullptr, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 79, 802, 802,
     18, 0},
    {14, 2, Pi, nullptr, pP, "hnpc_civvie", "Android Pistol Special", "flash dummy", "male right bicep",
     "Android Pistol Special", "Android template", nullptr, 0, 3000, -1, 10000, 1, 65536, 0, 51, 8, 45, 0, 79, 802,
     802, 18, 0},
    {17, 2, P2, nullptr, pP, "hnpcmarine", "Two Pistol", "dum flash", "Rbicep", "Two Pistol", "Template", nullptr,
     0, 3000, -1, 30000, 12, 16384, 0, 47, 24, 45, 250, 79, 802, 802, 10, 0},
    {18, 6, Sk, nullptr, n, "hnpcmarine", "skeeter", "dum flash", "Skeeter Tube", "skeeter", "Template", "Skeeter",
     5000, 3000, -1, 0, 65536, 53248, 0, 0, 1, 45, 300, 189, 802, 185, 15, 0},
    {15, 0, nullptr, nullptr, n, "scientist", "clip", "clip board", nullptr, "clip", "Template", nullptr, 0, 3000,
     10000, -10000, 1, 65536, 0, 0, -1, 0, 0, 802, 802, 802, 0, 0},
    {16, 0, nullptr, nullptr, n, "scientist", "testtube", "test tube", nullptr, "testtube", "Template", nullptr, 0,
     3000, 10000, -10000, 1, 65536, 0, 0, -1, 0, 0, 802, 802, 802, 0, 0},
    {19, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
     0, 0, 63, -1, 0, 0, 802, 802, 802, 0, 0},
};

#undef P
#undef F
#undef S
#undef R
#undef G
#undef M
#undef Pi
#undef Sh
#undef B
#undef P2
#undef Sk
#undef pA
#undef pF
#undef pG
#undef pM
#undef pP
#undef pS
#undef pU
#undef n
#undef E

// Spin gains 128 times FrameTime in a frame, so from zero it takes 0x140000 / 128 = 10240 units of
// time, about 0.16 seconds, to get here.
constexpr Fixed MinigunFullSpin = 0x140000;

// The impact grenade of the assault rifle, at a distant target's first
// frame of a burst.
bool LaunchGrenade(StrategyBlock* sb, MarineStatus* m) {
  // Marine_FireHitscan lowers the timer, so it no longer reads ONE_FIXED once the burst's rounds
  // have begun. The random draw is made when the tests before it have passed, and lets one try in
  // four through.
  if (m->MuzzleFlash || m->StateTimer != ONE_FIXED || !m->Target || (Random_Next() & 3) != 0 || m->Crouched ||
      !(m->Weapon->Flags & MarineWeaponFlag_Grenades) || MarineStep::DistanceTo(sb, m->Target) <= 3000)
    return false;
  Npc_TargetPointOf(m->Target, &m->FirePoint);
  if (sb->DynPtr->Position.y - m->FirePoint.y <= 2500 && m->MuzzleSection) {
    const Vector at = m->MuzzleSection->WorldPosition;
    if (StrategyBlock* g = ImpactGrenade_Make(&at, &m->MuzzleSection->WorldOrientation, 0))
      if (auto* data = static_cast<ProjectileData*>(g->DataPtr)) data->Flag = 0;
  }
  m->BurstRounds = 0;
  // The draw gives 8 to 15, and shifted by 13 that is 65536 to 122880: a timer of one to nearly
  // 1.9 seconds.
  m->StateTimer = ((Random_Next() & 7) | 8) << 13;
  return true;
}

}  // namespace

const MarineWeapon* MarineWeapon_Find(int32_t id) {
  for (const MarineWeapon& row : Rows) {
    // The end row is tested before the id, so asking for 19 gives null and not a row without a
    // firing function or model.
    if (row.Id == 19) return nullptr;
    if (row.Id == id) return &row;
  }
  return nullptr;
}

// ------------------------------------------------------------------- aiming

int32_t Marine_AimValue(StrategyBlock* sb) {
  MarineStatus* m = MarineStep::Status(sb);
  if (!m || !sb->DynPtr) return 0;
  int32_t skill = m->Skill;
  int32_t f = 0, u = 0;
  if (StrategyBlock* t = m->Target; t && t->DynPtr) {
    const Vector offset = MarineStep::Offset(sb->DynPtr->Position, t->DynPtr->Position);
    const Vector move = MarineStep::Offset(t->DynPtr->PrevPosition, t->DynPtr->Position);
    f = Vector_ApproxLength(&offset);
    const int32_t g = Vector_ApproxLength(&move);
    Fixed c = 0;
    // Two lengths whose product is below ONE_FIXED make the divisor zero. The cosine c then stays
    // 0, which reads as a right angle, and the whole move counts as sideways.
    const int64_t divisor = 2 * (static_cast<int64_t>(f) * g / ONE_FIXED);
    if (divisor > 0) {
      int64_t dot = Vector_Dot(&offset, &move);
      // The sign is dropped because coming closer and going away are equally far from a sideways
      // move.
      if (dot < 0) dot = -dot;
      const int64_t ratio = dot * ONE_FIXED / divisor;
      // The lengths are approximate, so the ratio can pass one; the cap keeps the arc cosine
      // within its domain.
      c = static_cast<Fixed>(ratio > ONE_FIXED ? ONE_FIXED : ratio);
    }
    // A target touching the NPC has no distance to divide by.
    if (f > 0) u = Fixed_MulDiv(SineTable[Angle_ArcCos(c) & 4095], g, f);
    const bool player = PlayerDisplayBlock && PlayerDisplayBlock->Strategy == t;
    const bool cloakedVorrak = Kez.PlayerSpecies == 1 && PlayerStatusPtr && PlayerStatusPtr->CloakBits != 0;
    // PlayerLight scales the skill from about half to nearly whole: at 0 the factor is 32767 /
    // 65536, at ONE_FIXED it is 65535 / 65536. The 64-bit product keeps the multiplication from
    // overflowing.
    if (player && (Kez.PlayerSpecies == 2 || cloakedVorrak))
      skill = static_cast<int32_t>(static_cast<int64_t>(skill) * (PlayerLight / 2 + 0x7FFF) / ONE_FIXED);
  }
  // Nothing clamps the sum: no 16-bit roll is under a bar of zero or less, and each one is under a
  // bar of 65536 or more. A target 10000 away that moved 100 straight across since the last frame
  // costs 2500 for distance and 8 x 655 = 5240 for drift.
  return m->Weapon->Accuracy + skill - f / 4 - 8 * u;
}

int Marine_RoundHits(int32_t aim, int lastRoundHit, int32_t roll) {
  // With an aim of 20000, a roll of 25000 misses after a miss but hits after a hit, when the bar
  // is 28192.
  return roll < (lastRoundHit ? aim + 8192 : aim) ? 1 : 0;
}

int32_t Marine_RoundsDue(StrategyBlock* sb) {
  MarineStatus* m = MarineStep::Status(sb);
  if (!m) return 0;
  // The caller must have lowered StateTimer already, since the rounds are worked out from the time
  // that has passed.
  const int64_t elapsed = static_cast<int64_t>(m->Weapon->BurstTime) - m->StateTimer;
  // Counting from the burst's start and not frame by frame loses no part rounds to short frames.
  // The product of two 16.16 values has 32 fraction bits, so the shift leaves whole rounds: at a
  // rate of 1092266 and half a second, 8.33 becomes 8, and with 7 already counted one is due.
  const int32_t total = static_cast<int32_t>(((elapsed * m->Weapon->Rate) >> 32) & 0xFFFF);
  int32_t due = total - m->BurstRounds;
  // The full count is stored even when the clip cannot supply it, so rounds withheld by a short
  // clip do not fall due again.
  m->BurstRounds = total;
  if (due < 0) due = 0;
  // A clip of -1 is not counted: it neither limits the rounds nor goes down.
  if (m->Clip != -1) {
    if (due > m->Clip) due = m->Clip;
    m->Clip -= due;
  }
  return due;
}

void Marine_FireHitscan(StrategyBlock* sb) {
  MarineStatus* m = MarineStep::Status(sb);
  if (!m || !sb->DynPtr) return;
  MarineStep::Flash(sb, m);
  MarineStep::Sound(sb, m);
  // The timer goes down before Marine_RoundsDue reads it; the other way round, a frame's own time
  // would yield its rounds one frame late.
  m->StateTimer -= FrameTime;
  const int32_t due = Marine_RoundsDue(sb);
  m->RoundsAtTarget += due;
  if (due <= 0) return;
  // One aim value serves all the frame's rounds; only the bonus for a last hit changes between
  // them.
  const int32_t aim = Marine_AimValue(sb);
  StrategyBlock* t = m->Target;
  HModelController* model = t ? MarineStep::ModelOf(t) : nullptr;
  int32_t hits = 0;
  for (int32_t i = 0; i < due; ++i) {
    // A section kept from an earlier round or frame is dropped once it is hidden, cut off or part
    // of another model than the present target's, so damage is not dealt to a part the target no
    // longer has.
    if (m->StruckSection &&
        ((m->StruckSection->Flags & (HSectionFlag_Hidden | HSectionFlag_CutOff)) || !model ||
         m->StruckSection->Controller != model))
      m->StruckSection = nullptr;
    // After a hit the burst stays on the same section; after a miss a new one is picked.
    if (t && (!m->LastRoundHit || !m->StruckSection)) m->StruckSection = Object_PickHitSection(t, sb);
    // LastRoundHit outlives the frame, so the first round of the next frame still gains from a hit
    // at the end of this one.
    m->LastRoundHit = Marine_RoundHits(aim, m->LastRoundHit, Random_Next() & 0xffff);
    if (m->LastRoundHit && t) ++hits;
  }
  const Vector origin = MarineStep::MuzzlePosition(sb, m);
  const Matrix gun = MarineStep::MuzzleOrientation(sb, m);
  const Vector facing = {gun.m31, gun.m32, gun.m33};
  const int ammo = m->Weapon->Ammo;
  // The frame's hits are dealt as one blow scaled by their number: three hits pass 3 x ONE_FIXED.
  if (hits > 0 && t) {
    const int32_t distance = MarineStep::DistanceTo(sb, t);
    const DamageProfile* profile = MarineStep::AmmoProfile(ammo);
    if (NpcWeapon_LineOfFireClear(sb, t, &origin, &facing, ammo, hits, distance) && profile) {
      // Where the rounds struck: the section hit, else the target's aim point.
      Vector at;
      if (m->StruckSection)
        at = m->StruckSection->WorldPosition;
      else
        Npc_TargetPointOf(t, &at);
      Vector local;
      Object_WorldToLocal(t, &at, &local);
      if (m->StruckSection && model)
        Damage_ToSection(model, t, profile, hits * ONE_FIXED, m->StruckSection, &facing, &local, 0);
      else
        FLOW(Damage_ToObject)(t, profile, hits * ONE_FIXED, &facing);
    }
  }
  // Hits stopped by a blocked line of fire are still left out here, so they deal no damage and are
  // not fired as misses either.
  const int32_t misses = due - hits;
  if (misses <= 0) return;
  if (!t)
    NpcWeapon_FireRay(sb, &origin, &facing, ammo, misses, 1);
  else
    NpcWeapon_SpreadAim(sb, t, &origin, &gun, ammo, misses);
}

// --------------------------------------------------------- automatic rows

namespace {

// The automatic rows' opening steps. Answers true when this frame's rounds
// may go out; otherwise *result holds the handler result.
bool AutomaticMayFire(StrategyBlock* sb, MarineStatus* m, int32_t* result) {
  *result = MarineResult_None;
  MarineStep::Stand(sb, m);
  // Sight is not tested until the burst has reached its minimum: the assault rifle gets its ten
  // rounds out even if the target slips behind cover.
  if (m->BurstRounds >= m->Weapon->BurstMinimum && !Marine_TargetVisible(sb)) {
    MarineStep::StopAndForget(sb, m);
    *result = MarineResult_LostSight;
    return false;
  }
  if (m->Clip == 0) {
    // Besides the flash this ends the weapon's loop sound, which would otherwise run on into the
    // reload.
    Marine_RemoveMuzzleFlash(sb);
    *result = MarineResult_Reload;
    return false;
  }
  bool faced = false;
  if (m->Target) {
    MarineStep::Aim(sb, m);
    faced = MarineStep::Turn(sb, m) && !MarineStep::Flinching(m);
  }
  // Between its first round and the minimum a burst goes on even if the NPC flinches or no longer
  // faces the target. With BurstRounds at 0 there is no burst to carry on, so the first round
  // needs a facing NPC. A tweening model holds back both.
  const bool midBurst = m->BurstRounds > 0 && m->BurstRounds < m->Weapon->BurstMinimum;
  if ((midBurst || faced) && !MarineStep::Tweening(m)) return true;
  // The result stays None, so the mission hears of no lost sight and no ended burst.
  MarineStep::StopAndForget(sb, m);
  return false;
}

// After the rounds: the taunt test, then the burst's end once its time is up.
int32_t AutomaticAfterRounds(StrategyBlock* sb, MarineStatus* m) {
  if (!m->Target) return MarineResult_None;
  // A taunt wins over the burst's end when both fall in the same frame.
  if (int32_t taunt = MarineStep::TauntCheck(sb, m, MarineStep::Automatic)) return taunt;
  if (m->StateTimer > 0) return MarineResult_None;
  return MarineStep::BurstEnd(sb, m, MarineStep::Automatic);
}

}  // namespace

int32_t MarineWeapon_FireAssaultRifle(StrategyBlock* sb) {
  MarineStatus* m = MarineStep::Status(sb);
  int32_t result = MarineResult_None;
  if (!m || !sb->DynPtr || !AutomaticMayFire(sb, m, &result)) return result;
  // The grenade takes the place of the burst and has to be tried first, because the timer that
  // Marine_FireHitscan lowers would rule it out.
  if (LaunchGrenade(sb, m)) return MarineResult_BurstEnd;
  Marine_FireHitscan(sb);
  return AutomaticAfterRounds(sb, m);
}

int32_t MarineWeapon_FireAutoGun(StrategyBlock* sb) {
  MarineStatus* m = MarineStep::Status(sb);
  int32_t result = MarineResult_None;
  if (!m || !sb->DynPtr || !AutomaticMayFire(sb, m, &result)) return result;
  MarineStep::Flash(sb, m);
  MarineStep::Sound(sb, m);
  m->StateTimer -= FrameTime;
  const int32_t due = Marine_RoundsDue(sb);
  m->RoundsAtTarget += due;
  if (due > 0) {
    const Vector origin = MarineStep::MuzzlePosition(sb, m);
    const Matrix gun = MarineStep::MuzzleOrientation(sb, m);
    const Vector facing = {gun.m31, gun.m32, gun.m33};
    // No hit roll is made for this gun: the due rounds go out together along the muzzle's facing,
    // so hitting rests on how the NPC has turned and aimed.
    NpcWeapon_FireRay(sb, &origin, &facing, m->Weapon->Ammo, due, 1);
  }
  return AutomaticAfterRounds(sb, m);
}

int32_t MarineWeapon_FireMinigun(StrategyBlock* sb) {
  MarineStatus* m = MarineStep::Status(sb);
  int32_t result = MarineResult_None;
  if (!m || !sb->DynPtr || !AutomaticMayFire(sb, m, &result)) return result;
  m->Spin += 128 * FrameTime;
  // Until full spin the function leaves before the burst timer is touched, so the wind-up uses
  // neither burst time nor rounds.
  if (m->Spin <= MinigunFullSpin - 1) return MarineResult_None;
  // Holding Spin at its full value keeps it from growing on through long fire.
  m->Spin = MinigunFullSpin;
  Marine_FireHitscan(sb);
  return AutomaticAfterRounds(sb, m);
}
