#pragma once
// Debris, fragments and floating props.

struct MapBlock;

// The shape of that name (map-block type 0) into a template; -1 when no shape has the name.
void ObjectTemplate_SetShapeByName(MapBlock* description, const char* shapeName);
// At level start and restart.
void FloatingProp_CreateForLevel();
