#pragma once
// Near/far switching, the containing module and object queries.

#include "win95/fixed.h"

struct Module;

// Near/far set-up of every object at level start, and the per-frame switch.
void ObjectVisibility_InitAll();
void ObjectVisibility_UpdateAll();
// The module that contains the point, searched from the hint; null when none does.
Module* Module_FindContaining(const Vector* point, Module* hint);
