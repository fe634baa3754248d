#pragma once
// Model surgery: severing sections, detaching them, shape-set swaps.
#include "win95/fixed.h"

struct HModelSection;
struct StrategyBlock;

// Severs sections below section at random: each whose 16-bit draw of the
// second generator is below chance (out of 65536) becomes debris.
void HModel_SeverRandomSections(StrategyBlock* object, HModelSection* section, Fixed chance);
// Zeroes the health of sections below section at random, without severing.
void HModel_ZeroRandomHealth(HModelSection* section, Fixed chance);
