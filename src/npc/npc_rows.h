#pragma once
// The NPC kinds' rows of the behaviour dispatch hub.

struct BehaviourFunctions;

// Fills the rows of types 4..10, 21 and 62.
void Npc_FillBehaviourRows(BehaviourFunctions* table);
