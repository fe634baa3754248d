/*
 * Carries the local player between living and dead, with the alive bit of the status record
 * choosing the path of each Player_Update. Health and armour are held twice: Player_Hit takes the
 * difference between the status record and the already reduced strategy block as the loss, then
 * copies the new values across. When health runs out, Player_Die clears the alive bit and starts
 * PlayerDeadTimer. Player_Update runs that timer down and then lets a key press request a restart,
 * or in a network game lets the operate key lead to Player_Respawn or to spectating. A change of
 * species passes through the same respawn.
 */
#include "kez/player_damage.h"

#include <algorithm>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/grapple.h"
#include "kez/hmodel.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/inventory.h"
#include "kez/movement.h"
#include "npc/pheromone.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/scream.h"
#include "npc/squad.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/weaponsound.h"
#include "win95/logfile.h"
#include "kez/hits.h"
#include "net/gametypes.h"
#include "net/ghost_anim.h"
#include "net/netmsg.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "win95/random.h"

Fixed PlayerDeadTimer;
int32_t NetPlayerVoice = -1;

namespace {

// Maps every value but 1 and 2 to 0, so the result can index a three-row table or choose a voice
// without another range check.
int Species() { return Kez.PlayerSpecies == 1 || Kez.PlayerSpecies == 2 ? Kez.PlayerSpecies : 0; }

// A difficulty outside 0..3 counts as 1. The result is tested for null before use, and health is
// then left as it was.
const ToughnessRecord* ToughnessRow() {
  const int difficulty = Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1;
  return Toughness_FindById(Toughness_PlayerRow(difficulty, Species()));
}

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? DisplayBlock_StrategyBlock(PlayerDisplayBlock) : nullptr; }

// Falls back to the body's position when there is no view, and to the origin when there is no body
// either.
Vector ViewPoint(const StrategyBlock* sb) {
  if (Global_VDB_Ptr) return Global_VDB_Ptr->ViewPosition;
  return sb && sb->DynPtr ? sb->DynPtr->Position : Vector{};
}

// A burst from the view, flying away from a point 1000 units above it.
void BurstAtView(const StrategyBlock* sb, int count, int kind) {
  const Vector at = ViewPoint(sb);
  const Vector above = {at.x, at.y - 1000, at.z};
  Particles_MakeBurst(&at, 127, &above, count, kind);
}

// -1 stands for no sound. Resetting the handle makes a second call do nothing, as when
// Player_Respawn halts what Player_Die has already stopped.
void Halt(int32_t& handle) {
  if (handle != -1) GameSound_Halt(handle);
  handle = -1;
}

// Keeps only the turn about y: the other two angles are zeroed and the matrix is rebuilt from the
// result, so a tilted body stands level and is under world gravity again.
void StandUpright(DynBlock* d) {
  Matrix_ToEuler(&d->Orientation, &d->Angles);
  d->Angles.x = d->Angles.z = 0;
  Matrix_FromEuler(&d->Angles, &d->Orientation);
  Matrix_Transpose(&d->Orientation);
  d->Flags |= DynFlag_WorldGravity;
}

// PlayerSpecies must change before Player_Respawn, which reads it to choose health, armour and
// lean scale. Setting Species and NextSpecies alike means the next death brings back the same
// species, unless NextSpecies is changed in between.
void BecomeSpecies(int species) {
  if (Kez.NetworkMode == 0) return;
  StrategyBlock* sb = PlayerObject();
  Kez.PlayerSpecies = species;
  Player_Respawn(sb);
  Player_ResetMovement(sb);
  if (DynBlock* d = sb ? sb->DynPtr : nullptr) {
    d->OrientMode = species == 2 ? 1 : 0;
    if (species != 2) StandUpright(d);
  }
  NetGame.Species = NetGame.NextSpecies = species;
  Pickups_RemoveRespawning();
}

