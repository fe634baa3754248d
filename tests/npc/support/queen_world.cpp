/*
 * Stages the queen, the player and props in one hall and advances them by hand, with no collision
 * step. A table of sequences becomes the sections of her model, which the constructor passes to
 * Queen_Setup once the room and player exist. Each frame her code runs first and then every active
 * object is stepped, so what she sets on a dynamics block moves it in that same frame. The level
 * name, Kez and QueenLevel are globals, so one such world should live at a time.
 */
#include "queen_world.h"

#include <cstring>

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "kez/win95/levelnames.h"
#include "npc/npc_vectors.h"
#include "platform/frametimer.h"

namespace npc_test {

namespace {

using kez_test::KeySpec;
using kez_test::SeqSpec;

// Every (type, subtype) the queen plays, with its natural length.
struct QueenSequence {
  int type, subtype;
  Fixed length;
  bool walk;
};
const QueenSequence Sequences[] = {
    {15, 0, ONE_FIXED, false},      {15, 1, 4 * ONE_FIXED, true},   {16, 0, ONE_FIXED, false},
    {16, 1, ONE_FIXED, false},      {17, 0, ONE_FIXED, false},      {17, 1, 4 * ONE_FIXED, true},
    {17, 5, ONE_FIXED, false},      {17, 6, ONE_FIXED, false},      {17, 7, ONE_FIXED, false},
    {17, 8, ONE_FIXED, false},      {17, 9, ONE_FIXED, false},      {17, 10, ONE_FIXED, false},
    {18, 0, ONE_FIXED, false},      {18, 1, ONE_FIXED, false},      {19, 1, ONE_FIXED, false},
    {19, 3, ONE_FIXED, false},      {19, 4, 16 * ONE_FIXED, true},  {19, 5, 8 * ONE_FIXED, true},
    {19, 7, 16 * ONE_FIXED, true},  {19, 16, 16 * ONE_FIXED, true}, {19, 17, ONE_FIXED, false},
    {19, 18, 4 * ONE_FIXED, false},
};

// Two keys per sequence, identical unless the entry walks. A walking foot at z 0 gets keys at z
// 600 and -600; the walking root stays put and carries the landing flags instead, 2 on the first
// key and 1 on the second.
std::vector<SeqSpec> SequencesAt(Vector at, bool foot, bool root) {
  std::vector<SeqSpec> out;
  for (const QueenSequence& s : Sequences) {
    KeySpec a{at, 0, 0, 32768}, b{at, 0, 0, 32768};
    if (s.walk && foot) a.position.z += 600, b.position.z -= 600;
    if (s.walk && root) a.frameFlags = 2, b.frameFlags = 1;
    out.push_back({s.type, s.subtype, s.length, {a, b}});
  }
  return out;
}

}  // namespace

// The number after each name is the parent's index in this list, so the order matters: 4 is the
// right hand. Offsets add to the parent's: the pelvis at y -2000 and a foot at +2000 put the foot
// on the floor at 0.
std::vector<kez_test::SectionSpec> QueenSections() {
  return {
      {"pelvis", -1, SequencesAt({0, -2000, 0}, false, true)},
      {"left foot", 0, SequencesAt({-800, 2000, 0}, true, false)},
      {"right foot", 0, SequencesAt({800, 2000, 0}, true, false)},
      {"left hand", 0, SequencesAt({-1000, -500, 1000}, false, false)},
      {"right hand", 0, SequencesAt({1000, -500, 1000}, false, false)},
      {"rrrr fing", 4, SequencesAt({0, 0, 300}, false, false)},
  };
}

QueenWorld::QueenWorld(const char* level, Vector queenAt, Vector playerAt, int species, uint32_t seed)
    : w(seed), model(QueenSections()) {
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", level);
  Kez.PlayerSpecies = species;
  Kez.Difficulty = 1;
  // One hall over the hangar's places, the airlock pit's floor included.
  w.AddRoomShape({31000, 0, -20000}, ShapeParts().BoxRoom(16000, 8000, 15000).Make(), {-16000, -8000, -15000},
                 {16000, 8000, 15000});
  // The room must be added before Build, and showing it, its visibility and the player need the
  // built map.
  w.Build();
  w.ShowRoom(1);
  w.SetVisibility(1, ModuleVis_Visible);
  player = w.AddPlayer(playerAt);
  player->DynPtr->Flags |= DynFlag_OnGround;
  player->Damage = {100 * ONE_FIXED, 0, 0, 0};
  w.Status.Health = player->Damage.Health;
  queen = StrategyBlock_Take();
  queen->BehaviourType = 5;
  QueenTemplate t{queenAt, -1, {}, {}, 0};
  std::memcpy(t.Name.bytes, "QUEEN001", 8);
  Queen_Setup(&t, queen, model.root());
  q = static_cast<QueenStatus*>(queen->DataPtr);
  // If setup gave her no data, q stays null and she is never made near; Move and Carrying need q.
  if (!q) return;
  queen->NameText = "queen";
  Queen_MakeNear(queen);
  queen->DynPtr->Flags |= DynFlag_OnGround;
  q->Activated = 1;
}

QueenWorld::~QueenWorld() {
  // Her block goes while the model and the world, destroyed after this body, still exist.
  if (queen && queen->DataPtr && queen->BehaviourType == 5) StrategyBlock_Destroy(queen);
  CurrentLevelName[0] = 0;
  QueenLevel = {};
  QueenLevel.ObjectCount = -1;
  Kez.PlayerSpecies = 0;
}

StrategyBlock* QueenWorld::Crate(Vector at, const char* name, int32_t indestructible) {
  crates_.push_back(std::make_unique<InanimateData>());
  crates_.back()->Indestructible = indestructible;
  StrategyBlock* sb = w.AddObject(39, at, true, crates_.back().get());
  // Each name is its own heap string, so NameText stays valid when the vector grows.
  names_.push_back(std::make_unique<std::string>(name));
  sb->NameText = names_.back()->c_str();
  sb->Damage = {100 * ONE_FIXED, 0, 0, 0};
  sb->DynPtr->Flags |= DynFlag_OnGround | DynFlag_Gravity;
  return sb;
}

StrategyBlock* QueenWorld::Carrying(Vector at) {
  StrategyBlock* crate = Crate(at);
  Frame();
  // Her fetch state is set directly, so she need not walk to the crate; index 0 requires it to be
  // her first object.
  q->Manoeuvre = QueenManoeuvre_FetchObject;
  q->ObjectIndex = 0;
  q->Target = crate;
  Queen_PickUpObject(queen);
  return crate;
}

StrategyBlock* QueenWorld::Named(int type, const char* name, Vector at, int32_t state) {
  void* data = nullptr;
  if (type >= 12 && type <= 14) {
    // A zeroed buffer stands in for the door's data, its first two words the type and state: type
    // 13 in state 3 begins 13, 3. Other types get null data and ignore the state.
    doors_.push_back(std::make_unique<uint8_t[]>(1024));
    std::memset(doors_.back().get(), 0, 1024);
    const int32_t words[2] = {type, state};
    std::memcpy(doors_.back().get(), words, sizeof words);
    data = doors_.back().get();
  }
  StrategyBlock* sb = w.AddObject(type, at, true, data);
  names_.push_back(std::make_unique<std::string>(name));
  sb->NameText = names_.back()->c_str();
  sb->Damage = {100 * ONE_FIXED, 0, 0, 0};
  return sb;
}

void QueenWorld::Frame() {
  ++FrameCounter;
  Queen_Update(queen);
  StepObjects();
}

void QueenWorld::Move() {
  ++FrameCounter;
  q->TargetGeometryValid = 0;
  // StepObjects never clears a displacement, so one left from an earlier frame would be applied
  // again.
  queen->DynPtr->Displacement = {};
  Queen_MovementStep(queen, 0);
  StepObjects();
}

void QueenWorld::StepObjects() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    DynBlock* d = sb ? sb->DynPtr : nullptr;
    if (!d || (d->Flags & DynFlag_SceneryOnly && sb->BehaviourType == 39)) continue;
    d->PrevPosition = d->Position;
    // A pusher moves by its velocity alone; its impulse is ignored.
    const Vector v = (d->Flags & DynFlag_Pusher) ? d->Velocity : npc_vec::Plus(d->Velocity, d->Impulse);
    d->Position = npc_vec::Plus(npc_vec::Plus(d->Position, npc_vec::Scaled(v, FrameTime)), d->Displacement);
    if (sb->DisplayPtr) {
      sb->DisplayPtr->Position = d->Position;
      sb->DisplayPtr->Orientation = d->Orientation;
    }
  }
}

}  // namespace npc_test
