/*
 * Turns a shot, spear or blast into damage, push and spin on the object it strikes. For damage to
 * one body part, Aim_NearestPoint leaves a region and aspect in two globals, HitTable_ForCreature
 * reads them to choose a weighted list, and a random draw picks a section name that is then looked
 * up in the target's model. Whatever finds no section falls back to damage to the whole object.
 * BulletHit_Object and SpearHit_Object take a section already chosen and expect LosHit to still
 * hold the ray's result when they are called. Damage_InArea skips sections and works on whole
 * objects, weakening with distance.
 */
#include "kez/hits.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/explosions.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/view.h"
#include "npc/npc_common.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "npc/npc_access.h"
#include "kez/bh_projectile.h"
#include "kez/blockgrid.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/los.h"
#include "kez/stats.h"
#include "npc/marine_weapons.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/debugtext.h"
#include "win95/mem.h"
#include "win95/random.h"

// An index into AimOffsets, 0 or 3..10, or AimNone when no point was near enough. It stays set
// between calls, so it must be written afresh before each HitTable_ForCreature.
int AimRegion;
// 0 centre, 1 when the camera is nearest the object's +z point, 2 when nearest its -z point.
// HitLocation_Pick uses it to rule out flagged sections.
int AimAspect;
Vector AimPointsInView[NumAimPoints];

