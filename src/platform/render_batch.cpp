#include "platform/render_batch.h"

void Render_ClearDepth() {
  // stand-in
}

void Render_BeginFrame() {
  // stand-in
}

void Render_EndFrame() {
  // stand-in
}
