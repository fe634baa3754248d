/*
 * Advances the local player's timed states, such as cloak, fire, spawn protection and taunt, with
 * Player_FrameStatus as the driver. Its order matters: the cloak and the splashes read the
 * in-water bit before it is cleared, and the noise flag is cleared before a taunt can raise it.
 * The smaller entry points start these states or answer from them; Player_SeenByNpc, for one,
 * relies on the light level the last Player_FrameStatus measured. Times and charges are fixed
 * point, with ONE_FIXED as one second or one unit.
 */
#include "kez/player_status.h"

#include <algorithm>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/input_requests.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/player_damage.h"
#include "kez/projectiles.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

Fixed PlayerLight;
int32_t TauntVoicePlayed;
// 1 while the cloak key is up, so that holding it down toggles the cloak once and not on every
// frame.
int32_t CloakKeyLatch = 1;
int32_t GimmeChargeCalls;

namespace {

// Recharge goes on while cloaked, so on dry land the net loss is 3000 a second, or 7500 from
// difficulty 2 up. Switching on at a full 30.0 leaves 28.0, which lasts about 612 or 245 seconds.
constexpr Fixed CloakDrain = 12000;  // per second
constexpr Fixed CloakRecharge = 9000;
constexpr Fixed CloakThreshold = 5 * ONE_FIXED;
constexpr Fixed CloakCost = 2 * ONE_FIXED;
constexpr Fixed MaxFieldCharge = 30 * ONE_FIXED;
constexpr Fixed GiveAwayTime = 16384;
constexpr Fixed SplashInterval = 16384;

int Species() { return Kez.PlayerSpecies == 1 || Kez.PlayerSpecies == 2 ? Kez.PlayerSpecies : 0; }

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? DisplayBlock_StrategyBlock(PlayerDisplayBlock) : nullptr; }

int Difficulty() { return Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1; }

// Null when CurrentSlot is outside the array; callers then treat the weapon as state 0 with no
// flags.
const WeaponSlot* CurrentSlot(const PlayerStatus* p) {
  return p->CurrentSlot >= 0 && p->CurrentSlot < NumWeaponSlots ? &p->Slots[p->CurrentSlot] : nullptr;
}

uint32_t WeaponFlags(const WeaponSlot* s) {
  return s && s->WeaponId >= 0 && s->WeaponId < NumWeaponTemplates ? WeaponTemplates[s->WeaponId].Flags : 0;
}

void Halt(int32_t& handle) {
  if (handle != -1) GameSound_Halt(handle);
  handle = -1;
}

bool RevealsCloak(int type) {
  switch (type) {
    case 4: case 5: case 6: case 8: case 9: case 10: case 11: return true;
    default: return false;
  }
}

// Attacking gives the protection up early. Primary fire ends it for every weapon but 16, secondary
// fire only for the five listed.
void SpawnProtection(PlayerStatus* p) {
  if (p->SpawnProtection > 0) {
    p->SpawnProtection -= FrameTime;
    if (p->SpawnProtection < 1) p->SpawnProtection = 0;
  }
  const WeaponSlot* s = CurrentSlot(p);
  const int id = s ? s->WeaponId : -1;
  const bool secondaryBreaks = id == 0 || id == 18 || id == 21 || id == 22 || id == 24;
  if (((p->Requests & Request_Fire) && id != 16) || ((p->Requests & Request_SecondaryFire) && secondaryBreaks))
    p->SpawnProtection = 0;
}

