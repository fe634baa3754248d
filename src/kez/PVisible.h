#pragma once
// Near/far switching, the containing module and object queries.
#include "win95/fixed.h"

struct Module;

// Near/far set-up of every object at level start, and the per-frame switch.
void ObjectVisibility_InitAll();
void ObjectVisibility_UpdateAll();
// The module whose box holds the point: the hint, the modules of the hint's
// visibility list, then every module of the current map; then the same again
// with every box grown by 50 units. Null when none holds it.
Module* Module_FindContaining(const Vector* point, Module* hint);
