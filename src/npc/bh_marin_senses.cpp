/*
 * Decides what a human NPC notices and turns it into a target, a suspect point and squad alerts.
 * Sight goes through HidingTest, which judges cloak, taunt and movement, and through
 * Npc_TargetVisible; sound goes through a class table, where the lowest score becomes the suspect
 * point. The results live in MarineStatus, whose Target, Sighting and Suspicion steer the next
 * call, while DecisionTick, read here but not set, says when hiding is decided anew. An NPC
 * without a display block is judged mainly by module visibility instead of line of sight.
 */
#include "npc/bh_marin_senses.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "npc/bh_marin.h"
#include "npc/bh_marin_damage.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_vorr.h"
#include "npc/npc_common.h"
#include "npc/npc_vectors.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "win95/random.h"

using namespace npc_vec;

namespace {

constexpr Fixed TenSeconds = 10 * ONE_FIXED;
constexpr int32_t UnlimitedHearing = 100000;
constexpr int32_t TargetSearchRange = 65536;
constexpr int32_t FrightRange = 16384;
constexpr int32_t CloseEnoughToSee = 2500;
constexpr Fixed Aware = 1;  // the smallest suspicion: aware of the target

// One row of sound classes: alarm factor and the courage change per frame,
// either a rate scaled by the frame time or a fixed amount.
struct SoundClass {
  int16_t First, Last;
  // Multiplies the distance when sounds compete, so a smaller factor wins from farther away. A
  // factor of 0 keeps the sound from raising suspicion at all.
  Fixed Alarm;
  int32_t Rate;   // x FrameTime / 65536
  Fixed PerFrame; // added unscaled
};

constexpr Fixed Quarter = ONE_FIXED / 4, One = ONE_FIXED, Two = 2 * ONE_FIXED;

constexpr SoundClass SoundClasses[] = {
    {0, 5, Quarter, -3000, 0},     {14, 17, Quarter, -3000, 0},   {20, 28, Quarter, -3000, 0},
    {30, 37, Quarter, -3000, 0},   {46, 49, Quarter, -3000, 0},   {67, 68, Quarter, -3000, 0},
    {91, 92, Quarter, -3000, 0},   {94, 94, Quarter, -3000, 0},   {99, 103, Quarter, -3000, 0},
    {120, 140, Quarter, -3000, 0}, {159, 163, Quarter, -3000, 0}, {167, 168, Quarter, -3000, 0},
    {178, 179, Quarter, -3000, 0}, {181, 181, Quarter, -3000, 0},

    {6, 8, One, 300, 0},           {75, 82, One, 300, 0},         {87, 88, One, 300, 0},

    {9, 13, One, 0, One},          {18, 19, One, 0, One},         {29, 29, One, 0, One},
    {38, 38, One, 0, One},         {50, 55, One, 0, One},         {59, 66, One, 0, One},
    {69, 74, One, 0, One},         {83, 86, One, 0, One},         {89, 90, One, 0, One},
    {145, 149, One, 0, One},       {180, 180, One, 0, One},

    {95, 98, 0, 300, 0},           {104, 119, 0, 300, 0},         {141, 144, 0, 300, 0},
    {150, 152, 0, 300, 0},         {156, 158, 0, 300, 0},         {182, 183, 0, 300, 0},

    {153, 155, One, 300, 0},

    {39, 45, 0, 0, 0},             {56, 58, 0, 0, 0},             {164, 166, 0, 0, 0},
    {169, 177, 0, 0, 0},

    {93, 93, Two, -1500, 0},       {184, 190, Two, -1500, 0},     {217, 799, Two, -1500, 0},
    {191, 216, Two, -300, 0},      {800, 800, Two, -300, 0},      {801, 801, Two, -1500, 0},
};

constexpr int ClassedSounds = 802;
constexpr uint8_t NoClass = 0xff;

// The row of each sound index, looked up once for every sound heard.
struct SoundClassIndex {
  uint8_t Row[ClassedSounds];
  constexpr SoundClassIndex() : Row{} {
    for (uint8_t& r : Row) r = NoClass;
    for (size_t i = 0; i < std::size(SoundClasses); ++i)
      for (int k = SoundClasses[i].First; k <= SoundClasses[i].Last; ++k) Row[k] = uint8_t(i);
  }
};
// Built at compile time, so a table row reaching past 801 fails to compile instead of writing
// outside the array.
constexpr SoundClassIndex ClassIndex;

const SoundClass* ClassOf(int32_t sound) {
  if (sound == SOUND_NONE || sound < 0) return nullptr;
  if (sound >= ClassedSounds) sound = ClassedSounds - 1;
  const uint8_t row = ClassIndex.Row[sound];
  return row == NoClass ? nullptr : &SoundClasses[row];
}

MarineStatus* Human(StrategyBlock* sb) {
  return sb && (sb->BehaviourType == 9 || sb->BehaviourType == 10) ? static_cast<MarineStatus*>(sb->DataPtr)
                                                                    : nullptr;
}

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

bool IsPlayer(const StrategyBlock* sb) { return sb && PlayerObject() == sb; }

int32_t Random16() { return Random_Next() & 0xffff; }

bool PlayerCloaked() { return PlayerStatusPtr && (PlayerStatusPtr->CloakBits & 3) == 1; }
bool PlayerTaunting() { return PlayerStatusPtr && PlayerStatusPtr->TauntTimer != 0; }

const VorrakStatus* CloakedVorrak(const StrategyBlock* sb) {
  if (!sb || sb->BehaviourType != 7 || !sb->DataPtr) return nullptr;
  const auto* v = static_cast<const VorrakStatus*>(sb->DataPtr);
  return v->CloakState == 2 ? v : nullptr;
}

bool IsCloakedVorrak(const StrategyBlock* sb) {
  return CloakedVorrak(sb) || (IsPlayer(sb) && Kez.PlayerSpecies == 1 && PlayerCloaked());
}

int32_t DistanceBetween(const StrategyBlock* a, const StrategyBlock* b) {
  return a->DynPtr && b->DynPtr ? Vector_Distance(&a->DynPtr->Position, &b->DynPtr->Position) : 0;
}

// Who asks: the look for a new target keeps a hidden target hidden outside
// decision ticks; the sight checks of a held target do not.
enum class Asker { Look, Sight };

struct Hiding {
  bool Hidden;
  bool Frightens;
};

// Later tests overrule earlier ones: first the cloak, then closeness, then the species 2
// visibility test, then a sighting already held, and last damage status bit 0, which reveals the
// target whatever came before. It leaves m unchanged, so the callers apply fright and sighting
// changes themselves.
Hiding HidingTest(StrategyBlock* sb, MarineStatus* m, StrategyBlock* t, Asker asker) {
  Hiding h = {false, false};
  const bool player = IsPlayer(t);
  const VorrakStatus* vorrak = CloakedVorrak(t);
  if (player) {
    h.Hidden = Kez.PlayerSpecies == 1 && PlayerCloaked() && !PlayerTaunting();
    h.Frightens = PlayerTaunting();
  } else if (vorrak) {
    h.Hidden = true;
  }
  const int32_t distance = DistanceBetween(sb, t);
  // Without suspicion this block leaves a cloak untouched, even at arm's length. Suspicion opens
  // both the skill roll and the reveal inside 2500 units.
  if (m->Suspicion != 0) {
    if (h.Hidden && m->DecisionTick) {
      // Cloak strength shrinks the roll, and a roll below the distance-scaled skill finds the
      // target. A roll of 40000 at half cloak becomes 20000, so a skill of 25000 within 10000
      // units uncovers it.
      int64_t roll = Random16();
      if (player && Kez.PlayerSpecies == 1 && (PlayerStatusPtr->CloakBits & 1))
        roll = roll * PlayerStatusPtr->CloakEffectiveness / ONE_FIXED;
      else if (vorrak)
        roll = roll * vorrak->CloakLevel / ONE_FIXED;
      h.Hidden = roll >= Marine_ScaleByDistance(m->Skill, distance);
    }
    if (distance < CloseEnoughToSee) h.Hidden = false;
  }
  // For species 2 this replaces the earlier result: a player not seen is hidden unless taunting,
  // even inside the 2500 unit reveal.
  if (player && Kez.PlayerSpecies == 2 && !Player_SeenByNpc(m->DecisionTick, sb)) h.Hidden = !PlayerTaunting();
  if (m->Sighting != 0) {
    if (m->DecisionTick) {
      if (h.Hidden && t->DynPtr) {
        const int32_t moved = Vector_Distance(&t->DynPtr->Position, &t->DynPtr->PrevPosition);
        const int64_t speed = FrameTime > 0 ? int64_t(moved) * ONE_FIXED / FrameTime : 0;
        h.Hidden = speed > 50 && 2 * speed >= Random16();
      }
    } else if (asker == Asker::Sight) {
      // Between decision ticks a sighting stands, so a held target does not flicker in and out of
      // view from frame to frame.
      h.Hidden = false;
    }
  }
  if (t->Damage.Status & 1) h.Hidden = false;
  return h;
}

// A taunting player close to an NPC that holds a target frightens it.
void Frighten(StrategyBlock* sb, MarineStatus* m, StrategyBlock* t, const Hiding& h) {
  if (!h.Frightens || !m->Target || m->Android) return;
  const int32_t d = DistanceBetween(sb, t);
  // Fright grows as the player nears. At 12384 units the difference of 4000 costs 32000 courage a
  // second, which is 4000 for a frame time of 8192.
  if (d < FrightRange) m->Courage -= int32_t(int64_t(FrightRange - d) * 8 * FrameTime / ONE_FIXED);
}

void SuspectAt(MarineStatus* m, const Vector& at, Fixed seconds) {
  m->Suspicion = seconds;
  m->SuspectPoint = at;
  m->SavedSuspicion = 0;
  m->SuspicionFromSquad = 0;
}

// Shares the NPC's alarm with the squad: the suspect point and an alert in
// the AI module holding it.
void AlertSquadAt(const Vector& at, int level, Module* hint) {
  // While the squad's suspicion stands at ONE_FIXED the point reported first is kept, so further
  // reports do not drag it about.
  if (Squad.Suspicion != ONE_FIXED) {
    Squad.Suspicion = ONE_FIXED;
    Squad.SuspectPoint = at;
  }
  if (Module* where = FLOW(Module_FindContaining)(&at, hint)) MarineSquad_RaiseAlert(level, where->AIModulePtr);
}

Matrix ToFrameOf(const StrategyBlock* sb) {
  Matrix toLocal = sb->DynPtr->Orientation;
  Matrix_Transpose(&toLocal);
  return toLocal;
}

// v = the NPC's position minus the point, in the NPC's frame.
Vector InFrameOf(const StrategyBlock* sb, const Matrix& toLocal, const Vector& point) {
  // A negative z therefore means the point is in front and a positive one behind, the sign that
  // the z tests below rely on.
  Vector v = Minus(sb->DynPtr->Position, point);
  Vector_Rotate(&v, &toLocal);
  return v;
}

// Low and close in front: below the eye line and nearer than its height.
bool LowAndClose(const Vector& v) { return v.y < 100 && 100 - v.y >= -v.z; }

bool ModuleSees(const Module* from, const Module* other) {
  return from && other && (from == other || Module_InVisibilityList(from, other));
}

bool Candidate(const StrategyBlock* c) {
  switch (c->BehaviourType) {
    case 1:
    case 2:
    case 3: return Kez.PlayerSpecies == 1 || Kez.PlayerSpecies == 2;
    case 4: {
      if (Object_IsDeadOrDying(c)) return false;
      const auto* o = static_cast<const OzrakStatus*>(c->DataPtr);
      return !o || (o->State != OzrakState_Dormant && o->State != OzrakState_Awakening);
    }
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11: return true;
    case 66: {
      const auto* word = static_cast<const int32_t*>(c->DataPtr);
      return word && (*word == 1 || *word == 2);
    }
    default: return false;
  }
}

}  // namespace

