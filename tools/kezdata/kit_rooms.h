#pragma once
// The kit's rooms: box-shaped modules with floors, ceilings, walls around
// their openings and solid blocks, written through the chunk classes;
// doorways that are modules of their own. Shared by the level writers.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/shapechunks.h"

namespace kit_rooms {

// The images of the level's catalogue, numbered from 1 in this order (as
// Kit_AddLevelBitmapCatalogue numbers them); polygons name their image by
// that number. Every entry is a texture of the graphics folder, named by
// its path there (graphics/kez/temple, where Kit_WriteLevelImages writes
// them): a name the catalogue search resolved would lead into the texture
// stores, which the kit does not write. The shapes list the same images by
// their place under graphics/kez.
enum TempleTexture { FloorTexture, WallTexture, CeilingTexture, ScreenTexture };
const char* const TempleTextureNames[] = {"floor.bmp", "wall.bmp", "ceiling.bmp", "FMVs\\shrine.bmp"};
const char* const TempleImageFolder = "temple\\";
constexpr int32_t TextureFromGraphicsFolder = 0x1000000;
inline int TextureNumber(TempleTexture t) { return int(t) + 1; }
// Texture coordinates are in texels: the tiles (64 texels square) repeat
// every TexelRepeat world units; the video screen (128 square) is shown
// once across its wall.
constexpr int TileTexels = 64, ScreenTexels = 128;
constexpr float TexelRepeat = 1000.0f;

// A solid block standing on a room's floor, in the room's frame: x and z
// from its floor's middle, rising height above the floor (to y -height).
struct KitBlock {
  int x0, x1, z0, z1, height;
};

// A wall's opening: from u0 to u1 along the wall (from its end at -x or -z)
// and from v0 to v1 above the floor.
enum KitWall { BackWall, FrontWall, LeftWall, RightWall };
struct KitHole {
  KitWall wall;
  int u0, u1, v0, v1;
};

struct KitRoom {
  const char* name;
  int width, height, depth;  // world units
  TempleTexture backWallTexture;
  std::vector<KitBlock> blocks;
  bool sky = false;  // open to the sky: no ceiling, the module's sky flag
  std::vector<KitHole> holes;
  bool noFloor = false;  // open below, onto a module under it
};

// The doorways between the rooms, and the lift doors in the hall's back
// wall: DoorwayWidth across, DoorwayHeight high, their middle on the
// route at z 0. A lift door is LiftDoorWidth wide and LiftDoorHeight high.
constexpr int DoorwayWidth = 2000, DoorwayHeight = 2800, DoorwayDepth = 200;
constexpr int LiftDoorWidth = 1400, LiftDoorHeight = 2200;
// An open door's slab is tucked under the doorway's top, this deep.
constexpr int DoorwayLintel = 600, LiftDoorLintel = 150;

// Textured polygon type.
constexpr int32_t TexturedPolygon = 5;

// A box seen from inside: floor, ceiling and the walls around their
// openings, every face looking into the room; then its blocks.
void BuildRoomShape(ShapeData& s, const KitRoom& r);
Shape_Chunk* AddRoomShape(File_Chunk* root, int fileId, const KitRoom& r);
// A neighbour's entry point at a point both modules hold.
Adjacent_Module EntryAt(int neighbour, const ChunkVector& at);
// A doorway's door module: a slab filling its opening (along x), with an
// open form that raises the slab under the lintel.
KitRoom Doorway(const char* name);
void AddDoorMorph(Shape_Chunk* shape, int height, int lintel);

// A new level file of the name: its environment (scale, no reverb, the
// temple's sound folder, a grey palette, the rooms' image catalogue), the
// chunk creators registered. *environment receives the environment.
std::unique_ptr<File_Chunk> NewLevelFile(const char* name, Chunk_With_Children** environment);
// Writes the level packed as DIR/kez_lofs/NAME.lof; false (said on stderr)
// when it cannot.
bool WriteLevelFile(const std::string& dir, const char* name, File_Chunk& level);

}  // namespace kit_rooms
