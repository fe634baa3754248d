#include "engine/emit.h"

ShapePipelineObject CurrentObject;
Vector TransformedVertices[MaxShapePoints];
uint8_t VertexOutcodes[MaxShapePoints];
int32_t CheatModeAlpha;
