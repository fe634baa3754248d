#include "kez/bh_list.h"

void CreateBehaviourObjects() {
  // stand-in
}

void DeallocateBehaviourList() {
  // stand-in
}

void AddToBehaviourList(const char* nameText, const StrategyBlockName& name, int type, void* templ, int shapeIndex,
                        Chunk* locations, int32_t flagWord) {
  // stand-in
}
