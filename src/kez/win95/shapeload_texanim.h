#pragma once
// Texture-animation lists of a shape's animated polygons.
#include <cstdint>

class Animation_Chunk;
class Chunk_With_Children;
class Shape_Merge_Data_Chunk;
struct shapeheader;

// Builds the lists of the TEXTANIM records into the shape's UV tables
// (merge: the shape's merge chunk or null; imageTable: imageCount + 1 level
// image slots, or null).
void BuildPolygonItems(Chunk_With_Children* chunk, shapeheader* shape, Animation_Chunk* anim,
                       Shape_Merge_Data_Chunk* merge, int imageCount, const int32_t* imageTable);
