#pragma once
// The batch renderer: one CPU triangle batch per texture and blend mode.

void Render_ClearDepth();
void Render_BeginFrame();
void Render_EndFrame();
