/*
 * Fills the player's weapon slots at the start, adds ammunition and weapons from pickups, and
 * handles the Vorrak's disc when it is recalled or comes to rest. Pickups flow from the player's
 * collision reports through TakePickup or TakeGhostPickup into Inventory_GiveWeapon and
 * Inventory_GiveAmmo, whose result of 1 or 0 decides whether the object is then removed. Slots are
 * found by weapon id through PlayerStatusPtr, so that pointer has to name the record being
 * changed. Network games add limits by character subtype and let ordinary pickups respawn instead
 * of destroying them.
 */
#include "kez/inventory.h"

#include <algorithm>

#include "engine/dblocks.h"
#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "frontend/profiles.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/bh_projectile.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/win95/lofcopy.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "win95/logfile.h"
#include "win95/mem.h"

namespace {

// Magazine counts are kept in a uint8_t, so this limit also keeps them from wrapping.
constexpr int MaxMagazines = 99;
constexpr Fixed MaxRounds = 99 * ONE_FIXED;
constexpr Fixed HealkitFromPickups = 4 * ONE_FIXED;
constexpr Fixed FullFieldCharge = 30 * ONE_FIXED;
// With 1.0 stored as 65536, a full field of 30.0 is 1966080 and pays for four recalls.
constexpr Fixed DiscRecallCost = 400000;

// The values match Kez.PlayerSpecies and index WeaponLoadouts, so their order matters.
enum Species { Marine = 0, Vorrak = 1, Ozrak = 2 };

// Acts only on an empty weapon with a magazine to spare: 0 rounds and 5 magazines become one full
// load and 4 magazines. An ammunition id of -1, for a weapon without any, is turned away by the
// range test before the table is read.
void LoadMagazine(Fixed& rounds, uint8_t& magazines, int32_t ammoId) {
  if (rounds != 0 || magazines == 0 || ammoId < 0 || ammoId >= NumAmmoTemplates) return;
  rounds = AmmoTemplates[ammoId].RoundsPerMagazine;
  --magazines;
}

// The sum is made as int before the limit is applied: 97 and 5 give 102, stored as 99.
uint8_t AddMagazines(uint8_t have, int add) { return uint8_t(std::min(MaxMagazines, int(have) + add)); }

// Owned means the low two bits equal Possession_Owned exactly. Some callers test for either bit
// instead, which also catches a slot in another possession state.
bool IsOwned(const WeaponSlot& s) { return (s.Possession & 3u) == Possession_Owned; }
void Own(WeaponSlot& s) { s.Possession = (s.Possession | Possession_Owned) & ~Possession_Withheld; }

// The index comes from the record at PlayerStatusPtr but is applied to p, so both must be the same
// record. Null means the species' table does not hold the weapon.
WeaponSlot* SlotOf(PlayerStatus* p, int weaponId) {
  int k = Inventory_SlotOfWeapon(weaponId);
  return k < 0 ? nullptr : &p->Slots[k];
}

bool NetworkGame() { return Kez.NetworkMode != 0; }

// The ammunition and weapons a network marine's character subtype may take;
// null: everything.
struct SubtypeRule {
  // Unused places are padded with -1.
  int ammo[3];
  int weapons[2];
};
// The rows are indexed by subtype and row 0 is a filler, since subtypes start at 1. Subtype 3, for
// example, may take ammunition 3 and 59 and weapons 3 and 22. Outside network games and for
// subtypes beyond 1..8 there is no limit.
const SubtypeRule* NetSubtypeRule() {
  static const SubtypeRule rules[9] = {
      {{-1, -1, -1}, {-1, -1}}, {{0, 8, 59}, {0, 22}}, {{2, 59, -1}, {2, 22}},
      {{3, 59, -1}, {3, 22}},   {{5, 59, -1}, {5, 22}}, {{6, 59, -1}, {6, 22}},
      {{7, 59, -1}, {7, 22}},   {{59, 60, -1}, {22, 23}}, {{59, -1, -1}, {22, -1}},
  };
  const int s = NetGame.CharacterSubtype;
  if (!NetworkGame() || s < 1 || s > 8) return nullptr;
  return &rules[s];
}

bool Allows(const int* ids, int n, int id) { return std::find(ids, ids + n, id) != ids + n; }

void ShowText(int id) { FLOW(Hud_ShowMessage)(FLOW(Text_Get)(id)); }

StrategyBlock* PlayerObject() { return Dynamics_PlayerObject(); }

// The slot the marine's ammunition id fills, as a weapon id; -1 none.
int MarineAmmoWeapon(int id) {
  // Ammunition ids 0 to 7 equal the id of the weapon they feed. Id 8, the rifle's grenades, has no
  // entry here because Inventory_GiveAmmo deals with it first.
  if (id >= 0 && id <= 7) return id;
  if (id == 59) return 22;
  if (id == 60) return 23;
  return -1;
}

// The assault rifle's magazines and grenades.
void ArmRifle(WeaponSlot* rifle, int magazines, Fixed grenades) {
  // Rounds in the rifle are left alone: Inventory_RefillMagazines later takes the first load out
  // of these magazines.
  if (!rifle) return;
  rifle->PrimaryMagazines = uint8_t(magazines);
  rifle->SecondaryMagazines = 0;
  rifle->SecondaryRounds = grenades;
}

// The marine's network loadout step for the character subtype.
void NetMarineLoadout(PlayerStatus* p) {
  // Runs inside Inventory_InitLoadout, after the slots and the grenade store were emptied, so it
  // writes counts instead of adding to them.
  const int subtype = NetGame.CharacterSubtype;
  const bool pistols = NetGame.AllowPistols != 0;
  auto own = [p](int weaponId) -> WeaponSlot* {
    WeaponSlot* s = SlotOf(p, weaponId);
    if (s) Own(*s);
    return s;
  };
  auto pistolRule = [&]() {
    if (pistols) {
      if (WeaponSlot* s = own(22)) s->PrimaryMagazines = 10;
    } else {
      own(21);
    }
  };
  int main = 0;
  WeaponSlot* m = nullptr;
  switch (subtype) {
    case 1:
      // Unlike pistolRule, this subtype gets weapon 21 in any case, with 22 on top when pistols
      // are allowed.
      if (pistols)
        if (WeaponSlot* s = own(22)) s->PrimaryMagazines = 10;
      own(21);
      ArmRifle(own(main = 0), 10, 15 * ONE_FIXED);
      break;
    case 2: case 3: case 4: case 5: case 6: case 7: {
      // Both tables are read by subtype, with two fillers in front: subtype 5 gets weapon 6 with 4
      // magazines, and below also 4 magazines of every grenade kind.
      static const int mains[8] = {0, 0, 2, 3, 5, 6, 7, 23};
      static const int mags[8] = {0, 0, 5, 5, 10, 4, 5, 5};
      pistolRule();
      if ((m = own(main = mains[subtype]))) m->PrimaryMagazines = uint8_t(mags[subtype]);
      if (subtype == 5)
        for (GrenadeAmmoPair& k : GrenadeAmmoStore.Kinds) k.Magazines = 4;
      break;
    }
    case 8:
      if (WeaponSlot* s = own(22)) s->PrimaryMagazines = 50;
      // Weapon 24 is the pair of weapon 22, and its two sides share out the same supply: 25 and 25
      // against the 50 given to the single one.
      if ((m = own(main = 24))) m->PrimaryMagazines = m->SecondaryMagazines = 25;
      break;
    default:
      own(21);
      ArmRifle(own(main = 0), 5, 5 * ONE_FIXED);
      break;
  }
  // A loadout without its main weapon leaves no weapon to swap to.
  p->SwapSlot = p->PreviousSlot = Inventory_SlotOfWeapon(main);
}

}  // namespace

