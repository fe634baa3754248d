#pragma once
// Projectile behaviours and their behaviour data.
#include <cstdint>

#include "kez/hmodel.h"
#include "win95/fixed.h"

// SpearData::Flags.
enum : uint32_t { SpearFlag_Stuck = 0x1 };

// The behaviour data of type 32: a flying or stuck spear, or a model piece
// impaled by one.
struct SpearData {
  Fixed Timer;  // seconds left
  Matrix Orientation;
  Vector TipOffset;  // the struck point minus the piece's position
  HModelController Model;  // an impaled piece's model
  int32_t Android;     // the piece's, picks its blood kind
  int32_t SourceType;  // behaviour type of the creature the piece came from
  int32_t SourceKind;  // that creature's kind
  int32_t Impaled;
  uint32_t Flags;
};
