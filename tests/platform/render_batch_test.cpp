// The batch renderer's bookkeeping without a GL context: triangle tables,
// flush points, blend functions, the binding cache and the image scales.
// GL calls go to recorders placed in the entry-point table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/shapelist.h"
#include "frontend/cheatmodes.h"
#include "platform/gl_setup.h"
#include "platform/render_batch.h"

namespace {

// Each recorder below appends to its own list in call order, so a test can compare whole
// sequences. Tests empty the record, or just its draws, right before the step they measure.
struct Recorded {
  std::vector<std::pair<GLenum, GLenum>> blends;
  std::vector<std::vector<uint16_t>> draws;
  std::vector<GLuint> binds;
  std::vector<GLuint> deletes;
};
Recorded Rec;

void RecordBlend(GLenum source, GLenum destination) { Rec.blends.push_back({source, destination}); }
// The last argument is read as a real address of 16-bit indices, not as an offset into a bound
// element buffer. The indices are copied during the call, so refilling the batch later cannot
// change what was recorded.
void RecordDraw(GLenum, GLsizei count, GLenum, const void* indices) {
  const uint16_t* i = static_cast<const uint16_t*>(indices);
  Rec.draws.emplace_back(i, i + count);
}
void RecordBind(GLenum, GLuint name) { Rec.binds.push_back(name); }
void RecordDelete(GLsizei n, const GLuint* names) { Rec.deletes.insert(Rec.deletes.end(), names, names + n); }

using Tri = std::array<int, 3>;

// Only rows below TriangleCount belong to the batch; rows from there on are not read.
std::vector<Tri> FirstPass() {
  std::vector<Tri> t;
  for (int i = 0; i < RenderBatch.TriangleCount; i++)
    t.push_back({RenderBatch.Triangles[i][0], RenderBatch.Triangles[i][1], RenderBatch.Triangles[i][2]});
  return t;
}

std::vector<Tri> SecondPass() {
  std::vector<Tri> t;
  for (int i = 0; i < RenderBatch.SecondPassTriangleCount; i++)
    t.push_back({RenderBatch.SecondPassTriangles[i][0], RenderBatch.SecondPassTriangles[i][1],
                 RenderBatch.SecondPassTriangles[i][2]});
  return t;
}

// A polygon as the emitters add one: the call, then n vertices.
void AddPolygon(int n, RenderTexture* texture = KEEP_TEXTURE, int mode = KEEP_MODE, int filter = KEEP_FILTER,
                int k = 0) {
  // The call comes before the write position is fetched because it may flush, which sets
  // VertexCount back to 0 and moves the place to write. k is the vertex count for the second pass;
  // with k = 0 that list gets nothing.
  DrawTriangles_T2F_C4UB_V4F(n, k, 0, k == 0, texture, mode, filter);
  BatchVertex* v = Render_VertexWritePosition();
  // Zeroed vertices are enough, since these tests look at counts and indices and not at positions.
  for (int i = 0; i < n; i++) v[i] = BatchVertex{};
  // The draw call queues triangles but leaves VertexCount to its caller, so it must be advanced
  // here or the next polygon would start on the same vertices.
  RenderBatch.VertexCount += n;
}

class RenderBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is saved first and the recorders are installed after the load, so that the load
    // cannot replace them. TearDown puts the saved table back for other tests.
    saved_ = GL;
    GL_LoadEntryPoints(0);
    GL.glBlendFunc = RecordBlend;
    GL.glDrawElements = RecordDraw;
    GL.glBindTexture = RecordBind;
    GL.glDeleteTextures = RecordDelete;
    ActiveCheatMode = 22;
    Render_InitDefaultState();
    // Cleared last, so that GL calls made while setting the default state do not count for the
    // test.
    Rec = Recorded{};
  }
  void TearDown() override {
    // Some tests bind textures that live on their own stack. Dropping the queue and the cached
    // pointer keeps the next test from meeting a texture that is gone.
    Render_EmptyBatch();
    RenderBatch.BoundTexture = nullptr;
    GL = saved_;
    ActiveCheatMode = 22;
  }

 private:
  GLEntryPoints saved_;
};

