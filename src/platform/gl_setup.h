#pragma once
// OpenGL set-up, the shader program and multisampling.

// Resolves the multisample target into the window's framebuffer.
void Render_ResolveMSAA();