namespace {

// ---------------------------------------------------------------- aim points

constexpr Vector AimOffsets[NumAimPoints] = {
    {0, 0, 0},         {0, 0, 1000},        {0, 0, -1000},      {0, -1000, 0},
    {0, 1000, 0},      {-1000, 0, 0},       {1000, 0, 0},       {-1000, -1000, 0},
    {1000, -1000, 0},  {-1000, 1000, 0},    {1000, 1000, 0},
};
// Anything farther than this from the camera chooses no region.
constexpr int32_t AimSearchLimit = 1000000;

// ---------------------------------------------------------------- hit tables

// Which part of a body a section belongs to, for cutting the nine lists.
enum BodyPart { Root, LeftLeg, RightLeg, Chest, RightArm, RightHand, LeftArm, LeftHand, Neck, Head, Tail };

// One model section as the tables are written by hand. An array of these ends with a null Name,
// and Cut copies Name and Flags into each region's list that the Part belongs to.
struct BodySection {
  const char* Name;
  BodyPart Part;
  uint32_t Flags;
};

// Membership of each region's list, in list order: centre, top, base,
// left, right, top left, top right, base left, base right. Hands (fingers,
// thumbs) are struck only from the centre and their own side.
bool InRegion(int list, BodyPart p) {
  // A part may be in several lists: the head is in six of the nine, all but base, base left and
  // base right.
  switch (list) {
    case 0:
      return true;
    case 1:
      return p == Chest || p == RightArm || p == LeftArm || p == Neck || p == Head;
    case 2:
      return p == Root || p == LeftLeg || p == RightLeg || p == Tail;
    case 3:
      return p == Root || p == LeftLeg || p == Chest || p == LeftArm || p == LeftHand || p == Neck || p == Head ||
             p == Tail;
    case 4:
      return p == Root || p == RightLeg || p == Chest || p == RightArm || p == RightHand || p == Neck || p == Head ||
             p == Tail;
    case 5:
      return p == Chest || p == LeftArm || p == Neck || p == Head;
    case 6:
      return p == Chest || p == RightArm || p == Neck || p == Head;
    case 7:
      return p == Root || p == LeftLeg || p == Tail;
    case 8:
      return p == Root || p == RightLeg || p == Tail;
  }
  return false;
}

// The names are matched against the section names in the creature's model, so they must be spelled
// exactly as the model has them.
const BodySection MarineBody[] = {
    {"pelvis", Root, 0},       {"Lthigh", LeftLeg, 0},     {"Lshin", LeftLeg, 0},      {"Lfoot", LeftLeg, 0},
    {"Lpouch", LeftLeg, 0},    {"Rthigh", RightLeg, 0},    {"Rshin", RightLeg, 0},     {"Rfoot", RightLeg, 0},
    {"Rpouch", RightLeg, 0},   {"chest", Chest, 0},        {"Rbicep", RightArm, 0},    {"Rforearm", RightArm, 0},
    {"Rpalm", RightArm, 0},    {"R1fingers", RightHand, 0}, {"R2fingers", RightHand, 0}, {"R1thumb", RightHand, 0},
    {"R2thumb", RightHand, 0}, {"Rpad", RightArm, 0},      {"Lbicep", LeftArm, 0},     {"Lforearm", LeftArm, 0},
    {"Lpalm", LeftArm, 0},     {"L1fingers", LeftHand, 0}, {"L2fingers", LeftHand, 0}, {"L1thumb", LeftHand, 0},
    {"L2thumb", LeftHand, 0},  {"Lpad", LeftArm, 0},       {"neck", Neck, 0},          {"head", Head, 0},
    {nullptr, Root, 0},
};

// The creatures' own models (the sections the demo data's model files carry).
const BodySection CivvieBody[] = {
    {"stomach", Root, 0},           {"male left thigh", LeftLeg, 0},   {"male left shin", LeftLeg, 0},
    {"male left foot", LeftLeg, 0}, {"male right thigh", RightLeg, 0}, {"male right shin", RightLeg, 0},
    {"male right foot", RightLeg, 0}, {"chest", Chest, 0},             {"male right bicep", RightArm, 0},
    {"male right forearm", RightArm, 0}, {"right palm", RightArm, 0},  {"male left bicep", LeftArm, 0},
    {"male left forearm", LeftArm, 0}, {"left palm", LeftArm, 0},      {"neck", Neck, 0},
    {"head", Head, 0},              {nullptr, Root, 0},
};

// The tail is flagged so that it cannot be struck while the camera is on the object's front side.
// The warden row uses this body too.
const BodySection OzrakBody[] = {
    {"abdom", Root, 0},          {"left thigh", LeftLeg, 0},   {"left shin", LeftLeg, 0},
    {"left foot", LeftLeg, 0},   {"right thigh", RightLeg, 0}, {"right shin", RightLeg, 0},
    {"right foot", RightLeg, 0}, {"chest", Chest, 0},          {"right bicep", RightArm, 0},
    {"right forearm", RightArm, 0}, {"right palm", RightArm, 0}, {"left bicep", LeftArm, 0},
    {"left forearm", LeftArm, 0}, {"left palm", LeftArm, 0},   {"neck", Neck, 0},
    {"head", Head, 0},           {"l00 tail", Tail, HitFlag_NotFromFront}, {nullptr, Root, 0},
};

const BodySection VorrozrakBody[] = {
    {"arse", Root, 0},           {"left thigh", LeftLeg, 0},   {"left shin", LeftLeg, 0},
    {"left foot", LeftLeg, 0},   {"right thigh", RightLeg, 0}, {"right shin", RightLeg, 0},
    {"right foot", RightLeg, 0}, {"chest", Chest, 0},          {"right bicep", RightArm, 0},
    {"right forearm", RightArm, 0}, {"right hand", RightArm, 0}, {"left bicep", LeftArm, 0},
    {"left forearm", LeftArm, 0}, {"left hand", LeftArm, 0},   {"neck", Neck, 0},
    {"head", Head, 0},           {"tail base", Tail, HitFlag_NotFromFront}, {nullptr, Root, 0},
};

const BodySection VorrakBody[] = {
    {"Pelvis", Root, 0},      {"L thi", LeftLeg, 0},      {"L shin", LeftLeg, 0},         {"L foot", LeftLeg, 0},
    {"R thi", RightLeg, 0},   {"R shin", RightLeg, 0},    {"R foot", RightLeg, 0},        {"chest", Chest, 0},
    {"R bicep", RightArm, 0}, {"R forearm", RightArm, 0}, {"R hand palm", RightArm, 0},   {"L bicep", LeftArm, 0},
    {"L forearm", LeftArm, 0}, {"L hand palm", LeftArm, 0}, {"neck", Neck, 0},            {"head", Head, 0},
    {nullptr, Root, 0},
};

const BodySection MekraxBody[] = {
    {"pelvis kestrow", Root, 0},   {"left foot", LeftLeg, 0},     {"right foot", RightLeg, 0},
    {"chest", Chest, 0},           {"right bicep", RightArm, 0},  {"right forearm", RightArm, 0},
    {"left bicep", LeftArm, 0},    {"left forearm", LeftArm, 0},  {"neck", Neck, 0},
    {"head", Head, 0},             {nullptr, Root, 0},
};

// Three equal shares of 21845 make 65535, so a draw of exactly 65535 runs through to the
// terminator and hits the whole gun.
const HitLocation SentryList[] = {
    {"legs", 0, 21845}, {"pivot", 0, 21845}, {"gun", 0, 21845}, {nullptr, 0, 0}};

// Ends the lists, and is also what HitTable_ForCreature returns for "the whole object". Its null
// SectionName is what callers test.
const HitLocation Terminator = {nullptr, 0, 0};

// Rows hold raw pointers into the buffers owned by Lists, so Lists must not change once the
// constructor is done, and a copy of this struct would still point into the one it was copied
// from.
struct HitTables {
  HitTable Rows[NumHitTables];
  std::vector<std::vector<HitLocation>> Lists;

  // The nine lists of one body, each ended by a terminator.
  void Cut(HitTable& row, const BodySection* body) {
    for (int list = 0; list < NumHitRegions; ++list) {
      std::vector<HitLocation> entries;
      for (const BodySection* s = body; s->Name; ++s)
        if (InRegion(list, s->Part)) entries.push_back({s->Name, s->Flags, 0});
      // Equal shares rounded down, so the sum can fall short of 65536. The marine's centre list
      // has 28 sections of 2340 each, 65520 together, and draws 65520..65535 reach the terminator.
      for (HitLocation& e : entries) e.Weight = 65536 / (int32_t)entries.size();
      entries.push_back(Terminator);
      Lists.push_back(std::move(entries));
    }
  }

