#pragma once
// Vertex lighting of the polygon pipeline: the object light list, the
// lighting functions and their per-point cache.
#include <cstdint>

#include "win95/fixed.h"

struct ClipVertex;
struct DisplayBlock;
struct LightBlock;

// The ambient light of the last view set-up.
extern Fixed CurrentAmbientLight;
// The factor on the intensity of object and light-element lighting, 1.0 at
// start-up.
extern Fixed LightIntensityScale;
// While non-zero every object is drawn with one fixed lighting function,
// whatever the cheat or vision mode.
extern int32_t ObjectLightingOverride;

// Zeroes every stamp of the vertex-light cache and its counter.
void VertexLightCache_Reset();
// A new object: every cached point result goes stale.
void VertexLightCache_NextObject();

// The lights that reach the current object, each with its position in the
// object's space (at most 100).
constexpr int MaxObjectLights = 100;
extern LightBlock* ObjectLights[MaxObjectLights];
extern int NumObjectLights;
void Light_CollectForObject(const DisplayBlock* block);

// The light level at a world point, 2560..65536.
Fixed Light_LevelAt(const Vector* point);

// Writes the colour and specular bytes (not alpha) of a vertex whose
// position is set; point is its index in the current shape.
typedef void (*VertexLightFunction)(ClipVertex* vertex, int point);
void VertexLight_Standard(ClipVertex* vertex, int point);
void VertexLight_CheatMode8(ClipVertex* vertex, int point);
void VertexLight_CheatMode11(ClipVertex* vertex, int point);
void VertexLight_VisionMode1(ClipVertex* vertex, int point);
void VertexLight_VisionMode2(ClipVertex* vertex, int point);
void VertexLight_VisionMode3(ClipVertex* vertex, int point);
void VertexLight_VisionMode4(ClipVertex* vertex, int point);
void VertexLight_VisionMode5(ClipVertex* vertex, int point);

// The function for the active cheat mode and vision mode; chosen once per
// object, and model sections keep their model's.
VertexLightFunction VertexLight_Choose();
extern VertexLightFunction CurrentVertexLight;
