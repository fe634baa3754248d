#pragma once
// OpenGL set-up: the table of GL entry points, the game's shader program,
// the renderer's default state and the multisample render target.
//
// Every GL function the program uses beyond the seven basic ones
// (glClearColor, glClear, glEnable, glDepthMask, glViewport, glGetIntegerv,
// glGetString, which are linked from the system library as well) is
// reached through the table `GL`, fetched by name once the context exists.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// The required entry points, in the order they are fetched and checked.
// 1.1 functions have no pointer typedef of their own: take the prototype's.
#define KEZ_GL_REQUIRED(X)                                      \
  X(decltype(&::glAlphaFunc), glAlphaFunc)                      \
  X(decltype(&::glBindTexture), glBindTexture)                  \
  X(decltype(&::glBlendFunc), glBlendFunc)                      \
  X(decltype(&::glClear), glClear)                              \
  X(decltype(&::glClearColor), glClearColor)                    \
  X(decltype(&::glColor4f), glColor4f)                          \
  X(decltype(&::glColorPointer), glColorPointer)                \
  X(decltype(&::glCullFace), glCullFace)                        \
  X(decltype(&::glDeleteTextures), glDeleteTextures)            \
  X(decltype(&::glDepthFunc), glDepthFunc)                      \
  X(decltype(&::glDepthMask), glDepthMask)                      \
  X(decltype(&::glDepthRange), glDepthRange)                    \
  X(decltype(&::glDisable), glDisable)                          \
  X(decltype(&::glDisableClientState), glDisableClientState)    \
  X(decltype(&::glDrawElements), glDrawElements)                \
  X(decltype(&::glEnable), glEnable)                            \
  X(decltype(&::glEnableClientState), glEnableClientState)      \
  X(decltype(&::glFrontFace), glFrontFace)                      \
  X(decltype(&::glGenTextures), glGenTextures)                  \
  X(decltype(&::glGetError), glGetError)                        \
  X(decltype(&::glGetFloatv), glGetFloatv)                      \
  X(decltype(&::glGetIntegerv), glGetIntegerv)                  \
  X(decltype(&::glGetString), glGetString)                      \
  X(decltype(&::glGetTexParameterfv), glGetTexParameterfv)      \
  X(decltype(&::glHint), glHint)                                \
  X(decltype(&::glPixelStorei), glPixelStorei)                  \
  X(decltype(&::glPolygonOffset), glPolygonOffset)              \
  X(decltype(&::glReadPixels), glReadPixels)                    \
  X(decltype(&::glShadeModel), glShadeModel)                    \
  X(decltype(&::glTexCoordPointer), glTexCoordPointer)          \
  X(decltype(&::glTexEnvf), glTexEnvf)                          \
  X(decltype(&::glTexEnvfv), glTexEnvfv)                        \
  X(decltype(&::glTexEnvi), glTexEnvi)                          \
  X(decltype(&::glTexImage2D), glTexImage2D)                    \
  X(decltype(&::glTexParameterf), glTexParameterf)              \
  X(decltype(&::glTexParameteri), glTexParameteri)              \
  X(decltype(&::glTexSubImage2D), glTexSubImage2D)              \
  X(decltype(&::glVertexPointer), glVertexPointer)              \
  X(decltype(&::glViewport), glViewport)

// The optional entry points. The third column says what a missing one
// becomes: null when callers test for it (framebuffer objects, mipmap
// generation); a harmless no-op when callers use it unconditionally (the
// shader program and its attributes), so a context without them draws
// nothing rather than crashing; a quiet no-op where leaving it out changes
// nothing (vertex-array objects, absent from plain 2.1).
#define KEZ_GL_OPTIONAL(X)                                                              \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture, NoOp)                                      \
  X(PFNGLATTACHSHADERPROC, glAttachShader, NoOp)                                        \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation, NoOp)                            \
  X(PFNGLBINDBUFFERPROC, glBindBuffer, NoOp)                                            \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, Null)                                  \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer, Null)                                \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray, NoOpQuiet)                              \
  X(PFNGLBUFFERDATAPROC, glBufferData, Null)                                            \
  X(PFNGLCOMPILESHADERPROC, glCompileShader, NoOp)                                      \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram, NoOp)                                      \
  X(PFNGLCREATESHADERPROC, glCreateShader, NoOp)                                        \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, Null)                            \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers, Null)                          \
  X(PFNGLDELETESHADERPROC, glDeleteShader, NoOp)                                        \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray, NoOp)                \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray, NoOp)                  \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer, Null)                  \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, Null)                        \
  X(PFNGLGENBUFFERSPROC, glGenBuffers, Null)                                            \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, Null)                                  \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers, Null)                                \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap, Null)                                    \
  X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation, NoOp)                              \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog, NoOp)                              \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv, NoOp)                                        \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog, NoOp)                                \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv, NoOp)                                          \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation, NoOp)                            \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram, NoOp)                                          \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage, Null)                          \
  X(PFNGLSHADERSOURCEPROC, glShaderSource, NoOp)                                        \
  X(PFNGLUNIFORM1IPROC, glUniform1i, NoOp)                                              \
  X(PFNGLUNIFORM2FPROC, glUniform2f, NoOp)                                              \
  X(PFNGLUSEPROGRAMPROC, glUseProgram, NoOp)                                            \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer, NoOp)                          \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, NoOp)                                      \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays, Null)                                  \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays, Null)                            \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers, Null)                                      \
  X(PFNGLUNIFORM1FPROC, glUniform1f, NoOp)                                              \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv, NoOp)                                \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus, Null)                    \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer, Null)                                  \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample, Null)