// Dead in a network game: after 2 s the operate key respawns the player,
// or, when the lives rule refuses, watches the next player.
void NetworkDeadFrame(StrategyBlock* sb) {
  PlayerStatus* p = PlayerStatusPtr;
  PlayerDeadTimer = std::max(PlayerDeadTimer - UnscaledFrameTime / 2, 0);
  if (PlayerDeadTimer > 0) return;
  // The operate request is looked at only once the wait is over, on requests read in this same
  // frame.
  Player_ReadInputRequests(sb);
  if (!(p->Requests & Request_Operate)) return;
  if (!Multiplayer_CanRespawn()) {
    Multiplayer_SpectateNextPlayer();
    Pickup_FindWithAmmo();
    return;
  }
  if (NetGame.NextSpecies == NetGame.Species) {
    Pickups_RemoveRespawning();
    Player_Respawn(sb);
  } else {
    const int next = NetGame.NextSpecies;
    if (next == 0) Player_BecomeMarine();
    if (next == 1) Player_BecomeVorrak();
    if (next == 2) Player_BecomeOzrak();
    NetGame.Species = next;
  }
  // Drops the place, motion and contacts of the death. This comes before
  // Multiplayer_ChooseStartPosition, since clearing afterwards would wipe whatever position that
  // call sets. With all angles zero the matrix is the identity, so it needs no transpose as in
  // StandUpright.
  if (DynBlock* d = sb->DynPtr) {
    d->Position = {};
    d->Angles = {};
    d->Velocity = d->Impulse = {};
    Matrix_FromEuler(&d->Angles, &d->Orientation);
    d->Reports = nullptr;
  }
  Multiplayer_ChooseStartPosition(sb, 1);
}

}  // namespace

// With keep at 0 no handle is recorded, so a later Halt of VoiceSound cannot cut this voice off.
// The pitch offset runs from -128 to 127.
void PlayerVoice_Play(int voice, const Vector* at, int toNetwork, int keep) {
  PlayerStatus* p = PlayerStatusPtr;
  int32_t* handle = keep && p ? &p->VoiceSound : nullptr;
  const int pitch = (Random_Next() & 255) - 128;
  switch (Species()) {
    case 1: Voice_PlayVorrak(0, voice, pitch, handle, at); break;
    case 2: Voice_PlayOzrak(0, voice, pitch, handle, at); break;
    default: Voice_PlayMarine(0, voice, pitch, handle, at); break;
  }
  if (toNetwork && Kez.NetworkMode != 0) NetPlayerVoice = voice;
}

// Three profile ids have voices of their own; otherwise the non-zero damage amounts choose a
// column of the species' row. For species 0, an amount in entry 5 alone gives 9, in entry 3 alone
// 11, and in any of entries 0 to 2 gives 2, whatever the others hold. The profile must not be
// null.
int Player_PainVoice(int species, const DamageProfile* profile) {
  static const int columns[3][4] = {{2, 9, 11, 2}, {1, 5, 7, 1}, {2, 2, 8, 2}};
  if (species == 0 && profile->Id == 24) return 10;
  if (species == 0 && profile->Id == 65) return 13;
  if (species == 1 && profile->Id == 24) return 6;
  const int16_t* a = profile->Amount;
  const int* row = columns[species >= 0 && species <= 2 ? species : 0];
  if (a[0] || a[1] || a[2]) return row[0];
  if (a[3] == 0 && a[4] == 0 && a[5] > 0) return row[1];
  if (a[3] > 0 && a[4] <= 0 && a[5] <= 0) return row[2];
  return row[3];
}

