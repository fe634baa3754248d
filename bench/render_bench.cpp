// Frames per second of the batch renderer drawing a few thousand textured
// triangles a frame: small quads spread over the window, eight textures,
// a specular pass on every fourth quad and the last eight quads of every
// run of 64 translucent, so the batch flushes on texture and mode changes
// as in a level.
//
// BM_RendererVsMinimalGL draws the same frames through the renderer and
// through a minimal GL program (one client-side array per state run, a
// two-line shader per pass) in turn, and reports the median ratio of the
// frame times; "same_pixels" says the two pictures are identical.
//
// It needs a display and a GL context. Run it under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_render
// (Mesa's llvmpipe renders there in software; the number is the CPU's.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pair_timing.h"

#include "platform/gl_setup.h"
#include "platform/mainloop.h"
#include "platform/render_batch.h"
#include "platform/videomodes.h"
#include "platform/window.h"

namespace {

constexpr int WindowW = 640, WindowH = 480;
constexpr int TextureCount = 8;

struct Scene {
  bool ready = false;
  std::vector<RenderTexture*> textures;
};

Scene& GetScene() {
  static Scene scene;
  if (scene.ready) return scene;
  WantFullscreen = 0;
  GameModeWidth = WindowW;
  GameModeHeight = WindowH;
  AntiAliasing = 0;
  if (SetOGLVideoMode() != 0) return scene;
  for (int i = 0; i < TextureCount; i++) {
    RenderTexture* t = new RenderTexture{};
    t->Width = t->Height = 64;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(64 * 64 * 4));
    for (int p = 0; p < 64 * 64; p++) {
      pixels[p * 4] = (uint8_t)(p * 7 + i * 30);
      pixels[p * 4 + 1] = (uint8_t)(p / 64 * 4);
      pixels[p * 4 + 2] = (uint8_t)(i * 32);
      pixels[p * 4 + 3] = (p % 13) ? 255 : 0;
    }
    Texture_AttachPixels(t, pixels);
    CreateOGLTexture(t, nullptr);
    scene.textures.push_back(t);
  }
  scene.ready = true;
  return scene;
}

// One quad of side `size` pixels at (x, y), as the emitters write them.
void Quad(RenderTexture* texture, int mode, bool specular, float x, float y, float size) {
  DrawTriangles_T2F_C4UB_V4F(4, specular ? 4 : 0, 0, !specular, texture, mode, KEEP_FILTER);
  const float cx = WindowW / 2.0f, cy = WindowH / 2.0f;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  BatchVertex* v = Render_VertexWritePosition();
  for (int i = 0; i < 4; i++) {
    float px = x + corners[i][0] * size, py = y + corners[i][1] * size;
    v[i] = BatchVertex{(px - cx) / cx, -(py - cy) / cy, 0.5f, 1.0f, corners[i][0], corners[i][1],
                       {255, 255, 255, 200}, {40, 40, 60, 255}};
  }
  RenderBatch.VertexCount += 4;
}

void DrawFrame(Scene& scene, int quads) {
  Render_BeginFrame();
  Render_ClearColour(0xFF102030u);
  Render_ClearDepth();
  for (int q = 0; q < quads; q++) {
    int run = q / 64;  // runs of 64 quads share a texture
    float x = (float)((q * 37) % (WindowW - 24)), y = (float)((q * 53) % (WindowH - 24));
    Quad(scene.textures[run % TextureCount], q % 64 >= 56 ? TRANSLUCENCY_ALPHA_BLEND : TRANSLUCENCY_OPAQUE,
         q % 4 == 0, x, y, 24.0f);
  }
  Render_EndFrame();
  Render_ResolveMSAA();
}

// The scene, or null (and the benchmark skipped) without a display.
Scene* SceneOrSkip(benchmark::State& state) {
  Scene& scene = GetScene();
  if (scene.ready) return &scene;
  state.SkipWithError("no window: run under xvfb-run");
  return nullptr;
}

