/*
 * Fetches the game's OpenGL entry points into one table, builds the shader program that draws its
 * batches, and manages an optional multisample framebuffer. Loading comes first, with a context
 * current, then the program, then the default state, since each step relies on what the one before
 * set up. Setting up the multisample target sends drawing into it; resolving it or binding the
 * default framebuffer ends that. GL, GameProgram, MSAATarget and RenderBatch carry the state
 * between the calls.
 */
#include "platform/gl_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/cheatmodes.h"
#include "platform/render_batch.h"
#include "platform/sdl_layer.h"
#include "platform/window.h"
#include "win95/logfile.h"

int AnisotropicFilteringAvailable;
int AnisotropyStallsMultisample;
int GLShadersAvailable;
// A location of -1 is GL's own answer for a name the program lacks, so SetGameProgramOffsets makes
// no calls before a program is built.
GameProgramState GameProgram = {0, -1, -1, -1, -1, -1, -1, -1, -1, {0, 0}, 0};
// The two -1 values mean that no request has been built and that the driver has not been asked for
// its sample limit.
MSAATargetState MSAATarget = {0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0};

// ------------------------------------------------------------ entry points

namespace {

// A function of the slot's own type that does nothing and answers zero, so
// a stray call through an empty slot is harmless and well-defined.
template <typename F>
struct NoOpFor;
// Takes the pointer type apart into result and arguments, so Call has exactly the slot's
// signature.
template <typename R, typename... A>
struct NoOpFor<R (*)(A...)> {
  // R() is zero for a number, null for a pointer and valid for void, so one body serves these
  // return types.
  static R Call(A...) { return R(); }
};

// What a missing optional entry point becomes (the table's third column).
enum MissingEntryPoint { Null, NoOp, NoOpQuiet };

// NoOp and NoOpQuiet give the same function here; they differ only in GL_LoadEntryPoints, where a
// missing NoOp entry clears GLShadersAvailable.
template <typename F>
constexpr F WithoutContext(MissingEntryPoint missing) {
  return missing == Null ? nullptr : &NoOpFor<F>::Call;
}

void* SdlProcAddress(const char* name) { return Sdl_GL_GetProcAddress(name); }

GLProcAddressFunction ProcAddress = SdlProcAddress;

// Drivers of GL ES lineage offer only the float form; the slot keeps the
// double signature and converts.
PFNGLDEPTHRANGEFPROC DepthRangeFloat;
void DepthRangeThroughFloat(GLclampd nearValue, GLclampd farValue) {
  DepthRangeFloat((GLfloat)nearValue, (GLfloat)farValue);
}

template <typename F>
F Fetch(const char* name) {
  // The cast checks nothing, so F must be the true type of the named function.
  return reinterpret_cast<F>(ProcAddress(name));
}

// When the float form is missing too, glDepthRange stays null and the loader reports it as a
// missing required function.
void FillDepthRangeFromFloat() {
  DepthRangeFloat = Fetch<PFNGLDEPTHRANGEFPROC>("glDepthRangef");
  if (DepthRangeFloat) GL.glDepthRange = DepthRangeThroughFloat;
}

}  // namespace

// Without a context: required slots and those used unconditionally do
// nothing, the ones callers test for are null.
#define KEZ_GL_REQUIRED_INIT(type, name) &NoOpFor<type>::Call,
#define KEZ_GL_OPTIONAL_INIT(type, name, missing) WithoutContext<type>(missing),
// The initialisers are positional, so GLEntryPoints must declare its fields in this same order,
// required ones first.
static constexpr GLEntryPoints TableWithoutContext() {
  return {KEZ_GL_REQUIRED(KEZ_GL_REQUIRED_INIT) KEZ_GL_OPTIONAL(KEZ_GL_OPTIONAL_INIT)};
}
#undef KEZ_GL_REQUIRED_INIT
#undef KEZ_GL_OPTIONAL_INIT

// Filled at compile time, so even a call from another file's static initialiser finds the
// do-nothing slots.
constinit GLEntryPoints GL = TableWithoutContext();

// Takes effect at the next load, as slots already filled keep their pointers; null brings back
// SDL's lookup.
void GL_SetProcAddressFunction(GLProcAddressFunction lookup) { ProcAddress = lookup ? lookup : SdlProcAddress; }

