#include "engine/primitives.h"

void StarField_Init() {
  // stand-in
}

void RenderStarField() {
  // stand-in
}

void RenderSkyLayers() {
  // stand-in
}
