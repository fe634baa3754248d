#pragma once
// Shapes from LOF files into the main shape list.

// The next main-shape-list slot the level loader fills (-1 before the
// list is set up) and the number of slots in use.
extern int MainShapeListFirstFree;
extern int MainShapeListUsed;