void Inventory_FreeSlotLists() {
  if (!PlayerStatusPtr) return;
  for (WeaponSlot& s : PlayerStatusPtr->Slots) {
    FreeTxAnimList(s.HudTextureAnims);
    // Clearing the pointer keeps a later call from freeing the same list twice.
    s.HudTextureAnims = nullptr;
  }
}

void Inventory_RefillMagazines(PlayerStatus* player) {
  if (!player) return;
  for (WeaponSlot& slot : player->Slots) {
    // A slot whose id lies outside the templates is skipped, as its id would read beyond the
    // table.
    if (slot.WeaponId < 0 || slot.WeaponId >= NumWeaponTemplates) continue;
    const WeaponTemplate& weapon = WeaponTemplates[slot.WeaponId];
    LoadMagazine(slot.PrimaryRounds, slot.PrimaryMagazines, weapon.PrimaryAmmo);
    LoadMagazine(slot.SecondaryRounds, slot.SecondaryMagazines, weapon.SecondaryAmmo);
  }
}

// Compares ids alone, so a weapon the player does not own yet is found as well. Ownership has to
// be checked on the slot.
int Inventory_SlotOfWeapon(int weaponId) {
  if (!PlayerStatusPtr) return -1;
  for (int k = 0; k < NumWeaponSlots; ++k)
    if (PlayerStatusPtr->Slots[k].WeaponId == weaponId) return k;
  return -1;
}

