#pragma once
// One reset of the engine's globals, and a fixture that runs it around
// every test, so engine tests never see each other's pools, shapes, images
// or emitters.
#include <gtest/gtest.h>

namespace engine_test {

// The state at start-up: the pools (InitialiseRenderer), an empty shape
// list and level image table, no view, no player block, nothing walked,
// light scale 65536, frame time 4096, the menu display (no video mode yet)
// and the renderer's emitters; no module map, no visibility array, the
// normal clip set; no light elements, shake, lean, dip or zoom; an empty
// translucent list; normal vision, no cheat mode, no player record; the
// renderer's start-up depth offset and no remembered texture.
void ResetEngineGlobals();

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineGlobals(); }
  void TearDown() override { ResetEngineGlobals(); }
};

}  // namespace engine_test
