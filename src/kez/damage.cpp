/*
 * Turns a blow, given as a damage profile and a fixed-point multiplier, into lost health and
 * armour, for a whole object or for one section of its model. Both entry points first settle
 * whether the target takes the hit here, then run the shared arithmetic, then call the handler of
 * the target's behaviour type, so a handler sees the state after the loss. The section path also
 * charges the object for what the section lost, tells the network, sprays blood and cuts off
 * destroyed sections before that call. Blood kinds by object and the player's heal on a strike
 * complete it.
 */
#include "kez/damage.h"

#include <algorithm>

#include "engine/dblocks.h"
#include "engine/particles.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/bh_projectile.h"
#include "npc/npc_access.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/hmodel_surgery.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "win95/random.h"

// Amount 2 meets only a sixty-fourth of the armour, so one whole pass takes 1000 + 9990 = 10990
// health from a target with 640 armour.
const DamageProfile DestroyDamageProfile = {{0, 0, 10000, 0, 0, 0}, 0, -1};
// Amount 3 ignores armour: 5 health per whole pass, or 10 or 1.25 under the toughness factor
// flags.
const DamageProfile BurningDamageProfile = {{0, 0, 0, 5, 0, 0}, 0, 66};
const DamageProfile CrushDamageProfile = {{0, 0, 1, 0, 0, 0}, 0, 65};
const DamageProfile ParticleHitDamageProfile = {{0, 10, 0, 0, 0, 0}, Effect_Bleeds, 64};
const DamageProfile SmallBlastDamageProfile = {{50, 0, 1, 0, 0, 0}, 0x401, 0};
// The first three amounts add up to 70, which is the figure compared with a section's cut
// threshold.
const DamageProfile LargeBlastDamageProfile = {{60, 0, 10, 0, 0, 0}, 0x402, 0};

// ----------------------------------------------------------------- arithmetic

