#pragma once
// Display-block, light-block and texture-animation pools.
#include "win95/fixed.h"

struct DisplayBlock;
struct Module;
struct StrategyBlock;
struct TxAnimBlock;

// The local player's display block (made with the map objects).
extern DisplayBlock* PlayerDisplayBlock;
// The number of display blocks in use (at most 750).
extern int NumActiveDisplayBlocks;

// Builds the engine pools at program start.
void InitialiseRenderer();
// 0, or -1 for a null block or one that is not active.
int DisplayBlock_Free(DisplayBlock* block);

// The strategy block a display block belongs to, or null.
StrategyBlock* DisplayBlock_StrategyBlock(const DisplayBlock* block);
void DisplayBlock_SetStrategyBlock(DisplayBlock* block, StrategyBlock* sb);
// The module whose room the block draws, or null for an object's block.
void DisplayBlock_SetOwningModule(DisplayBlock* block, Module* module);
void DisplayBlock_SetShape(DisplayBlock* block, int shapeIndex);
Vector DisplayBlock_Position(const DisplayBlock* block);
// Sets the block's position, angles and orientation matrix; a null argument
// leaves that field as it is.
void DisplayBlock_Place(DisplayBlock* block, const Vector* position, const Euler* angles, const Matrix* orientation);

// The block's texture-animation list (the first TxAnimBlock), and setting it.
TxAnimBlock* DisplayBlock_TxAnimList(const DisplayBlock* block);
void DisplayBlock_SetTxAnimList(DisplayBlock* block, TxAnimBlock* list);
// A list of texture-animation blocks, one for every polygon of the shape
// that carries the animated-texture flag, each filled from its sequence;
// null when there is none. The caller owns the list.
TxAnimBlock* TxAnim_MakeShapeList(int shapeIndex);
// Gives every block of a list back to the pool.
void TxAnim_FreeList(TxAnimBlock* list);