// The status record still holds the values from before the hit, so subtracting the strategy
// block's gives the loss. Anything else that changes sb->Damage must update the record too, or the
// change is counted as damage by the next hit.
void Player_Hit(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, const Vector* direction) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!sb || !p || !profile) return;
  const Fixed h = p->Health - sb->Damage.Health, a = p->Armour - sb->Damage.Armour;
  LevelStats_AddDamageTaken(h, a);
  if (!(p->Status & PlayerStatus_Alive)) return;
  const int species = Species();

  // The shake grows with the loss. Ten points are 655360, so l is 160 and each angle gets an
  // offset of -80 to 79, wrapped into 0..4095. Below 4096 the division would give 0 and the
  // remainder would divide by zero.
  if (h > 4095) {
    const int32_t l = h / 4096;
    for (Angle& s : ViewShakeAngles) s = (Random_Next() % l - l / 2) & 4095;
  }
  // A pain voice starts only when the last kept one has ended, so rapid hits don't pile up cries.
  // Profiles 24 and 65 are heard locally but not passed to the network.
  if (p->VoiceSound == -1 && (h != 0 || a != 0)) {
    const int voice = Player_PainVoice(species, profile);
    PlayerVoice_Play(voice, nullptr, profile->Id != 24 && profile->Id != 65);
  }
  PlayerNoise = 1;
  if (species == 0 && sb->DynPtr) MarineSquad_AlertAtPoint(3, &sb->DynPtr->Position);

  // The share of the maximum health this hit took, in 64 bits: a Vorrak's
  // 450 points times 100 do not fit in 32.
  if (const ToughnessRecord* row = ToughnessRow(); row && row->Health > 0) {
    // The result is a percentage in fixed point: 45 points lost of 450 give 4500 / 450, or 10.0. A
    // weaker hit never lowers a stronger flash still showing.
    const Fixed share = Fixed_Div((int32_t)((int64_t)h * 100 / 65536), row->Health);
    if (share > PlayerScreenFlash) PlayerScreenFlash = share;
  }
  if (h > ONE_FIXED) BurstAtView(sb, h >> 16, species == 1 ? 0 : species == 2 ? 1 : 2);

  // An immortal player is held at zero health and stays alive. Otherwise Player_Die zeroes the
  // player's block, so the copy below stores zero and not a negative value.
  if (sb->Damage.Health <= 0) {
    if (p->Status & PlayerStatus_Immortal)
      sb->Damage.Health = 0;
    else
      Player_Die(profile, multiplier, direction);
  }
  p->Health = sb->Damage.Health;
  p->Armour = sb->Damage.Armour;
}

void Player_DamageHandler(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t,
                          HModelSection*, const Vector* direction, const Vector*, DisplayBlock*) {
  Player_Hit(sb, profile, multiplier, direction);
}

// The profile id picks the section: 30 strikes the head, 18 and 50 the chest, each with one
// species excepted, and the rest use LastHitSectionId. A missing model or section name falls back
// to the whole corpse.
void PlayerCorpse_TakeKillingBlow(StrategyBlock* corpse, int species, const DamageProfile* profile,
                                  const Vector* direction) {
  if (!corpse || !profile) return;
  HModelController* model = corpse->DisplayPtr ? corpse->DisplayPtr->HModel : nullptr;
  auto named = [model](const char* name) {
    return model ? HModel_FindSectionByName(model->SectionRoot, name) : nullptr;
  };
  // Only a blow to a section can return a piece. The whole-object path returns null, which also
  // rules out the spear impalement below.
  auto toSection = [&](const DamageProfile* blow, HModelSection* section, const Vector* dir) {
    if (section) return Damage_ToSection(model, corpse, blow, ONE_FIXED, section, dir, nullptr, 0);
    FLOW(Damage_ToObject)(corpse, blow, ONE_FIXED, dir);
    return (DisplayBlock*)nullptr;
  };
  const int difficulty = Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1;
  if (profile->Id == 30 && species != 2) {
    toSection(&AmmoTemplates[30].Profiles[difficulty], named("head"), direction);
    if (corpse->DynPtr) GameSound_Start(94, "d", &corpse->DynPtr->Position);
  } else if ((profile->Id == 18 || profile->Id == 50) && species != 1) {
    toSection(profile, named("chest"), profile->Id == 50 && species == 2 ? nullptr : direction);
  } else {
    HModelSection* struck =
        model && LastHitSectionId != -1 ? HModel_FindSectionById(model->SectionRoot, LastHitSectionId) : nullptr;
    DisplayBlock* piece = toSection(profile, struck, direction);
    if (profile->Id == 16 && piece && direction && corpse->DynPtr)
      SpearImpale_Make(piece, &corpse->DynPtr->Position, direction);
  }
}

