#include "engine/shapelist.h"

shapeheader** MainShapeList;
int MainShapeListCapacity;

int ShapeList_Init() {
  // stand-in
  return 14;
}

void ReleaseLevelImages() {
  // stand-in
}