  HitTables() {
    // Names and Bodies are read side by side, so an entry added or moved in one must be matched in
    // the other. The position is also the index HitTable_FromIndex takes.
    static const char* const Names[NumHitTables] = {
        "marine with assault rifle", "marine with auto gun", "marine with flame thrower", "male civvie", "ozrak",
        "vorrozrak",                 "warden",               "vorrak",                    "mekrax",      "sentrygun"};
    static const BodySection* const Bodies[NumHitTables] = {MarineBody, MarineBody,    MarineBody, CivvieBody,
                                                            OzrakBody,  VorrozrakBody, OzrakBody,  VorrakBody,
                                                            MekraxBody, nullptr};
    Lists.reserve(NumHitTables * NumHitRegions);
    for (int i = 0; i < NumHitTables; ++i) {
      HitTable& row = Rows[i];
      row.Name = Names[i];
      row.Index = i;
      if (!Bodies[i]) {
        // The sentry gun has no regions: each one points at the same list.
        for (auto& list : row.Lists) list = SentryList;
        continue;
      }
      // The three marine rows share one set of lists.
      if (i > 0 && Bodies[i] == Bodies[0]) {
        // Only bodies equal to the first row's are shared. The warden repeats the ozrak body but
        // gets lists of its own, equal in content.
        for (int r = 0; r < NumHitRegions; ++r) row.Lists[r] = Rows[0].Lists[r];
        continue;
      }
      // Cut appends nine lists, so this row's lists start at the old size. For the ozrak row that
      // is 18, after nine for the marines and nine for the civvie.
      const size_t first = Lists.size();
      Cut(row, Bodies[i]);
      for (int r = 0; r < NumHitRegions; ++r) row.Lists[r] = Lists[first + r].data();
    }
  }
};

// Built on the first call and kept until the program ends, so row and list pointers handed out
// stay good.
HitTables& Tables() {
  static HitTables tables;
  return tables;
}

// The list index of a region: centre, then top .. base right.
int ListOfRegion(int region) { return region == 0 ? 0 : region - 2; }

// Null means the type has no table, which ends in damage to the whole object.
const char* CreatureTableName(StrategyBlock* sb) {
  switch (sb->BehaviourType) {
    case 4: {
      const int kind = Npc_OzrakKind(sb);
      return kind == 1 ? "vorrozrak" : kind == 2 ? "warden" : "ozrak";
    }
    case 7: {
      const VorrakWeapon* weapon = Npc_VorrakWeapon(sb);
      return weapon && weapon->HitTableName ? weapon->HitTableName : "vorrak";
    }
    case 8:
      return "mekrax";
    case 9:
    case 10: {
      // The table named by the weapon row's hierarchy; rows whose hierarchy
      // names no table use their body's general table.
      const MarineWeapon* weapon = Npc_MarineWeapon(sb);
      // The hierarchy name is used only once a table by that name is found; otherwise the model
      // file decides between the civvie and the general marine table.
      if (weapon && weapon->Hierarchy && HitTable_FindByName(weapon->Hierarchy)) return weapon->Hierarchy;
      if (weapon && weapon->ModelFile && std::strcmp(weapon->ModelFile, "hnpc_civvie") == 0) return "male civvie";
      return "marine with assault rifle";
    }
    case 19:
      return "sentrygun";
  }
  return nullptr;
}

// Besides finding the table, this resets the aim globals for corpses and corpse ghosts, so that
// they use the centre list with nothing ruled out by aspect. HitTable_ForCreature therefore has to
// call it before it reads AimRegion.
const HitTable* CreatureTable(StrategyBlock* sb) {
  switch (sb->BehaviourType) {
    case 40: {
      const auto* ghost = static_cast<const NetGhostData*>(sb->DataPtr);
      if (!ghost) return nullptr;
      if (ghost->Kind == GhostKind_Corpse) AimRegion = AimAspect = 0;
      return ghost->Hits;
    }
    case 57: {
      const auto* corpse = static_cast<const CorpseStatus*>(sb->DataPtr);
      AimRegion = AimAspect = 0;
      return corpse ? corpse->Hits : nullptr;
    }
  }
  const char* name = CreatureTableName(sb);
  return name ? HitTable_FindByName(name) : nullptr;
}

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

// The section the target's hit table chooses, or null.
HModelSection* ChooseSection(StrategyBlock* target, StrategyBlock* attacker) {
  // A null attacker is treated like the player, and the aim is taken from the camera. For others
  // the camera says nothing about where the shot came from, so a fixed region is used: 3, which is
  // list 1, the chest, arms, neck and head.
  if (attacker && attacker != PlayerObject()) {
    AimRegion = 3;
    AimAspect = 0;
  } else {
    Aim_NearestPoint(target->DisplayPtr);
  }
  // No table and the terminator both end as null here, so callers need only one fallback. The
  // caller must have checked DisplayPtr, which is read without a test.
  const HitLocation* entry = HitTable_ForCreature(target);
  HModelController* model = target->DisplayPtr->HModel;
  if (!entry || !entry->SectionName || !model) return nullptr;
  return HModel_FindSectionByName(model->SectionRoot, entry->SectionName);
}

// --------------------------------------------------------------- hits, spin

const DamageProfile* AmmoProfile(int ammo) {
  // An ammo number out of range gets this all-zero profile rather than null, so callers can use
  // the result without a check. Difficulty is clamped to 0..3 to stay inside Profiles.
  static const DamageProfile none = {};
  if (ammo < 0 || ammo >= NumAmmoTemplates) return &none;
  const int difficulty = Kez.Difficulty < 0 ? 0 : Kez.Difficulty > 3 ? 3 : Kez.Difficulty;
  return &AmmoTemplates[ammo].Profiles[difficulty];
}

// Adds v times the Fixed factor k. The product is taken in 64 bits so that it cannot overflow, and
// the division rounds toward zero: k 32768 with -3 adds -1.
void AddScaled(Vector* to, const Vector& v, int32_t k) {
  to->x += (int32_t)((int64_t)k * v.x / 65536);
  to->y += (int32_t)((int64_t)k * v.y / 65536);
  to->z += (int32_t)((int64_t)k * v.z / 65536);
}

// A spin axis about the component of p that is largest, each term divided
// (Fixed division) by divisor.
Vector SpinAxis(const Vector& p, int32_t divisor) {
  // The result is at right angles to p and leaves out its largest component, so a p straight along
  // one axis gives no spin. With p (100, 20, 0) and divisor 100, x is largest and s is (0, 0, 20),
  // giving about 13107 about z. The divisor must not be zero; both callers check that.
  const int32_t ax = std::abs(p.x), ay = std::abs(p.y), az = std::abs(p.z);
  Vector s;
  if (ax > ay && ax > az)
    s = p.x <= 0 ? Vector{0, p.z, -p.y} : Vector{0, -p.z, p.y};
  else if (ay > az)
    s = p.y <= 0 ? Vector{-p.z, 0, p.x} : Vector{p.z, 0, -p.x};
  else
    s = p.z <= 0 ? Vector{p.y, -p.x, 0} : Vector{-p.y, p.x, 0};
  return {Fixed_Div(s.x, divisor), Fixed_Div(s.y, divisor), Fixed_Div(s.z, divisor)};
}

// The world vector in the object's own axes (times the transposed orientation).
Vector ToLocal(const DynBlock* dyn, const Vector& world) {
  // Transposing a rotation inverts it. It is done on a copy so that the object's own orientation
  // is left alone.
  Matrix toLocal = dyn->Orientation;
  Matrix_Transpose(&toLocal);
  Vector out;
  Vector_RotateInto(&world, &toLocal, &out);
  return out;
}

// Impact sparks off the surface LosHit struck, at a chance of 8192 in 65536.
void MaybeSparks(int ammo, const Vector* direction, const Vector* point) {
  // Ammo 23 never sparks, and is tested first so that it uses up no random number. For the rest
  // the chance is one in eight.
  if (ammo == 23 || (Random_Next() & 0xFFFF) >= 8192) return;
  Particles_MakeImpactSparks(direction, &LosHit.Normal, point);
}

bool IsModuleBlock(const DisplayBlock* block) { return block && block->OwnerModule; }

}  // namespace