namespace {

// A network death leaves a corpse the other machines are told of, struck
// by the killing blow and playing the species' death.
void MakeNetworkCorpse(PlayerStatus* p, int species, const DamageProfile* profile, Fixed multiplier,
                       const Vector* direction) {
  // The kill is reported before the null test, so the other machines learn of the death even when
  // no corpse could be made. The sequence message has to wait until the sequence is chosen.
  StrategyBlock* corpse = MakePlayerCorpse();
  p->Corpse = corpse;
  NetMsg_AddPlayerKilled(corpse, profile);
  if (!corpse) return;
  PlayerCorpse_TakeKillingBlow(corpse, species, profile, direction);
  const int sequence = species == 1   ? PlayerDeath_ChooseVorrakSequence(corpse, profile, multiplier, direction)
                       : species == 2 ? PlayerDeath_ChooseOzrakSequence(corpse, profile, multiplier, direction)
                                      : PlayerDeath_ChooseMarineSequence(corpse, profile, multiplier, direction);
  PlayerCorpse_PlayDeathSequence(corpse, sequence);
  NetMsg_AddCorpseDeath(sequence, corpse);
}

// In game type 2 a non-Ozrak killed by a player of another species keeps its NextSpecies. The slot
// is tested first because a negative one would index outside Slots.
void ChooseNextCharacter(int species) {
  if (NetGame.GameType == 2 && species != 2) {
    // Killed by nobody, by itself or by an Ozrak: it comes back as one.
    const int slot = Multiplayer_FindSlotById(LastAttackerDPID);
    if (LastAttackerDPID == 0 || LastAttackerDPID == LocalDPID || (slot >= 0 && NetGame.Slots[slot].Species == 2))
      NetGame.NextSpecies = 2;
  } else if (NetGame.GameType == 3 || NetGame.GameType == 5) {
    Multiplayer_ChooseRespawnCharacter();
  }
}

}  // namespace

// The death voice is played with keep at 0, so halting VoiceSound at the end silences a pain cry
// still running but not the death cry itself.
void Player_Die(const DamageProfile* profile, Fixed multiplier, const Vector* direction) {
  PlayerStatus* p = PlayerStatusPtr;
  StrategyBlock* sb = PlayerObject();
  if (!p) return;
  Halt(LockOnSound);
  Halt(VisionLoopSound);
  Halt(WeaponSoundHandle);
  const int species = Species();
  const bool blow24 = profile && profile->Id == 24;
  PlayerVoice_Play(species == 0 ? (blow24 ? 10 : 3) : species == 1 ? (blow24 ? 6 : 2) : 3, nullptr, 1, 0);
  if (species == 1) BurstAtView(sb, 200, 0);

  if (sb) sb->Damage.Health = 0;
  p->Status &= ~PlayerStatus_Alive;
  if (PlayerTraceEnabled) Log_Printf("PLAYER: dies");
  // Only the horizontal speed is removed, so a player killed in the air goes on falling. An Ozrak
  // gets world gravity here, so that its body falls as well.
  if (DynBlock* d = sb ? sb->DynPtr : nullptr) {
    d->Elasticity = 16384;
    d->Velocity.x = d->Velocity.z = 0;
    if (species == 2) d->Flags |= DynFlag_WorldGravity;
  }
  PlayerDeadTimer = ONE_FIXED;
  if (Kez.NetworkMode == 0) {
    GameSound_FadeOutSlow();
  } else {
    MakeNetworkCorpse(p, species, profile, multiplier, direction);
    ChooseNextCharacter(species);
  }
  Halt(p->VoiceSound);
  Halt(p->BurnSound);
  Grapple_Release();
}