TEST_F(RenderBatchTest, PolygonsAddTheTrianglesOfTheirTableFromTheirFirstVertex) {
  // Offsets from the polygon's first vertex: a fan about vertex 0, listed last triangle first.
  // Each larger size puts one more triangle in front, so seven starts with {0, 5, 6} and nine with
  // {0, 7, 8}.
  const std::vector<Tri> six = {{0, 4, 5}, {0, 3, 4}, {0, 2, 3}, {0, 1, 2}};
  std::vector<Tri> seven = six, eight, nine;
  seven.insert(seven.begin(), Tri{0, 5, 6});
  eight = seven;
  eight.insert(eight.begin(), Tri{0, 6, 7});
  nine = eight;
  nine.insert(nine.begin(), Tri{0, 7, 8});
  // Sizes 3 and 5 do not follow the fan order: the triangle is listed as {0, 2, 1}, and two of the
  // pentagon's three triangles turn about vertex 1.
  const std::vector<std::pair<int, std::vector<Tri>>> cases = {
      {3, {{0, 2, 1}}},
      {4, {{0, 2, 3}, {0, 1, 2}}},
      {5, {{0, 1, 4}, {1, 3, 4}, {1, 2, 3}}},
      {6, six},
      {7, seven},
      {8, eight},
      {9, nine},  // a quad clipped by all five planes is drawn, not dropped
  };
  for (const auto& [n, offsets] : cases) {
    Render_EmptyBatch();
    RenderBatch.VertexCount = 5;  // the polygon starts at vertex 5
    // Passing n as k as well makes the second-pass list use the same table. With the base of 5,
    // the triangle {0, 2, 1} must come out as {5, 7, 6} in both lists.
    AddPolygon(n, KEEP_TEXTURE, KEEP_MODE, KEEP_FILTER, n);
    std::vector<Tri> expected;
    for (const Tri& t : offsets) expected.push_back({t[0] + 5, t[1] + 5, t[2] + 5});
    EXPECT_EQ(FirstPass(), expected) << n;
    EXPECT_EQ(SecondPass(), expected) << n;
    EXPECT_EQ(RenderBatch.VertexCount, 5 + n);
  }
}

TEST_F(RenderBatchTest, UndrawableSizesAreReportedAndAddNoTriangles) {
  // n and k are judged separately. With n = 4 and k = 11 the quad's two first-pass triangles are
  // still queued, and only the second pass is refused and reported. A count of 0 in either place
  // is silent.
  struct Case {
    int n, k;
    std::string message;
    size_t firstPass, secondPass;
  };
  const std::vector<Case> cases = {
      {0, 0, "", 0, 0},
      {1, 0, "DrawTriangles_T2F_C4UB_V4F: vertices = 1\n", 0, 0},
      {2, 0, "DrawTriangles_T2F_C4UB_V4F: vertices = 2\n", 0, 0},
      {10, 0, "DrawTriangles_T2F_C4UB_V4F: vertices = 10\n", 0, 0},
      {4, 11, "DrawTriangles_T2F_C4UB_V4F: vertices = 11\n", 2, 0},
      {4, 4, "", 2, 2},
  };
  for (const Case& c : cases) {
    Render_EmptyBatch();
    testing::internal::CaptureStderr();
    AddPolygon(c.n, KEEP_TEXTURE, KEEP_MODE, KEEP_FILTER, c.k);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.n << "/" << c.k;
    EXPECT_EQ(FirstPass().size(), c.firstPass) << c.n;
    EXPECT_EQ(SecondPass().size(), c.secondPass) << c.n;
  }
}

TEST_F(RenderBatchTest, RejectedPolygonsNeverPileUpPastTheVertexArray) {
  testing::internal::CaptureStderr();
  // AddPolygon advances VertexCount by 10 even though the call refuses the polygon, so 1000 of
  // them would add up to 10000 if the count were not brought back on the way. The assertion ends
  // the loop at the first overrun, before more vertices are written.
  for (int i = 0; i < 1000; i++) {
    AddPolygon(10);
    ASSERT_LT(RenderBatch.VertexCount, BatchCapacity);
  }
  testing::internal::GetCapturedStderr();
  // Nothing was drawable, so nothing was drawn.
  EXPECT_TRUE(Rec.draws.empty());
}

