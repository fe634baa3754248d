#pragma once
// Test movies made by the demo data kit (`kezdata movie`) in a game-data
// folder, and a reader of the frame numbers their pictures show.
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

// Writes dir/name as `kezdata movie` does with the size ("WxH"), the frame
// count (30 a second) and the option words; true on success.
bool MakeMovie(const kez_test::TempDir& dir, const std::string& name, const std::string& size, int frames,
               const std::vector<std::string>& words);

// The one colour of "plain" movies, and that colour on the menu surface.
constexpr uint8_t PlainRed = 204, PlainGreen = 102, PlainBlue = 52;
constexpr uint16_t PlainRgb565 = 0xCB26;

// The number of the frame a lossless kit picture shows (RGBA rows of
// strideBytes): the left edge of its bar on the bottom row is at twice the
// number. -1 when there is no bar.
int KitFrameNumber(const uint8_t* rgba, int width, int height, int strideBytes);