Fixed Marine_SoundAlarmFactor(int32_t sound) {
  const SoundClass* c = ClassOf(sound);
  return c ? c->Alarm : 0;
}

Fixed Marine_SoundCourageRate(int32_t sound) {
  const SoundClass* c = ClassOf(sound);
  if (!c) return 0;
  // Rate is per second: -3000 with a frame time of 8192, an eighth of a second, gives -375. A
  // non-zero PerFrame wins over it and ignores the frame length.
  return c->PerFrame ? c->PerFrame : Fixed(int64_t(c->Rate) * FrameTime / ONE_FIXED);
}

// The fall reaches its floor of an eighth at 97500, where 87500 beyond leaves a factor of 8192,
// and stays there. At 60000 a value of 1000 becomes 500.
int32_t Marine_ScaleByDistance(int32_t value, int32_t distance) {
  if (distance <= 10000) return value;
  const int32_t beyond = distance - 10000 < 100000 ? distance - 10000 : 100000;
  Fixed factor = ONE_FIXED - Fixed(int64_t(beyond) * ONE_FIXED / 100000);
  if (factor < ONE_FIXED / 8) factor = ONE_FIXED / 8;
  return Fixed_Mul(value, factor);
}

// Leaves Sighting and Suspicion alone, so the caller records the outcome. A cloaked find is called
// out one time in four, and only while no target is held.
int Marine_LookForTarget(StrategyBlock* sb, StrategyBlock* candidate) {
  MarineStatus* m = Human(sb);
  if (!m || !candidate) return 0;
  const Hiding h = HidingTest(sb, m, candidate, Asker::Look);
  if (h.Hidden || !Npc_TargetVisible(sb, candidate)) return 0;
  if (IsCloakedVorrak(candidate) && !m->Target && Random16() < 0x4000) Marine_PlaySpottedVoice(sb);
  Frighten(sb, m, candidate, h);
  return 1;
}

