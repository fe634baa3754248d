/*
 * Fills, checks and empties the one table of OpenGL entry points behind the window's own drawing;
 * loading needs a current context and fetches every slot before testing them.
 */
#include "platform/gl_procs.h"

#include <cstring>

#include "platform/sdl_layer.h"

WindowGLProcs WindowGL;

bool WindowGL_Load() {
  bool ok = true;
#define KEZ_GL_PROC_LOAD(type, name) WindowGL.name = reinterpret_cast<type>(Sdl_GL_GetProcAddress(#name));
  KEZ_GL_PROCS(KEZ_GL_PROC_LOAD)
#undef KEZ_GL_PROC_LOAD
#define KEZ_GL_PROC_CHECK(type, name) \
  ok = ok && (WindowGL.name != nullptr || std::strcmp(#name, "glBindVertexArray") == 0);
  KEZ_GL_PROCS(KEZ_GL_PROC_CHECK)
#undef KEZ_GL_PROC_CHECK
  return ok;
}

void WindowGL_Clear() { WindowGL = WindowGLProcs(); }
