#pragma once
// Byte builders for hierarchy, animation, light, sound, sprite and waypoint
// fixtures (independent of the program's writers).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace lofb {

// A float and a double as their little-endian bits.
std::string Float32(float v);
std::string Float64(double v);
// int32 values back to back.
// n int32 values counting up from first.
std::string Counting(int32_t first, int n);
// ANISEQDT / ANIFRADT payload: number, four values (the first the flags),
// name, NUL and zeros up to (n + 38) rounded down to 4 bytes of chunk.
std::string AnimData(int32_t number, const std::string& name, int32_t flags = 0);
// A 36-byte keyframe: rotation (0, 0, 0, qw), offset (x, 0, 0), time, flags.
std::string Keyframe(float qw, int32_t x, int32_t time, int32_t flags);
// OBASEQFR payload: rotation, offset x, time 0, frame number, flags 0, then
// the tail (its count first).
std::string FrameRecord(int32_t x, int32_t frameNumber, std::initializer_list<int32_t> tail);
// A waypoint entry without links or named values.
std::string Waypoint(int32_t flags, int32_t value);

// Reads a file holding container{chunk} and checks the chunk: read as its
// class (or kept raw when raw is set), its size when size > 0, and the
// file written back unchanged.
void ExpectLeafRoundTrip(const std::string& container, const std::string& chunk, bool raw, int64_t size,
                         const std::string& what);

// A plain LOF image with a hierarchy, a shape-animation sequence, special
// shapes, a light set, sounds, a sprite and a module's waypoints.
std::string ModelFixture();
// The containers of that image.
const std::vector<std::string>& ModelContainers();

}  // namespace lofb
