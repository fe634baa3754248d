#include "engine/vertexlight.h"

void VertexLightCache_Reset() {
  // stand-in: there is no vertex-light cache yet.
}