void Inventory_InitLoadout(PlayerStatus* p) {
  if (!p) return;
  // The slot lookups go through the status record being filled.
  PlayerStatus* const previous = PlayerStatusPtr;
  // SlotOf looks through PlayerStatusPtr, which may still be null or name another record, so p is
  // put there until the loadout is done.
  PlayerStatusPtr = p;
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0;
  for (int k = 0; k < NumWeaponSlots; ++k) {
    WeaponSlot& s = p->Slots[k];
    s.WeaponId = WeaponLoadouts[species][k];
    s.State = 0;
    s.StateTimer = 0;
    s.PrimaryRounds = s.SecondaryRounds = 0;
    s.PrimaryMagazines = s.SecondaryMagazines = 0;
    for (int i = 0; i < 3; ++i) s.HudOffset[i] = s.HudAngles[i] = 0;
    // Only the two possession bits are cleared; other bits of the field survive a new loadout.
    s.Possession &= ~3u;
  }
  // The grenade magazines are emptied before the loadout steps, since subtype 5 fills them again.
  GrenadeAmmoStore = {6, {}};
  p->CurrentSlot = p->SwapSlot = p->PreviousSlot = 0;
  p->Slots[0].State = 7;
  p->Slots[0].StateTimer = 0;
  p->PickupCounter = 0;
  p->Clutcher = p->Corpse = nullptr;
  AutoGunMode = 0;

  // Each step owns a weapon only when the species' table holds it.
  auto own = [p](int weaponId) -> WeaponSlot* {
    WeaponSlot* s = SlotOf(p, weaponId);
    if (s) Own(*s);
    return s;
  };
  // Takes the possession bits away but keeps the weapon's place in the table, so it can still be
  // given later.
  auto notOwned = [p](int weaponId) {
    if (WeaponSlot* s = SlotOf(p, weaponId)) s->Possession &= ~3u;
  };
  switch (species) {
    case Ozrak:
      own(18);
      notOwned(19);
      break;
    case Vorrak:
      own(11);
      // The level's equipment flags decide the rest: bit 0x2 gives weapon 12, 0x4 weapon 14, 0x8
      // weapon 15 and 0x10 weapon 16. Weapon 13 goes by the count instead, and a count of 0
      // withholds it.
      if (LevelEquipmentFlags & 0x2)
        if (WeaponSlot* s = own(12)) s->PrimaryRounds = s->SecondaryRounds = ONE_FIXED;
      if (LevelEquipmentCount != 0)
        if (WeaponSlot* s = own(13)) {
          s->PrimaryRounds = LevelEquipmentCount * ONE_FIXED;
          s->PrimaryMagazines = 0;
        }
      if (LevelEquipmentFlags & 0x4)
        if (WeaponSlot* s = own(14)) s->PrimaryMagazines = 5;
      if (LevelEquipmentFlags & 0x8)
        if (WeaponSlot* s = own(15)) s->PrimaryMagazines = 1;
      if (LevelEquipmentFlags & 0x10)
        if (WeaponSlot* s = own(16)) {
          s->PrimaryMagazines = 0;
          s->PrimaryRounds = 4 * ONE_FIXED;
        }
      if (WeaponSlot* s = SlotOf(p, 17)) {
        s->Possession &= ~3u;
        s->PrimaryMagazines = 0;
      }
      break;
    default:
      if (!NetworkGame()) {
        const bool cheat = ActiveCheatMode == 5;
        // Under cheat mode 5 the rifle starts with no magazines and 99 grenades instead of 5 of
        // each.
        ArmRifle(own(0), cheat ? 0 : 5, cheat ? MaxRounds : 5 * ONE_FIXED);
        own(21);
      } else {
        NetMarineLoadout(p);
      }
      break;
  }
  // The bit is cleared as well as set, so equipment from an earlier level does not carry over.
  auto setBit = [p](uint32_t bit, bool on) { p->Status = on ? p->Status | bit : p->Status & ~bit; };
  setBit(PlayerStatus_HasJetpack, LevelEquipmentFlags & 0x1);
  setBit(PlayerStatus_HasGrapple, LevelEquipmentFlags & 0x20);
  // Neither the cheat nor the jetpack switch touches a network game. DisableJetpack comes last and
  // so beats the cheat.
  if (!NetworkGame()) {
    if (AllWeaponsCheat) {
      GiveAllWeapons(p);
      if (species == Marine) p->Status |= PlayerStatus_HasJetpack;
      if (species == Vorrak) p->Status |= PlayerStatus_HasGrapple;
    }
    if (DisableJetpack) p->Status &= ~PlayerStatus_HasJetpack;
  }
  // Must follow every loadout step, as it loads from the magazines they gave: 5 magazines become a
  // loaded weapon and 4 spare.
  Inventory_RefillMagazines(p);
  // The earlier record becomes current again. If there was none, p stays in place.
  PlayerStatusPtr = previous ? previous : p;
}

