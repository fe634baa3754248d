#include "engine/trails.h"

void Sfx_ReturnBlock(SfxBlock* block) {
  // stand-in: no special-effect blocks are handed out yet.
}

void Sfx_InitPool() {
  // stand-in
}

void TrailSegments_Save() {
  // stand-in
}

void TrailSegments_Load(const uint8_t* block) {
  // stand-in
}

void TimeScale_AutoSlowdown() {
  // stand-in
}

void TrailSegment_AddFromDynamics(const DynBlock* block) {
  // stand-in: no trail segments are kept yet.
}
