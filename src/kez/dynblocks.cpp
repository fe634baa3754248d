/*
 * Hands out dynamics blocks from a fixed pool, gives them their collision boxes, turns them by
 * their spin, passes their pose on to the display block and writes or reads them as a save image.
 * The pool must be initialised first, because until then the free count is zero and every take
 * answers null. A taken block starts as a copy of a template; its owner then sets a position
 * before asking for extents, since the box is built around that position. Spin changes only the
 * orientation and angles, which show on screen once they are copied to the display block.
 */
#include "kez/dynblocks.h"

#include <algorithm>
#include <initializer_list>

#include "engine/dblocks.h"
#include "engine/trails.h"
#include "frontend/cheatmodes.h"
#include "kez/blockgrid.h"
#include "kez/gameflow.h"
#include "kez/player.h"
#include "kez/save_fields.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "npc/npc_access.h"
#include "platform/frametimer.h"

// Y grows downwards, so the tops are negative offsets from the object's position. Rows are picked
// by the Extents_ constants and must stay in their order.
const ObjectExtentsRow CharacterExtents[NumExtentsRows] = {
    {450, 0, -1950, -1200},  // marine
    {450, 0, -2098, -1309},  // Vorrak
    {450, 0, -2033, -900},   // Ozrak
    {450, 0, -2033, -900},   // Mekrax
    {400, 0, -2189, -851},   // behaviour type 11
    {300, 0, -302, 27},      // clutcher
    {1300, 0, -4000, -867},  // queen
    {700, 0, -200, -200},    // corpse
};

namespace {

// Matrix entries are 16.16 fixed point, so 65536 stands for 1.
constexpr Matrix Identity = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
constexpr Matrix Zero = {};
constexpr Vector Down = {0, 65536, 0};

// Fields not set here stay zero. Without identity both orientations are zero matrices, so the
// block has no usable rotation until one is written.
constexpr DynBlock Template(bool identity, Vector gravity, int32_t aux, Fixed elasticity, int32_t mass, int32_t shape,
                            int32_t orientMode, uint32_t flags) {
  DynBlock b{};
  b.Orientation = identity ? Identity : Zero;
  b.PrevOrientation = b.Orientation;
  b.GravityDirection = gravity;
  b.AuxValue = aux;
  b.Elasticity = elasticity;
  b.Mass = mass;
  b.Shape = shape;
  b.OrientMode = orientMode;
  b.Flags = flags;
  return b;
}

DynBlock Pool[MaxDynBlocks];
// The free blocks are the entries below FreeCount; whatever lies above is stale. OnFreeStack is
// indexed by a block's place in Pool, not by its place in this stack.
DynBlock* FreeStack[MaxDynBlocks];
bool OnFreeStack[MaxDynBlocks];
int FreeCount;

}  // namespace

// Callers choose a row by its index, so moving a row changes what existing callers get.
const DynBlock DynBlockTemplate[NumDynBlockTemplates] = {
    Template(false, Down, 0, 0, 160, 3, 0, 0xB),             // player
    Template(false, Down, 1, 0, 100, 3, 1, 0x9),             // surface-walking creature
    Template(false, {}, 0, 16384, 20, 3, 2, 0x103),          // bouncing thrown object
    Template(false, {}, 0, 65536, 40, 3, 0, 0x104),          // projectile
    Template(true, {}, 0, 0, 30, 0, 0, 0x403),               // debris without collision
    Template(true, {}, 0, 0, 100, 3, 0, 0x13),               // static object
    Template(true, {}, 1, 16384, 65536, 3, 2, 0x10003),      // heavy static object
    Template(true, {}, 0, 16384, 20, 3, 2, 0x8002),          // pickup
    Template(false, Down, 1, 0, 160, 3, 0, 0xB),             // NPC
    Template(false, Down, 1, 0, 160, 1, 0, 0x1B),            // spare
    Template(true, {}, 0, 0, 1, 3, 0, 0x226),                // lift or platform
    Template(true, {}, 0, 0, 1, 3, 0, 0x483),                // light debris
    Template(true, {0, -65536, 0}, 0, 0, 1, 0, 0, 0x1),      // upward gravity
    Template(true, {}, 0, 0, 100, 3, 0, 0x43),               // frozen remote object
};

// Filled backwards so that the first take yields Pool[0]. Every block counts as free afterwards,
// even one that still has an owner.
void DynBlock_InitPool() {
  for (int i = 0; i < MaxDynBlocks; ++i) {
    FreeStack[i] = &Pool[MaxDynBlocks - 1 - i];
    OnFreeStack[i] = true;
  }
  FreeCount = MaxDynBlocks;
}

// Null when the pool is empty or the index is out of range. The template overwrites the whole
// block, so nothing of the previous owner survives.
DynBlock* DynBlock_Take(int templateIndex) {
  if (FreeCount == 0 || templateIndex < 0 || templateIndex >= NumDynBlockTemplates) return nullptr;
  DynBlock* block = FreeStack[--FreeCount];
  OnFreeStack[block - Pool] = false;
  *block = DynBlockTemplate[templateIndex];
  return block;
}