void Burning(StrategyBlock* sb, PlayerStatus* p) {
  DynBlock* d = sb->DynPtr;
  if (!(sb->Damage.Status & 1)) {
    Halt(p->BurnSound);
    return;
  }
  // The igniter is named as attacker just for this call, so a death by fire is credited to it:
  // ChooseNextCharacter reads LastAttackerDPID. Passing FrameTime as the multiplier makes the
  // damage a rate per second.
  LastAttackerDPID = IgniterDPID;
  FLOW(Damage_ToObject)(sb, &BurningDamageProfile, FrameTime, nullptr);
  LastAttackerDPID = LocalDPID;

  // The handle counts only if its entry still plays sound 29. The damage above may have killed the
  // player, and Player_Die resets the handle to -1; was and the alive test then keep the sound
  // from starting again.
  const int32_t h = p->BurnSound;
  if (h >= 0 && h < ACTIVE_SOUND_COUNT && ActiveSounds[h].SoundIndex == 29) {
    GameSound_MoveTo(h, &d->Position);
  } else {
    const bool was = h != -1;
    Halt(p->BurnSound);
    if (was || (p->Status & PlayerStatus_Alive)) GameSound_Start(29, "dlev", &d->Position, &p->BurnSound, 127);
  }
  // Running puts the fire out faster.
  const int32_t speed = Vector_ApproxLength(&d->Velocity);
  const int factor = speed <= 15000 ? 1 : speed <= 22000 ? 4 : 6;
  // A timer of 6.0 lasts six seconds at low speed, 1.5 at a speed of 20000 and one second above
  // 22000.
  p->BurnTimer -= FrameTime * factor;
  if (p->SpawnProtection >= ONE_FIXED || p->BurnTimer <= 0) {
    sb->Damage.Status &= ~1u;
    p->BurnTimer = 0;
  }
}

// Noise is raised on every frame of the taunt, but the voice plays once per request. If another
// voice is still running, it waits for that to end.
void Taunt(PlayerStatus* p, const DynBlock* d) {
  if (p->TauntTimer == 0) return;
  PlayerNoise = 1;
  const int species = Species();
  if (!TauntVoicePlayed && p->VoiceSound == -1) {
    PlayerVoice_Play(species == 1 ? 4 : species == 2 ? 5 : 12, species == 2 ? &d->Position : nullptr, 1);
    TauntVoicePlayed = 1;
  }
  if (species == 2) {
    const int32_t t = p->TauntTimer;
    // From a full timer of 2.0, or 131072, the shift by 5 covers 4096 table steps and the shift by
    // 6 covers 2048, so the sway makes one whole and one half cycle.
    const int32_t second = SineTable[(t >> 5) & 4095];
    ViewShakeAngles[0] = (SineTable[(t >> 6) & 4095] >> 10) & 4095;
    ViewShakeAngles[1] = (second >> 9) & 4095;
    ViewShakeAngles[2] = (-second >> 10) & 4095;
  }
}

}  // namespace

void Player_FrameStatus() {
  StrategyBlock* sb = PlayerObject();
  PlayerStatus* p = PlayerStatusPtr;
  if (!sb || !p || !sb->DynPtr) return;
  DynBlock* d = sb->DynPtr;
  const int32_t r = Random_Next();
  if (p->Status & PlayerStatus_Alive) Inventory_CollectPickups();

  PlayerNoise = 0;
  // RandomTick is 1 for a single frame, then the timer is reloaded with about 0.5 to 1.5 seconds.
  p->RandomTick = 0;
  p->RandomTickTimer -= FrameTime;
  if (p->RandomTickTimer < 0) {
    p->RandomTick = 1;
    p->RandomTickTimer = 0x7fff + (Random_Next() & 0xffff);
  }
  if (ViewerModule) sb->containingModule = ViewerModule;

  Player_UpdateCloak();
  PlayerLight = Light_LevelAt(&d->Position);
  SpawnProtection(p);

  // The clamp stops the countdown exactly at 0, since -1 means not started. From then on the
  // damage is dealt on every frame.
  if (Kez.SelfDestructCountdown > 0) Kez.SelfDestructCountdown = std::max(Kez.SelfDestructCountdown - FrameTime, 0);
  if (Kez.SelfDestructCountdown == 0)
    Damage_ToObject(sb, &AmmoTemplates[5].Profiles[Difficulty()], 25 * ONE_FIXED, nullptr);

  LevelStats_AddDistance(Vector_ApproxLength(&d->Velocity), FrameTime);
  Burning(sb, p);

  if (p->Status & PlayerStatus_InWater) {
    if (p->SplashTimer > 0) {
      p->SplashTimer -= FrameTime;
    } else {
      GameSound_Start(50 + r % 4, "d", &d->Position);
      p->SplashTimer = SplashInterval;
    }
  }
  // Cleared only after its readers above have run, so it must be set afresh for the next frame.
  p->Status &= ~PlayerStatus_InWater;
  Taunt(p, d);

  // What an Ozrak ate above its maximum wears off.
  if (Species() == 2) {
    const int row = Toughness_PlayerRow(Difficulty(), 2);
    if (const ToughnessRecord* t = Toughness_FindById(row)) {
      const Fixed max = t->Health * ONE_FIXED;
      // The excess falls by one point a second and stops at the maximum. The record is updated
      // with it, or Player_Hit would take the loss for damage.
      if (sb->Damage.Health > max) sb->Damage.Health = std::max(sb->Damage.Health - FrameTime, max);
      p->Health = sb->Damage.Health;
    }
  }
}

