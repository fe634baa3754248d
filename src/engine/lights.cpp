#include "engine/lights.h"

Fixed LightScale = 65536;

void Lights_RemoveTransient() {
  // stand-in
}

void Light_AddObjectEffect(DisplayBlock* block, int effectKind) {
  // stand-in
}

void LightElement_New(const Vector* point, int kind) {
  // stand-in
}

void LightElements_Clear() {
  // stand-in
}

void LightElements_Save() {
  // stand-in
}

void LightElements_Load(const uint8_t* block) {
  // stand-in
}