// Returns 1 when something was taken and 0 when the id does not suit the species, the subtype's
// rule or the room left. Callers leave the pickup lying on 0. Owning the weapon is not required,
// so ammunition can be gathered ahead of it.
int Inventory_GiveAmmo(int id) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p) return 0;
  WeaponSlot* slot = nullptr;
  if (Kez.PlayerSpecies == Vorrak) {
    if (id == 16) {
      slot = SlotOf(p, 13);
    } else if (id == 18) {
      slot = SlotOf(p, 15);
      // One disc is the limit, whether it is loaded or counted as a magazine.
      if (slot && (slot->PrimaryMagazines || slot->PrimaryRounds)) return 0;
    } else {
      return 0;
    }
  } else if (Kez.PlayerSpecies == Ozrak) {
    return 0;
  } else {
    if (const SubtypeRule* rule = NetSubtypeRule()) {
      if (!Allows(rule->ammo, 3, id)) return 0;
      // Subtypes 1 to 7 list ammunition 59 in their rules, so the ban on pistols needs this extra
      // test. Subtype 8 keeps it regardless.
      if (NetGame.CharacterSubtype <= 7 && id == 59 && !NetGame.AllowPistols) return 0;
    }
    if (ActiveCheatMode == 5 && id != 8) return 0;
    // Grenades are counted as rounds and not as magazines, so they have their own limit and return
    // before the magazine code. At 97 a pickup of 5 ends at 99.
    if (id == 8) {
      WeaponSlot* rifle = SlotOf(p, 0);
      if (!rifle || rifle->SecondaryRounds >= MaxRounds) return 0;
      rifle->SecondaryRounds = std::min(MaxRounds, rifle->SecondaryRounds + 5 * ONE_FIXED);
      return 1;
    }
    const int weapon = MarineAmmoWeapon(id);
    if (weapon < 0) return 0;
    slot = SlotOf(p, weapon);
  }
  if (!slot || slot->PrimaryMagazines >= MaxMagazines) return 0;
  switch (id) {
    case 0: slot->PrimaryMagazines = AddMagazines(slot->PrimaryMagazines, 5); break;
    case 5: slot->PrimaryMagazines = AddMagazines(slot->PrimaryMagazines, 4); break;
    case 59: {
      WeaponSlot* two = SlotOf(p, 24);
      // With endless pistol ammunition the counts are set back to a fixed supply; otherwise they
      // grow. The pair gets 5 a side for the 10 of the single weapon, which keeps both totals
      // level.
      if (NetworkGame() && NetGame.PistolInfiniteAmmo) {
        slot->PrimaryMagazines = 10;
        if (two) two->PrimaryMagazines = two->SecondaryMagazines = 5;
      } else {
        slot->PrimaryMagazines = AddMagazines(slot->PrimaryMagazines, 10);
        if (two) {
          two->PrimaryMagazines = AddMagazines(two->PrimaryMagazines, 5);
          two->SecondaryMagazines = AddMagazines(two->SecondaryMagazines, 5);
        }
      }
      break;
    }
    case 16: slot->PrimaryRounds = std::min(MaxRounds, slot->PrimaryRounds + 30 * ONE_FIXED); break;
    case 18:
      slot->PrimaryRounds = ONE_FIXED;
      // Called after the round is in, so that the search sees the disc as present.
      Inventory_FindDiscSlot();
      break;
    case 6:
      // One pickup adds a magazine to every grenade kind, besides the one counted in the slot
      // itself.
      for (GrenadeAmmoPair& k : GrenadeAmmoStore.Kinds) k.Magazines = AddMagazines(k.Magazines, 1);
      slot->PrimaryMagazines = AddMagazines(slot->PrimaryMagazines, 1);
      break;
    default: slot->PrimaryMagazines = AddMagazines(slot->PrimaryMagazines, 1); break;
  }
  return 1;
}

