#include "kez/bh_list.h"

void CreateBehaviourObjects() {
  // stand-in
}

void DeallocateBehaviourList() {
  // stand-in
}
