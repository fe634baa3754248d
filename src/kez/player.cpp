/*
 * Sets up the player's one status record, answers simple questions about it, and saves and
 * restores the player's state in a fixed-layout block. Player_Setup points PlayerStatusPtr at the
 * static record and ties it to the strategy block, so the save, load and query functions test that
 * pointer first. Saving and loading walk the same fields in the same order, and a block's indices
 * and codes are checked before loading changes anything. The weapon model and attached sounds are
 * saved after the main block and restored in that same sequence.
 */
#include "kez/player.h"

#include <cstring>

#include "engine/dblocks.h"
#include "engine/view.h"
#include "frontend/profiles.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_save.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/inventory.h"
#include "kez/movement.h"
#include "kez/player_damage.h"
#include "kez/player_status.h"
#include "kez/save_fields.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/win95/placements.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "win95/logfile.h"

int EnemySpeedMarine = 10;
int EnemySpeedVorrak = 10;
int EnemySpeedOzrak = 10;

PlayerStatus* PlayerStatusPtr = nullptr;
Fixed CollapseScale = ONE_FIXED;
int PlayerSetupFailed;

namespace {

PlayerStatus ThePlayer;

// Save block layout.
constexpr int SlotsAt = 24;
// One slot is 48 bytes of fields, zeros up to 152, then 4 for possession and 4 more zeros.
// PlayerBlockValuesValid finds slots by this stride, so a field added to the writer must take its
// room from the zeros.
constexpr int SlotBytes = 160;
constexpr int DynBlockAt = 2000;
// Only these status bits travel with a save; loading keeps the live value of the others.
constexpr uint32_t SavedStatusBits = 0x7ff;
constexpr uint32_t SavedCloakBits = PlayerCloak_On | PlayerCloak_GivenAway;

const ToughnessRecord* PlayerToughness() {
  // An out-of-range difficulty falls back to 1 instead of selecting a row that does not belong to
  // the player.
  const int difficulty = Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1;
  return Toughness_FindById(Toughness_PlayerRow(difficulty, Kez.PlayerSpecies));
}

}  // namespace

int Player_IsAlive() { return PlayerStatusPtr && (PlayerStatusPtr->Status & PlayerStatus_Alive) ? 1 : 0; }

// The number wraps at 32, so n = 33 tests bit 1, and the shift is never out of range.
int Player_HasAbility(int n) { return PlayerStatusPtr && (PlayerStatusPtr->Abilities >> (n & 31) & 1) ? 1 : 0; }