int Inventory_GiveWeapon(int id) {
  PlayerStatus* p = PlayerStatusPtr;
  if (!p) return 0;
  if (Kez.PlayerSpecies == Marine) {
    if (const SubtypeRule* rule = NetSubtypeRule()) {
      if (!Allows(rule->weapons, 2, id)) return 0;
      if (NetGame.CharacterSubtype <= 7 && id == 22 && !NetGame.AllowPistols) return 0;
    }
    if (ActiveCheatMode == 5 && id != 0) return 0;
    // A second weapon 22 turns into the pair, 24. This has to come after the rule check, because
    // the subtype rules list 22 and not 24.
    if (id == 22) {
      const WeaponSlot* one = SlotOf(p, 22);
      if (one && IsOwned(*one)) id = 24;
    }
  }
  const int k = Inventory_SlotOfWeapon(id);
  if (k < 0 || id < 0 || id >= NumWeaponTemplates) return 0;
  WeaponSlot& slot = p->Slots[k];
  const WeaponTemplate& t = WeaponTemplates[id];
  bool switched = false;
  // A switch is asked for only when the slot had neither possession bit, so picking up a known
  // weapon does not change the one in hand. The field holds the slot plus one: slot 0 is stored as
  // 1.
  if (!(slot.Possession & 3u) && AutoWeaponChange == 1) {
    p->Requests = (p->Requests & ~Request_WeaponMask) | uint32_t(k + 1) << Request_WeaponShift;
    switched = true;
  }
  // The rifle's grenades are given on their own account, whatever becomes of its magazines.
  if (id == 0) Inventory_GiveAmmo(t.SecondaryAmmo);
  // A weapon that uses no ammunition has nothing to top up, so a second one is refused.
  if (t.PrimaryAmmo == -1) {
    if (slot.Possession & 3u) return 0;
    Own(slot);
  } else if (Inventory_GiveAmmo(t.PrimaryAmmo)) {
    Own(slot);
    LoadMagazine(slot.PrimaryRounds, slot.PrimaryMagazines, t.PrimaryAmmo);
    // Both sides of the pair fire the same ammunition, so the second is loaded with the primary
    // type too.
    if (id == 24) LoadMagazine(slot.SecondaryRounds, slot.SecondaryMagazines, t.PrimaryAmmo);
  } else {
    // No ammunition could be taken, but a weapon the player lacks is still worth having.
    if (IsOwned(slot)) return 0;
    Own(slot);
  }
  // With a switch under way the weapon's name is not announced here.
  if (!switched) ShowText(t.NameText);
  return 1;
}

