#pragma once
// Byte builders for shape, object, module and environment chunks, written
// from the file layouts independently of the program's classes.
#include <cstdint>
#include <string>
#include <vector>

namespace lofb {

std::string F32(float v);
std::string F64(double v);
// SHPHEAD1: flags, owner, file id, counts, radius, extents, version, names.
std::string ShapeHeader(int32_t fileId, int32_t points, int32_t polys, const std::vector<std::string>& names,
                        int32_t version = 1, int32_t flags = 0);
// SHPPOLYS record: type, normal, flags, colour, up to five slots (-1 filled).
std::string Poly(int32_t type, int32_t normal, uint32_t colour, const std::vector<int32_t>& verts);
// OBJHEAD1: flags, owner, location, quaternion, index, version, shape index, name.
std::string ObjectHeader(int32_t flags, int32_t index, int32_t shapeIndex, const std::string& name,
                         int32_t version = 1);
// Reads image (a file holding one container), checks that every child of
// the container is typed, that the last one computes the given size and
// that the file writes back byte for byte; failures name `what`.
void ExpectTypedRoundTrip(const std::string& image, int64_t size, const std::string& what);

// A small level: environment with name, scale, palette; a shape with a
// cube's geometry; a module object with module and project data; a placed
// object with a track. Every class of these families appears once.
std::string LevelFixture();
// The containers of LevelFixture, for walking it.
const std::vector<std::string>& LevelContainers();

}  // namespace lofb