TEST_F(RenderBatchTest, TheBatchFlushesBeforeACountWouldReach2048) {
  // The first two fields and secondPass are the batch's counts before the call. A custom count
  // replaces the table's: 8 vertices would normally add 6 triangles, but custom 3 gives 2045 + 3 =
  // 2048, which flushes. The second pass still uses its table, so k = 8 adds 6 and 2042 + 6 = 2048
  // flushes too.
  struct Case {
    int vertices, triangles, n, custom;
    int secondPass, k;
    bool flushes;
  };
  const std::vector<Case> cases = {
      {2044, 1, 4, 0, 0, 0, true},        // a quad would make 2048 vertices
      {2043, 1, 4, 0, 0, 0, false},       // 2047 is still allowed
      {2045, 1, 3, 0, 0, 0, true},        // a triangle at 2045
      {2044, 1, 3, 0, 0, 0, false},
      {10, 2046, 4, 0, 0, 0, true},       // two more triangles would make 2048
      {10, 2045, 4, 0, 0, 0, false},
      {10, 2045, 8, 3, 0, 0, true},       // custom triangles count as given
      {10, 2044, 8, 3, 0, 0, false},
      {10, 1, 8, 1, 2042, 8, true},       // the specular list has the same bound
      {10, 1, 8, 1, 2041, 8, false},
  };
  for (const Case& c : cases) {
    Render_EmptyBatch();
    // The counts are set directly without filling the rows. The recorder copies whatever indices
    // they hold, and only whether a draw happened matters.
    RenderBatch.VertexCount = c.vertices;
    RenderBatch.TriangleCount = c.triangles;
    RenderBatch.SecondPassTriangleCount = c.secondPass;
    Rec.draws.clear();
    DrawTriangles_T2F_C4UB_V4F(c.n, c.k, c.custom, c.k == 0, KEEP_TEXTURE, KEEP_MODE, KEEP_FILTER);
    EXPECT_EQ(!Rec.draws.empty(), c.flushes) << c.vertices << " " << c.triangles << " " << c.n;
    // Without a flush the call leaves the count as it was, and after one it is 0 and not n,
    // because the new vertices have not been added yet.
    EXPECT_EQ(RenderBatch.VertexCount, c.flushes ? 0 : c.vertices);
  }
}

TEST_F(RenderBatchTest, OnlyARealChangeOfTextureModeOrFilterFlushes) {
  RenderTexture a{}, b{};
  a.GLName = 1;
  b.GLName = 2;
  struct Case {
    const char* what;
    RenderTexture* texture;
    int mode, filter;
    bool flushes;
  };
  // Each case follows a triangle with texture a, mode 1 and the configured filter. A null texture
  // is a real change to drawing untextured, unlike KEEP_TEXTURE.
  const std::vector<Case> cases = {
      {"same texture and mode", &a, 1, KEEP_FILTER, false},
      {"keep everything", KEEP_TEXTURE, KEEP_MODE, KEEP_FILTER, false},
      {"mode changes, texture stays", &a, 4, KEEP_FILTER, true},
      {"texture changes", &b, 1, KEEP_FILTER, true},
      {"no texture", nullptr, 1, KEEP_FILTER, true},
      {"same filter", &a, 1, FILTER_CONFIGURED, false},
      {"filter changes", &a, 1, FILTER_NEAREST, true},
  };
  for (const Case& c : cases) {
    Render_EmptyBatch();
    RenderBatch.BoundTexture = nullptr;
    RenderBatch.CurrentFilter = FILTER_CONFIGURED;
    // Both textures carry the filter the batch has, so the case that switches to b differs in the
    // texture alone.
    a.FilterTag = b.FilterTag = FILTER_CONFIGURED;
    AddPolygon(3, &a, 1, KEEP_FILTER);
    // Setting up the first polygon may itself draw. From here one triangle is queued, so a flush
    // caused by the second polygon shows up as a draw.
    Rec.draws.clear();
    AddPolygon(4, c.texture, c.mode, c.filter);
    EXPECT_EQ(!Rec.draws.empty(), c.flushes) << c.what;
  }
}

