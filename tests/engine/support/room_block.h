#pragma once
// A test shape standing as a room: a display block of the module showing
// the shape, with its radius and extents, so collision gathers its faces.
#include "engine/dblocks.h"
#include "engine/module.h"
#include "shape_builder.h"

namespace engine_test {

inline DisplayBlock* PlaceAsRoom(TestShape& shape, Module* module) {
  DisplayBlock* block = DisplayBlock_Alloc();
  if (!block) return nullptr;
  shapeheader* h = shape.header();
  block->ShapeIndex = shape.PlaceInShapeList();
  block->ShapeHeader = h;
  block->OwnerModule = module;
  block->Radius = h->Radius;
  block->MaxX = h->MaxX, block->MinX = h->MinX, block->MaxY = h->MaxY;
  block->MinY = h->MinY, block->MaxZ = h->MaxZ, block->MinZ = h->MinZ;
  return block;
}

}  // namespace engine_test
