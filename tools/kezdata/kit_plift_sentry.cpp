// The platform lift, the grappling hook and the sentry gun in the demo
// data: a save holding one of each, written by the game's own save writers
// (a seed of the save-game reader).
#include <cstring>
#include <string>
#include <utility>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/shapes_extra.h"
#include "chunkfile/stratchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/view.h"
#include "kezdata.h"
#include "kit_temple_stage.h"
#include "kit_levelobjects.h"
#include "kit_models.h"
#include "kit_temple_layout.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_plift.h"
#include "kez/bh_sentry.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/grapple.h"
#include "kez/strategy.h"
#include "kez/win95/objsetup.h"

namespace {

Module SaveRoom{};

}  // namespace

void Kit_AnchorHook(ViewDescriptorBlock* camera, const Vector& at, const Vector& anchor) {
  camera->ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  camera->ViewPosition = at;
  Global_VDB_Ptr = camera;
  Grapple = GrappleState{};
  Grapple_Toggle();
  if (Grapple.Hook && Grapple.Hook->Strategy) {
    Grapple.Anchored = 1;
    Grapple.Anchor = anchor;
    Grapple.Hook->Strategy->DynPtr->Position = Grapple.Anchor;
  }
}

std::string Kit_PliftSentrySave() {
  StrategyBlock_InitPool();
  InitialiseDisplayBlocks();
  DynBlock_InitPool();
  Flow_ResetServices();
  BehaviourTable_Reset();
  Flow.MakeModuleObject = Kit_PlainDisplayBlock;
  Flow.Module_FindContaining = [](const Vector*, Module*) -> Module* { return &SaveRoom; };
  const int32_t networkMode = Kez.NetworkMode;
  Kez.NetworkMode = 0;

  PlatformLiftTemplate lift{};
  lift.Position = {0, 0, -2400};
  lift.Travel = -1800;
  lift.Enabled = lift.OneShot = 1;
  std::memcpy(lift.OwnName.bytes, "plift001", 8);
  if (StrategyBlock* sb = StrategyBlock_Take()) {
    Behaviour_Init(sb, 18, &lift);
    if (auto* d = static_cast<PlatformLiftStatus*>(sb->DataPtr)) {
      d->State = PlatformLift_MovingUp;
      if (sb->DynPtr) sb->DynPtr->Position.y = -700;
    }
  }

  static char gunName[] = "gun", flashName[] = "flash dummy", fileName[] = "sentry";
  static HModelSectionTemplate flash{}, gun{};
  static HModelSectionTemplate* gunChildren[2] = {&flash, nullptr};
  for (HModelSectionTemplate* t : {&gun, &flash}) {
    t->ShapeIndex = -1;
    t->HierarchyName = gunName;
    t->FileName = fileName;
    t->Damage = {10, 5, 0, 1};
  }
  gun.SectionName = gunName;
  gun.Children = gunChildren;
  flash.SectionName = flashName;
  flash.SectionId = 1;
  SentryGunTemplate sentry{};
  sentry.Position = {3000, -100, 0};
  sentry.Rounds = 20;
  std::memcpy(sentry.Name.bytes, "sentry01", 8);
  if (StrategyBlock* sb = StrategyBlock_Take()) {
    sb->BehaviourType = 19;
    if (auto* d = static_cast<SentryGunStatus*>(SentryGun_Setup(sb, &sentry, &gun))) {
      d->Pan = 0x1000;
      d->Tilt = -0x400;
      d->Shots = 4;
    }
  }

  // An anchored hook, fired from a camera in the room.
  ViewDescriptorBlock view{};
  Kit_AnchorHook(&view, {0, -1700, 0}, {0, -3000, 4000});

  std::string file = Kit_SaveFileOfWorld();
  StrategyBlock_DestroyAll();
  Grapple = GrappleState{};
  Global_VDB_Ptr = nullptr;
  Kez.NetworkMode = networkMode;
  Flow_ResetServices();
  return file;
}

