#pragma once
// Projectile objects and their behaviour data.
#include <cstdint>

#include "kez/hmodel.h"
#include "win95/fixed.h"

// SpearData flags.
enum : uint32_t { SpearFlag_Stuck = 0x1 };

// The behaviour data of behaviour type 32: a spear stuck in the scenery, or
// a model piece impaled by one.
struct SpearData {
  Fixed Timer;  // seconds left
  Matrix Orientation;
  Vector TipOffset;  // the struck point minus the piece's position
  HModelController Model;  // of an impaled piece
  int32_t Android;
  int32_t SourceType;  // behaviour type of the creature the piece came from
  int32_t SourceKind;
  int32_t Impaled;
  uint32_t Flags;
};