// Returns 1 once the player is placed, 0 without a strategy block or dynamics block. It reuses the
// static record, so a field that must not survive from an earlier life has to be reset here or in
// a function it calls.
int Player_Setup(StrategyBlock* sb, int behaviourType) {
  if (!sb) return 0;
  PlayerStatus* p = &ThePlayer;
  PlayerStatusPtr = p;
  sb->BehaviourType = behaviourType;
  sb->DataPtr = p;
  Inventory_InitLoadout(p);

  // The table holds whole points and the damage fields are Fixed, so 100 points become 6553600.
  // Without a row the block keeps the values it had.
  if (const ToughnessRecord* row = PlayerToughness()) {
    sb->Damage.Health = row->Health * ONE_FIXED;
    sb->Damage.Armour = row->Armour * ONE_FIXED;
    sb->Damage.ToughnessFlags = (uint32_t)row->ToughnessFlags;
  }
  sb->Damage.Status &= ~1u;
  StrategyBlock_NewName(sb);

  // Normal scale throughout; the flags value 3 permits both crouching (bit 1) and running (bit 2),
  // as the movement code reads them.
  p->MoveScale = {ONE_FIXED, ONE_FIXED, ONE_FIXED, 3};
  p->RandomTick = 0;
  p->RandomTickTimer = 0;
  p->Energy = 100 * ONE_FIXED;
  // Copied from the damage record, so this must stay after the toughness row has been applied.
  p->Health = sb->Damage.Health;
  p->Armour = sb->Damage.Armour;
  p->Clutcher = p->Corpse = nullptr;
  p->Status = (p->Status & ~0x80u) | PlayerStatus_Alive;
  p->TauntTimer = 0;
  p->BurnTimer = 0;
  p->SpawnProtection = 0;
  // -1 marks a handle with no sound; the movement code starts the jetpack and voice sounds only
  // when it finds that value.
  p->VoiceSound = p->BurnSound = p->JetpackSound = p->CloakWaterSound = -1;
  p->SplashTimer = -1;
  Player_ResetCloak();

  // The pool was just refilled at level creation, but a set-up that finds
  // none must not go on with a player that cannot be placed.
  if (!sb->DynPtr) sb->DynPtr = DynBlock_Take(DynTemplate_Player);
  DynBlock* d = sb->DynPtr;
  if (!d) {
    // Stays set until a later set-up succeeds and clears it at the end.
    PlayerSetupFailed = 1;
    Log_Printf("PLAYER: no free dynamics block for the player - the level cannot start");
    return 0;
  }
  *d = DynBlockTemplate[DynTemplate_Player];
  // Current and previous placement start out equal, so the first frame shows no jump from the
  // template's position to the start.
  d->Position = d->PrevPosition = PlayerStartPosition;
  d->Orientation = d->PrevOrientation = PlayerStartMatrix;
  Matrix_ToEuler(&d->Orientation, &d->Angles);
  d->PrevAngles = d->Angles;
  // Comes after the template copy, which would overwrite it.
  if (Kez.PlayerSpecies == 2) d->OrientMode = 1;
  if (DisplayBlock* b = sb->DisplayPtr) {
    b->Radius = 1200;
    b->Position = d->Position;
    b->Orientation = d->Orientation;
    b->Angles = d->Angles;
  }

  p->Status &= ~PlayerStatus_InWater;
  Kez.FallStartHeight = d->Position.y;
  p->ForwardSpeed = p->StrafeSpeed = p->TurnRate = 0;
  PlayerScreenFlash = 0;
  // Relies on PlayerStatusPtr, set at the top, to clear the crouch and view pitch.
  Player_ResetMovement(sb);
  p->Abilities = 0;
  // The invincibility setting counts only outside network games; otherwise the bit is actively
  // cleared, so it cannot linger in the static record.
  if (Invincibility && Kez.NetworkMode == 0)
    p->Status |= PlayerStatus_Immortal;
  else
    p->Status &= ~PlayerStatus_Immortal;
  if (Kez.NetworkMode == 0)
    GameSound_FadeIn();
  else
    GameSound_FullVolume();
  SaveSlot_ResetSavesLeft();
  PlayerSetupFailed = 0;
  return 1;
}

// ------------------------------------------------------------- save block

void Player_SaveBlock(StrategyBlock* sb) {
  // Each write here has its counterpart in Player_LoadBlock, and each Zero matches a Skip there.
  // Changing the order or width of a field shifts everything after it, including the fixed offsets
  // used by the validity check.
  const PlayerStatus* p = PlayerStatusPtr;
  if (!sb || !p || !sb->DynPtr) return;
  uint8_t* out = SaveBlock_Reserve(PlayerSaveBlockBytes);
  if (!out) return;
  SaveWriter w(out, PlayerSaveBlockBytes);
  StrategySaveHeader_Write(w, sb, PlayerSaveBlockBytes);
  w.Zero(4);
  for (const WeaponSlot& s : p->Slots) {
    w.I32(s.WeaponId);
    w.I32(s.State);
    w.I32(s.StateTimer);
    w.I32(s.PrimaryRounds);
    w.I32(s.SecondaryRounds);
    w.U8(s.PrimaryMagazines);
    w.U8(s.SecondaryMagazines);
    w.Zero(2);
    for (int32_t v : s.HudOffset) w.I32(v);
    for (Angle a : s.HudAngles) w.I32(a);
    w.Zero(152 - 48);
    // Only the two lowest possession bits are kept; the loader merges them into the live value.
    w.U32(s.Possession & 3u);
    w.Zero(4);
  }
  for (int32_t v : {p->CurrentSlot, p->SwapSlot, p->PreviousSlot, p->Health, p->Energy, p->Armour, p->Crouched,
                    p->ForwardSpeed, p->StrafeSpeed, p->TurnRate, p->ViewPitch})
    w.I32(v);
  w.U32(p->Abilities);
  w.U32(p->Status & SavedStatusBits);
  w.I32(p->PickupCounter);
  w.U32(p->CloakBits & SavedCloakBits);
  for (int32_t v : {p->FieldCharge, p->GiveAwayTimer, p->IonCannonCharge, p->CloakEffectiveness, p->MoveScale.ForwardStrafe,
                    p->MoveScale.Turn, p->MoveScale.Jump})
    w.I32(v);
  w.U32(p->MoveScale.Flags);
  for (int32_t v : {p->TauntTimer, p->RandomTick, p->RandomTickTimer, p->BurnTimer}) w.I32(v);
  w.Vec(HudWeaponDisplay.Position);
  SaveWrite_Euler(w, HudWeaponDisplay.Angles);
  SaveWrite_Matrix(w, HudWeaponDisplay.Orientation);
  w.I32(VisionMode);
  w.I32(AutoGunMode);
  w.I32(GrenadeAmmoStore.LoadedKind);
  for (const GrenadeAmmoPair& g : GrenadeAmmoStore.Kinds) {
    w.I32(g.Rounds);
    w.U8(g.Magazines);
    w.Zero(3);
  }
  w.Zero(4);
  DynBlock_WriteImage(w, *sb->DynPtr);
  ObjectDamage_Write(w, sb);
  w.Zero(4);

  // Written after the main block, because the loader takes the model and then the sounds in this
  // order.
  HModel_WriteSaveBlocks(&HudWeaponController);
  for (const int32_t* handle : {&p->VoiceSound, &p->BurnSound, &p->JetpackSound, &p->CloakWaterSound})
    GameSound_SaveAttached(handle);
}

