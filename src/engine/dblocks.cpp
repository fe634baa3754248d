#include "engine/dblocks.h"

#include "kez/strategy.h"

DisplayBlock* PlayerDisplayBlock;
int NumActiveDisplayBlocks;

void InitialiseRenderer() {
  // stand-in: the engine's own pools come with their Part.
  StrategyBlock_InitPool();
}

int DisplayBlock_Free(DisplayBlock* block) {
  // stand-in: no display blocks exist yet.
  return -1;
}

StrategyBlock* DisplayBlock_StrategyBlock(const DisplayBlock* block) {
  // stand-in: no display blocks exist yet.
  return nullptr;
}

void DisplayBlock_SetStrategyBlock(DisplayBlock* block, StrategyBlock* sb) {
  // stand-in
}

void DisplayBlock_SetOwningModule(DisplayBlock* block, Module* module) {
  // stand-in
}

void DisplayBlock_SetShape(DisplayBlock* block, int shapeIndex) {
  // stand-in
}

Vector DisplayBlock_Position(const DisplayBlock* block) {
  // stand-in
  return Vector{0, 0, 0};
}

void DisplayBlock_Place(DisplayBlock* block, const Vector* position, const Euler* angles, const Matrix* orientation) {
  // stand-in
}

TxAnimBlock* DisplayBlock_TxAnimList(const DisplayBlock* block) {
  // stand-in
  return nullptr;
}

void DisplayBlock_SetTxAnimList(DisplayBlock* block, TxAnimBlock* list) {
  // stand-in
}

TxAnimBlock* TxAnim_MakeShapeList(int shapeIndex) {
  // stand-in: no shapes carry animation headers yet.
  return nullptr;
}

void TxAnim_FreeList(TxAnimBlock* list) {
  // stand-in
}
