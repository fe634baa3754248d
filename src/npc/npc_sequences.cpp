#include "npc/npc_sequences.h"

const DeathSequence* DeathSequence_FindByCode(int32_t code) {
  // stand-in: the tables come with the NPCs.
  return nullptr;
}