namespace {

// One pickup touched by the player: 1 when it is taken.
int TakePickup(StrategyBlock* player, InanimateData* data) {
  PlayerStatus* p = PlayerStatusPtr;
  switch (data->Kind) {
    case 2:
      return Inventory_GiveWeapon(data->Subtype);
    case 3:
      if (!Inventory_GiveAmmo(data->Subtype)) return 0;
      if (data->Subtype >= 0 && data->Subtype < NumAmmoTemplates) ShowText(AmmoTemplates[data->Subtype].NameText);
      return 1;
    case 4:
    case 5: {
      if (Kez.PlayerSpecies != Marine) return 0;
      // A difficulty outside 0..3 uses row 1. The row holds whole numbers, which are scaled to
      // fixed point for health and armour below.
      const ToughnessRecord* row =
          Toughness_FindById(Toughness_PlayerRow(Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1, 0));
      if (!row) return 0;
      if (data->Kind == 4) {
        // Both states are noted before the next lines heal the player and clear the burning bit.
        // Health is kept in the object and in the status record, and the two are written together.
        const bool burning = player->Damage.Status & 1;
        const bool hurt = player->Damage.Health < row->Health * ONE_FIXED;
        player->Damage.Health = row->Health * ONE_FIXED;
        p->Health = player->Damage.Health;
        player->Damage.Status &= ~1u;
        // Only a take is told: a full marine stays in reach of it frame after frame.
        if (!burning && !hurt) return 0;
        ShowText(1017);
        return 1;
      }
      // Full armour leaves the pickup lying.
      if (player->Damage.Armour == row->Armour * ONE_FIXED) return 0;
      player->Damage.Armour = p->Armour = row->Armour * ONE_FIXED;
      ShowText(1039);
      return 1;
    }
    case 6: case 7: case 8: case 10: case 13:
      return 1;
    case 11:
      // Kind 11 sets the counter to its subtype, while kind 12 adds one to it.
      p->PickupCounter = data->Subtype;
      return 1;
    case 12:
      ++p->PickupCounter;
      return 1;
    case 15: {
      if (Kez.PlayerSpecies != Vorrak) return 0;
      if (WeaponSlot* kit = SlotOf(p, 16); kit && kit->PrimaryRounds < HealkitFromPickups)
        kit->PrimaryRounds = std::min(HealkitFromPickups, kit->PrimaryRounds + ONE_FIXED);
      // The charge is compared before it is overwritten, as the result depends on whether the
      // field had room.
      const bool charged = p->FieldCharge == FullFieldCharge;
      p->FieldCharge = FullFieldCharge;
      return !charged;
    }
    default:
      return 0;
  }
}

// A ghost of another player's pickup: 1 when taken.
int TakeGhostPickup(NetGhostData* ghost) {
  // SubKind1 and SubKind2 carry what Kind and Subtype do in a local pickup. Weapons and ammunition
  // are the two kinds that can be taken through a ghost.
  if (ghost->SubKind1 == 3) {
    if (!Inventory_GiveAmmo(ghost->SubKind2)) return 0;
    if (ghost->SubKind2 >= 0 && ghost->SubKind2 < NumAmmoTemplates) ShowText(AmmoTemplates[ghost->SubKind2].NameText);
    return 1;
  }
  if (ghost->SubKind1 == 2) return Inventory_GiveWeapon(ghost->SubKind2);
  return 0;
}

// Marked objects can still be met in the lists, so each search has to pass over them or one object
// could be used twice.
bool Marked(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }

bool IsDiscPickup(const StrategyBlock* sb) {
  // The type is tested before the cast, because it tells which structure DataPtr points to.
  if (sb->BehaviourType != 39 || Marked(sb)) return false;
  const auto* d = static_cast<const InanimateData*>(sb->DataPtr);
  return d && d->Kind == 3 && d->Subtype == 18;
}

bool IsDiscGhost(const StrategyBlock* sb) {
  if (sb->BehaviourType != 40 || Marked(sb)) return false;
  const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
  // Kind is the behaviour type the ghost stands for, so 39 means a pickup; the other two name it
  // as disc ammunition.
  return g && g->Kind == 39 && g->SubKind1 == 3 && g->SubKind2 == 18;
}

}  // namespace

