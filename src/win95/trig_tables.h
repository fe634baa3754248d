#pragma once
// Sine, cosine, arc and cosecant tables.
#include "win95/fixed.h"

// Fills the cosecant table; called by InitialiseSystem.
void CosecantTable_Build();
