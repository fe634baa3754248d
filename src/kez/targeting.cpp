#include "kez/targeting.h"

#include <cstring>

#include "engine/dblocks.h"
#include "kez/hmodel.h"

namespace {

const HModelSection* FindSection(const HModelSection* section, const char* name) {
  for (; section; section = section->NextSibling) {
    const HModelSectionTemplate* t = section->Template;
    if (t && t->SectionName && std::strcmp(t->SectionName, name) == 0) return section;
    if (const HModelSection* found = FindSection(section->FirstChild, name)) return found;
  }
  return nullptr;
}

}  // namespace

void Target_PointOfDisplayBlock(const DisplayBlock* block, Vector* out) {
  // stand-in: the chest section or the block's position; the player's eye rule comes with targeting.
  const HModelSection* chest = block->HModel ? FindSection(block->HModel->SectionRoot, "chest") : nullptr;
  *out = chest ? chest->WorldPosition : block->Position;
}