// ------------------------------------------------------------ the temple

namespace {

// A plain box x0..x1, y0..y1 (y0 the top: up is -y), z0..z1, seen from
// outside, in one colour.
Shape_Chunk* AddBoxShape(File_Chunk* root, const char* name, int x0, int x1, int y0, int y1, int z0, int z1,
                         uint32_t colour) {
  auto* shape = new Shape_Chunk(root);
  ShapeData& s = shape->shape_data;
  s.points = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
              {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
  s.num_points = 8;
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  const ChunkVectorFloat normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int q = 0; q < 6; ++q) {
    ChunkPoly p;
    p.type = 2;  // untextured, lit
    p.normal_index = q;
    p.colour = colour;
    p.num_verts = 4;
    std::memcpy(p.vert_ind, quads[q], sizeof p.vert_ind);
    s.polygons.push_back(p);
    s.poly_normals.push_back(normals[q]);
  }
  s.num_polys = 6;
  s.min = {x0, y0, z0};
  s.max = {x1, y1, z1};
  auto sq = [](int a, int b) { return double(std::max(std::abs(a), std::abs(b))) * std::max(std::abs(a), std::abs(b)); };
  s.radius = float(std::sqrt(sq(x0, x1) + sq(y0, y1) + sq(z0, z1)));
  new Shape_Header_Chunk(shape);
  new Shape_Vertex_Chunk(shape);
  new Shape_Polygon_Chunk(shape);
  new Shape_Polygon_Normal_Chunk(shape);
  (new Shape_Name_Chunk(shape))->name = name;
  return shape;
}

// A placed object (not a room) using the shape, whose shape takes its name;
// its index must be unlike the rooms'.
Object_Chunk* AddPlacedObject(File_Chunk* root, Shape_Chunk* shape, const char* name, const ChunkVector& at,
                              int32_t index) {
  auto* object = new Object_Chunk(root);
  object->record.index = index;  // objects are found by it (decals name their room's)
  object->record.location = at;
  object->record.orientation = {0, 0, 0, 1};
  std::snprintf(object->record.name, sizeof object->record.name, "%s", name);
  auto* header = new Object_Header_Chunk(object);
  header->flags = 0x400;
  object->LinkToShape(shape);
  object->ComputeObjectId();
  return object;
}

}  // namespace

void Kit_AddTemplePlatformLift(File_Chunk* root, const ChunkVector& hallFloor) {
  using namespace kit_temple;
  // A slab standing 100 above the hall's floor; its top rises to the gallery's.
  constexpr int Slab = 100;
  const int hx = (PlatformLiftX1 - PlatformLiftX0) / 2, hz = (PlatformLiftZ1 - PlatformLiftZ0) / 2;
  Shape_Chunk* shape = AddBoxShape(root, "platlift", -hx, hx, 0, Slab, -hz, hz, 0x706050);
  const ChunkVector at = {hallFloor.x + (PlatformLiftX0 + PlatformLiftX1) / 2, hallFloor.y - Slab,
                          hallFloor.z + (PlatformLiftZ0 + PlatformLiftZ1) / 2};
  Object_Chunk* lift = AddPlacedObject(root, shape, "platlift", at, 100);
  auto* project = new Object_Project_Data_Chunk(lift);
  auto* strategy = new KEZ_Strategy_Chunk(project);
  strategy->Strategy = MakeStrategy(54);  // enabled, not one-shot
  auto* track = new Object_Track_Chunk2(lift);
  ChunkTrackPoint section;
  section.orient = section.orient2 = ChunkQuat{0, 0, 0, 1};
  section.vectors[1] = 0;
  section.vectors[4] = -(GalleryHeight - Slab);
  track->points.push_back(section);
  struct Sound {
    int32_t kind;
    const char* name;
    int32_t loop;
  } sounds[] = {{0, KitTempleHumSound, 1}, {1, KitTempleBellSound, 0}, {2, KitTempleBellSound, 0}};
  for (const Sound& s : sounds) {
    auto* chunk = new Object_Track_Sound_Chunk(lift);
    const int32_t values[6] = {s.kind, 500, 12000, 100, 0, s.loop};
    std::memcpy(chunk->values, values, sizeof values);
    chunk->sound_name = s.name;
  }
}