namespace {

// Toughness flags as the arithmetic reads them.
enum : uint32_t {
  Tough_NoAmount5 = 0x01,
  Tough_NoAmount3 = 0x02,
  Tough_NoAmount4 = 0x04,
  Tough_KeepsArmour = 0x08,
  Tough_Amount4Times4 = 0x10,
  // A two-bit field, to be compared whole: 0x40 alone doubles, both bits quarter, and 0x20 alone
  // changes nothing.
  Tough_Amount3Factor = 0x60,
  Tough_Amount3Double = 0x40,
  Tough_Amount3Quarter = 0x60,
  Tough_NoDamage = 0x80,
};

// The arithmetic stays in 64 bits because even an amount of 1 at full scale reaches 2^32 inside
// BeyondArmour before it is scaled back.
int64_t AtLeastZero(int64_t v) { return v > 0 ? v : 0; }

// Armour's share of a blow: what the amount exceeds the armour by, scaled.
int64_t BeyondArmour(int64_t x, int64_t armour, int64_t s) { return AtLeastZero((x * 65536 - armour) * s / 65536); }

// The loss is 64-bit so that a blow larger than a Fixed can hold ends at zero instead of wrapping
// round.
Fixed DropTo0(Fixed value, int64_t loss) { return static_cast<Fixed>(std::max<int64_t>(0, value - loss)); }

// One pass at scale s (65536 a whole unit of the multiplier).
void ApplyPass(DamageState* state, const DamageProfile* p, int64_t s) {
  const uint32_t a = state->ToughnessFlags;
  // Armour is read once, so the six amounts of a pass all meet the same armour; their summed wear
  // r and health loss h are taken off only after the loop.
  const int64_t armour = state->Armour;
  const bool keepsArmour = a & Tough_KeepsArmour;
  int64_t h = 0, r = 0;
  for (int i = 0; i < 6; ++i) {
    const int64_t x = p->Amount[i];
    if (x == 0) continue;
    // An amount is in whole units and s is a 16.16 scale, so the product is already Fixed, like
    // health and armour.
    const int64_t xs = x * s;
    switch (i) {
      case 0:
        // A tenth always gets through, on top of what exceeds the armour. An amount of 50 against
        // 30 armour at full scale costs 5 + 20 = 25 health and wears 3.125 armour.
        h += xs / 10 + BeyondArmour(x, armour, s);
        if (!keepsArmour) r += xs >> 4;
        break;
      case 1:
        // Here a quarter gets through: 10 against 8 armour costs 2.5 + 2 = 4.5 health and 1.25
        // armour.
        h += (xs >> 2) + BeyondArmour(x, armour, s);
        if (!keepsArmour) r += xs >> 3;
        break;
      case 2:
        // Armour counts only a sixty-fourth against this amount.
        h += xs / 10 + BeyondArmour(x, armour / 64, s);
        if (!keepsArmour) r += xs >> 4;
        break;
      case 3: {
        // Armour does not reduce this amount, yet it is still worn by an eighth of the adjusted
        // value.
        if (a & Tough_NoAmount3) break;
        int64_t v = xs;
        if ((a & Tough_Amount3Factor) == Tough_Amount3Double) v *= 2;
        else if ((a & Tough_Amount3Factor) == Tough_Amount3Quarter) v >>= 2;
        h += v;
        if (!keepsArmour) r += v >> 3;
        break;
      }
      case 4:
        // Neither reduced by armour nor wearing it.
        if (a & Tough_NoAmount4) break;
        h += (a & Tough_Amount4Times4) ? xs * 4 : xs;
        break;
      case 5:
        // This amount works by eating armour, so a target that keeps its armour is immune to it.
        if (a & (Tough_NoAmount5 | Tough_KeepsArmour)) break;
        // Health suffers only once the pass's total wear, including that of the earlier amounts,
        // exceeds the armour; hence this case must come last. With 60 armour and a lone amount of
        // 100, difficulties 2 and 3 strip the armour and take 40 health, while the others leave 10
        // armour and health untouched.
        if (Kez.Difficulty == 2 || Kez.Difficulty == 3) {
          r += xs;
          if (r > armour) h += AtLeastZero(xs - armour);
        } else {
          r += xs / 2;
          if (r > armour) h += AtLeastZero(xs - 2 * armour);
        }
        break;
    }
  }
  if (r > 0) state->Armour = DropTo0(state->Armour, r);
  if (h > 0) state->Health = DropTo0(state->Health, h);
}

}  // namespace

// Splits the multiplier into one fractional pass and then whole ones, each meeting the armour left
// by the pass before. So 2.5 runs at 0.5, 1 and 1, and usually costs more health than one blow
// against the starting armour would.
void Damage_ApplyProfile(DamageState* state, const DamageProfile* profile, Fixed multiplier) {
  // A negative multiplier would read as up to 65535 whole passes; a peer's
  // message must not buy that.
  if (!state || !profile || multiplier < 0) return;
  if (state->ToughnessFlags & Tough_NoDamage) return;
  const int32_t fraction = multiplier & 0xFFFF;
  const int32_t whole = multiplier >> 16;
  if (fraction) ApplyPass(state, profile, fraction);
  for (int32_t n = 0; n < whole; ++n) ApplyPass(state, profile, ONE_FIXED);
}

// Counts only the first three amounts, so amounts 3 to 5 never help to reach a cut threshold.
int DamageProfile_Total(const DamageProfile* profile) {
  return profile ? profile->Amount[0] + profile->Amount[1] + profile->Amount[2] : 0;
}

// Scales by 5000 over the mass: 10 against a mass of 2500 gives 20. The product is formed in 64
// bits, and a mass of zero or less gives no push instead of a division by zero.
int32_t Damage_PushFromMass(int32_t amount, int32_t mass) {
  if (mass <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(amount) * 5000 / mass);
}

// --------------------------------------------------------------- ignore rules