// Looks for name as a whole word in a space-separated list. In "GL_EXT_foo_bar GL_EXT_foo", a
// search for GL_EXT_foo first hits the longer name, fails there on the underscore, and succeeds at
// the second word.
bool GL_ExtensionListed(const char* extensions, const char* name) {
  // The list can be null, as glGetString answers null on error. An empty name would match at every
  // position and carry the search past the terminator.
  if (!extensions || !name || !*name) return false;
  size_t length = std::strlen(name);
  for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
    // The start of the list is tested first, so p[-1] is never read in front of the string.
    bool startsWord = p == extensions || p[-1] == ' ';
    bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

void GL_LoadEntryPoints(int load) {
  if (!load) {
    GL = TableWithoutContext();
    AnisotropicFilteringAvailable = 0;
    GLShadersAvailable = 0;
    // Without GL, textures the image library makes keep their pixels.
    RenderTexture_SetUploadHook(nullptr);
    return;
  }

  const char* firstMissing = nullptr;
// The float fallback has to run before the missing check, or a driver with only glDepthRangef
// would be turned away.
#define KEZ_GL_FETCH_REQUIRED(type, name)                                              \
  GL.name = Fetch<type>(#name);                                                        \
  if (!GL.name && std::strcmp(#name, "glDepthRange") == 0) FillDepthRangeFromFloat(); \
  if (!GL.name && !firstMissing) firstMissing = #name;
  KEZ_GL_REQUIRED(KEZ_GL_FETCH_REQUIRED)
#undef KEZ_GL_FETCH_REQUIRED

  const char* firstMissingShaderCall = nullptr;
// A missing Null entry stays null for callers to test, while the other two kinds become callable;
// only NoOp counts against the shaders.
#define KEZ_GL_FETCH_OPTIONAL(type, name, missing)                                    \
  GL.name = Fetch<type>(#name);                                                       \
  if (!GL.name && missing != Null) {                                                  \
    GL.name = &NoOpFor<type>::Call;                                                   \
    if (missing == NoOp && !firstMissingShaderCall) firstMissingShaderCall = #name; \
  }
  KEZ_GL_OPTIONAL(KEZ_GL_FETCH_OPTIONAL)
#undef KEZ_GL_FETCH_OPTIONAL

  if (firstMissing) {
    // A missing required function ends the process, but only after both tables have been walked;
    // the message names just the first one.
    std::fprintf(stderr, "Unable to load OpenGL Library: missing function %s\n", firstMissing);
    std::exit(1);
  }
  GLShadersAvailable = firstMissingShaderCall == nullptr;
  if (!GLShadersAvailable) Log_Printf("OpenGL: %s is missing - nothing can be drawn", firstMissingShaderCall);

  // Asked only after the table is filled, since glGetString is itself called through it.
  const char* extensions = reinterpret_cast<const char*>(GL.glGetString(GL_EXTENSIONS));
  AnisotropicFilteringAvailable = GL_ExtensionListed(extensions, "GL_EXT_texture_filter_anisotropic") ? 1 : 0;
}

// ----------------------------------------------------------- game program

static const char* const GameVertexShader =
    "#version 100\n"
    "attribute vec4 aPos;\n"
    "attribute vec2 aUV;\n"
    "attribute vec4 aColor;\n"
    "uniform vec2 uClipOffset;\n"
    "uniform float uRigZBias;\n"
    "varying vec2 vUV;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "    gl_Position = vec4(aPos.xy + uClipOffset * aPos.w, aPos.z + uRigZBias, aPos.w);\n"
    "    vUV = aUV;\n"
    "    vColor = aColor;\n"
    "}\n";

// The normal pass multiplies texture by vertex colour; the specular pass takes its colour from the
// vertex and uses the texture only for alpha. With uNoTexture set the texel is opaque white,
// leaving the vertex colour unchanged. Nearly transparent pixels are discarded and so write no
// depth either: texel alpha 0.5 times vertex alpha 0.01 gives 0.005, below the 0.01 limit.
static const char* const GameFragmentShader =
    "#version 100\n"
    "precision mediump float;\n"
    "uniform sampler2D uTex;\n"
    "uniform int uSpecularPass;\n"
    "uniform int uNoTexture;\n"
    "varying vec2 vUV;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "    vec4 texel = uNoTexture == 0 ? texture2D(uTex, vUV) : vec4(1.0);\n"
    "    vec4 color;\n"
    "    if (uSpecularPass == 0)\n"
    "        color = texel * vColor;\n"
    "    else\n"
    "        color = vec4(vColor.rgb, texel.a * vColor.a);\n"
    "    if (color.a < 0.01) discard;\n"
    "    gl_FragColor = color;\n"
    "}\n";

// Hands back the shader name on failure as well, so the caller still owns it. The log is written
// only on failure, and logSize must be at least 1.
bool GL_CompileShader(GLenum type, const char* source, GLuint* shader, char* log, int logSize) {
  *shader = GL.glCreateShader(type);
  GL.glShaderSource(*shader, 1, &source, nullptr);
  GL.glCompileShader(*shader);
  // Starts false, so a status query that writes nothing counts as a failure.
  GLint ok = GL_FALSE;
  GL.glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
  if (ok) return true;
  // Cleared first, so the log is a terminated string even if the driver writes nothing.
  std::memset(log, 0, (size_t)logSize);
  GL.glGetShaderInfoLog(*shader, logSize, nullptr, log);
  return false;
}

// Attribute locations bound beforehand take effect in this link; later bindings would wait for
// another one.
bool GL_LinkProgram(GLuint program, char* log, int logSize) {
  GL.glLinkProgram(program);
  GLint ok = GL_FALSE;
  GL.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return true;
  std::memset(log, 0, (size_t)logSize);
  GL.glGetProgramInfoLog(program, logSize, nullptr, log);
  return false;
}

GLuint Render_CompileShader(GLenum type, const char* source) {
  GLuint shader = 0;
  char log[512];
  if (!GL_CompileShader(type, source, &shader, log, sizeof log))
    std::fprintf(stderr, "game shader compile error: %s\n", log);
  return shader;
}

// Sets the two offsets of the vertex shader where the program has them.
static void SetGameProgramOffsets() {
  // The shader multiplies this offset by w, which the perspective divide cancels, so the shift is
  // the same at any depth: 0.1 in x moves everything by a twentieth of the viewport's width.
  if (GameProgram.uClipOffset >= 0)
    GL.glUniform2f(GameProgram.uClipOffset, GameProgram.ClipOffset[0], GameProgram.ClipOffset[1]);
  if (GameProgram.uRigZBias >= 0) GL.glUniform1f(GameProgram.uRigZBias, GameProgram.RigZBias);
}

void Render_InitGameShader() {
  GLuint vs = Render_CompileShader(GL_VERTEX_SHADER, GameVertexShader);
  GLuint fs = Render_CompileShader(GL_FRAGMENT_SHADER, GameFragmentShader);
  GLuint program = GL.glCreateProgram();
  GL.glAttachShader(program, vs);
  GL.glAttachShader(program, fs);
  // These must precede the link, which is what fixes the three attributes at 0, 1 and 2.
  GL.glBindAttribLocation(program, 0, "aPos");
  GL.glBindAttribLocation(program, 1, "aUV");
  GL.glBindAttribLocation(program, 2, "aColor");
  char log[512];
  if (!GL_LinkProgram(program, log, sizeof log)) std::fprintf(stderr, "game shader link error: %s\n", log);
  // GL only marks an attached shader for deletion and frees it along with the program.
  GL.glDeleteShader(vs);
  GL.glDeleteShader(fs);

  GameProgram.Program = program;
  GameProgram.aPos = GL.glGetAttribLocation(program, "aPos");
  GameProgram.aUV = GL.glGetAttribLocation(program, "aUV");
  GameProgram.aColor = GL.glGetAttribLocation(program, "aColor");
  GameProgram.uSpecularPass = GL.glGetUniformLocation(program, "uSpecularPass");
  GameProgram.uClipOffset = GL.glGetUniformLocation(program, "uClipOffset");
  GameProgram.uRigZBias = GL.glGetUniformLocation(program, "uRigZBias");
  GameProgram.uTex = GL.glGetUniformLocation(program, "uTex");
  GameProgram.uNoTexture = GL.glGetUniformLocation(program, "uNoTexture");

  // glUniform calls write to the program in use, so it has to be current before the values below
  // are set.
  GL.glUseProgram(program);
  // The value is a texture unit, not a texture name.
  GL.glUniform1i(GameProgram.uTex, 0);
  GL.glUniform1i(GameProgram.uNoTexture, 0);
  GL.glUniform1i(GameProgram.uSpecularPass, 0);
  SetGameProgramOffsets();
  // From now on the image library's texture requests are uploaded at once.
  RenderTexture_SetUploadHook(CreateOGLTexture);
}

// The program, client-side arrays and texture unit 0, as every frame and
// the return from the menu presentation need them.
static void UseGameProgramWithBatchArrays() {
  // With a buffer bound, attribute pointers would be read as offsets into it instead of client
  // memory addresses, so this comes before the attributes are set.
  GL.glBindBuffer(GL_ARRAY_BUFFER, 0);
  GL.glBindVertexArray(0);
  GL.glUseProgram(GameProgram.Program);
  Render_PointAttributesAtBatch(offsetof(BatchVertex, Colour));
}

void Render_InitDefaultState() {
  // The recorded mode and filter are set next to the GL calls they stand for, so that the record
  // and the driver start out in step.
  RenderBatch.CurrentMode = 0;
  GL.glBlendFunc(GL_ONE, GL_ZERO);
  RenderBatch.CurrentFilter = 0;
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  RenderBatch.BoundTexture = nullptr;
  GL.glBindTexture(GL_TEXTURE_2D, 0);
  UseGameProgramWithBatchArrays();
  Render_EmptyBatch();
}

void Render_UseGameProgramForFrame() {
  UseGameProgramWithBatchArrays();
  // glBindTexture acts on the active unit, so unit 0 is selected before the unbinding below.
  GL.glActiveTexture(GL_TEXTURE0);
  GL.glUniform1i(GameProgram.uNoTexture, 0);
  SetGameProgramOffsets();
  RenderBatch.CurrentFilter = 1;
  // Matches the unbinding on the next line, so the batch does not take an earlier texture for
  // still bound.
  RenderBatch.BoundTexture = nullptr;
  GL.glBindTexture(GL_TEXTURE_2D, 0);
}

void Render_RestoreGameProgram() { Render_UseGameProgramForFrame(); }

// ------------------------------------------------------ multisample target

void Render_SetMSAASize(int width, int height) {
  // Only records the size; the next Render_SetupMSAATarget compares it with the built size and
  // rebuilds on a difference.
  MSAATarget.WindowWidth = width;
  MSAATarget.WindowHeight = height;
}

// Zeroes the names so that a second call deletes nothing. A BuiltRequest of -1 matches no positive
// request, while MaxSamples and Failed keep their values.
void Render_DeleteMSAATarget() {
  if (MSAATarget.Framebuffer && GL.glDeleteFramebuffers) GL.glDeleteFramebuffers(1, &MSAATarget.Framebuffer);
  if (MSAATarget.ColourBuffer && GL.glDeleteRenderbuffers) GL.glDeleteRenderbuffers(1, &MSAATarget.ColourBuffer);
  if (MSAATarget.DepthStencilBuffer && GL.glDeleteRenderbuffers)
    GL.glDeleteRenderbuffers(1, &MSAATarget.DepthStencilBuffer);
  MSAATarget.Framebuffer = MSAATarget.ColourBuffer = MSAATarget.DepthStencilBuffer = 0;
  MSAATarget.BuiltWidth = MSAATarget.BuiltHeight = 0;
  MSAATarget.BuiltRequest = -1;
}

// Makes no GL calls: the names are forgotten, not deleted, which fits objects already gone with
// their context. The sample limit and the failed flag are reset too, so the next setup asks the
// driver afresh; the window size is kept.
void Render_ResetMSAATarget() {
  int width = MSAATarget.WindowWidth, height = MSAATarget.WindowHeight;
  MSAATarget = {0, 0, 0, width, height, 0, 0, -1, -1, 0, 0};
}

// Builds the target at the window's size; false (and the failed flag) when
// the device cannot have one.
static bool BuildMSAATarget(int request) {
  Render_DeleteMSAATarget();
  // Asked once and then kept until Render_ResetMSAATarget.
  if (MSAATarget.MaxSamples < 0) {
    GLint maxSamples = 0;
    GL.glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    MSAATarget.MaxSamples = maxSamples;
    Log_Printf("MSAA: GL_MAX_SAMPLES = %d", MSAATarget.MaxSamples);
  }
  if (MSAATarget.MaxSamples <= 1) {
    MSAATarget.Failed = 1;
    return false;
  }
  // A request for 8 on a device limited to 4 gives 4 samples.
  int samples = request < MSAATarget.MaxSamples ? request : MSAATarget.MaxSamples;
  int width = MSAATarget.WindowWidth, height = MSAATarget.WindowHeight;

  GL.glGenFramebuffers(1, &MSAATarget.Framebuffer);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, MSAATarget.Framebuffer);
  GL.glGenRenderbuffers(1, &MSAATarget.ColourBuffer);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, MSAATarget.ColourBuffer);
  GL.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, MSAATarget.ColourBuffer);
  GL.glGenRenderbuffers(1, &MSAATarget.DepthStencilBuffer);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, MSAATarget.DepthStencilBuffer);
  // Uses the same sample count and size as the colour buffer; differing counts would leave the
  // framebuffer incomplete.
  GL.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
  GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               MSAATarget.DepthStencilBuffer);
  // Checks whichever framebuffer is bound, so it must come before the unbinding.
  GLenum status = GL.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);

  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Log_Printf("MSAA: %dx FBO incomplete (0x%x) \u2014 falling back to native rendering", samples, status);
    Render_DeleteMSAATarget();
    // Makes later setups return early until Render_ResetMSAATarget, so a failing build is not
    // tried again on every call.
    MSAATarget.Failed = 1;
    return false;
  }
  MSAATarget.BuiltWidth = width;
  MSAATarget.BuiltHeight = height;
  // Keeps the request rather than the clamped count: with 8 asked and 4 allowed, a stored 4 would
  // never equal the next request of 8 and each setup would rebuild.
  MSAATarget.BuiltRequest = request;
  Log_Printf("MSAA: %dx target ready at %dx%d", samples, width, height);
  return true;
}