void BM_TexturedTrianglesPerFrame(benchmark::State& state) {
  Scene* scene = SceneOrSkip(state);
  if (!scene) return;
  const int quads = (int)state.range(0) / 2;
  for (auto _ : state) {
    DrawFrame(*scene, quads);
    glFinish();  // count the drawing, not only its submission
  }
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["triangles"] = (double)quads * 2;
}
BENCHMARK(BM_TexturedTrianglesPerFrame)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer's own share: the same frames with every GL call doing
// nothing, so only the batching, state filtering and vertex writes count.
void BM_BatchBookkeepingPerFrame(benchmark::State& state) {
  Scene* scene = SceneOrSkip(state);
  if (!scene) return;
  const int quads = (int)state.range(0) / 2;
  GL_LoadEntryPoints(0);
  for (auto _ : state) DrawFrame(*scene, quads);
  GL_LoadEntryPoints(1);
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchBookkeepingPerFrame)->Arg(4000)->Unit(benchmark::kMicrosecond);

// ---- the peer: the same triangles through the least GL that draws them

const char* const PeerVertexShader =
    "#version 100\n"
    "attribute vec4 aPos;\n"
    "attribute vec2 aUV;\n"
    "attribute vec4 aColor;\n"
    "varying vec2 vUV;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_Position = aPos; vUV = aUV; vColor = aColor; }\n";
// Texture times colour; the specular pass adds its colour in the shape of
// the texture's alpha. Both drop what is nearly transparent.
const char* const PeerFirstPass =
    "#version 100\n"
    "precision mediump float;\n"
    "uniform sampler2D uTex;\n"
    "varying vec2 vUV;\n"
    "varying vec4 vColor;\n"
    "void main() { vec4 c = texture2D(uTex, vUV) * vColor; if (c.a < 0.01) discard; gl_FragColor = c; }\n";
const char* const PeerSecondPass =
    "#version 100\n"
    "precision mediump float;\n"
    "uniform sampler2D uTex;\n"
    "varying vec2 vUV;\n"
    "varying vec4 vColor;\n"
    "void main() { vec4 c = vec4(vColor.rgb, texture2D(uTex, vUV).a * vColor.a);\n"
    "  if (c.a < 0.01) discard; gl_FragColor = c; }\n";

GLuint PeerProgram(const char* fragment) {
  GLuint vs = 0, fs = 0;
  char log[512];
  GL_CompileShader(GL_VERTEX_SHADER, PeerVertexShader, &vs, log, sizeof log);
  GL_CompileShader(GL_FRAGMENT_SHADER, fragment, &fs, log, sizeof log);
  GLuint program = GL.glCreateProgram();
  GL.glAttachShader(program, vs);
  GL.glAttachShader(program, fs);
  GL.glBindAttribLocation(program, 0, "aPos");
  GL.glBindAttribLocation(program, 1, "aUV");
  GL.glBindAttribLocation(program, 2, "aColor");
  GL_LinkProgram(program, log, sizeof log);
  GL.glDeleteShader(vs);
  GL.glDeleteShader(fs);
  return program;
}

struct Peer {
  GLuint first = 0, second = 0;
  std::vector<BatchVertex> vertices;
  std::vector<uint16_t> firstIndices, secondIndices;
};

// One run of quads with one texture and mode: the first pass, then the
// specular pass additively over it.
void PeerDrawRun(Peer& p, RenderTexture* texture, int mode) {
  if (p.vertices.empty()) return;
  const char* base = reinterpret_cast<const char*>(p.vertices.data());
  GL.glBindTexture(GL_TEXTURE_2D, texture->GLName);
  GL.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), base + offsetof(BatchVertex, x));
  GL.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), base + offsetof(BatchVertex, u));
  GL.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BatchVertex), base + offsetof(BatchVertex, Colour));
  GL.glUseProgram(p.first);
  if (mode == TRANSLUCENCY_OPAQUE)
    GL.glBlendFunc(GL_ONE, GL_ZERO);
  else
    GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GL.glDrawElements(GL_TRIANGLES, (GLsizei)p.firstIndices.size(), GL_UNSIGNED_SHORT, p.firstIndices.data());
  if (!p.secondIndices.empty()) {
    GL.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BatchVertex),
                             base + offsetof(BatchVertex, Specular));
    GL.glUseProgram(p.second);
    if (mode == TRANSLUCENCY_OPAQUE)
      GL.glBlendFunc(GL_ONE, GL_ONE);
    else
      GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    GL.glDrawElements(GL_TRIANGLES, (GLsizei)p.secondIndices.size(), GL_UNSIGNED_SHORT, p.secondIndices.data());
  }
  p.vertices.clear();
  p.firstIndices.clear();
  p.secondIndices.clear();
}

