#include "kez/win95/shapeload.h"

int MainShapeListFirstFree = -1;
int MainShapeListUsed = -1;
