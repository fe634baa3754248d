#include "platform/gl_setup.h"

void GL_LoadEntryPoints(int load) {
  // stand-in
}

void Render_InitGameShader() {
  // stand-in
}

void Render_InitDefaultState() {
  // stand-in
}

void Render_RestoreGameProgram() {
  // stand-in
}

void Render_SetMSAASize(int width, int height) {
  // stand-in
}

void Render_BindDefaultFramebuffer() {
  // stand-in
}

void Render_ResolveMSAA() {
  // stand-in
}