// Null and pointers outside the pool are ignored too. The block returned last is the next one
// taken.
void DynBlock_Return(DynBlock* block) {
  // A second return of one block would let two owners share it later.
  if (!block || block < Pool || block >= Pool + MaxDynBlocks || OnFreeStack[block - Pool]) return;
  OnFreeStack[block - Pool] = true;
  FreeStack[FreeCount++] = block;
}

int DynBlock_FreeCount() { return FreeCount; }

// A set bit in the corner index picks the minimum: 4 for x, 2 for y, 1 for z. Corner 0 is thus all
// maxima, corner 7 all minima, and corner 5 is (minX, maxY, minZ). The mover grid takes its box
// from corners 0 and 7 and tests the others against this rule.
void DynBlock_SetCorners(DynBlock* block, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, int32_t minZ,
                         int32_t maxZ) {
  for (int k = 0; k < 8; ++k)
    block->Corners[k] = {(k & 4) ? minX : maxX, (k & 2) ? minY : maxY, (k & 1) ? minZ : maxZ};
}

void Dynamics_SetObjectExtents(StrategyBlock* sb) {
  DynBlock* dyn = sb->DynPtr;
  DisplayBlock* display = sb->DisplayPtr;
  dyn->Radius = 0;
  // Stays negative for objects without a row in the table, which then take their box from the
  // display block.
  int row = -1;
  bool crouching = false;
  auto setBoundingRadius = [display](int32_t r) {
    if (display) display->Radius = r;
  };
  switch (sb->BehaviourType) {
    case 1:
      row = Kez.PlayerSpecies == 1 ? Extents_Vorrak : Kez.PlayerSpecies == 2 ? Extents_Ozrak : Extents_Marine;
      crouching = PlayerStatusPtr && PlayerStatusPtr->Crouched;
      dyn->Radius = CharacterExtents[row].HalfWidth;
      break;
    case 4:
      row = Extents_Ozrak;
      dyn->Radius = CharacterExtents[row].HalfWidth;
      setBoundingRadius(2000);
      break;
    case 5: row = Extents_Queen; break;
    case 6:
      row = Extents_Clutcher;
      dyn->Radius = 300;
      break;
    case 7:
      row = Extents_Vorrak;
      setBoundingRadius(2000);
      break;
    case 8: row = Extents_Mekrax; break;
    case 9:
      row = Extents_Marine;
      setBoundingRadius(2000);
      break;
    case 10: row = Extents_Marine; break;
    case 11: row = Extents_Type11; break;
    case 40: {
      // A ghost keeps the standing box: the owner's crouch is not sent.
      const NetGhostData* ghost = (const NetGhostData*)sb->DataPtr;
      // A kind that matches none of the branches below leaves the row unset, so that ghost gets
      // the display block's box.
      const int32_t kind = ghost ? ghost->Kind : 0;
      if (kind == GhostKind_Marine || kind == GhostKind_Corpse) {
        row = Extents_Marine;
        setBoundingRadius(700);
      } else if (kind == GhostKind_Vorrak) {
        row = Extents_Vorrak;
        setBoundingRadius(700);
      } else if (kind == GhostKind_Ozrak || kind == GhostKind_Creature) {
        row = Extents_Ozrak;
        dyn->Radius = 450;
        setBoundingRadius(kind == GhostKind_Ozrak ? 700 : 2000);
      }
      break;
    }
    case 57:
      row = Extents_Corpse;
      setBoundingRadius(700);
      break;
    default: break;
  }
  const Vector& p = dyn->Position;
  if (row < 0) {
    // Each side reaches at least 25 units from the position: a MaxX of 10 becomes 25, while a MinX
    // of -300 stays. Without a display block the result is a cube 50 units wide.
    int32_t maxX = 25, minX = -25, maxY = 25, minY = -25, maxZ = 25, minZ = -25;
    if (display) {
      maxX = std::max(display->MaxX, 25), minX = std::min(display->MinX, -25);
      maxY = std::max(display->MaxY, 25), minY = std::min(display->MinY, -25);
      maxZ = std::max(display->MaxZ, 25), minZ = std::min(display->MinZ, -25);
    }
    DynBlock_SetCorners(dyn, p.x + minX, p.x + maxX, p.y + minY, p.y + maxY, p.z + minZ, p.z + maxZ);
    return;
  }
  // An Ozrak, a Vorrak or a human NPC crouches by its own flag.
  if (sb->BehaviourType != 1) crouching = Npc_IsCrouched(sb);
  const ObjectExtentsRow& r = CharacterExtents[row];
  // Only the top changes with crouching; the bottom stays put. A marine at y 0 spans -1950 to 0
  // standing and -1200 to 0 crouched.
  const int32_t top = crouching ? r.CrouchingTop : r.StandingTop;
  DynBlock_SetCorners(dyn, p.x - r.HalfWidth, p.x + r.HalfWidth, p.y + top, p.y + r.Bottom, p.z - r.HalfWidth,
                      p.z + r.HalfWidth);
}

