#pragma once
// Hit locations, bullet and spear hits, area damage.
#include "win95/fixed.h"

// An orientation whose third row is the (unit) direction.
void MakeOrientationFromDirection(const Vector* direction, Matrix* out);