#define KEZ_GL_SLOT(type, name, ...) type name;
struct GLEntryPoints {
  KEZ_GL_REQUIRED(KEZ_GL_SLOT)
  KEZ_GL_OPTIONAL(KEZ_GL_SLOT)
};
#undef KEZ_GL_SLOT

extern GLEntryPoints GL;

// 1 when the context offers "GL_EXT_texture_filter_anisotropic".
extern int AnisotropicFilteringAvailable;
// 1 on Mesa's llvmpipe, whose anisotropic sampling into a multisample
// target can spin without end on a wall seen nearly edge-on (a sliver a
// fraction of a pixel wide spanning a long depth): while multisampling is
// on, textures there filter without anisotropy.
extern int AnisotropyStallsMultisample;
// 1 when every entry point of the shader programs was found (the game and
// the menu presentation need them to draw anything).
extern int GLShadersAvailable;

// How entry points are looked up by name; null restores the windowing
// library's. Tests put a table of their own here.
typedef void* (*GLProcAddressFunction)(const char* name);
void GL_SetProcAddressFunction(GLProcAddressFunction lookup);

// With load 0, points the required entry points at functions that do
// nothing (no context: stray calls are harmless) and empties the optional
// ones; otherwise fetches all of them from the current context and ends
// the program when a required one is missing.
void GL_LoadEntryPoints(int load);
// Whether `name` stands in the space-separated list `extensions` as a
// whole word.
bool GL_ExtensionListed(const char* extensions, const char* name);

// The game program: its GL name, attribute and uniform locations (-1 until
// linked) and the values of the two offsets it is built with.
struct GameProgramState {
  GLuint Program;
  GLint aPos, aUV, aColor;
  GLint uSpecularPass, uClipOffset, uRigZBias, uTex, uNoTexture;
  float ClipOffset[2];
  float RigZBias;
};
extern GameProgramState GameProgram;

// Compiles one shader into *shader (named also when the compile fails);
// false with the driver's log (up to logSize bytes) in log on failure.
bool GL_CompileShader(GLenum type, const char* source, GLuint* shader, char* log, int logSize);
// Links a program; false with the driver's log in log on failure.
bool GL_LinkProgram(GLuint program, char* log, int logSize);

// Compiles one shader of the game program (type: a GL shader type) and
// answers its name, also when the compile failed (the failure is printed).
GLuint Render_CompileShader(GLenum type, const char* source);
// Builds the game's shader program.
void Render_InitGameShader();
// The renderer's default state, after every video-mode change.
void Render_InitDefaultState();
// Re-establishes the game program after the menu surface was drawn.
void Render_RestoreGameProgram();
// The program, the batch's arrays, texture unit 0, the configured filter
// and no bound texture: the state every frame starts from.
void Render_UseGameProgramForFrame();

// The multisample render target.
struct MSAATargetState {
  GLuint Framebuffer;
  GLuint ColourBuffer;
  GLuint DepthStencilBuffer;
  int32_t WindowWidth, WindowHeight;  // from Render_SetMSAASize
  int32_t BuiltWidth, BuiltHeight;    // 0 when none is built
  int32_t BuiltRequest;               // -1 when none is built
  int32_t MaxSamples;                 // -1 until queried (once per run)
  int32_t Failed;                     // sticky for the run
  int32_t Active;                     // this frame draws into the target
};
extern MSAATargetState MSAATarget;

// The window's size in pixels, for the multisample target.
void Render_SetMSAASize(int width, int height);
// Builds (or rebuilds) the target when needed, binds and clears it; called
// at the end of Render_BeginFrame.
void Render_SetupMSAATarget();
// Resolves the multisample target into the window's framebuffer.
void Render_ResolveMSAA();
// Leaves the multisample target without resolving it.
void Render_BindDefaultFramebuffer();
void Render_DeleteMSAATarget();
// Forgets the target and its failure (a new context); tests use it too.
void Render_ResetMSAATarget();