void Kit_AddShrineSentry(Chunk_With_Children* special, const ChunkVector& at) {
  auto* gen = new KEZ_Generator_Chunk(special);
  gen->location[0] = at.x;
  gen->location[1] = at.y;
  gen->location[2] = at.z;
  gen->kind = 9;
  gen->value = 3072;          // facing -x, towards the hall
  gen->flags = 0x80000000u;   // starts switched off
  gen->bytes[1] = 200;        // rounds
  gen->name = "shrine_sentry";
}

void Kit_HandOutGrapplingHook(Chunk_With_Children* env) {
  KEZ_Environment_Settings_Chunk::GetOrCreate(env)->flags |= 0x8;  // equipment: the hook
}

void Kit_AddSpearShape(File_Chunk* file) {
  Kit_NameUnplacedShape(AddBoxShape(file, "spear", -8, 8, -8, 8, -120, 120, 0xc0c0c0), "spear");
}

// ------------------------------------------------------------ sentry.lof

namespace {

// The sentry gun: legs, a pivot, the gun and the dummy its rounds leave from.
const KitSection SentrySections[] = {
    {"legs", -1, 0, 0, 0, 150, 40, 150, 0.0f, 0x404040},
    {"pivot", 0, 0, -120, 0, 50, 80, 50, 0.0f, 0x606060},
    {"gun", 1, 0, -100, 60, 40, 40, 160, 0.0f, 0x303030},
    {"flash dummy", 2, 0, 0, 170, 5, 5, 5, 0.0f, 0x303030},
};

// A turn of angle (radians) about axis (0 x, 1 y) with no offset: a key of
// an additive sequence.
ChunkKeyframe DeltaKey(int axis, float angle, int32_t time) {
  ChunkKeyframe k;
  (axis == 0 ? k.qx : k.qy) = std::sin(angle / 2);
  k.qw = std::cos(angle / 2);
  k.time = time;
  return k;
}

// Idle (21, 13) and firing (21, 2, the gun kicking back) on every section;
// the pan (21, 3) and tilt (21, 4) deltas turn only the gun, from -90 to
// +90 degrees across their timers (the middle is straight ahead).
void SentrySequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  const bool gun = std::strcmp(sec.name, "gun") == 0;
  Kit_AddSequence(seqs, 21, 13, "idle", 1000, {Kit_Key(sec, 0, 0)});
  ChunkKeyframe kick = Kit_Key(sec, 0, 32768);
  if (gun) kick.z -= 30;
  Kit_AddSequence(seqs, 21, 2, "fire", 250, {Kit_Key(sec, 0, 0), kick});
  const float quarter = 1.5707964f;
  for (auto [subtype, axis] : {std::pair{3, 1}, std::pair{4, 0}}) {
    if (gun)
      Kit_AddSequence(seqs, 21, subtype, subtype == 3 ? "pan" : "tilt", 1000,
                      {DeltaKey(axis, -quarter, 0), DeltaKey(axis, 0, 32768), DeltaKey(axis, quarter, 65535)});
    else
      Kit_AddSequence(seqs, 21, subtype, subtype == 3 ? "pan" : "tilt", 1000, {DeltaKey(axis, 0, 0)});
  }
}

}  // namespace

const KitModel KitSentryModel = {SentrySections, int(sizeof SentrySections / sizeof SentrySections[0]), "sentry",
                                 "gun", "kez_huds/sentry.lof", SentrySequences};
