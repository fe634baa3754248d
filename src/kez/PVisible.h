#pragma once
// Near/far switching of objects and containment of points in modules.
#include "win95/fixed.h"

struct Module;

// The module whose box holds the point: the hint, the modules of the hint's
// visibility list, then every module of the current map; then the same again
// with every box grown by 50 units. Null when none holds it.
Module* Module_FindContaining(const Vector* point, Module* hint);
// The near/far switch of every managed active object.
void ObjectVisibility_UpdateAll();