void Dynamics_ApplySpin(DynBlock* block) {
  // Spin is scaled by the frame's 16.16 time and wrapped to 4096 steps a turn: a spin of 1024 over
  // a FrameTime of 32768 gives 512, an eighth of a turn. The mask also brings negative steps into
  // range, so -10 becomes 4086.
  Euler e = {(int32_t)(((int64_t)block->Spin.x * FrameTime) >> 16) & 4095,
             (int32_t)(((int64_t)block->Spin.y * FrameTime) >> 16) & 4095,
             (int32_t)(((int64_t)block->Spin.z * FrameTime) >> 16) & 4095};
  Matrix turn;
  Matrix_FromEuler(&e, &turn);
  Matrix_Transpose(&turn);
  Matrix_Multiply(&block->Orientation, &turn, &block->Orientation);
  // The angles are derived again from the matrix so that the two keep describing the same pose.
  Matrix_ToEuler(&block->Orientation, &block->Angles);
}

void Dynamics_CopyToDisplay(StrategyBlock* sb) {
  DynBlock* dyn = sb->DynPtr;
  if (DisplayBlock* display = sb->DisplayPtr) {
    const Matrix& m = dyn->Orientation;
    // Tilts the model about a point Radius above the position instead of about the position
    // itself. Upright, m22 is 65536 and the two y terms cancel; upside down with a radius of 300,
    // the model's origin lands 600 above the position. A radius of 0 gives the plain position.
    display->Position = {dyn->Position.x + (int32_t)(((int64_t)dyn->Radius * m.m21) >> 16),
                         dyn->Position.y + (int32_t)(((int64_t)dyn->Radius * m.m22) >> 16) - dyn->Radius,
                         dyn->Position.z + (int32_t)(((int64_t)dyn->Radius * m.m23) >> 16)};
    display->Orientation = m;
    display->Angles = dyn->Angles;
    BlockGrid_Moved(display);
    if (ActiveCheatMode == 17 && sb->BehaviourType == 4) TrailSegment_AddFromDynamics(dyn);
  }
  // Done even without a display block, so the previous orientation always catches up here.
  dyn->PrevOrientation = dyn->Orientation;
}

// ----------------------------------------------------------- the save image

void DynBlock_WriteImage(SaveWriter& w, const DynBlock& d) {
  // The order and widths of these fields are the format: DynBlock_ReadImage has to take them back
  // in the same sequence.
  SaveWrite_Euler(w, d.Angles);
  SaveWrite_Matrix(w, d.Orientation);
  SaveWrite_Euler(w, d.PrevAngles);
  SaveWrite_Matrix(w, d.PrevOrientation);
  for (const Vector* v : {&d.Position, &d.PrevPosition, &d.Velocity, &d.Impulse, &d.Spin, &d.SpinImpulse}) w.Vec(*v);
  // The list is made of pointers, which mean nothing in a later run, so zeros hold its place and
  // reading starts with an empty list.
  w.Zero(8);  // the contact list
  w.Vec(d.GravityDirection);
  for (int32_t v : {d.SurfaceTimer, d.AuxValue, d.Elasticity, d.Mass, d.Shape, d.OrientMode}) w.I32(v);
  w.U32(d.Flags);
  w.I32(d.Radius);
  w.I32(d.Remaining);
  w.Vec(d.Displacement);
  for (const Vector& c : d.Corners) w.Vec(c);
  w.Zero(4);
}

bool DynBlock_ReadImage(SaveReader& r, DynBlock* out) {
  // Read into a local block, so a failed read leaves the caller's block untouched.
  DynBlock d{};
  d.Angles = SaveRead_Euler(r);
  d.Orientation = SaveRead_Matrix(r);
  d.PrevAngles = SaveRead_Euler(r);
  d.PrevOrientation = SaveRead_Matrix(r);
  for (Vector* v : {&d.Position, &d.PrevPosition, &d.Velocity, &d.Impulse, &d.Spin, &d.SpinImpulse}) *v = r.Vec();
  r.Skip(8);
  d.Reports = nullptr;
  d.GravityDirection = r.Vec();
  for (int32_t* v : {&d.SurfaceTimer, &d.AuxValue, &d.Elasticity, &d.Mass, &d.Shape, &d.OrientMode}) *v = r.I32();
  d.Flags = r.U32();
  d.Radius = r.I32();
  d.Remaining = r.I32();
  d.Displacement = r.Vec();
  for (Vector& c : d.Corners) c = r.Vec();
  r.Skip(4);
  // Reader errors are checked once, after all fields. Shape and OrientMode must also lie in their
  // known ranges; the other fields are taken as they come.
  if (!r.Ok() || d.Shape < DynShape_None || d.Shape > DynShape_OrientedBox || d.OrientMode < 0 || d.OrientMode > 2)
    return false;
  *out = d;
  return true;
}