void Render_SetupMSAATarget() {
  // Cleared first, so each early return below leaves the resolve with nothing to do.
  MSAATarget.Active = 0;
  int request = Platform_MultisampleCount();
  if (request <= 0 || MSAATarget.Failed || MSAATarget.WindowWidth <= 0 || MSAATarget.WindowHeight <= 0) return;
  // The framebuffer calls come with these two on every driver that has
  // multisample renderbuffers at all.
  if (!GL.glRenderbufferStorageMultisample || !GL.glBlitFramebuffer || !GL.glGenFramebuffers ||
      !GL.glCheckFramebufferStatus) {
    Log_Printf("MSAA: glRenderbufferStorageMultisample/glBlitFramebuffer unavailable");
    MSAATarget.Failed = 1;
    return;
  }
  // Rebuilds only when there is no target yet, or the window size or requested count has changed.
  if (!MSAATarget.Framebuffer || MSAATarget.BuiltWidth != MSAATarget.WindowWidth ||
      MSAATarget.BuiltHeight != MSAATarget.WindowHeight || MSAATarget.BuiltRequest != request) {
    if (!BuildMSAATarget(request)) return;
  }
  GL.glBindFramebuffer(GL_FRAMEBUFFER, MSAATarget.Framebuffer);
  GL.glViewport(0, 0, MSAATarget.WindowWidth, MSAATarget.WindowHeight);
  GL.glEnable(GL_MULTISAMPLE);
  // glClear obeys the depth mask, so with depth writes left off the depth clears below would do
  // nothing.
  GL.glDepthMask(GL_TRUE);
  if (ActiveCheatMode == 9 || ActiveCheatMode == 10) {
    // These modes draw over the previous image.
    GL.glClear(GL_DEPTH_BUFFER_BIT);
  } else {
    GL.glClearColor(0, 0, 0, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  MSAATarget.Active = 1;
}

void Render_ResolveMSAA() {
  if (!MSAATarget.Active) return;
  // Cleared here so that a second resolve, or a later Render_BindDefaultFramebuffer, does nothing
  // before the next setup.
  MSAATarget.Active = 0;
  int width = MSAATarget.WindowWidth, height = MSAATarget.WindowHeight;
  GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, MSAATarget.Framebuffer);
  GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Merges the samples into the window's image. Both rectangles have the same size, as a
  // multisample resolve may not scale; depth is not copied.
  GL.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GL.glViewport(0, 0, width, height);
}

// Leaves the target without copying it, so what was drawn there does not reach the window through
// a later resolve; drawing continues straight into the window.
void Render_BindDefaultFramebuffer() {
  if (!MSAATarget.Active) return;
  MSAATarget.Active = 0;
  GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GL.glViewport(0, 0, MSAATarget.WindowWidth, MSAATarget.WindowHeight);
}
