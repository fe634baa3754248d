#pragma once
// The main shape list and the level image table.

struct shapeheader;

extern shapeheader** MainShapeList;
extern int MainShapeListCapacity;

// Creates the list once (750 slots, 14 built-in shapes); answers 14, the
// first slot for loaded shapes.
int ShapeList_Init();
void ReleaseLevelImages();