// Sighting becomes 1 when the held target is seen and 2 when a sighted one is lost. While it is 0,
// failing to see the target raises no suspicion.
int Marine_TargetVisible(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || !m->Target) return 0;
  StrategyBlock* t = m->Target;
  const Hiding h = HidingTest(sb, m, t, Asker::Sight);
  if (Npc_TargetVisible(sb, t) && !h.Hidden) {
    m->Sighting = 1;
    Frighten(sb, m, t, h);
    return 1;
  }
  if (m->Sighting != 0) {
    m->Sighting = 2;
    // Each failed call while Sighting is non-zero comes here again, so the suspect point follows
    // the target's current position and the ten seconds restart.
    if (t->DynPtr) SuspectAt(m, t->DynPtr->Position, TenSeconds);
  }
  return 0;
}

// Returns 1 only for a held target in view. Otherwise it looks at the suspect point: if that place
// is in view and the target was not seen, the target is dropped while the suspicion stays.
int Marine_CheckTargetAndSuspicion(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || !sb->DynPtr) return 0;
  if (StrategyBlock* t = m->Target) {
    const bool hidden =
        (m->Sighting != 0 && !m->DecisionTick) ? false : HidingTest(sb, m, t, Asker::Sight).Hidden;
    if (!hidden) {
      const bool seen = sb->DisplayPtr ? Marine_TargetVisible(sb) != 0
                                       : ModuleSees(sb->containingModule, t->containingModule);
      if (seen) {
        m->SavedSuspicion = m->Suspicion;
        m->Suspicion = Aware;
        return 1;
      }
    }
  }
  // Marine_TargetVisible may have set the suspicion a moment ago, so a target lost in this call
  // has its position checked at once.
  if (m->Suspicion == 0) return 0;
  if (!sb->DisplayPtr) {
    const Module* at = FLOW(Module_FindContaining)(&m->SuspectPoint, sb->containingModule);
    if (at && sb->containingModule && Module_InVisibilityList(sb->containingModule, at)) m->Target = nullptr;
    return 0;
  }
  const Vector v = InFrameOf(sb, ToFrameOf(sb), m->SuspectPoint);
  if (v.z >= 0) return 0;
  if (!m->Target && LowAndClose(v)) return 0;
  if (Los_PointSeesObjectNoSkip(sb->DisplayPtr, &m->SuspectPoint)) m->Target = nullptr;
  return 0;
}

