/*
 * Sets up rooms, movers and a player from the real pools for tests of the dynamics step, and
 * records the damage that step deals. Construction and destruction both go through ResetAll, so a
 * test starts from clean globals and leaves none pointing into the dead fixture. The Add functions
 * build on one another: a living player is a player, which is a mover with a status attached.
 */
#include "dyn_world.h"

#include "../../engine/support/engine_reset.h"
#include "frontend/cheatmodes.h"
#include "frontend/console_game.h"
#include "kez/bh_dispatch.h"
#include "npc/bh_ais.h"
#include "kez/collision.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"

namespace kez_test {

std::vector<DamageCall> DamageCalls;
Module* ContainingModule;

namespace {

// Copies the profile by value, so a recorded call can still be read after the caller's profile has
// gone. The direction is not kept.
void RecordDamage(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, const Vector*) {
  DamageCalls.push_back({object, *profile, multiplier});
}

// Ignores the position and answers with the global, so a test chooses the module, or null, without
// building real module bounds.
Module* FindContaining(const Vector*, Module*) { return ContainingModule; }

void ResetAll() {
  engine_test::ResetEngineGlobals();
  StrategyBlock_InitPool();
  Dynamics_Reset();
  Flow_ResetServices();
  Kez = {};
  ActiveCheatMode = 22;
  DebugFlags = 0;
  PlayerStatusPtr = nullptr;
  // An earlier test's level may have made the far positions.
  KillFarModuleLocs();
  AIModules = nullptr;
  NumAIModules = 0;
  NetGame = {};
  NetLandingSoundPending = 0;
  DamageCalls.clear();
}

}  // namespace

DynWorld::DynWorld() {
  ResetAll();
  ContainingModule = &RoomModule;
  // The replacements go in after ResetAll, which resets the Flow services and would otherwise wipe
  // them out.
  Flow.Damage_ToObject = RecordDamage;
  Flow.Module_FindContaining = FindContaining;
}

DynWorld::~DynWorld() {
  ResetAll();
  // ResetAll does not touch this pointer, and RoomModule is about to be destroyed with the
  // fixture.
  ContainingModule = nullptr;
}

DisplayBlock* DynWorld::AddScenery(std::unique_ptr<engine_test::TestShape> shape, Vector pos) {
  DisplayBlock* block = DisplayBlock_Alloc();
  shapeheader* h = shape->header();
  block->ShapeIndex = shape->PlaceInShapeList();
  block->ShapeHeader = h;
  block->Position = pos;
  block->OwnerModule = &RoomModule;
  block->Radius = h->Radius;
  block->MaxX = h->MaxX, block->MinX = h->MinX, block->MaxY = h->MaxY;
  block->MinY = h->MinY, block->MaxZ = h->MaxZ, block->MinZ = h->MinZ;
  // Ownership moves to the fixture, which keeps the shape alive while the display block points at
  // its header. The header pointer was fetched before the move, because shape is empty afterwards.
  shapes_.push_back(std::move(shape));
  return block;
}

StrategyBlock* DynWorld::AddMover(int templateIndex, Vector pos, int behaviourType, int32_t half) {
  StrategyBlock* sb = StrategyBlock_Take();
  DisplayBlock* block = DisplayBlock_Alloc();
  DynBlock* d = DynBlock_Take(templateIndex);
  // An exhausted pool fails the test but does not stop it. The result may be null, or an object
  // with no blocks linked, so callers go on at their own risk.
  if (!sb || !block || !d) {
    ADD_FAILURE() << "pools exhausted";
    return sb;
  }
  sb->BehaviourType = behaviourType;
  sb->DisplayPtr = block;
  block->Strategy = sb;
  block->ShapeIndex = -1;
  sb->DynPtr = d;
  // Previous and current position start equal, so the mover does not seem to have travelled before
  // the first step.
  d->Position = d->PrevPosition = pos;
  d->Orientation = d->PrevOrientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  block->Position = pos;
  block->Radius = half;
  block->MaxX = block->MaxY = block->MaxZ = half;
  block->MinX = block->MinY = block->MinZ = -half;
  return sb;
}

StrategyBlock* DynWorld::AddPlayer(Vector pos, int species) {
  // Stored before the player is built, and it stays in force for the whole game state until the
  // next reset.
  Kez.PlayerSpecies = species;
  StrategyBlock* sb = AddMover(0, pos, 1);
  sb->DataPtr = &Status;
  PlayerStatusPtr = &Status;
  PlayerDisplayBlock = sb->DisplayPtr;
  return sb;
}

StrategyBlock* DynWorld::AddLivingPlayer(Vector pos, int species) {
  StrategyBlock* sb = AddPlayer(pos, species);
  Status.Status = PlayerStatus_Alive;
  Status.VoiceSound = Status.BurnSound = Status.JetpackSound = Status.CloakWaterSound = -1;
  // If no toughness row is found, damage, health and armour keep the values they had, and the
  // player is still marked alive.
  if (const ToughnessRecord* row = Toughness_FindById(Toughness_PlayerRow(Kez.Difficulty, species))) {
    // The row holds whole points, so they are scaled to fixed point. The player's status then gets
    // the same two numbers, which keeps both records in step.
    sb->Damage = {row->Health * ONE_FIXED, row->Armour * ONE_FIXED, 0, (uint32_t)row->ToughnessFlags};
    Status.Health = sb->Damage.Health;
    Status.Armour = sb->Damage.Armour;
  }
  return sb;
}

// Up is negative y, so a block 500 high has top = -500. Points 0 to 3 form the base at y = 0 and 4
// to 7 the upper corners. The underside has no face.
std::unique_ptr<engine_test::TestShape> SolidBlock(int32_t x0, int32_t x1, int32_t top, int32_t z0, int32_t z1) {
  std::vector<Vector> points = {{x0, 0, z0},   {x1, 0, z0},   {x1, 0, z1},   {x0, 0, z1},
                                {x0, top, z0}, {x1, top, z0}, {x1, top, z1}, {x0, top, z1}};
  // Wound so that every normal points out of the block.
  std::vector<std::vector<int32_t>> faces = {{4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
  std::vector<engine_test::PolygonSpec> polygons;
  for (const auto& f : faces) polygons.push_back({PolygonType_Untextured, f, 0, 0x808080, {}});
  return std::make_unique<engine_test::TestShape>(points, polygons);
}

}  // namespace kez_test
