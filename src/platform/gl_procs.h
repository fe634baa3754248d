#pragma once
// OpenGL entry points beyond 1.1 that the window's own drawing needs,
// fetched from the context once it exists. The 1.1 functions are called
// straight from the GL library.
#include <GL/gl.h>
#include <GL/glext.h>

#define KEZ_GL_PROCS(X)                                             \
  X(PFNGLCREATESHADERPROC, glCreateShader)                          \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                          \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                        \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                            \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                  \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                          \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                        \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                          \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)              \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                            \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                          \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                        \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)              \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                              \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                        \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)            \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)    \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)  \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                              \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)

#define KEZ_GL_PROC_FIELD(type, name) type name;
struct WindowGLProcs {
  KEZ_GL_PROCS(KEZ_GL_PROC_FIELD)
};
#undef KEZ_GL_PROC_FIELD

extern WindowGLProcs WindowGL;

// Fetches every entry point from the current context; answers false when a
// required one is missing (glBindVertexArray is optional: GL 2.1 may lack
// vertex-array objects). Clear empties the table.
bool WindowGL_Load();
void WindowGL_Clear();