// ---------------------------------------------------------------- interface

void Aim_NearestPoint(const DisplayBlock* block) {
  // Set before the early return, so that a missing block or view leaves "no region" and not the
  // result of an earlier call.
  AimRegion = AimAspect = AimNone;
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!block || !vdb) return;
  Matrix toView;
  // One matrix takes an offset from the object's axes straight to view axes. The camera is the
  // origin there, so the length of each point is its distance from the camera.
  Matrix_Multiply(&vdb->ViewMatrix, &block->Orientation, &toView);
  Vector centre;
  Vector_Sub(&block->Position, &vdb->ViewPosition, &centre);
  Vector_Rotate(&centre, &vdb->ViewMatrix);
  int32_t length[NumAimPoints];
  for (int i = 0; i < NumAimPoints; ++i) {
    Vector p;
    Vector_RotateInto(&AimOffsets[i], &toView, &p);
    Vector_Add(&centre, &p);
    AimPointsInView[i] = p;
    length[i] = Vector_ApproxLength(&p);
  }
  int32_t nearest = AimSearchLimit;
  // The front and back points are left out here, as they decide only the aspect. The test is
  // strict, so on a tie the centre, tried first, wins. With the camera 3000 straight in front, the
  // centre is 3000 away and the top point truly about 3162, so the region is 0.
  for (int i : {0, 3, 4, 5, 6, 7, 8, 9, 10})
    if (length[i] < nearest) nearest = length[i], AimRegion = i;
  nearest = AimSearchLimit;
  // The same search over the depth axis alone. In that example the front point is 2000 away
  // against 3000 for the centre, so the aspect is 1.
  for (int i : {0, 1, 2})
    if (length[i] < nearest) nearest = length[i], AimAspect = i;
}

// The match is exact, including case. A null or unknown name gives null.
HitTable* HitTable_FindByName(const char* name) {
  if (!name) return nullptr;
  for (HitTable& row : Tables().Rows)
    if (std::strcmp(row.Name, name) == 0) return &row;
  return nullptr;
}

// Walks the list taking each weight off r until r falls inside an entry. With 17 equal weights of
// 3855, r 5000 passes the first entry, leaves 1145 and picks the second. The list must end with a
// null name, and that entry is returned when nothing is picked.
const HitLocation* HitLocation_Pick(const HitLocation* list, int32_t r, int aspect) {
  const HitLocation* e = list;
  for (; e->SectionName; ++e) {
    if (r < e->Weight) {
      const uint32_t excluded = aspect == 1 ? (uint32_t)HitFlag_NotFromFront : aspect == 2 ? (uint32_t)HitFlag_NotFromBehind : 0u;
      if (!(e->Flags & excluded)) return e;
    }
    // After an entry ruled out by aspect, r becomes negative, so the next entry that is allowed
    // takes the hit. A ruled-out tail is last in its list, so its share goes to the terminator.
    r -= e->Weight;
  }
  return e;
}