// With a target held, everything in front passes. The held target itself may also pass from behind
// when it is far enough to the side: at z 500 an x of 600 passes and 300 does not. With none held,
// low and close points in front are missed.
int Marine_ViewCone(StrategyBlock* viewer, const Vector* v, StrategyBlock* candidate) {
  const MarineStatus* m = Human(viewer);
  const StrategyBlock* held = m ? m->Target : nullptr;
  if (held) {
    if (candidate != held || v->z < 0) return v->z < 0;
    const int32_t x = std::abs(v->x);
    return !(x > 0 && x < v->z);
  }
  return v->z < 0 && !LowAndClose(*v);
}

// The nearest noticed candidate wins. The cheap place and distance tests come before
// Marine_LookForTarget, which can play a voice or cost courage, so a candidate farther than the
// best so far triggers neither. The choice is returned, not stored in Target.
StrategyBlock* Marine_ChooseTarget(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || !sb->DynPtr) return nullptr;
  // Looked up only when a candidate is far.
  Module* own = nullptr;
  bool ownKnown = false;
  StrategyBlock* best = nullptr;
  int32_t bestDistance = TargetSearchRange;
  const Matrix toLocal = ToFrameOf(sb);
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* c = ActiveStrategyBlocks[i];
    if (c == sb || !c->DynPtr || !Candidate(c)) continue;
    Vector v = InFrameOf(sb, toLocal, c->DynPtr->Position);
    if (v.z > 0) continue;
    const int32_t d = Vector_ApproxLength(&v);
    if (d >= bestDistance) continue;
    if (Object_IsDeadOrDying(c) && !(c->BehaviourType == 1 || c->BehaviourType == 66)) continue;
    bool noticed;
    if (sb->DisplayPtr && c->DisplayPtr) {
      noticed = Marine_LookForTarget(sb, c) != 0;
    } else {
      if (!ownKnown) own = FLOW(Module_FindContaining)(&sb->DynPtr->Position, sb->containingModule), ownKnown = true;
      noticed = own && c->containingModule && Module_InVisibilityList(own, c->containingModule);
    }
    if (!noticed) continue;
    best = c;
    bestDistance = d;
  }
  if (!best) return nullptr;
  AlertSquadAt(best->DynPtr->Position, 2, best->containingModule);
  m->RoundsAtTarget = 0;
  m->Sighting = 1;
  // The random limit lies between 1000 and 5095, so a target nearer than 1000 is called out every
  // time. Otherwise an NPC without suspicion speaks one time in four.
  if ((m->Suspicion == 0 && Random16() < 0x4000) || bestDistance < (Random_Next() & 0xfff) + 1000)
    Marine_PlaySpottedVoice(sb);
  return best;
}

