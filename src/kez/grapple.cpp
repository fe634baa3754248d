#include "kez/grapple.h"

#include "engine/dblocks.h"
#include "engine/view.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/save_fields.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/shapenames.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "win95/trig_tables.h"

GrappleState Grapple;
Vector GrappleRope[GrappleRopeCount];
void (*GrappleRopeDraw)(const Vector* rope, const Matrix* orientation) = Render_RopeTube;

static_assert(GrappleRopeCount == RopePoints);

namespace {

enum : int { AnchorSound = 178, FireSound = 179 };
constexpr int32_t HangBelowAnchor = 1000;
constexpr int32_t SpringFar = 5120, SpringNear = 1024;
constexpr int RopeSteps = GrappleRopeCount - 1;

StrategyBlock* HookObject() { return Grapple.Hook ? Grapple.Hook->Strategy : nullptr; }

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

// The level's fixed surfaces: no object, or a module's own object that does
// not change shape.
bool IsScenery(const StrategyBlock* sb) {
  return !sb || (sb->DisplayPtr && sb->DisplayPtr->OwnerModule && !sb->MorphCtrl);
}

Vector Scaled(const Vector& v, int32_t k) { return {Fixed_Mul(v.x, k), Fixed_Mul(v.y, k), Fixed_Mul(v.z, k)}; }

void AddTo(Vector& to, const Vector& v) { to.x += v.x, to.y += v.y, to.z += v.z; }

}  // namespace

DisplayBlock* Grapple_Launch() {
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  sb->BehaviourType = 65;
  StrategyBlock_NewName(sb);
  DynBlock* dyn = FLOW(DynBlock_Take)(DynTemplate_Projectile);
  if (!dyn) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  sb->DynPtr = dyn;
  Matrix m = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
  Vector camera = {0, 0, 0};
  if (Global_VDB_Ptr) {
    camera = Global_VDB_Ptr->ViewPosition;
    m = Global_VDB_Ptr->ViewMatrix;
    Matrix_Transpose(&m);
  }
  Grapple.LaunchOrientation = m;
  dyn->Position = dyn->PrevPosition = camera;
  dyn->Orientation = dyn->PrevOrientation = m;
  Matrix_ToEuler(&m, &dyn->Angles);
  dyn->PrevAngles = dyn->Angles;
  dyn->Velocity = {m.m31, m.m32, m.m33};
  sb->ShapeIndex = Grapple.SpearShape;
  sb->containingModule = FLOW(Module_FindContaining)(&camera, nullptr);
  if (sb->containingModule) Object_MakeDisplayBlock(sb);
  DisplayBlock* block = sb->DisplayPtr;
  if (!block) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  block->Radius = 10;
  block->MinX = block->MinY = block->MinZ = -10;
  block->MaxX = block->MaxY = block->MaxZ = 10;
  return block;
}

void Grapple_Release() {
  Grapple.Anchored = 0;
  Grapple.Active = 0;
  StrategyBlock* hook = HookObject();
  Grapple.Hook = nullptr;
  if (hook) StrategyBlock_Destroy(hook);
}

void Grapple_Toggle() {
  if (Grapple.Active) return Grapple_Release();
  DisplayBlock* hook = Grapple_Launch();
  if (!hook) return;
  Grapple.Hook = hook;
  Grapple.Active = 1;
  Grapple.Anchored = 0;
  Grapple.Slack = ONE_FIXED;
  GameSound_Start(FireSound, "d", &hook->Position);
}

void Grapple_Frame(StrategyBlock* sb) {
  if (Grapple.Anchored) {
    Grapple.Slack -= 4 * FrameTime;
    if (Grapple.Slack < 0) Grapple.Slack = 0;
    return;
  }
  DynBlock* dyn = sb->DynPtr;
  if (!dyn || !dyn->Reports) return;
  if (sb != HookObject()) return;
  if (!IsScenery(dyn->Reports->Obstacle)) return Grapple_Release();
  dyn->Flags |= DynFlag_Frozen;
  dyn->PrevPosition = dyn->Position;
  Grapple.Anchor = dyn->Position;
  Grapple.Anchored = 1;
  GameSound_Start(AnchorSound, "d", &Grapple.Anchor);
}