void Player_UpdateCloak() {
  StrategyBlock* sb = PlayerObject();
  PlayerStatus* p = PlayerStatusPtr;
  if (!sb || !p || !sb->DynPtr || Species() != 1 || !(p->Status & PlayerStatus_Alive)) return;
  const DynBlock* d = sb->DynPtr;
  const WeaponSlot* slot = CurrentSlot(p);
  const uint32_t flags = WeaponFlags(slot);
  const int state = slot ? slot->State : 0;
  const bool inWater = p->Status & PlayerStatus_InWater;

  if (p->Requests & Request_SpeciesKey) {
    if (CloakKeyLatch) {
      CloakKeyLatch = 0;
      if (p->CloakBits & PlayerCloak_On) {
        p->CloakBits &= ~PlayerCloak_On;
        GameSound_Start(163, "h");
      } else if (p->FieldCharge > CloakThreshold && ((state != 1 && state != 4) || (flags & WeaponFlag_KeepsCloak))) {
        // Reached only with more than 5.0 of charge, so over 3.0 is left after the cost. Weapon
        // states 1 and 4 block the switch unless the weapon has the KeepsCloak flag.
        p->FieldCharge -= CloakCost;
        LevelStats_AddChargeUsed(CloakCost);
        p->CloakBits |= PlayerCloak_On;
        p->CloakEffectiveness = 0;
        GameSound_Start(162, "h");
      }
    }
  } else {
    CloakKeyLatch = 1;
    if (p->CloakBits & PlayerCloak_On) {
      Fixed target = 0;
      if (inWater) {
        if (p->CloakWaterSound == -1) GameSound_Start(123, "el", &p->CloakWaterSound);
      } else {
        Halt(p->CloakWaterSound);
        const Vector moved = {d->Position.x - d->PrevPosition.x, d->Position.y - d->PrevPosition.y,
                              d->Position.z - d->PrevPosition.z};
        // The faster the player moves, the weaker the cloak. A move of 1024 in a frame of 4096
        // (1/16 second) gives 1.0 - 2048 / 4096, a target of 0.5. In water the target stays 0.
        target = std::max(ONE_FIXED - Fixed_Div(2 * Vector_ApproxLength(&moved), FrameTime), 0);
      }
      // Effectiveness climbs by at most 1.0 a second but drops to a lower target at once.
      p->CloakEffectiveness = std::min(p->CloakEffectiveness + FrameTime, target);
    } else {
      p->CloakEffectiveness = std::max(p->CloakEffectiveness - FrameTime, 0);
      Halt(p->CloakWaterSound);
    }
  }

  // When the time is up the cloak builds again from zero. As long as the cause lasts, the code
  // below reloads the timer on each frame.
  if (p->CloakBits & PlayerCloak_GivenAway) {
    p->GiveAwayTimer -= FrameTime;
    if (p->GiveAwayTimer < 1) {
      p->GiveAwayTimer = 0;
      p->CloakBits &= ~PlayerCloak_GivenAway;
      p->CloakEffectiveness = 0;
    }
  }

  if (p->CloakBits & PlayerCloak_On) {
    const Fixed drain = Fixed_Mul(CloakDrain * (inWater ? 4 : 1), FrameTime);
    p->FieldCharge = std::max(p->FieldCharge - drain, 0);
    LevelStats_AddChargeUsed(drain);
    if (p->FieldCharge < 1) {
      p->CloakBits &= ~PlayerCloak_On;
      p->Requests |= Request_SpeciesKey;
      p->FieldCharge = 0;
      GameSound_Start(163, "h");
    }
  }
  const Fixed recharge = Kez.Difficulty >= 2 ? CloakRecharge / 2 : CloakRecharge;
  p->FieldCharge = std::min(p->FieldCharge + Fixed_Mul(recharge, FrameTime), MaxFieldCharge);

  if (p->CloakBits & PlayerCloak_On) {
    // An attack gives the player away at once unless the weapon's AtEnd flag for that fire mode is
    // set. Failing that, touching an object of a revealing type does.
    bool giveAway = (state == 1 && !(flags & WeaponFlag_PrimaryAtEnd)) || (state == 4 && !(flags & WeaponFlag_SecondaryAtEnd));
    for (const CollisionReport* c = d->Reports; c && !giveAway; c = c->Next)
      giveAway = c->Obstacle && RevealsCloak(c->Obstacle->BehaviourType);
    if (giveAway) {
      p->CloakBits |= PlayerCloak_GivenAway;
      p->GiveAwayTimer = GiveAwayTime;
    }
    LevelStats_TickCloakTime();
  }
}

