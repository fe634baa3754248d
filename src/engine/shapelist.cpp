#include "engine/shapelist.h"

shapeheader** MainShapeList;
int MainShapeListCapacity;
LevelImageRecord* LevelImages[MaxLevelImages];
int NumLevelImages;

int ShapeList_Init() {
  // stand-in
  return 14;
}

void ReleaseLevelImages() {
  // stand-in
}