void Grapple_PullPlayer() {
  StrategyBlock* player = PlayerObject();
  if (!Grapple.Anchored || !player || !player->DynPtr) return;
  DynBlock* dyn = player->DynPtr;
  Vector v = {Grapple.Anchor.x - dyn->Position.x, Grapple.Anchor.y + HangBelowAnchor - dyn->Position.y,
              Grapple.Anchor.z - dyn->Position.z};
  const int32_t d = Vector_ApproxLength(&v);
  if (d <= SpringNear) return;
  Vector_NormaliseFixed(&v);
  if (d > SpringFar) {
    AddTo(dyn->Impulse, Scaled(v, FrameTime));
  } else {
    const int32_t k = static_cast<int32_t>(int64_t(d - SpringNear) * FrameTime / 4096);
    AddTo(dyn->Impulse, Scaled(v, k));
    const Vector damping = Scaled(dyn->Impulse, FrameTime / 2);
    dyn->Impulse = {dyn->Impulse.x - damping.x, dyn->Impulse.y - damping.y, dyn->Impulse.z - damping.z};
  }
  if (Vector_ApproxLength(&dyn->Impulse) > ONE_FIXED) Vector_NormaliseFixed(&dyn->Impulse);
}

void Grapple_BuildRope() {
  const StrategyBlock* hook = HookObject();
  if (!Grapple.Active || !hook || !hook->DynPtr || !Global_VDB_Ptr) return;
  const Matrix& view = Global_VDB_Ptr->ViewMatrix;
  Vector start = Global_VDB_Ptr->ViewPosition;
  start = {start.x - view.m13 / 128, start.y - view.m23 / 128 + 500, start.z - view.m33 / 128};
  const Vector& end = hook->DynPtr->Position;
  for (int i = 0; i < GrappleRopeCount; ++i) {
    auto along = [i](int32_t a, int32_t b) {
      return static_cast<int32_t>((int64_t(RopeSteps - i) * a + int64_t(i) * b) / RopeSteps);
    };
    Vector& p = GrappleRope[i];
    p = {along(start.x, end.x), along(start.y, end.y), along(start.z, end.z)};
    if (!Grapple.Slack) continue;
    // A wave along the rope: nothing at either end, most in the middle, as
    // large as the slack left, its phase running with the game clock.
    const Fixed place = SineTable[(i * 2048 / RopeSteps) & 4095];
    const int32_t amplitude = Fixed_Mul(Fixed_Mul(Grapple.Slack, Fixed_Mul(place, place)), 800);
    const int phase = (ElapsedTimeUnits + i * 160) & 4095;
    AddTo(p, Scaled({SineTable[phase], CosineTable[(phase * 2) & 4095], CosineTable[phase]}, amplitude));
  }
  Vector direction = {GrappleRope[RopeSteps / 2].x - start.x, GrappleRope[RopeSteps / 2].y - start.y,
                      GrappleRope[RopeSteps / 2].z - start.z};
  Vector_NormaliseFixed(&direction);
  Matrix m;
  MakeOrientationFromDirection(&direction, &m);
  GrappleRopeDraw(GrappleRope, &m);
}

void Grapple_ResetForLevel() {
  Grapple.Anchored = 0;
  Grapple.Active = 0;
  Grapple.Hook = nullptr;
  Grapple.SpearShape = get_shape_index_by_name("spear");
}

void Grapple_Save(StrategyBlock* sb) {
  uint8_t* out = sb && sb->DynPtr ? SaveBlock_Reserve(GrappleSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, GrappleSaveBytes);
  StrategySaveHeader_Write(w, sb, GrappleSaveBytes);
  for (int32_t v : {Grapple.Anchored, Grapple.Active, Grapple.Slack}) w.I32(v);
  w.Vec(Grapple.Anchor);
  SaveWrite_Matrix(w, Grapple.LaunchOrientation);
  DynBlock_WriteImage(w, *sb->DynPtr);
}

void Grapple_Load(const uint8_t* block) {
  SaveReader r(block, GrappleSaveBytes);
  r.Skip(4);
  if (r.I32() != GrappleSaveBytes || r.I32() != 65) return;
  StrategyBlockName name;
  r.Raw(name.bytes, sizeof name.bytes);
  GrappleState saved = Grapple;
  saved.Anchored = r.I32() ? 1 : 0;
  saved.Active = r.I32() ? 1 : 0;
  saved.Slack = r.I32();
  saved.Anchor = r.Vec();
  saved.LaunchOrientation = SaveRead_Matrix(r);
  DynBlock image;
  if (!DynBlock_ReadImage(r, &image) || !r.Ok()) return;
  // The saved dynamics go over a new hook's; without one there is nothing to restore.
  DisplayBlock* hook = Grapple_Launch();
  if (!hook) return;
  saved.Hook = hook;
  Grapple = saved;
  StrategyBlock* sb = hook->Strategy;
  sb->Name = name;
  image.Reports = sb->DynPtr->Reports;
  *sb->DynPtr = image;
  Dynamics_CopyToDisplay(sb);
}

const BehaviourFunctions GrappleBehaviour = {
    .Frame = Grapple_Frame,
    .Save = Grapple_Save,
    .Load = Grapple_Load,
};
