// Fetching the GL entry points by name, with a lookup of the test's own
// in place of the context's: missing functions, the glDepthRangef
// fallback, the anisotropic extension's name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/gl_setup.h"

namespace {

// Stands for every function the fake driver has; never called.
void Present() {}

// Names that FakeLookup pretends the driver lacks. The lookup is a plain function with nowhere to
// carry state, so a test sets its conditions through these globals before it calls
// GL_LoadEntryPoints.
std::set<std::string> Missing;
const char* Extensions = "";
std::vector<std::pair<float, float>> DepthRangeCalls;

const GLubyte* FakeGetString(GLenum name) {
  return reinterpret_cast<const GLubyte*>(name == GL_EXTENSIONS ? Extensions : "fake");
}
void FakeDepthRangef(GLfloat nearValue, GLfloat farValue) { DepthRangeCalls.push_back({nearValue, farValue}); }

// Only the two functions whose answers the tests look at get a fake with the right signature.
// Other names share Present, whose address merely has to be non-null.
void* FakeLookup(const char* name) {
  std::string n = name;
  if (Missing.count(n)) return nullptr;
  if (n == "glGetString") return reinterpret_cast<void*>(FakeGetString);
  if (n == "glDepthRangef") return reinterpret_cast<void*>(FakeDepthRangef);
  return reinterpret_cast<void*>(Present);
}

class GLEntryPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Missing.clear();
    Extensions = "";
    DepthRangeCalls.clear();
    GL_SetProcAddressFunction(FakeLookup);
  }
  // Loading with 0 takes the fakes' addresses out of the GL table, so a test that runs later can't
  // reach them through it.
  void TearDown() override {
    GL_SetProcAddressFunction(nullptr);
    GL_LoadEntryPoints(0);
  }
};

using GLEntryPointDeathTest = GLEntryPointTest;

TEST_F(GLEntryPointDeathTest, AMissingRequiredFunctionEndsTheProgramNamingTheFirstOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::set<std::string> missing;
    const char* named;
  };
  const std::vector<Case> cases = {
      {{"glAlphaFunc"}, "glAlphaFunc"},
      {{"glAlphaFunc", "glDepthRange"}, "glAlphaFunc"},  // glDepthRangef stands in, glAlphaFunc does not
      {{"glDepthRange", "glDepthRangef"}, "glDepthRange"},
      {{"glViewport", "glTexImage2D"}, "glTexImage2D"},
  };
  for (const Case& c : cases) {
    Missing = c.missing;
    // The exit happens in a child process, so the loop goes on to its next case. The anchors at
    // both ends reject output that names a second missing function.
    EXPECT_EXIT(GL_LoadEntryPoints(1), testing::ExitedWithCode(1),
                std::string("^Unable to load OpenGL Library: missing function ") + c.named + "\n$")
        << c.named;
  }
}

TEST_F(GLEntryPointTest, WithoutGlDepthRangeTheFloatFormFillsItsSlot) {
  Missing = {"glDepthRange"};
  GL_LoadEntryPoints(1);
  ASSERT_NE(GL.glDepthRange, nullptr);
  GL.glDepthRange(0.25, 0.75);
  ASSERT_EQ(DepthRangeCalls.size(), 1u);
  EXPECT_FLOAT_EQ(DepthRangeCalls[0].first, 0.25f);
  EXPECT_FLOAT_EQ(DepthRangeCalls[0].second, 0.75f);
}

// A search for the bare name would accept the _plus and XGL_ cases. The row with _plus ahead of
// the true name needs a search that goes on past a partial hit.
TEST_F(GLEntryPointTest, TheAnisotropicExtensionCountsOnlyAsAWholeWord) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"GL_EXT_texture_filter_anisotropic", 1},
      {"GL_ARB_one GL_EXT_texture_filter_anisotropic GL_ARB_two", 1},
      {"GL_ARB_one GL_EXT_texture_filter_anisotropic", 1},
      {"GL_EXT_texture_filter_anisotropic_plus", 0},
      {"XGL_EXT_texture_filter_anisotropic", 0},
      {"GL_EXT_texture_filter_anisotropic_plus GL_EXT_texture_filter_anisotropic", 1},
      {"GL_ARB_texture_filter_anisotropic", 0},
      {"", 0},
  };
  for (const auto& [extensions, expected] : cases) {
    Extensions = extensions;
    GL_LoadEntryPoints(1);
    EXPECT_EQ(AnisotropicFilteringAvailable, expected) << extensions;
  }
  // A null list counts as listing nothing; null is also what glGetString answers when there is no
  // context.
  EXPECT_FALSE(GL_ExtensionListed(nullptr, "GL_EXT_texture_filter_anisotropic"));
}

TEST_F(GLEntryPointTest, MissingOptionalFunctionsAreNullOrHarmlessByHowTheyAreUsed) {
  Missing = {"glUseProgram", "glBlitFramebuffer", "glBindVertexArray"};
  GL_LoadEntryPoints(1);
  EXPECT_EQ(GL.glBlitFramebuffer, nullptr);  // callers test for it
  ASSERT_NE(GL.glUseProgram, nullptr);       // called unconditionally: does nothing
  GL.glUseProgram(3);
  GL.glBindVertexArray(0);
  EXPECT_EQ(GLShadersAvailable, 0);

  // The second load brings glUseProgram back and GLShadersAvailable rises from 0 to 1, so each
  // load decides the flag anew.
  Missing = {"glBindVertexArray", "glBlitFramebuffer"};  // plain 2.1 still draws
  GL_LoadEntryPoints(1);
  EXPECT_EQ(GLShadersAvailable, 1);
}

TEST_F(GLEntryPointTest, WithoutAContextEveryUnconditionalCallIsHarmless) {
  // FakeLookup is still installed and would supply FakeGetString, whose answer is the empty
  // Extensions. The null below therefore comes from the loader itself.
  GL_LoadEntryPoints(0);
  EXPECT_EQ(GL.glGetString(GL_EXTENSIONS), nullptr);
  EXPECT_EQ(GL.glGetError(), 0u);
  GL.glClear(GL_COLOR_BUFFER_BIT);
  GL.glUseProgram(1);
  EXPECT_EQ(GL.glRenderbufferStorageMultisample, nullptr);
  EXPECT_EQ(GL.glGenerateMipmap, nullptr);
}

}  // namespace