namespace {

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// Every index and code the block holds is checked before anything is
// changed: a forged block must not steer a later table look-up.
bool PlayerBlockValuesValid(const uint8_t* block) {
  SaveReader r(block, PlayerSaveBlockBytes);
  // Slots are read through separate readers at fixed offsets, which leaves r at the start for the
  // single skip below. A weapon id of -1 is accepted.
  for (int k = 0; k < NumWeaponSlots; ++k) {
    SaveReader slot(block + SlotsAt + SlotBytes * k, SlotBytes);
    if (!InRange(slot.I32(), -1, 24) || !InRange(slot.I32(), 0, 12)) return false;
  }
  // Skips the 24 header bytes and 11 slots of 160, which lands on the current slot number.
  r.Skip(1784);
  const int32_t current = r.I32(), swap = r.I32(), previous = r.I32();
  // The swap slot may also be 12, a value outside the real slots, and the previous slot may be -1;
  // the current slot must be a real one.
  if (!InRange(current, 0, 10) || !(InRange(swap, 0, 10) || swap == 12) || !InRange(previous, -1, 10)) return false;
  // Offset 1952 is the vision mode, followed by the auto-gun mode, which is skipped unchecked, and
  // the loaded grenade kind.
  SaveReader tail(block + 1952, 8 + 4);
  if (!InRange(tail.I32(), 0, 5)) return false;
  tail.Skip(4);
  const int32_t kind = tail.I32();
  if (kind != 6 && kind != 9 && kind != 10 && kind != 11) return false;
  SaveReader dyn(block + DynBlockAt, DynBlockImageBytes);
  // The dynamics image is decoded into a throwaway copy, so a bad one is refused without touching
  // the live block.
  DynBlock scratch;
  return DynBlock_ReadImage(dyn, &scratch);
}

}  // namespace

