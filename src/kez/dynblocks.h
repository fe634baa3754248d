#pragma once
// Dynamics blocks: the moving or solid state of an object, from a pool of 1000.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

struct CollisionReport;

struct DynBlock {
  Euler Angles;
  Matrix Orientation;
  Euler PrevAngles;
  Matrix PrevOrientation;
  Vector Position;
  Vector PrevPosition;
  Vector Velocity;
  Vector Impulse;
  Vector Spin;
  Vector SpinImpulse;
  CollisionReport* Reports;  // saved as 0
  Vector GravityDirection;
  Fixed SurfaceTimer;
  int32_t AuxValue;
  Fixed Elasticity;
  int32_t Mass;
  int32_t Shape;
  int32_t OrientMode;
  uint32_t Flags;
  int32_t Radius;
  int32_t Remaining;
  Vector Displacement;
  Vector Corners[8];
};
static_assert(sizeof(DynBlock) == 336);
static_assert(offsetof(DynBlock, Reports) == 168);

// Puts all 1000 blocks on the free stack.
void DynBlock_InitPool();
// A copy of template 0..13 from the pool, or null when the pool is empty.
DynBlock* DynBlock_Take(int templateIndex);
// Puts a block back on the free stack.
void DynBlock_Return(DynBlock* block);
