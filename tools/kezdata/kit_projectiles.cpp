// The thrown discs' model files, the shapes of the other fired objects, and
// a save holding every projectile kind for the save reader's corpus. The
// models: kez_huds/disk.lof (hierarchy "Disk") and kez_huds/mdisk.lof
// (hierarchy "Mdisk"), one section each with the spin sequence (7, 33) the
// discs play in flight.
#include "kit_levelobjects.h"
#include "kit_models.h"

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel.h"
#include "kez/projectiles.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kezdata.h"
#include "kit_temple_stage.h"

namespace {

const KitSection DiscSection[] = {{"disk", -1, 0, 0, 0, 120, 10, 120, 0.8f, 0xC0C0D0}};
const KitSection SkeeterDiscSection[] = {{"Mdisk", -1, 0, 0, 0, 90, 12, 90, 0.8f, 0x8090A0}};

// A wobble about x over half a second, looped by the players.
void Spin(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  Kit_AddSequence(seqs, 7, 33, "spin", 500,
                  {Kit_Key(sec, 0, 0), Kit_Key(sec, sec.swing, 21845), Kit_Key(sec, -sec.swing, 43690)});
}

}  // namespace

const KitModel KitDiscModel = {DiscSection, 1, "disk", "Disk", "kez_huds/disk.lof", Spin};
const KitModel KitSkeeterDiscModel = {SkeeterDiscSection, 1, "mdisk", "Mdisk", "kez_huds/mdisk.lof", Spin};

// ------------------------------------------------- the fired objects' shapes

void Kit_AddProjectileShapes(File_Chunk* root) {
  const struct {
    const char* name;
    int hx, h, hz;
    uint32_t colour;
  } shapes[] = {
      {"missile", 30, 60, 150, 0x707880}, {"Shell", 20, 40, 20, 0xb08030}, {"spear", 8, 16, 120, 0xc0c0c0},
      {"Flare", 15, 30, 15, 0xff4020},    {"Frag", 25, 50, 25, 0x406030},  {"Proxmine", 40, 30, 40, 0x303030},
      {"Cluster", 30, 60, 30, 0x505a70},  {"Spit", 20, 40, 20, 0x60c020},
  };
  for (const auto& s : shapes) Kit_NameUnplacedShape(Kit_AddBoxShape(root, s.name, s.hx, s.h, s.hz, s.colour), s.name);
}

// ------------------------------------------------- a save of every projectile

void Kit_LaunchEveryProjectile(StrategyBlock* thrower) {
  const Matrix ahead = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  const DamageProfile profile = {{20, 5, 0, 0, 0, 0}, 0x3, 17};
  Vector at = {1000, -500, 2000};
  for (int type : {27, 42, 44, 47}) Grenade_Launch(type, &at, &ahead, 0);
  Rocket_Launch(&at, &ahead, 0);
  EnergyBolt_Launch(&at, &ahead, 0);
  ImpactGrenade_Make(&at, &ahead, 0);
  Spear_Make(&at, &ahead, 0);
  PlasmaBolt_Launch(&at, &ahead, 0, &profile, 65536);
  DiscBolt_Launch(&at, &ahead, 0, &profile, 65536);
  SkeeterDisc_Launch(&at, &ahead, 0);
  FlyingSection_Launch(nullptr, &ahead);
  if (!thrower) thrower = ActiveStrategyBlocks[0];
  HModelSection hand{};
  hand.WorldPosition = at;
  Disc_Throw(thrower, &hand);
}

std::string Kit_ProjectileSave() {
  StrategyBlock_InitPool();
  InitialiseDisplayBlocks();
  DynBlock_InitPool();
  Flow_ResetServices();
  BehaviourTable_Reset();
  Flow.MakeModuleObject = Kit_PlainDisplayBlock;
  Flow.Light_AddObjectEffect = Kit_NoLight;
  Kit_LaunchEveryProjectile(nullptr);
  std::string file = Kit_SaveFileOfWorld();
  StrategyBlock_DestroyAll();
  Flow_ResetServices();
  return file;
}