void PeerFrame(Scene& scene, Peer& p, int quads) {
  GL.glClearColor(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1.0f);
  GL.glDepthMask(GL_TRUE);
  GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GL.glEnableVertexAttribArray(0);
  GL.glEnableVertexAttribArray(1);
  GL.glEnableVertexAttribArray(2);
  RenderTexture* texture = nullptr;
  int mode = -1;
  const float cx = WindowW / 2.0f, cy = WindowH / 2.0f;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int q = 0; q < quads; q++) {
    RenderTexture* t = scene.textures[(q / 64) % TextureCount];
    int m = q % 64 >= 56 ? TRANSLUCENCY_ALPHA_BLEND : TRANSLUCENCY_OPAQUE;
    if (t != texture || m != mode || p.vertices.size() + 4 >= 2048) {
      PeerDrawRun(p, texture, mode);
      texture = t;
      mode = m;
    }
    float x = (float)((q * 37) % (WindowW - 24)), y = (float)((q * 53) % (WindowH - 24));
    uint16_t v = (uint16_t)p.vertices.size();
    for (int i = 0; i < 4; i++) {
      float px = x + corners[i][0] * 24.0f, py = y + corners[i][1] * 24.0f;
      p.vertices.push_back(BatchVertex{(px - cx) / cx, -(py - cy) / cy, 0.5f, 1.0f, corners[i][0], corners[i][1],
                                       {255, 255, 255, 200}, {40, 40, 60, 255}});
    }
    const uint16_t tris[6] = {v, (uint16_t)(v + 2), (uint16_t)(v + 3), v, (uint16_t)(v + 1), (uint16_t)(v + 2)};
    p.firstIndices.insert(p.firstIndices.end(), tris, tris + 6);
    if (q % 4 == 0) p.secondIndices.insert(p.secondIndices.end(), tris, tris + 6);
  }
  PeerDrawRun(p, texture, mode);
  // Hand GL back as the renderer left it (its frame start sets the rest).
  SetTranslucencyMode(RenderBatch.CurrentMode);
}

std::vector<uint8_t> ReadPixels() {
  std::vector<uint8_t> pixels((size_t)WindowW * WindowH * 4);
  GL.glReadPixels(0, 0, WindowW, WindowH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

void BM_RendererVsMinimalGL(benchmark::State& state) {
  Scene* scene = SceneOrSkip(state);
  if (!scene) return;
  const int quads = (int)state.range(0) / 2;
  static Peer peer;
  if (!peer.first) {
    peer.first = PeerProgram(PeerFirstPass);
    peer.second = PeerProgram(PeerSecondPass);
    peer.vertices.reserve(2048);
  }
  auto ours = [&] {
    DrawFrame(*scene, quads);
    glFinish();
  };
  auto theirs = [&] {
    PeerFrame(*scene, peer, quads);
    glFinish();
  };
  ours();
  std::vector<uint8_t> a = ReadPixels();
  theirs();
  std::vector<uint8_t> b = ReadPixels();
  state.counters["same_pixels"] = a == b ? 1 : 0;
  kez_bench::TimePair(state, ours, theirs);
  state.counters["triangles"] = (double)quads * 2;
}
BENCHMARK(BM_RendererVsMinimalGL)->Arg(2000)->Arg(4000)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