// Null means the object has no table, while the terminator means it has one but is hit as a whole.
// The aim globals must be set beforehand, except for corpses, which reset them.
const HitLocation* HitTable_ForCreature(StrategyBlock* sb) {
  if (!sb) return nullptr;
  const HitTable* table = CreatureTable(sb);
  if (!table) return nullptr;
  const int32_t r = Random_Next() & 0xFFFF;
  // Too far off for any aim point: the whole object is hit.
  if (AimRegion == AimNone) return &Terminator;
  // Regions 3..10 become lists 1..8. The check below keeps any other value from indexing outside
  // the nine lists.
  const int list = ListOfRegion(AimRegion);
  if (list < 0 || list >= NumHitRegions) return &Terminator;
  return HitLocation_Pick(table->Lists[list], r, AimAspect);
}

// Chooses without doing damage. Each call draws again and overwrites the aim globals, so keep the
// result instead of asking twice for one hit.
HModelSection* Object_PickHitSection(StrategyBlock* target, StrategyBlock* attacker) {
  if (!target || !target->DisplayPtr || !target->DisplayPtr->HModel) return nullptr;
  return ChooseSection(target, attacker);
}

// Returns what Damage_ToSection returns, or null when the whole object took the damage. The
// direction is handed on as given, while BulletHit_Object turns its own into the object's axes
// first.
DisplayBlock* Damage_ToHitLocation(StrategyBlock* target, const DamageProfile* profile, Fixed multiplier,
                                   StrategyBlock* attacker, const Vector* direction) {
  if (!target) return nullptr;
  HModelSection* section = target->DisplayPtr ? ChooseSection(target, attacker) : nullptr;
  if (!section) {
    FLOW(Damage_ToObject)(target, profile, multiplier, direction);
    return nullptr;
  }
  TracePrint("Damaged %s!\n", section->Template && section->Template->SectionName ? section->Template->SectionName
                                                                                 : "");
  return Damage_ToSection(target->DisplayPtr->HModel, target, profile, multiplier, section, direction, nullptr, 0);
}

// Only the direction survives: the result is normalised after the turn. An object without a
// dynamics block gives zero.
void Object_WorldToLocal(const StrategyBlock* sb, const Vector* world, Vector* out) {
  if (!sb || !sb->DynPtr) {
    *out = {0, 0, 0};
    return;
  }
  *out = ToLocal(sb->DynPtr, *world);
  Vector_NormaliseFixed(out);
}

// Leaves *out untouched when there is nothing to turn, so the caller must set it to zero first.
// The lever is the hit point relative to the object's centre, in its own axes, divided by the
// shape's radius.
void BulletHit_SpinImpulse(Vector* out, const Vector* point, const StrategyBlock* target) {
  if (!target || !target->DynPtr || !target->DisplayPtr) return;
  const DisplayBlock* block = target->DisplayPtr;
  // A shape without a radius has no lever to turn it by.
  if (block->Radius <= 0) return;
  Vector p;
  Vector_Sub(point, &target->DynPtr->Position, &p);
  *out = SpinAxis(ToLocal(target->DynPtr, p), block->Radius);
}

void BulletHit_Object(const Vector* point, StrategyBlock* target, int ammo, const Vector* direction, Fixed multiplier,
                      HModelSection* section) {
  const DamageProfile* profile = AmmoProfile(ammo);
  // LosHit may be changed by what the damage sets off; keep what the ray found.
  DisplayBlock* struck = LosHit.Object;
  if (target) {
    Vector local;
    // Stays null for a target without a dynamics block, which has no orientation to turn the
    // direction by.
    const Vector* handed = nullptr;
    if (target->DynPtr) {
      local = ToLocal(target->DynPtr, *direction);
      handed = &local;
    }
    HModelController* model = target->DisplayPtr ? target->DisplayPtr->HModel : nullptr;
    if (section && model) {
      SectionDecal_Add(&LosHit.Point, section, direction);
      Damage_ToSection(model, target, profile, multiplier, section, handed, point, 0);
    } else {
      FLOW(Damage_ToObject)(target, profile, multiplier, handed);
    }
    // DynPtr is read again after the damage, so a target that lost its dynamics block to it is not
    // pushed.
    if (DynBlock* dyn = target->DynPtr) {
      // The full profile decides the push; the multiplier scales only the damage.
      const int32_t k = Damage_PushFromMass(DamageProfile_Total(profile), dyn->Mass);
      AddScaled(&dyn->Impulse, *direction, k);
      Vector spin{0, 0, 0};
      BulletHit_SpinImpulse(&spin, point, target);
      dyn->SpinImpulse.x += Fixed_Mul(k, spin.x);
      dyn->SpinImpulse.y += Fixed_Mul(k, spin.y);
      dyn->SpinImpulse.z += Fixed_Mul(k, spin.z);
    }
  }
  if (IsModuleBlock(struck)) {
    // A block with a Morph gets no decal, though it can still spark.
    if (!struck->Morph) Decal_Add(2, &LosHit.Normal, point, struck->OwnerModule->Index);
    MaybeSparks(ammo, direction, point);
  }
  if (target && target->BehaviourType == 5) MaybeSparks(ammo, direction, point);
}

