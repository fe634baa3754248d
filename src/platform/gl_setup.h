#pragma once
// OpenGL set-up, the shader program and multisampling.

// With load 0, points the required entry points at a harmless no-op (no
// context); otherwise fetches them all from the current context.
void GL_LoadEntryPoints(int load);
// Builds the game's shader program.
void Render_InitGameShader();
// The renderer's default state, after every video-mode change.
void Render_InitDefaultState();
// Re-establishes the game program after the menu surface was drawn.
void Render_RestoreGameProgram();
// The window's size in pixels, for the multisample target.
void Render_SetMSAASize(int width, int height);
// Leaves the multisample target without resolving it.
void Render_BindDefaultFramebuffer();
// Resolves the multisample target into the window's framebuffer.
void Render_ResolveMSAA();
