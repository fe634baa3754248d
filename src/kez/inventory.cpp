#include "kez/inventory.h"

void Inventory_FreeSlotLists() {
  // stand-in
}
