#pragma once
// Dynamics blocks and the extents table.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

struct CollisionReport;
struct StrategyBlock;

// DynBlock collision shapes.
enum : int32_t {
  DynShape_None = 0,
  DynShape_OwnerBox = 1,
  DynShape_Sphere = 2,
  DynShape_Box = 3,
  DynShape_OrientedBox = 4,
};

// DynBlock flags.
enum : uint32_t {
  DynFlag_Gravity = 0x1,
  DynFlag_WorldGravity = 0x2,
  DynFlag_UntilContact = 0x4,
  DynFlag_StepUp = 0x8,
  DynFlag_Frozen = 0x10,
  DynFlag_Pusher = 0x20,
  DynFlag_NotProcessed = 0x40,
  DynFlag_IgnoreOwnType = 0x80,
  DynFlag_IgnorePlayer = 0x100,
  DynFlag_KeepDisplacement = 0x200,
  DynFlag_SceneryOnly = 0x400,
  DynFlag_OnGround = 0x800,
  DynFlag_OnFlatGround = 0x1000,
  DynFlag_StandUp = 0x2000,
  DynFlag_FloatingOnWater = 0x4000,  // set by the water surface: bobs on its ripples
  DynFlag_Pickup = 0x8000,
  DynFlag_NoMomentum = 0x10000,
  DynFlag_PassHidden = 0x20000,
};

// The dynamics of a moving or solid object. Save games keep its image with
// the pointer written as 0.
struct DynBlock {
  Euler Angles;
  Matrix Orientation;  // its second row is the object's own down
  Euler PrevAngles;
  Matrix PrevOrientation;
  Vector Position;
  Vector PrevPosition;
  Vector Velocity;  // set by the owner each frame, world units per second
  Vector Impulse;   // kept by the dynamics
  Vector Spin;      // Angle rates per second
  Vector SpinImpulse;
  CollisionReport* Reports;  // this frame's contacts
  Vector GravityDirection;
  Fixed SurfaceTimer;
  int32_t AuxValue;
  Fixed Elasticity;
  int32_t Mass;
  int32_t Shape;
  int32_t OrientMode;
  uint32_t Flags;
  int32_t Radius;
  int32_t Remaining;  // displacement still to make this frame, at most 8192
  Vector Displacement;
  Vector Corners[8];  // corner k: minimum x when k & 4, minimum y when k & 2, minimum z when k & 1
};
static_assert(sizeof(DynBlock) == 336 && offsetof(DynBlock, Reports) == 168);

// A row of the extents table, relative to the object's position.
struct ObjectExtentsRow {
  int32_t HalfWidth;
  int32_t Bottom;
  int32_t StandingTop;
  int32_t CrouchingTop;
};

// Rows of CharacterExtents.
enum : int {
  Extents_Marine,
  Extents_Vorrak,
  Extents_Ozrak,
  Extents_Mekrax,
  Extents_Type11,
  Extents_Clutcher,
  Extents_Queen,
  Extents_Corpse,
  NumExtentsRows,
};
extern const ObjectExtentsRow CharacterExtents[NumExtentsRows];

constexpr int MaxDynBlocks = 1000;
constexpr int NumDynBlockTemplates = 14;

// Template roles.
enum : int {
  DynTemplate_Player,
  DynTemplate_SurfaceWalker,
  DynTemplate_Bouncing,
  DynTemplate_Projectile,
  DynTemplate_DebrisNoCollision,
  DynTemplate_Static,
  DynTemplate_HeavyStatic,
  DynTemplate_Pickup,
  DynTemplate_Npc,
  DynTemplate_Spare,
  DynTemplate_Pusher,
  DynTemplate_LightDebris,
  DynTemplate_UpwardGravity,
  DynTemplate_FrozenRemote,
};
extern const DynBlock DynBlockTemplate[NumDynBlockTemplates];

// Puts all 1000 blocks on the free stack.
void DynBlock_InitPool();
// A copy of template 0..13 from the pool, or null when the pool is empty
// (or the index names no template).
DynBlock* DynBlock_Take(int templateIndex);
// Puts a block back on the free stack; a block already free, null or one
// not of the pool is ignored.
void DynBlock_Return(DynBlock* block);
// Blocks on the free stack.
int DynBlock_FreeCount();

// Radius and world box from the object's kind.
void Dynamics_SetObjectExtents(StrategyBlock* sb);
// Turns the block by its spin for one frame.
void Dynamics_ApplySpin(DynBlock* block);
// Position and orientation into the object's display block.
void Dynamics_CopyToDisplay(StrategyBlock* sb);
// The eight corners of a box from its extremes, by the corner rule.
void DynBlock_SetCorners(DynBlock* block, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, int32_t minZ,
                         int32_t maxZ);

class SaveWriter;
class SaveReader;
// The 336-byte save image of a block: the fields in order, little-endian,
// the contact list (+168) and the last four bytes written as 0.
constexpr int DynBlockImageBytes = 336;
void DynBlock_WriteImage(SaveWriter& w, const DynBlock& block);
// Reads an image into *out (its contact list null). False, and *out
// untouched, when the shape (0..4) or orientation mode (0..2) is out of
// range or the bytes run out.
bool DynBlock_ReadImage(SaveReader& r, DynBlock* out);