void Inventory_CollectPickups() {
  StrategyBlock* player = PlayerObject();
  if (!player || !player->DynPtr || !PlayerStatusPtr) return;
  for (CollisionReport* r = player->DynPtr->Reports; r; r = r->Next) {
    StrategyBlock* ob = r->Obstacle;
    if (!ob || Marked(ob) || !ob->DataPtr) continue;
    if (ob->BehaviourType == 39) {
      auto* data = static_cast<InanimateData*>(ob->DataPtr);
      // A running timer means the pickup was taken and is not back yet.
      if (data->RespawnTimer != 0) continue;
      if (TakePickup(player, data)) Pickup_Taken(ob);
    } else if (ob->BehaviourType == 40) {
      auto* ghost = static_cast<NetGhostData*>(ob->DataPtr);
      if (ghost->Kind != 39) continue;
      if (TakeGhostPickup(ghost)) {
        NetMsg_AddGhostPickedUp(ob);
        // With -1 here TakeGhostPickup returns 0, so touching the ghost again before it disappears
        // gives nothing more.
        ghost->SubKind1 = -1;
      }
    }
  }
}

// Expects the gain to have been handed out already, and deals with what follows: sound, notice and
// the object's fate.
void Pickup_Taken(StrategyBlock* sb) {
  auto* data = static_cast<InanimateData*>(sb->DataPtr);
  if (!data) return;
  int sound;
  switch (data->Kind) {
    case 2: sound = Kez.PlayerSpecies == Vorrak ? 121 : Kez.PlayerSpecies == Ozrak ? 38 : 117; break;
    case 3: sound = 118; break;
    case 5: sound = 119; break;
    case 15: sound = 120; break;
    default: sound = 38; break;
  }
  GameSound_Start(sound, "");
  // A state line for test runs of the game (KEZ_TRACE_PLAYER).
  if (PlayerTraceEnabled) Log_Printf("PICKUP: taken kind %d subtype %d", data->Kind, data->Subtype);
  // A pickup made from a disc is removed for good, even in a network game, because respawning it
  // would add a second disc.
  if (data->FromDisc) {
    NetMsg_AddObjectRemoved(sb);
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  if (data->Notify && (data->Notify->Flags & 2) && data->Notify->Target)
    Behaviour_SendRequest(data->Notify->Target, data->Notify->Request, sb);
  // In a network game the object stays and waits for its timer, which Inventory_CollectPickups
  // respects. Otherwise it is destroyed.
  if (NetworkGame()) {
    NetMsg_AddPickupTaken(&sb->Name);
    Pickup_StartRespawnTimer(sb);
  } else {
    StrategyBlock_MarkDestroyed(sb);
  }
}

void Pickups_RemoveRespawning() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    bool remove = sb->BehaviourType == 34 && !Marked(sb);
    // Disc pickups waiting on a timer are left alone. Type 39 and type 34 exclude each other, so
    // this does not undo the line above.
    if (IsDiscPickup(sb)) remove = static_cast<InanimateData*>(sb->DataPtr)->RespawnTimer == 0;
    if (!remove) continue;
    NetMsg_AddObjectRemoved(sb);
    StrategyBlock_MarkDestroyed(sb);
  }
}