// Returns the object that now carries the spear, or null if no spear was left behind. The damage
// multiplier is n as a Fixed, so n 2 doubles the profile.
DisplayBlock* SpearHit_Object(const Vector* point, StrategyBlock* target, int ammo, const Vector* direction, int n,
                              HModelSection* section) {
  const DamageProfile* profile = AmmoProfile(ammo);
  const Fixed multiplier = n * ONE_FIXED;
  // Copied before the damage, which may set off something that changes LosHit.
  const Vector at = LosHit.Point;
  if (!target) return SpearImpale_Make(nullptr, &at, direction);
  Vector local;
  const Vector* handed = nullptr;
  if (target->DynPtr) {
    local = ToLocal(target->DynPtr, *direction);
    handed = &local;
  }
  DisplayBlock* piece = nullptr;
  HModelController* model = target->DisplayPtr ? target->DisplayPtr->HModel : nullptr;
  if (section && model) {
    SectionDecal_Add(&at, section, direction);
    piece = Damage_ToSection(model, target, profile, multiplier, section, handed, point, 0);
  } else {
    FLOW(Damage_ToObject)(target, profile, multiplier, handed);
  }
  // The queen is never pushed by a spear.
  if (target->DynPtr && target->BehaviourType != 5) AddScaled(&target->DynPtr->Impulse, *direction, 20000);
  if (piece) {
    StrategyBlock* pieceObject = piece->Strategy;
    // The body and the piece cut from it get the same push, 20000/65536 or about 0.31 of the
    // direction, whatever their mass.
    if (pieceObject && pieceObject->DynPtr) AddScaled(&pieceObject->DynPtr->Impulse, *direction, 20000);
    return SpearImpale_Make(piece, &at, direction);
  }
  // A spear stays stuck in a module's block that has no Morph. Other targets that lost no piece
  // show none.
  if (IsModuleBlock(target->DisplayPtr) && !target->DisplayPtr->Morph) return SpearImpale_Make(nullptr, &at, direction);
  return nullptr;
}