// The alive bit is read again at the end because the frame itself can change it: a network player
// may have just respawned.
void Player_Update(StrategyBlock* sb) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!sb || !p) return;
  if (p->Status & PlayerStatus_Alive) {
    // Player_RequestTaunt leaves -1 here. Outside a network game that becomes 2.0 seconds, and the
    // countdown starts on the following frame.
    if (p->TauntTimer > 0)
      p->TauntTimer = std::max(p->TauntTimer - FrameTime, 0);
    else if (p->TauntTimer == -1 && Kez.NetworkMode == 0)
      p->TauntTimer = 2 * ONE_FIXED;
    Player_UpdateAlive(sb);
  } else if (Kez.NetworkMode == 0) {
    // At a quarter of real time the 1.0 set at death lasts four seconds, and key presses before
    // that are ignored.
    PlayerDeadTimer = std::max(PlayerDeadTimer - UnscaledFrameTime / 4, 0);
    if (PlayerDeadTimer == 0 && AnyKeyPressedThisFrame) Kez.StateFlags |= RestartRequested;
  } else {
    NetworkDeadFrame(sb);
  }
  if ((p->Status & PlayerStatus_Alive) && sb->containingModule && Species() != 2)
    AddOzrakReadablePheromones(sb->containingModule->AIModulePtr);
}

// The order matters: the old slot lists are freed before the loadout is filled in, and
// PlayerSpecies must already be the species to come back as. Without sb the record is revived but
// its health and armour stay as they were.
void Player_Respawn(StrategyBlock* sb) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p) return;
  if (p->Corpse && p->Corpse->DisplayPtr) p->Corpse->DisplayPtr->Flags &= ~4u;
  p->Corpse = nullptr;
  Inventory_FreeSlotLists();
  Inventory_InitLoadout(p);
  p->Status |= PlayerStatus_Alive;
  p->Clutcher = nullptr;
  p->Energy = 100 * ONE_FIXED;
  if (sb) {
    if (const ToughnessRecord* row = ToughnessRow()) {
      sb->Damage.Health = row->Health * ONE_FIXED;
      sb->Damage.Armour = row->Armour * ONE_FIXED;
      sb->Damage.ToughnessFlags = (uint32_t)row->ToughnessFlags;
    }
    // Bit 0 is the burning state, so a player who died on fire does not come back alight. Health
    // and armour are then copied to the record, so that the next Player_Hit measures its loss from
    // the new values.
    sb->Damage.Status &= ~1u;
    p->Health = sb->Damage.Health;
    p->Armour = sb->Damage.Armour;
  }
  LeanScale = Species() == 2 ? 3 * ONE_FIXED : ONE_FIXED;
  p->MoveScale = {ONE_FIXED, ONE_FIXED, ONE_FIXED, p->MoveScale.Flags | 3u};
  p->Status &= ~PlayerStatus_InWater;
  p->ForwardSpeed = p->StrafeSpeed = p->TurnRate = 0;
  p->RandomTick = p->RandomTickTimer = 0;
  Halt(p->VoiceSound);
  Halt(p->BurnSound);
  Halt(WeaponSoundHandle);
  Halt(LockOnSound);
  Halt(VisionLoopSound);
  // Undoes the 0.25 that Player_Die gave the falling body.
  if (sb && sb->DynPtr) sb->DynPtr->Elasticity = 0;
  Player_ResetCloak();
  FLOW(Player_ResetVisionAndView)();
  PlayerScreenFlash = 0;
  Multiplayer_StopSpectating();
  Pickup_FindWithAmmo();
}

void Player_BecomeMarine() { BecomeSpecies(0); }
void Player_BecomeVorrak() { BecomeSpecies(1); }
void Player_BecomeOzrak() { BecomeSpecies(2); }