void Disc_Recall() {
  PlayerStatus* p = PlayerStatusPtr;
  StrategyBlock* player = PlayerObject();
  if (!p || !player || !player->DynPtr || Kez.PlayerSpecies != Vorrak || p->FieldCharge < DiscRecallCost) return;
  WeaponSlot* disc = SlotOf(p, 15);
  // Refuses while a disc is at hand. As the recall key calls this each frame it is held, this also
  // stops repeats once the disc is back.
  if (!disc || disc->PrimaryRounds || disc->PrimaryMagazines) return;
  StrategyBlock* nearest = nullptr;
  int32_t best = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    const bool thrown = sb->BehaviourType == 34 && !Marked(sb);
    // A disc may be flying, lying as a pickup, or lying as the ghost of another machine's pickup,
    // and all three compete on distance.
    if (!thrown && !IsDiscPickup(sb) && !IsDiscGhost(sb)) continue;
    if (!sb->DynPtr) continue;
    Vector d = {sb->DynPtr->Position.x - player->DynPtr->Position.x, sb->DynPtr->Position.y - player->DynPtr->Position.y,
                sb->DynPtr->Position.z - player->DynPtr->Position.z};
    const int32_t dist = Vector_ApproxLength(&d);
    // best has no meaning until nearest is set, hence the null test first. On equal distance the
    // earlier block stays.
    if (!nearest || dist < best) nearest = sb, best = dist;
  }
  if (!nearest) return;
  // A disc still in its thrown form comes back without costing charge, because this branch returns
  // before the deduction.
  if (nearest->BehaviourType == 34) {
    disc->PrimaryRounds = ONE_FIXED;
    Inventory_FindDiscSlot();
    GameSound_Start(135, "h");
    if (NetworkGame()) NetMsg_AddObjectRemoved(nearest);
    StrategyBlock_MarkDestroyed(nearest);
    return;
  }
  if (nearest->BehaviourType == 39) {
    // Inventory_GiveAmmo fills the slot, and Pickup_Taken then clears the object away.
    if (Inventory_GiveAmmo(18)) Pickup_Taken(nearest);
  } else {
    auto* ghost = static_cast<NetGhostData*>(nearest->DataPtr);
    if (TakeGhostPickup(ghost)) {
      NetMsg_AddGhostPickedUp(nearest);
      ghost->SubKind1 = -1;
    }
  }
  p->FieldCharge -= DiscRecallCost;
  LevelStats_AddChargeUsed(DiscRecallCost);
  GameSound_Start(135, "h");
  Inventory_FindDiscSlot();
}

// Changes the object in place: the strategy block and its dynamics live on, while the disc's data
// gives way to pickup data.
void Disc_MakePickup(StrategyBlock* sb) {
  auto* disc = sb ? static_cast<DiscData*>(sb->DataPtr) : nullptr;
  DynBlock* dyn = sb ? sb->DynPtr : nullptr;
  if (!disc || !dyn) return;
  // The pickup's data is had first: without it the disc stays a disc.
  auto* pickup = static_cast<InanimateData*>(AllocMem(sizeof(InanimateData)));
  if (!pickup) return;
  *pickup = InanimateData{};
  // Kind 3 with subtype 18 is the pair IsDiscPickup looks for, so the disc can be recalled or
  // collected from now on.
  pickup->Kind = 3;
  pickup->Subtype = 18;
  pickup->Indestructible = 1;
  pickup->FromDisc = 1;

  // It lies where the disc's blade lies, as the blade lies.
  if (const HModelSection* blade =
          disc->Model.SectionRoot ? HModel_FindSectionByName(disc->Model.SectionRoot, "disk") : nullptr) {
    // The blade belongs to the disc's model, so its place and shape have to be copied before the
    // model is released further down.
    dyn->Position = blade->WorldPosition;
    dyn->Orientation = blade->WorldOrientation;
    // The angles are worked out anew from the copied matrix, so that the two forms of the
    // orientation agree.
    Matrix_ToEuler(&dyn->Orientation, &dyn->Angles);
    sb->ShapeIndex = blade->ShapeIndex;
    if (DisplayBlock* block = sb->DisplayPtr) {
      block->ShapeIndex = blade->ShapeIndex;
      block->ShapeHeader = blade->Shape;
    }
  }
  dyn->Velocity = dyn->Impulse = {0, 0, 0};
  // The display block is cut loose from the model before the memory holding it goes.
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;

  if (disc->Sound >= 0) GameSound_Halt(disc->Sound);
  HModel_Release(&disc->Model);
  // The model is a part of this record, so it has to be released first.
  FreeMem(disc);
  sb->DataPtr = pickup;
  // Type and data change together: code that finds type 39 casts DataPtr to InanimateData.
  sb->BehaviourType = 39;
}