namespace {

DisplayBlock* ImpalePiece(DisplayBlock* piece, const Vector* point, const Vector* direction) {
  StrategyBlock* sb = piece->Strategy;
  if (!sb || !sb->DynPtr) return piece;
  // Allocated before anything is changed, so on failure the piece is returned just as it was.
  auto* spear = static_cast<SpearData*>(AllocMem(sizeof(SpearData)));
  if (!spear) return piece;
  *spear = {};
  // The model moves into the spear's own controller; the old data goes.
  if (auto* fragment = static_cast<ModelFragmentStatus*>(sb->DataPtr); fragment && sb->BehaviourType == 23) {
    // The controller is copied and then cleared at its old place, so that only the spear's data
    // owns the sections. All that is wanted from the old data has to be read before it is freed
    // below.
    spear->Model = fragment->Model;
    spear->Android = fragment->Synthetic;
    spear->SourceType = fragment->OwnerKind;
    spear->SourceKind = fragment->OwnerSubKind;
    if (fragment->OwnerWord == StatKind_Marine) spear->Flags |= SpearFlag_Military;
    fragment->Model = {};
  } else if (piece->HModel) {
    spear->Model = *piece->HModel;
    *piece->HModel = {};
  }
  // Sections and deltas point back at their controller, which has moved. Without this they would
  // point into the data about to be freed.
  if (spear->Model.SectionRoot) HModel_ReownSubtree(&spear->Model, spear->Model.SectionRoot);
  for (HModelDelta* d = spear->Model.Deltas; d; d = d->Next) d->Owner = &spear->Model;
  FreeMem(sb->DataPtr);
  sb->DataPtr = spear;
  // The display block may still point at the controller in the freed data, so it is turned to the
  // new one, or to null for an empty model.
  piece->HModel = spear->Model.SectionRoot ? &spear->Model : nullptr;

  sb->BehaviourType = 32;
  spear->Timer = 5 * ONE_FIXED;
  spear->Impaled = 1;
  spear->Flags &= ~SpearFlag_Stuck;
  DynBlock* dyn = sb->DynPtr;
  dyn->Velocity = {direction->x / 4, direction->y / 4, direction->z / 4};
  // Carried straight along with the spear until it meets something.
  dyn->Flags = (dyn->Flags & ~DynFlag_Gravity) | DynFlag_UntilContact;
  // Drops the push SpearHit_Object has just added to the piece, so the velocity set above, a
  // quarter of the direction, is what carries it.
  dyn->Impulse = {0, 0, 0};
  Vector_Sub(point, &dyn->Position, &spear->TipOffset);
  MakeOrientationFromDirection(direction, &spear->Orientation);
  if (piece->HModel) {
    HModel_SetSequence(piece->HModel, 0, 1, 2 * ONE_FIXED);
    PROVEHMODEL(piece->HModel, piece);
  }
  GameSound_Start(92, "d", &dyn->Position);
  return piece;
}

DisplayBlock* StickSpear(const Vector* point, const Vector* direction) {
  DisplayBlock* block = FiredObject_Spawn(32, point);
  if (!block || !block->Strategy) return nullptr;
  StrategyBlock* sb = block->Strategy;
  block->MinX = block->MinY = block->MinZ = -10;
  block->MaxX = block->MaxY = block->MaxZ = 10;
  DynBlock* dyn = FLOW(DynBlock_Take)(3);
  auto* spear = static_cast<SpearData*>(AllocMem(sizeof(SpearData)));
  // Both are requested before the test, so either may be missing. Neither is attached to the
  // object yet, so they must be given back here and not left to StrategyBlock_Destroy.
  if (!dyn || !spear) {
    if (dyn) FLOW(DynBlock_Return)(dyn);
    FreeMem(spear);
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  // A stuck spear does not bounce off anything.
  dyn->Elasticity = 0;
  sb->DynPtr = dyn;
  *spear = {};
  spear->Timer = 20 * ONE_FIXED;
  spear->Flags = SpearFlag_Stuck;
  sb->DataPtr = spear;
  // Previous and current values are set alike, so the first update sees no movement or turn from
  // an older place.
  dyn->Position = dyn->PrevPosition = *point;
  MakeOrientationFromDirection(direction, &dyn->Orientation);
  dyn->PrevOrientation = dyn->Orientation;
  Matrix_ToEuler(&dyn->Orientation, &dyn->Angles);
  dyn->PrevAngles = dyn->Angles;
  spear->Orientation = dyn->Orientation;
  block->Position = *point;
  block->Orientation = dyn->Orientation;

  Vector ahead = *point;
  Vector_Add(direction, &ahead);
  Particles_MakeSlowBurst(point, &ahead, 20, 20);
  LightElement_New(point, 6);
  if (Kez.NetworkMode) NetMsg_AddObjectUpdate(sb);
  GameSound_Start(89, "d", point);
  return block;
}

}  // namespace

// With a piece, that same block is returned, changed into a flying spear; without one, a new spear
// object is made, which can fail and give null.
DisplayBlock* SpearImpale_Make(DisplayBlock* piece, const Vector* point, const Vector* direction) {
  return piece ? ImpalePiece(piece, point, direction) : StickSpear(point, direction);
}

// Walks the active objects from last to first and damages those within range and in clear sight of
// the centre. The source itself is passed over and does not block the sight line.
void Damage_InArea(StrategyBlock* source, const Vector* centre, int32_t range, const DamageProfile* profile,
                   int fullStrength) {
  const DisplayBlock* skip = source ? source->DisplayPtr : nullptr;
  const int32_t total = DamageProfile_Total(profile);
  // A damage handler may set off another blast: each depth has its own area.
  static LosArea areas[4];
  static int depth;
  struct Depth {
    Depth() { ++depth; }
    ~Depth() { --depth; }
  } inBlast;
  // The outermost blast has depth 1 and uses the first area. Deeper than four, the sight tests run
  // with no area rather than overwrite one still in use.
  LosArea* area = depth <= 4 ? &areas[depth - 1] : nullptr;
  if (area) Los_AreaBegin(area, centre, range);
  // The grid names the objects that may stand within range; the list is
  // still walked in its order, passing the others by without looking at
  // them, until damage takes or ends an object, when every one left is
  // looked at. Where the list holds only the pool's records, the walk goes
  // from one named object's place to the next.
  uint64_t near[BlockGridObjectWords];
  const bool sifted = BlockGrid_NearObjects(*centre, range, near);
  // The grid's answer holds only while this counter is unchanged. Once it moves, both shortcuts in
  // the loop are dropped and each remaining object is looked at.
  const uint32_t listAt = StrategyBlockListChanges;
  static_assert(BlockGridObjectWords == StrategyBlockWords);
  uint64_t places[StrategyBlockWords];
  const bool placed = sifted && StrategyBlock_ListPlaces(near, places);
  // Each object's index in the pool (StrategyBlock_PoolIndexOf's) found
  // here without a call: every object of the list is looked at.
  const auto pool = reinterpret_cast<uintptr_t>(StrategyBlock_PoolRecord(0));
  constexpr uintptr_t PoolBytes = uintptr_t(MaxStrategyBlocks) * sizeof(StrategyBlock);
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i) {
    // Damage may end objects (or make some): keep the index within the list.
    if (i >= NumActiveStrategyBlocks) continue;
    if (placed && StrategyBlockListChanges == listAt) {
      // The nearest named place at or before i.
      int w = i / 64;
      // Keeps the bits at or below i. For i 70, w is 1 and the mask keeps bits 0..6; if bit 3 is
      // the highest one set, i becomes 64 + 3 = 67.
      uint64_t bits = places[w] & (~uint64_t(0) >> (63 - i % 64));
      while (!bits && w > 0) bits = places[--w];
      if (!bits) break;
      i = w * 64 + 63 - std::countl_zero(bits);
    } else if (sifted && StrategyBlockListChanges == listAt) {
      // The objects the grid leaves out are passed in one tight scan: the
      // list cannot change until an object is looked at.
      for (; i >= 0; --i) {
        const StrategyBlock* s = ActiveStrategyBlocks[i];
        const uintptr_t at = reinterpret_cast<uintptr_t>(s) - pool;
        // A record below the pool wraps to a huge offset, so one comparison catches both sides.
        // Null and non-pool records stop the scan before near is indexed, and the full tests below
        // then judge them.
        if (const size_t k = at / sizeof(StrategyBlock); !s || at >= PoolBytes || (near[k / 64] >> (k % 64) & 1)) break;
      }
      if (i < 0) break;
    }
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!sb || sb == source || !sb->DynPtr || !sb->DisplayPtr) continue;
    DynBlock* dyn = sb->DynPtr;
    Vector v;
    Vector_Sub(&dyn->Position, centre, &v);
    // The approximate length is never below the largest component.
    if (std::abs(int64_t(v.x)) >= range || std::abs(int64_t(v.y)) >= range || std::abs(int64_t(v.z)) >= range)
      continue;
    const int32_t d = Vector_ApproxLength(&v);
    // An object exactly at the centre is skipped, as there is no direction to push it in.
    if (d == 0 || d >= range) continue;

