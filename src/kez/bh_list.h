#pragma once
// The behaviour list and the objects made from it.

// One strategy block for every behaviour entry allowed at the difficulty.
void CreateBehaviourObjects();
// Frees the behaviour list of the level.
void DeallocateBehaviourList();