void Marine_ReactToSounds(StrategyBlock* sb) {
  MarineStatus* m = Human(sb);
  if (!m || !sb->DynPtr) return;
  const ActiveSound* heard = nullptr;
  int64_t lowest = INT64_MAX;
  for (const ActiveSound& s : ActiveSounds) {
    if (s.SoundIndex == SOUND_NONE || !(s.Flags & SOUND_FLAG_POSITIONED)) continue;
    if (s.Flags & (SOUND_FLAG_LOOP | SOUND_FLAG_MARK)) continue;
    // Applied before the alarm and range tests, so a positioned one-shot sound shifts courage
    // however far away it is.
    if (!m->Android) m->Courage += Marine_SoundCourageRate(s.SoundIndex);
    const Fixed alarm = Marine_SoundAlarmFactor(s.SoundIndex);
    if (alarm == 0) continue;
    const int32_t d = Vector_Distance(&sb->DynPtr->Position, &s.Position.Position);
    const int32_t range = s.Position.OuterRange == -1 ? UnlimitedHearing : s.Position.OuterRange;
    if (d > range) continue;
    const int64_t score = int64_t(alarm) * d / ONE_FIXED;
    if (score < lowest) {
      lowest = score;
      heard = &s;
    }
  }
  int level;
  const StrategyBlock* player = PlayerObject();
  int32_t playerDistance = 0;
  if (PlayerNoise && player && player->DynPtr)
    playerDistance = Vector_Distance(&sb->DynPtr->Position, &player->DynPtr->Position);
  // The player's noise competes by plain distance, as if its factor were One. At 5000 it beats a
  // One sound at 6000 but loses to a Quarter sound at 8000, which scores 2000.
  if (PlayerNoise && player && player->DynPtr && playerDistance <= UnlimitedHearing && playerDistance < lowest) {
    SuspectAt(m, player->DynPtr->Position, TenSeconds);
    level = 2;
  } else if (heard) {
    SuspectAt(m, heard->Position.Position, TenSeconds);
    const Fixed alarm = Marine_SoundAlarmFactor(heard->SoundIndex);
    level = alarm > ONE_FIXED ? 1 : alarm == ONE_FIXED ? 2 : 3;
  } else {
    return;
  }
  AlertSquadAt(m->SuspectPoint, level, sb->containingModule);
}