TEST_F(RenderBatchTest, EachModeBlendsItsTwoPassesAsTabled) {
  struct Case {
    int mode, cheat;
    std::pair<GLenum, GLenum> first, second;
    std::string message;
  };
  const auto unsupported = [](int m) {
    return "SetSecondPassTranslucencyMode: unsupported blend mode " + std::to_string(m) + "\n";
  };
  // The cheat modes 9 and 10 alter mode 0 only; modes 1 and 6 are repeated under one of them to
  // show no change. Modes 5 and 6 have no second pass of their own, so they are reported and drawn
  // with GL_SRC_ALPHA, GL_ONE.
  const std::vector<Case> cases = {
      {0, 22, {GL_ONE, GL_ZERO}, {GL_ONE, GL_ONE}, ""},
      {0, 9, {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA}, {GL_ONE_MINUS_SRC_ALPHA, GL_ONE}, ""},
      {0, 10, {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA}, {GL_ONE_MINUS_SRC_ALPHA, GL_ONE}, ""},
      {1, 22, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_SRC_ALPHA, GL_ONE}, ""},
      {1, 9, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_SRC_ALPHA, GL_ONE}, ""},
      {2, 22, {GL_ZERO, GL_ONE_MINUS_SRC_COLOR}, {GL_ONE_MINUS_DST_COLOR, GL_ONE}, ""},
      {3, 22, {GL_ZERO, GL_SRC_COLOR}, {GL_DST_COLOR, GL_ONE}, ""},
      {4, 22, {GL_SRC_ALPHA, GL_ONE}, {GL_SRC_ALPHA, GL_ONE}, ""},
      {5, 22, {GL_ONE_MINUS_DST_COLOR, GL_ZERO}, {GL_SRC_ALPHA, GL_ONE}, unsupported(5)},
      {6, 22, {GL_ZERO, GL_ONE}, {GL_SRC_ALPHA, GL_ONE}, unsupported(6)},
      {6, 10, {GL_ZERO, GL_ONE}, {GL_SRC_ALPHA, GL_ONE}, unsupported(6)},
  };
  for (const Case& c : cases) {
    ActiveCheatMode = c.cheat;
    RenderBatch.CurrentMode = -2;  // so the polygon's mode is a change
    Rec = Recorded{};
    // Queueing the polygon switches the mode and records the first blend; the flush records the
    // other two. The batch is empty at this point, so the switch draws nothing and the two draws
    // counted below are the two passes.
    AddPolygon(4, nullptr, c.mode, KEEP_FILTER, 4);
    testing::internal::CaptureStderr();
    Render_FlushBatch();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.mode;
    // The mode's first pass, the specular pass, then the first pass again.
    const std::vector<std::pair<GLenum, GLenum>> expected = {c.first, c.second, c.first};
    EXPECT_EQ(Rec.blends, expected) << "mode " << c.mode << " cheat " << c.cheat;
    EXPECT_EQ(Rec.draws.size(), 2u);
  }
}