namespace {

bool IsPlayerType(int type) { return type >= 1 && type <= 3; }

bool PlayerSpawnProtected(int type) {
  return IsPlayerType(type) && PlayerStatusPtr && PlayerStatusPtr->SpawnProtection > 0;
}

bool IdIn(int id, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Team mates' weapons spare the local player in the team game types when
// the settings say so.
bool SparedAsTeamMate(const StrategyBlock* target, int id) {
  // Applies only to a target of type 1 in a network game, and below only to game types 1 and 4.
  if (Kez.NetworkMode == 0 || !NetGame.NoTeamDamage || target->BehaviourType != 1) return false;
  const int gameType = NetGame.GameType;
  if (gameType != 1 && gameType != 4) return false;
  const bool coop = gameType == 4;
  const int species = Kez.PlayerSpecies;
  // The three id lists do not overlap, and each belongs to one species. Game type 4 also joins
  // species 0 and 1: id 5 spares a species 1 player there but hurts one in game type 1. An id in
  // no list is never spared.
  if (IdIn(id, {0, 2, 3, 5, 6, 7, 8, 10, 11, 29, 34, 57, 59, 60, 61, 62, 64}))
    return species == 0 || (coop && species == 1);
  if (IdIn(id, {14, 15, 16, 17, 18, 43, 46, 48, 49, 50, 56})) return species == 1 || (coop && species == 0);
  if (IdIn(id, {19, 20, 30, 45, 58})) return species == 2;
  return false;
}

bool IgnoresHit(const StrategyBlock* target, const DamageProfile* profile) {
  const int type = target->BehaviourType;
  if (type == 66) return true;
  if (type == 7 && profile->Id == 17) return true;
  if (type == 39 && profile->Id == 25) {
    // With no data, the object takes the hit like any other.
    const auto* data = static_cast<const InanimateData*>(target->DataPtr);
    if (data && data->ExplosionKind != 0) return true;
  }
  return PlayerSpawnProtected(type);
}

// Damage_ToObject writes zero over the first Fixed of these types' data, so a type may be listed
// here only if its data begins with a Fixed for which zero means the end.
bool IsShootableProjectile(int type) {
  switch (type) {
    case 27: case 29: case 35: case 36: case 41: case 42: case 43: case 44: case 69:
      return true;
    default:
      return false;
  }
}

// What a type's handler is given, by entry point.
enum : uint8_t {
  Pass_Direction = 1,
  Pass_Report = 2,
  Pass_Section = 4,
  Pass_HitPoint = 8,
  Pass_Piece = 16,
  Pass_Call = 32,  // the type has a handler at all
};

// A whole-object hit has no section, hit point or piece, so direction is the only extra a handler
// can get here. Type 40 is absent because Damage_ToObject deals with it earlier.
uint8_t ObjectHandlerArgs(int type) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 10: case 19: case 57:
      return Pass_Call | Pass_Direction;
    case 6: case 39: case 54: case 60: case 68:
      return Pass_Call;
    default:
      return 0;
  }
}

// Type 40 gets no call, so a network hit applied to a ghost's section does not reach the handler
// that would send it on again.
uint8_t SectionHandlerArgs(int type) {
  switch (type) {
    case 1: case 2: case 3:
      return Pass_Call | Pass_Direction;
    case 4:
      return Pass_Call | Pass_Report | Pass_Section | Pass_Direction | Pass_Piece;
    case 5:
      return Pass_Call | Pass_Section | Pass_Direction | Pass_HitPoint;
    case 7:
      return Pass_Call | Pass_Section | Pass_Direction;
    case 8: case 19:
      return Pass_Call | Pass_Report | Pass_Direction;
    case 9: case 10: case 57:
      return Pass_Call | Pass_Report | Pass_Section | Pass_Direction;
    case 6: case 39:
      return Pass_Call;
    default:
      return 0;
  }
}

// Arguments the type's mask does not name are replaced by null or zero, even when the caller has
// them. A handler that starts to use another argument needs its bit set in the tables above.
void RunHandler(StrategyBlock* target, uint8_t pass, const DamageProfile* profile, Fixed multiplier,
                uint32_t report, HModelSection* section, const Vector* direction, const Vector* hitPoint,
                DisplayBlock* piece) {
  if (!(pass & Pass_Call)) return;
  // The player variants share the player's handler.
  const int type = IsPlayerType(target->BehaviourType) ? 1 : target->BehaviourType;
  auto handler = Behaviour_Functions(type).Damage;
  if (!handler) return;
  handler(target, profile, multiplier, (pass & Pass_Report) ? report : 0, (pass & Pass_Section) ? section : nullptr,
          (pass & Pass_Direction) ? direction : nullptr, (pass & Pass_HitPoint) ? hitPoint : nullptr,
          (pass & Pass_Piece) ? piece : nullptr);
}

