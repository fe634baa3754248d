#include "net/ghost_anim.h"

#include <new>

#include "engine/dblocks.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/weapons_hud.h"
#include "kez/win95/hierstores.h"
#include "net/netmsg.h"
#include "win95/mem.h"

namespace {

// The marine model that carries the weapon of the player's weapon table.
const char* MarineHierarchy(int weapon) {
  switch (weapon) {
    case 2: return "marine with auto gun";
    case 3: return "marine with flame thrower";
    case 5: return "marine with RAMOK";
    case 6: return "marine + grenade launcher";
    case 7: return "Marine with Mini Gun";
    case 21: return "Cudgel";
    case 22: return "PISTOL";
    case 23: return "skeeter";
    case 24: return "Two Pistol";
    default: return "marine with assault rifle";
  }
}

// A dead Vorrak lies with the weapon it held; any other, the wristblade.
const char* VorrakCorpseHierarchy(int weapon) {
  switch (weapon) {
    case 12: return "vorr + pistol";
    case 13: return "Speargun";
    case 14: return "vorr with Ion Cannon";
    case 15: return "vorr with disk";
    case 16: return "healkit";
    default: return "vorr with wristblade";
  }
}

}  // namespace

void MirrorSelf_Release() {
  // stand-in
}

int IsDemoLevel() {
  // stand-in
  return 0;
}

void MirrorSelf_Setup() {
  // stand-in
}

void MirrorSelf_Draw() {
  // stand-in
}

StrategyBlock* MakePlayerCorpse() {
  StrategyBlock* player = hudweapon::PlayerObject();
  PlayerStatus* p = PlayerStatusPtr;
  if (!player || !player->DynPtr || !p) return nullptr;
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0;
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  DynBlock* d = DynBlock_Take(0);
  void* data = AllocMem(sizeof(CorpseStatus));
  if (!d || !data) {
    if (d) DynBlock_Return(d);
    FreeMem(data);
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  sb->BehaviourType = 57;
  StrategyBlock_NewName(sb);
  const DynBlock* from = player->DynPtr;
  d->Flags |= DynFlag_Gravity | DynFlag_WorldGravity | DynFlag_IgnorePlayer;
  d->Position = d->PrevPosition = from->Position;
  d->Orientation = d->PrevOrientation = from->Orientation;
  d->Angles = from->Angles;
  d->Velocity = d->Impulse = {0, 0, 0};
  sb->DynPtr = d;
  sb->containingModule = player->containingModule;
  sb->NearFarManaged = 1;

  auto* c = new (data) CorpseStatus{};
  sb->DataPtr = c;
  c->Lifetime = 10 * ONE_FIXED;
  c->SecondTimer = ONE_FIXED / 4;
  c->VoiceSound = c->HeadSound = c->BurningSound = c->DeathSound = -1;
  c->SelfDestructCountdown = -1;
  c->Kind = species + 1;

  const int32_t weapon = p->CurrentSlot >= 0 && p->CurrentSlot < NumWeaponSlots ? p->Slots[p->CurrentSlot].WeaponId : -1;
  const char* file = species == 0 ? "hnpcmarine" : species == 1 ? "hnpcvorrak" : "hnpcozrak";
  const char* hierarchy = species == 0   ? MarineHierarchy(weapon)
                          : species == 1 ? VorrakCorpseHierarchy(weapon)
                                         : "ozrak";
  if (HModelSectionTemplate* root = GetHierarchyByName(file, hierarchy)) {
    if (HModel_Attach(&c->Model, root)) {
      const int type = species == 0 ? 7 : species == 1 ? 13 : 2;
      const int subtype = species == 1 ? 4 : 0;
      HModel_SetSequence(&c->Model, type, subtype, ONE_FIXED);
      c->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
    }
  }
  c->Hits = HitTable_FindByName(species == 0 ? "marine with assault rifle" : species == 1 ? "vorrak" : "ozrak");
  if (species == 0 && weapon >= 0) {
    if (StrategyBlock* dropped = Pickup_MakeForDroppedWeapon(&d->Position, weapon, nullptr))
      NetMsg_AddDroppedWeapon(&dropped->Name, weapon, &d->Position);
  }

  Corpse_MakeNear(sb);
  if (sb->DisplayPtr) sb->DisplayPtr->Flags |= 4;
  if (player->Damage.Status & 1) {
    // The player's burning loop goes on from the body.
    sb->Damage.Status |= 1;
    c->BurningSound = p->BurnSound;
    p->BurnSound = -1;
  }
  return sb;
}

int PlayerDeath_ChooseMarineSequence(StrategyBlock*, const DamageProfile*, Fixed, const Vector*) {
  // stand-in
  return 0;
}

int PlayerDeath_ChooseVorrakSequence(StrategyBlock*, const DamageProfile*, Fixed, const Vector*) {
  // stand-in
  return 0;
}

int PlayerDeath_ChooseOzrakSequence(StrategyBlock*, const DamageProfile*, Fixed, const Vector*) {
  // stand-in
  return 0;
}

void PlayerCorpse_PlayDeathSequence(StrategyBlock*, int) {
  // stand-in
}

int Multiplayer_MarineSequenceCode() {
  // stand-in
  return 0;
}

int Multiplayer_VorrakSequenceCode() {
  // stand-in
  return 0;
}

int Multiplayer_OzrakSequenceCode() {
  // stand-in
  return 0;
}
