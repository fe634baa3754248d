#include "kez/win95/objsetup.h"

void SetupPlacedObject(Object_Chunk* object, int shapeIndex) {
  // stand-in
}

void SetupVirtualObjects() {
  // stand-in
}

void SetupGenerators() {
  // stand-in
}
