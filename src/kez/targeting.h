#pragma once
// Targeting and aim points.
#include "win95/fixed.h"

struct DisplayBlock;

// The block's aim point: the world position of its model's "chest" section
// when it has one, else its position.
void Target_PointOfDisplayBlock(const DisplayBlock* block, Vector* out);
