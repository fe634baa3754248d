#pragma once
// Vertex lighting of the polygon pipeline.

// Zeroes every stamp of the vertex-light cache and its counter.
void VertexLightCache_Reset();