// Restores into a player that Player_Setup has already placed; it creates nothing. A null block, a
// wrong size, a failed check or a missing player leaves the current state as it was.
void Player_LoadBlock(const uint8_t* block) {
  if (!block) return;
  SaveReader r(block, PlayerSaveBlockBytes);
  r.Skip(4);
  if (r.I32() != PlayerSaveBlockBytes || !PlayerBlockValuesValid(block)) return;
  StrategyBlock* sb = PlayerDisplayBlock ? DisplayBlock_StrategyBlock(PlayerDisplayBlock) : nullptr;
  PlayerStatus* p = PlayerStatusPtr;
  if (!sb || !p || !sb->DynPtr) return;

  r.Skip(4);
  r.Raw(sb->Name.bytes, sizeof sb->Name.bytes);
  r.Skip(4);
  for (WeaponSlot& s : p->Slots) {
    s.WeaponId = r.I32();
    s.State = r.I32();
    s.StateTimer = r.I32();
    s.PrimaryRounds = r.I32();
    s.SecondaryRounds = r.I32();
    s.PrimaryMagazines = r.U8();
    s.SecondaryMagazines = r.U8();
    r.Skip(2);
    for (int32_t& v : s.HudOffset) v = r.I32();
    for (Angle& a : s.HudAngles) a = r.I32();
    r.Skip(152 - 48);
    // Replaces the two saved bits and leaves the rest of the live possession value alone.
    s.Possession = (s.Possession & ~3u) | (r.U32() & 3u);
    r.Skip(4);
  }
  for (int32_t* v : {&p->CurrentSlot, &p->SwapSlot, &p->PreviousSlot, &p->Health, &p->Energy, &p->Armour,
                     &p->Crouched, &p->ForwardSpeed, &p->StrafeSpeed, &p->TurnRate, &p->ViewPitch})
    *v = r.I32();
  p->Abilities = r.U32();
  p->Status = (p->Status & ~SavedStatusBits) | (r.U32() & SavedStatusBits);
  p->PickupCounter = r.I32();
  p->CloakBits = (p->CloakBits & ~SavedCloakBits) | (r.U32() & SavedCloakBits);
  for (int32_t* v : {&p->FieldCharge, &p->GiveAwayTimer, &p->IonCannonCharge, &p->CloakEffectiveness,
                     &p->MoveScale.ForwardStrafe, &p->MoveScale.Turn, &p->MoveScale.Jump})
    *v = r.I32();
  p->MoveScale.Flags = r.U32();
  for (int32_t* v : {&p->TauntTimer, &p->RandomTick, &p->RandomTickTimer, &p->BurnTimer}) *v = r.I32();
  HudWeaponDisplay.Position = r.Vec();
  HudWeaponDisplay.Angles = SaveRead_Euler(r);
  HudWeaponDisplay.Orientation = SaveRead_Matrix(r);
  VisionMode = r.I32();
  AutoGunMode = r.I32();
  GrenadeAmmoStore.LoadedKind = r.I32();
  for (GrenadeAmmoPair& g : GrenadeAmmoStore.Kinds) {
    g.Rounds = r.I32();
    g.Magazines = r.U8();
    r.Skip(3);
  }
  r.Skip(4);
  // The result can be ignored, because the same image already decoded successfully in the validity
  // check.
  DynBlock_ReadImage(r, sb->DynPtr);
  ObjectDamage_Read(r, sb);

  // Needs the restored position, so it follows the dynamics block; the old module is passed in
  // along with it.
  sb->containingModule = Module_FindContaining(&sb->DynPtr->Position, sb->containingModule);
  if (Global_VDB_Ptr) Global_VDB_Ptr->ViewPosition = sb->DynPtr->Position;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller))
    HModel_LoadState(model, &HudWeaponController);
  else
    HModel_Release(&HudWeaponController);
  // The pointer is not part of the saved display, so it is set again here.
  HudWeaponDisplay.HModel = &HudWeaponController;
  // The handles must be listed in the same order as in Player_SaveBlock, or a sound would be
  // attached to the wrong one.
  for (int32_t* handle : {&p->VoiceSound, &p->BurnSound, &p->JetpackSound, &p->CloakWaterSound})
    GameSound_LoadAttached(handle);
}

static void SavePlayer(StrategyBlock* sb) { Player_SaveBlock(sb); }

const BehaviourFunctions PlayerBehaviour = {
    .Frame = Player_Update,
    .Damage = Player_DamageHandler,
    .Save = SavePlayer,
    .Load = Player_LoadBlock,
};

// Refuses while the player is dead or held by a clutcher. Player_SaveBlock tests only its
// pointers, so this has to be asked beforehand.
int Player_CanSave() {
  const StrategyBlock* sb = PlayerDisplayBlock ? DisplayBlock_StrategyBlock(PlayerDisplayBlock) : nullptr;
  return sb && sb->DynPtr && Player_IsAlive() && !PlayerStatusPtr->Clutcher ? 1 : 0;
}

int PlayerTraceEnabled;

void Player_LogTrace() {
  const StrategyBlock* sb = PlayerDisplayBlock ? DisplayBlock_StrategyBlock(PlayerDisplayBlock) : nullptr;
  if (!sb || !sb->DynPtr || !PlayerStatusPtr) return;
  const DynBlock* d = sb->DynPtr;
  // Health is printed as the raw Fixed value, so 100 points appear as 6553600; the facing is
  // wrapped to 0..4095.
  Log_Printf("PLAYER: at %d %d %d ground %d crouched %d health %d facing %d", d->Position.x, d->Position.y,
             d->Position.z, (d->Flags & DynFlag_OnGround) ? 1 : 0, PlayerStatusPtr->Crouched, sb->Damage.Health,
             d->Angles.y & 4095);
}