// The counters and the light level are reset even when there is no status record.
void Player_ResetCloak() {
  if (PlayerStatus* p = PlayerStatusPtr) {
    p->CloakBits &= ~(PlayerCloak_On | PlayerCloak_GivenAway);
    p->FieldCharge = MaxFieldCharge;
    p->GiveAwayTimer = 0;
    p->IonCannonCharge = 0;
    p->CloakEffectiveness = 0;
  }
  GimmeChargeCalls = 0;
  HandToHandStrikes = 0;
  PlayerLight = 0;
}

// Only an Ozrak can go unseen; for other species the answer is 1. Light sets the reach: at 20000
// an NPC notices a standing player within 21000 and a crouched one within 11000. Without an npc
// the distance test is skipped.
int Player_SeenByNpc(int chanceAllowed, const StrategyBlock* npc) {
  const PlayerStatus* p = PlayerStatusPtr;
  const StrategyBlock* player = PlayerObject();
  if (!p || !player || !player->DynPtr || Species() != 2) return 1;
  const DynBlock* d = player->DynPtr;
  const Fixed light = PlayerLight;
  if (npc && npc->DynPtr) {
    const int32_t reach = p->Crouched ? light / 2 + 1000 : light + 1000;
    if (Vector_Distance(&npc->DynPtr->Position, &d->Position) >= reach) return 0;
    if (light <= 2560) return 1;
  }
  const WeaponSlot* slot = CurrentSlot(p);
  const int state = slot ? slot->State : 0;
  if (!p->Crouched) {
    const bool moved = d->Position.x != d->PrevPosition.x || d->Position.y != d->PrevPosition.y ||
                       d->Position.z != d->PrevPosition.z;
    if (state != 0 || moved) return 1;
    // An idle, upright Ozrak is seen from light 5000 up. Below that it is seen about half the
    // time, or not at all without chance.
    if (chanceAllowed) return (Random_Next() & 0xffff) < 0x7fff || light >= 5000 ? 1 : 0;
    return light >= 5000 ? 1 : 0;
  }
  if (state == 1 || light > 17000) return 1;
  const int32_t s = Vector_ApproxLength(&d->Velocity);
  if (s > 22000) return 1;
  if (!chanceAllowed) return 0;
  // Light 9000 and speed 8000 give 9000 + 6000 - 5000 = 10000 out of 65536, about 15 percent. In
  // light up to 5000 a slow crouched player is never seen.
  return (Random_Next() & 0xffff) < light + 2 * std::max(s - 5000, 0) - 5000 ? 1 : 0;
}

// A countdown already running, or one that has reached 0, is neither restarted nor extended.
void SelfDestruct_Start(int seconds) {
  if (Kez.SelfDestructCountdown == -1) Kez.SelfDestructCountdown = seconds * ONE_FIXED;
}

void Player_ThrowFlare() {
  // No fifth flare is thrown while four are alive. The view matrix is copied before the transpose,
  // so the view itself stays unchanged.
  if (LivingFlareCount > 3 || !Global_VDB_Ptr) return;
  Matrix m = Global_VDB_Ptr->ViewMatrix;
  Matrix_Transpose(&m);
  Grenade_Launch(42, &Global_VDB_Ptr->ViewPosition, &m, 1);
  GameSound_Start(98, "h");
}

// A request made during a taunt is ignored, so the voice cannot be started over.
void Player_RequestTaunt() {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p || p->TauntTimer != 0) return;
  p->TauntTimer = -1;
  TauntVoicePlayed = 0;
}

void Player_GimmeCharge() {
  if (!PlayerStatusPtr || Species() != 1) return;
  PlayerStatusPtr->FieldCharge = MaxFieldCharge;
  ++GimmeChargeCalls;
}