TEST_F(RenderBatchTest, InvalidModesAreReportedAndLeaveTheBlendFunction) {
  testing::internal::CaptureStderr();
  SetTranslucencyMode(7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SetTranslucencyMode: invalid blend mode 7\n");
  EXPECT_TRUE(Rec.blends.empty());

  // Written straight into the state, the bad mode skips the check made on a switch, and KEEP_MODE
  // leaves it there. The flush then reports it twice, once for the specular pass and once on going
  // back, and still draws both passes with the blend function untouched.
  RenderBatch.CurrentMode = 9;
  AddPolygon(3, nullptr, KEEP_MODE, KEEP_FILTER, 3);
  testing::internal::CaptureStderr();
  Render_FlushBatch();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SetSecondPassTranslucencyMode: invalid blend mode 9\nSetTranslucencyMode: invalid blend mode 9\n");
  EXPECT_TRUE(Rec.blends.empty());
  EXPECT_EQ(Rec.draws.size(), 2u);
}

TEST_F(RenderBatchTest, AReleasedTextureLeavesTheBindingCacheAfterItsTrianglesAreDrawn) {
  // Allocated with new because Texture_Release disposes of the record, so a must not be used after
  // that call.
  RenderTexture* a = new RenderTexture{};
  a->GLName = 7;
  a->FilterTag = FILTER_CONFIGURED;
  RenderBatch.CurrentFilter = FILTER_CONFIGURED;
  AddPolygon(3, a, 0);
  ASSERT_EQ(RenderBatch.BoundTexture, a);
  // Cleared after the polygon has bound name 7, so the only bind left to see is the one to 0 made
  // by the release.
  Rec = Recorded{};
  Texture_Release(a);
  EXPECT_EQ(Rec.draws.size(), 1u);  // its queued triangle, drawn while it still existed
  EXPECT_EQ(RenderBatch.BoundTexture, nullptr);
  EXPECT_EQ(Rec.binds, std::vector<GLuint>{0});
  EXPECT_EQ(Rec.deletes, std::vector<GLuint>{7});
  // Releasing null only has to return.
  Texture_Release(nullptr);
}

TEST_F(RenderBatchTest, UploadsWithoutPixelsOrWithImpossibleSizesFail) {
  RenderTexture* t = new RenderTexture{};
  t->Width = t->Height = 4;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateOGLTexture(t, nullptr), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CreateOGLTexture - null buffer\n");

  t->Width = 0;
  // From calloc, because the record takes over the buffer and frees it. 16 texels of 4 bytes match
  // the 4x4 size the record had before its width was set to 0.
  uint8_t* pixels = static_cast<uint8_t*>(std::calloc(16, 4));
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateOGLTexture(t, pixels), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CreateOGLTexture - bad size 0x4\n");
  EXPECT_EQ(t->Pixels, pixels);  // kept by the record, freed with it

  // New pixels of an impossible size replace (and free) the ones the record
  // held: LeakSanitizer sees the old buffer otherwise.
  uint8_t* other = static_cast<uint8_t*>(std::calloc(16, 4));
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateOGLTexture(t, other), 0u);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(t->Pixels, other);
  Texture_Release(t);
}

TEST_F(RenderBatchTest, ImageScalesFollowTheTextureWidth) {
  RenderTexture wide{}, empty{};
  // The scale is the texture width over the set size in 16.16 fixed point: 128 / 64 = 2.0, which
  // is 131072. Wherever no scale can be worked out, 65536, that is 1.0, is expected.
  wide.Width = 128;
  LevelImageRecord records[3] = {};
  records[0].Texture = &wide;
  records[1].Texture = &empty;
  for (int i = 0; i < 3; i++) LevelImages[i] = &records[i];
  NumLevelImages = 3;
  ImageScaleTable = {};

  Render_SetImageScale(0, 100);
  // Had the first setting of 100 stayed, image 0 would read about 1.28, or 83886, instead of
  // 131072.
  Render_SetImageScale(0, 64);  // replaces
  Render_SetImageScale(1, 64);
  Render_SetImageScale(2, 64);  // no texture
  Render_SetImageScale(-1, 64);
  Render_SetImageScale(5, 0);
  for (int image = 10; image < 20; image++) Render_SetImageScale(image, 32);  // the table holds 8
  EXPECT_EQ(ImageScaleTable.Count, 8);

  const std::vector<std::pair<int, Fixed>> cases = {
      {0, 131072}, {1, 65536}, {2, 65536}, {3, 65536}, {-1, 65536}, {5, 65536}, {14, 65536},
  };
  for (const auto& [image, scale] : cases) EXPECT_EQ(Render_GetImageScale(image), scale) << image;

  // The records and textures are locals of this test, so the global list must let go of them
  // before it returns.
  NumLevelImages = 0;
  for (int i = 0; i < 3; i++) LevelImages[i] = nullptr;
  ImageScaleTable = {};
}

}  // namespace