    Vector towards = v;
    Vector_NormaliseFixed(&towards);
    if (!Los_ClearTo(&towards, centre, skip, sb->DisplayPtr, d, area, false)) continue;

    // Falls off in a straight line from the centre to zero at the range: at 1000 of 4000 the
    // factor is 49152, three quarters.
    const Fixed m = fullStrength ? ONE_FIXED : Fixed_Div(range - d, range);
    Vector local;
    Object_WorldToLocal(sb, &v, &local);
    FLOW(Damage_ToObject)(sb, profile, m, &local);
    // The handler may have ended the object.
    if (sb->DynPtr != dyn) continue;

    // The blast's strength at this distance, used for the blood and the push. A profile total of
    // 100 at three quarters gives 75.
    const int32_t t = (int32_t)((int64_t)m * total / 65536);
    if (Object_IsDeadOrDying(sb) && t != 0) {
      const int blood = Object_BloodKind(sb);
      if (blood != 40 && sb->DisplayPtr) {
        Vector aim;
        Target_PointOfStrategyBlock(sb, &aim);
        Particles_MakeBurst(&aim, sb->DisplayPtr->Radius, centre, t, blood);
      }
    }
    const int32_t k = Damage_PushFromMass(t, dyn->Mass);
    AddScaled(&dyn->Impulse, towards, k);
    // The blast turns the object about an axis from the blast centre.
    Vector fromObject;
    Vector_Sub(centre, &dyn->Position, &fromObject);
    const Vector q = ToLocal(dyn, fromObject);
    const int32_t largest = std::max({std::abs(q.x), std::abs(q.y), std::abs(q.z)});
    // Guards the division. Dividing by the largest component, where bullets use the radius, keeps
    // each spin term within one in Fixed, so distance weakens the turn only through k.
    if (largest > 0) {
      const Vector spin = SpinAxis(q, largest);
      dyn->SpinImpulse.x += Fixed_Mul(k, spin.x);
      dyn->SpinImpulse.y += Fixed_Mul(k, spin.y);
      dyn->SpinImpulse.z += Fixed_Mul(k, spin.z);
    }
  }

  // Shown once per blast, after the damage and even if nothing was in range. A value without a
  // case shows nothing.
  switch (profile->EffectBits & Effect_BlastKind) {
    case 1:
    case 2:
    case 6: {
      const int kind = (profile->EffectBits & Effect_BlastKind) == 1 ? 0
                       : (profile->EffectBits & Effect_BlastKind) == 2 ? 1
                                                                        : 6;
      Explosion_Make(centre, kind);
      if (Kez.NetworkMode) NetMsg_AddExplosion(centre, kind);
      break;
    }
    case 3:
      Particles_MakeBlastFlash(centre);
      if (Kez.NetworkMode) NetMsg_AddExplosion(centre, 5);
      break;
    case 5:
      Explosion_Make(centre, 2);
      break;
  }
}

int Object_IsMeleeTarget(const StrategyBlock* sb) {
  if (!sb) return 0;
  switch (sb->BehaviourType) {
    case 7: case 8: case 9: case 10: case 19: case 34: case 39: case 54: case 58: case 60: case 62:
      return 1;
    // A network ghost is judged by the kind of object it stands for, and one without data is no
    // target.
    case 40: {
      const auto* ghost = static_cast<const NetGhostData*>(sb->DataPtr);
      if (!ghost) return 0;
      switch (ghost->Kind) {
        case 1: case 2: case 7: case 8: case 9: case 10: case 19: case 34: case 39: case 58: case 60: case 62:
          return 1;
        case 3:
          // Ghosts of kind 3 count only in these game types.
          return NetGame.GameType == 0 || NetGame.GameType == 3 || NetGame.GameType == 5;
      }
      return 0;
    }
  }
  return 0;
}

// The direction becomes the third row and the other two are built at right angles to it. It must
// be of unit length, as it is copied unchanged. For (0, 0, 1) the result is the identity.
void MakeOrientationFromDirection(const Vector* d, Matrix* out) {
  Vector r0;
  if (d->x == 0)
    r0 = {ONE_FIXED, 0, 0};
  else if (d->y == 0)
    r0 = {0, ONE_FIXED, 0};
  else if (d->z == 0)
    r0 = {0, 0, ONE_FIXED};
  else {
    // Its product with d is z*x - x*z = 0, so it is at right angles to d. It is shorter than one
    // because d's y is not zero, hence the normalising; the cross product below then needs none.
    r0 = {d->z, 0, -d->x};
    Vector_NormaliseFixed(&r0);
  }
  Vector r1;
  Vector_Cross(d, &r0, &r1);
  *out = {r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, d->x, d->y, d->z};
}

// An index outside the table, negative ones included, gives null, so callers must check the
// result.
HitTable* HitTable_FromIndex(int32_t index) {
  return index >= 0 && index < NumHitTables ? &Tables().Rows[index] : nullptr;
}
