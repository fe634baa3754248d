// Frames per second of the batch renderer drawing a few thousand textured
// triangles a frame: small quads spread over the window, eight textures,
// a specular pass on every fourth quad and the last eight quads of every
// run of 64 translucent, so the batch flushes on texture and mode changes
// as in a level.
//
// It needs a display and a GL context. Run it under a virtual X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_render
// (Mesa's llvmpipe renders there in software; the number is the CPU's.)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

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

}  // namespace