// Prefers the dynamics block's orientation to the display block's; the result is null when the
// object has neither, and callers must cope with that.
const Matrix* ObjectOrientation(const StrategyBlock* sb) {
  if (sb->DynPtr) return &sb->DynPtr->Orientation;
  if (sb->DisplayPtr) return &sb->DisplayPtr->Orientation;
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------ whole objects

void Damage_ToObject(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, const Vector* direction) {
  if (!object || !profile || multiplier < 0) return;
  // Returns before the arithmetic, so the ghost's local health and armour stay as they were.
  if (object->BehaviourType == 40) {
    // A ghost's handler sends the hit to the machine that owns the object.
    if (auto handler = Behaviour_Functions(40).Damage)
      handler(object, profile, multiplier, 0, nullptr, direction, nullptr, nullptr);
    return;
  }
  if (IgnoresHit(object, profile) || SparedAsTeamMate(object, profile->Id)) return;
  // Must precede the handler, which then finds the health already lowered and can tell whether
  // this blow was fatal.
  Damage_ApplyProfile(&object->Damage, profile, multiplier);
  RunHandler(object, ObjectHandlerArgs(object->BehaviourType), profile, multiplier, 0, nullptr, direction, nullptr,
             nullptr);
  // A shot projectile goes off, or ends, on its next frame.
  if (IsShootableProjectile(object->BehaviourType) && object->DataPtr) *static_cast<Fixed*>(object->DataPtr) = 0;
}

// ------------------------------------------------------------------ sections

namespace {

enum : uint32_t {
  SectFlag_Vital = 0x02,
  SectFlag_NeverCut = 0x04,
  SectFlag_OwnBlood = 0x08,
  SectFlag_Blood1 = 0x10,  // and cut off whenever destroyed
  SectFlag_Blood0 = 0x20,
  SectFlag_Blood20 = 0x40,
  // The union of the four blood flags above; a section with none of them does not bleed.
  SectFlag_Bleeds = 0x78,
  SectFlag_SparesObject = 0x100,
  SectFlag_NeverCut2 = 0x800,
  SectFlag_ResistsCut = 0x1000,
  SectFlag_PassToParent = 0x4000,
};

// The flags are tried in order, so the object's own kind wins over the rest. Kind 40 means no
// blood.
int SectionBloodKind(const StrategyBlock* object, uint32_t flags) {
  if (flags & SectFlag_OwnBlood) return Object_BloodKind(object);
  if (flags & SectFlag_Blood1) return 1;
  if (flags & SectFlag_Blood0) return 0;
  return 20;
}

// The direction must not be null. It is turned by the object's orientation, and one particle is
// made per whole unit of the multiplier, so a hit below 1 sprays nothing. Each axis is scattered
// by -256 to 255.
void SprayBlood(const StrategyBlock* object, const HModelSection* section, uint32_t flags, Fixed multiplier,
                const Vector* direction, const Vector* hitPoint) {
  const int kind = SectionBloodKind(object, flags);
  if (kind == 40) return;
  Vector velocity = *direction;
  if (const Matrix* m = ObjectOrientation(object)) Vector_Rotate(&velocity, m);
  const Vector* at = hitPoint ? hitPoint : &section->WorldPosition;
  for (int32_t n = multiplier >> 16; n > 0; --n) {
    Vector v = velocity;
    v.x += (Random_Next() & 511) - 256;
    v.y += (Random_Next() & 511) - 256;
    v.z += (Random_Next() & 511) - 256;
    Particle_Make(at, &v, kind);
  }
}

// The never-cut flags beat everything, and a sever level of 3 beats resistance. Otherwise a
// section that does not resist is cut by its blood flag, by a total strictly above the threshold,
// or by sever level 1 or 2. A total of 70 cuts at threshold 69 but not at 70.
bool CutsOff(uint32_t flags, const DamageProfile* profile, int threshold) {
  if (flags & (SectFlag_NeverCut | SectFlag_NeverCut2)) return false;
  const bool resists = flags & SectFlag_ResistsCut;
  const uint32_t sever = (profile->EffectBits & Effect_SeverLevel) >> 3;
  if ((flags & SectFlag_Blood1) && !resists) return true;
  if (DamageProfile_Total(profile) > threshold && !resists) return true;
  if (sever == 3) return true;
  return (sever == 1 || sever == 2) && !resists;
}

}  // namespace

// Returns the piece cut off, or null when nothing was. A ghost's section is changed only when the
// hit came from the network; a local hit goes to the ghost's handler instead.
DisplayBlock* Damage_ToSection(HModelController* controller, StrategyBlock* object, const DamageProfile* profile,
                               Fixed multiplier, HModelSection* section, const Vector* direction,
                               const Vector* hitPoint, int fromNetwork) {
  if (!object || !profile || !section || multiplier < 0) return nullptr;
  const int type = object->BehaviourType;
  if (type == 40 && !fromNetwork) {
    if (auto handler = Behaviour_Functions(40).Damage)
      handler(object, profile, multiplier, 0, section, direction, nullptr, nullptr);
    return nullptr;
  }
  if (type == 66 || PlayerSpawnProtected(type)) return nullptr;
  const HModelSectionTemplate* tmpl = section->Template;
  const uint32_t flags = tmpl ? tmpl->Flags : 0;
  // Climbs until a section lacks the flag or has no parent. This comes before any damage or
  // message, so the hit counts once, on the section finally reached.
  if ((flags & SectFlag_PassToParent) && section->Parent)
    return Damage_ToSection(controller, object, profile, multiplier, section->Parent, direction, hitPoint,
                            fromNetwork);

  // The arithmetic works on a copy of the section's values, of which only health and armour are
  // written back.
  DamageState state = {section->Health, section->Armour, static_cast<uint32_t>(section->Spare),
                       static_cast<uint32_t>(section->DamageKind)};
  const Fixed healthBefore = state.Health, armourBefore = state.Armour;
  Damage_ApplyProfile(&state, profile, multiplier);
  section->Health = state.Health;
  section->Armour = state.Armour;
  if (!(flags & SectFlag_SparesObject)) {
    // The object pays what the section really lost, not the full blow: a section with 5 health
    // left, hit for 20, costs the object 5, and one already at zero costs it nothing.
    object->Damage.Armour = DropTo0(object->Damage.Armour, static_cast<int64_t>(armourBefore) - state.Armour);
    object->Damage.Health = DropTo0(object->Damage.Health, static_cast<int64_t>(healthBefore) - state.Health);
  }

  // Ghosts are left out, so a hit that arrived from the network is not sent out again. A section
  // without a template is reported as -1.
  if (Kez.NetworkMode != 0 && type != 40)
    NetMsg_AddSectionDamage(object, profile, multiplier, tmpl ? tmpl->SectionId : -1, direction);

  if (direction && (flags & SectFlag_Bleeds) && (profile->EffectBits & Effect_Bleeds))
    SprayBlood(object, section, flags, multiplier, direction, hitPoint);

  uint32_t report = 0;
  DisplayBlock* piece = nullptr;
  // Also true for a later hit on a section already at zero, so such a section can still be cut or
  // blown apart.
  if (section->Health <= 0) {
    bool mustDie;
    // Blowing apart takes precedence over cutting and leaves the piece null.
    if (profile->EffectBits & Effect_BlowApart) {
      Debris_BlowApartSection(object, section, direction, &report);
      mustDie = report & SeverReport_MustDie;
    } else if (CutsOff(flags, profile, tmpl ? tmpl->Damage.Spare : 0)) {  // the spare word is the cut threshold
      const Matrix* orientation = section->Parent ? &section->Parent->WorldOrientation : ObjectOrientation(object);
      // Stands in when the section has no parent and the object has no orientation of its own.
      Matrix identity = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
      piece = HModel_FragmentHierarchy(object, section, &section->WorldPosition,
                                       orientation ? orientation : &identity, &report, 3);
      mustDie = report & SeverReport_MustDie;
    } else {
      // A destroyed section that stays attached kills only if it is vital; in the other two
      // branches the surgery's report decides.
      mustDie = flags & SectFlag_Vital;
    }
    // Set before the handler runs, so that it sees the death. This holds even for sections whose
    // damage spares the object.
    if (mustDie) object->Damage.Health = 0;
  }
  RunHandler(object, SectionHandlerArgs(type), profile, multiplier, report, section, direction, hitPoint, piece);
  return piece;
}

// --------------------------------------------------------------------- blood

namespace {

// Blood by a former or remote behaviour type; androids bleed white (3).
int BloodOfFormerType(int type, bool android) {
  switch (type) {
    case 1: case 9: case 10:
      return android ? 3 : 2;
    case 2: case 7:
      return 0;
    case 3: case 4: case 5:
      return 1;
    case 8: case 19:
      return 20;
    default:
      return 40;
  }
}

}  // namespace

// Gives the particle kind for an object's blood, or 40 for none. Live players of types 1 to 3 fall
// to the default, whereas their corpses and ghosts go by the former-type table.
int Object_BloodKind(const StrategyBlock* object) {
  if (!object) return 40;
  switch (object->BehaviourType) {
    case 4:
    case 5:
      return 1;
    case 9:
    case 10:
      return Npc_IsAndroid(object) ? 3 : 2;
    case 23: {
      const auto* fragment = static_cast<const ModelFragmentStatus*>(object->DataPtr);
      // Without data the fragment counts as not synthetic, while a corpse or ghost without data
      // gives no blood at all.
      return fragment && fragment->Synthetic ? 3 : 2;
    }
    case 32: {
      const auto* spear = static_cast<const SpearData*>(object->DataPtr);
      return spear && spear->Android ? 3 : 2;
    }
    case 8:
    case 19:
      return 20;
    case 7:
      return 0;
    case 57: {
      const auto* corpse = static_cast<const CorpseStatus*>(object->DataPtr);
      return corpse ? BloodOfFormerType(corpse->Kind, corpse->Synthetic) : 40;
    }
    case 40: {
      const auto* ghost = static_cast<const NetGhostData*>(object->DataPtr);
      if (!ghost) return 40;
      // A corpse's ghost keeps the dead object's type in SubKind2. No android flag is passed for
      // ghosts, so types 1, 9 and 10 give kind 2.
      if (ghost->Kind == GhostKind_Corpse) return BloodOfFormerType(ghost->SubKind2, false);
      return BloodOfFormerType(ghost->Kind, false);
    }
    default:
      return 40;
  }
}

// ---------------------------------------------------------------------- heal

void Player_HealOnStrike() {
  Fixed heal;
  switch (Kez.Difficulty) {
    case 0: heal = 5 * ONE_FIXED; break;
    case 2: heal = ONE_FIXED; break;
    case 3: heal = 0; break;
    default: heal = 2 * ONE_FIXED; break;
  }
  // The record's health is in whole units, hence the scaling; 180 serves when there is no record.
  // With that cap, a heal of 5 at health 178 stops at 180.
  const ToughnessRecord* cap = Toughness_FindById(24);
  const Fixed limit = cap ? cap->Health * ONE_FIXED : 180 * ONE_FIXED;
  StrategyBlock* player = Dynamics_PlayerObject();
  if (!player) return;
  Fixed& health = player->Damage.Health;
  // A strike never lowers a health already above the cap.
  if (health < limit) health = std::min<int64_t>(static_cast<int64_t>(health) + heal, limit);
  // The status block holds its own copy of the health, so it is refreshed even when nothing was
  // healed.
  if (PlayerStatusPtr) PlayerStatusPtr->Health = health;
}
