/*
 * Turns the items of the current shape into coloured, clipped polygons for the renderer.
 * ShapePipeline_SetupObject must have filled CurrentObject, and a transform TransformedVertices,
 * before OutputShapePolygons computes the outcodes and picks the heat, highlight, cloaked or
 * ordinary path. On each path a polygon is classified, built in ClipInputBuffer, clipped if it
 * crosses a plane, and rendered. Ordinary textured polygons with the translucent flag are copied
 * to a list instead, which TranslucentList_Draw later draws deepest first with the particles in
 * between.
 */
#include "engine/emit.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/dblocks.h"
#include "engine/particles.h"
#include "engine/shapeanim.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_inanimate.h"
#include "npc/npc_access.h"
#include "kez/bh_projectile.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "platform/render_batch.h"
#include "platform/render_world.h"
#include "win95/trig_tables.h"

ShapePipelineObject CurrentObject;
Vector TransformedVertices[MaxShapePoints];
uint8_t VertexOutcodes[MaxShapePoints];
int32_t CheatModeAlpha;
Fixed CloakValue;
int32_t CloakShimmerPhase;
Vector ObjectViewCentre;
Vector HeatPoints[MaxHeatPoints];
int NumHeatPoints;
int NumTranslucentPolygons;

namespace {

TranslucentPolygon TranslucentPolygons[MaxTranslucentPolygons];

int32_t Sine(int32_t angle) { return SineTable[angle & 4095]; }
int64_t SineSquared(int32_t angle) { return (int64_t)Sine(angle) * Sine(angle) / 65536; }

// Texture coordinates of vertex i of a textured polygon, in 16.16 texels.
void TextureCoordinates(PolygonItem* item, int count, int32_t* uvs) {
  // Cleared first, so that an item without a table or an entry still gets defined coordinates.
  for (int i = 0; i < 2 * TxAnimMaxUVPairs; ++i) uvs[i] = 0;
  void** tables = CurrentObject.UVTables;
  if (!tables) return;
  // The upper half of Colour is the table index: 0x00050003 selects entry 5. The cast to unsigned
  // keeps a negative Colour from giving a negative index.
  void* entry = tables[uint32_t(item->Colour) >> 16];
  if (!entry) return;
  if (item->PolyFlags & PolyFlag_TxAnim) {
    TxAnim_ComputeUVs(static_cast<TxAnimHeader*>(entry), uvs, item, CurrentObject.Block);
    return;
  }
  const int32_t* pairs = static_cast<const int32_t*>(entry);
  for (int i = 0; i < count; ++i) {
    // Plain tables hold whole texels, so 12 becomes 786432 in 16.16.
    uvs[2 * i] = pairs[2 * i] * 65536;
    uvs[2 * i + 1] = pairs[2 * i + 1] * 65536;
  }
}

// 65536 is left out because Flags2 / 256 would then be 256 and wrap to 0 in a byte alpha; the
// highest fading value, 65535, gives 255.
bool IsFading(const DisplayBlock* block) {
  return block && (block->Flags4 & DBFlag4_Visibility) && block->Flags2 < 65536;
}

// The fixed colour of a polygon that is not lit.
void FixedColour(ClipVertex* v) {
  v->R = v->G = v->B = 0;
  v->SpecularR = v->SpecularG = v->SpecularB = 0;
  switch (VisionMode) {
    case 2: v->G = 255; break;
    case 3: v->B = 255; break;
    case 4: v->R = 255; break;
    case 5:
      v->G = 255;
      v->SpecularR = v->SpecularB = 255;
      break;
    default: v->R = v->G = v->B = 255; break;
  }
}

// Vertex i of the polygon at its view-space position, everything else
// cleared; answers it and its point number.
ClipVertex& PlaceVertex(const PolygonItem* item, int i, int* point, const int32_t* uvs = nullptr) {
  ClipVertex& v = ClipInputBuffer[i];
  *point = item->Vertices[i];
  const Vector& p = TransformedVertices[*point];
  // ClipInputBuffer is reused from polygon to polygon, so clearing the vertex keeps old colour,
  // specular and texture values from leaking in. Callers set the colours and alpha afterwards.
  v = ClipVertex{};
  v.X = p.x, v.Y = p.y, v.Z = p.z;
  if (uvs) v.U = uvs[2 * i], v.V = uvs[2 * i + 1];
  return v;
}

// The vertex count and texture coordinates of a textured polygon.
int BeginTextured(PolygonItem* item, int32_t* uvs) {
  const int count = PolygonItem_VertexCount(item);
  // The setup functions return a render mode, so the vertex count reaches their callers through
  // this global.
  ClipVertexCount = count;
  TextureCoordinates(item, count, uvs);
  return count;
}

void EmitTextured(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  // The list does not keep mode, since it draws its entries with mode 1. A fading polygon without
  // the translucent flag is drawn at once and not sorted.
  if (item->PolyFlags & PolyFlag_Translucent)
    TranslucentList_Add(item, vertices, count);
  else
    RenderWorld.Render_GouraudTexturedPolygon(item, vertices, count, mode);
}

void OutputUntextured(PolygonItem* item, int answer) {
  const int count = ClipVertexCount;
  for (int i = 0; i < count; ++i) {
    int point;
    ClipVertex& v = PlaceVertex(item, i, &point);
    CurrentVertexLight(&v, point);
    // The light is reduced to its average and shown in red and green: 90, 120, 30 becomes 80, 80,
    // 0.
    const uint8_t grey = (uint8_t)((v.R + v.G + v.B) / 3);
    v.R = v.G = grey;
    v.B = 0;
    v.A = 255;
  }
  if (answer == Clip_Inside) {
    RenderWorld.Render_GouraudPolygon(item, ClipInputBuffer, count, 0);
    return;
  }
  // count no longer applies here: clipping can add or remove corners and leaves the new number in
  // ClipVertexCount.
  if (ClipPolygon_Chain(false)) RenderWorld.Render_GouraudPolygon(item, ClipOutputBuffer, ClipVertexCount, 0);
}

void OutputTextured(PolygonItem* item, int answer) {
  const int mode = SetupPolygonVertices_Textured(item);
  const int count = ClipVertexCount;
  if (answer == Clip_Inside) {
    EmitTextured(item, ClipInputBuffer, count, mode);
    return;
  }
  if (count == 4) {
    // A quad crossing a plane is clipped as two triangles.
    ClipVertex quad[4];
    // The triangles are built in ClipInputBuffer itself, so the second one needs this copy to find
    // vertices 0, 2 and 3. ClipVertexCount is set again for each triangle because clipping changes
    // it.
    std::memcpy(quad, ClipInputBuffer, sizeof quad);
    static const int Triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : Triangles) {
      for (int i = 0; i < 3; ++i) ClipInputBuffer[i] = quad[t[i]];
      ClipVertexCount = 3;
      if (ClipPolygon_Chain(true)) EmitTextured(item, ClipOutputBuffer, ClipVertexCount, mode);
    }
    return;
  }
  if (ClipPolygon_Chain(true)) EmitTextured(item, ClipOutputBuffer, ClipVertexCount, mode);
}

bool IsTexturedType(int32_t type) {
  // 21: the loader's sprite polygons, textured like the others.
  return type == PolygonType_Textured || type == PolygonType_TexturedAlt || type == 21;
}

// The player's own first-person model: a block with neither object nor module.
bool IsPlayersOwnModel(const DisplayBlock* block) {
  // The PlayerStatusPtr test is part of the answer because callers go on to PlayerCloaked, which
  // dereferences it.
  return !block->Strategy && !block->OwnerModule && PlayerStatusPtr;
}

bool PlayerCloaked() {
  return (PlayerStatusPtr->CloakBits & PlayerCloak_On) || PlayerStatusPtr->CloakEffectiveness != 0;
}

// Objects drawn cloaked, with their cloak level: a cloaked network ghost or
// Vorrak NPC, and the player's own model while the player is cloaked.
bool CloakLevelOf(const DisplayBlock* block, Fixed* level) {
  // The player's model counts as cloaked even at level 0 while PlayerCloak_On is set; the other
  // two need a level other than 0.
  const StrategyBlock* sb = block->Strategy;
  if (!sb) {
    if (!IsPlayersOwnModel(block) || !PlayerCloaked()) return false;
    *level = PlayerStatusPtr->CloakEffectiveness;
    return true;
  }
  switch (sb->BehaviourType) {
    case 7: *level = Vorrak_CloakLevel(sb); break;
    case 40: *level = NetGhost_CloakLevel(sb); break;
    default: return false;
  }
  return *level != 0;
}

bool OneOf(int32_t value, std::initializer_list<int32_t> set) {
  for (int32_t v : set)
    if (v == value) return true;
  return false;
}

// The objects the hunter's vision modes 4 and 5 pick out.
bool HighlightSelected(const DisplayBlock* block) {
  const StrategyBlock* sb = block->Strategy;
  if (!sb) return VisionMode == 5 && IsPlayersOwnModel(block) && !PlayerCloaked();
  const void* data = sb->DataPtr;
  // These casts come before the type is known, so each pointer may be read only under the
  // BehaviourType it belongs to.
  const auto* fragment = static_cast<const ModelFragmentStatus*>(data);
  const auto* corpse = static_cast<const CorpseStatus*>(data);
  int32_t sub1 = 0, sub2 = 0;
  if (VisionMode == 4) {
    switch (sb->BehaviourType) {
      case 4: case 5: case 6: case 8: case 11: case 19: return true;
      case 9: return Npc_IsAndroid(sb) != 0;
      case 23: return fragment && (OneOf(fragment->OwnerKind, {4, 5, 11, 19}) || fragment->Synthetic);
      case 32: {
        const auto* spear = static_cast<const SpearData*>(data);
        return spear && (spear->Flags & SpearFlag_Stuck) && OneOf(spear->SourceType, {4, 11, 19});
      }
      case 40: {
        const int32_t kind = NetGhost_Kind(sb, &sub1, &sub2);
        return kind == 3 || kind == 4 || (kind == GhostKind_Corpse && sub1 == 3);
      }
      case 57: return corpse && (corpse->Synthetic || corpse->Kind == 3 || corpse->Kind == 4);
      default: return false;
    }
  }
  switch (sb->BehaviourType) {
    // A cloaked one is left out here, so that OutputShapePolygons goes on to the cloaked path.
    case 7: return Vorrak_CloakLevel(sb) == 0;
    case 23: return fragment && fragment->OwnerKind == 7;
    case 33: case 34: return true;
    case 39: {
      const auto* pickup = static_cast<const InanimateData*>(data);
      return pickup && ((pickup->Kind == 3 && (pickup->Subtype == 16 || pickup->Subtype == 18)) || pickup->Kind == 15);
    }
    case 40: {
      if (NetGhost_CloakLevel(sb) != 0) return false;
      const int32_t kind = NetGhost_Kind(sb, &sub1, &sub2);
      return OneOf(kind, {2, 7, 34}) || (kind == 39 && sub1 == 3 && sub2 == 18) ||
             (kind == GhostKind_Corpse && sub1 == 2);
    }
    case 57: return corpse && (corpse->Kind == 2 || corpse->Kind == 7);
    default: return false;
  }
}

void OutputCloaked(shapeheader* shape, Fixed level) {
  // The cap on cloaked alpha falls as the level rises: level 65536 gives 16384, an alpha of at
  // most 64. Below level 16384 the cap exceeds 65536, which also turns on the glints in
  // SetupPolygonVertices_Cloaked.
  CloakValue = 81920 - level;
  for (int i = 0; i < shape->NumItems; ++i) {
    PolygonItem* item = shape->Items[i];
    const int answer = PolygonItem_Classify(item);
    if (answer == Clip_Reject) continue;
    if (item->PolyType != PolygonType_Textured && item->PolyType != PolygonType_TexturedAlt) {
      TracePrint("found polygon of type %d\n", item->PolyType);
      continue;
    }
    SetupPolygonVertices_Cloaked(item);
    if (answer == Clip_Inside)
      RenderWorld.Render_CloakedPolygon(item, ClipInputBuffer, ClipVertexCount, 1);
    else if (ClipPolygon_Chain(true))
      RenderWorld.Render_CloakedPolygon(item, ClipOutputBuffer, ClipVertexCount, 1);
  }
}

}  // namespace

void ShapePipeline_SetupObject(DisplayBlock* block, shapeheader* shape, ViewDescriptorBlock* vdb) {
  ShapePipelineObject& o = CurrentObject;
  o.Shape = shape;
  o.Block = block;
  o.Vdb = vdb;
  o.Points = shape && shape->Points ? *shape->Points : nullptr;
  o.UVTables = shape ? shape->UVTables : nullptr;
  o.VertexColours = block && block->VertexColours ? block->VertexColours : shape ? shape->VertexColours : nullptr;
  o.Normals = shape && shape->Normals ? *shape->Normals : nullptr;
  o.VertexNormals = shape && shape->VertexNormals ? *shape->VertexNormals : nullptr;
  o.ViewerLocal = {0, 0, 0};
  if (block && vdb) {
    Vector_Sub(&vdb->ViewPosition, &block->Position, &o.ViewerLocal);
    // The transpose of a rotation is its inverse, so this turns the offset from block to viewer
    // into object space. It is done on a copy because the block's Orientation must stay as it is.
    Matrix toObject = block->Orientation;
    Matrix_Transpose(&toObject);
    Vector_Rotate(&o.ViewerLocal, &toObject);
  }
  VertexLightCache_NextObject();
}

int SetupPolygonVertices_Textured(PolygonItem* item) {
  int32_t uvs[2 * TxAnimMaxUVPairs];
  const int count = BeginTextured(item, uvs);
  const int32_t T = ElapsedTimeUnits;
  const DisplayBlock* block = CurrentObject.Block;
  int mode = 0;
  uint8_t alpha = 255;
  // The cases stand in order of priority: fading overrides translucency, which overrides the cheat
  // modes. The cheat modes change alpha but leave mode at 0. Flags2 = 32768 gives an alpha of 128.
  if (IsFading(block)) {
    alpha = (uint8_t)(block->Flags2 / 256);
    mode = 1;
  } else if (item->PolyFlags & PolyFlag_Translucent) {
    alpha = 128;
    mode = 1;
  } else if (ActiveCheatMode == 10) {
    alpha = 128;
  } else if (ActiveCheatMode == 9) {
    alpha = (uint8_t)CheatModeAlpha;
  }
  for (int i = 0; i < count; ++i) {
    int point;
    ClipVertex& v = PlaceVertex(item, i, &point, uvs);
    const Vector& p = TransformedVertices[point];
    // The ripple depends on the shared transformed point and the time, not on the polygon, so
    // neighbouring polygons move a common vertex alike and no gap opens between them.
    // TransformedVertices itself stays unchanged.
    if (ActiveCheatMode == 9) {
      v.X += Sine(p.z + 2 * T) / 1024;
      v.Y += Sine(T + p.x + 1096) / 1024;
      v.Z += Sine(p.y + 3 * T + 239) / 1024;
    } else if (ActiveCheatMode == 11) {
      v.X += Sine(T / 2 + p.z) / 1024;
      v.Y += Sine(T + p.x + 1096) / 1024;
      v.Z += Sine(T / 3 + p.y + 239) / 1024;
    }
    v.A = alpha;
    if (item->PolyFlags & PolyFlag_NotLit)
      FixedColour(&v);
    else
      CurrentVertexLight(&v, point);
  }
  return mode;
}

int SetupPolygonVertices_Cloaked(PolygonItem* item) {
  int32_t uvs[2 * TxAnimMaxUVPairs];
  const int count = BeginTextured(item, uvs);
  const int32_t T = ElapsedTimeUnits;
  const Vector c = ObjectViewCentre;
  for (int i = 0; i < count; ++i) {
    int point;
    ClipVertex& v = PlaceVertex(item, i, &point, uvs);
    const Vector& p = TransformedVertices[point];
    CurrentVertexLight(&v, point);
    // Animated textures take their wave at a quarter of the strength used below and are not capped
    // by CloakValue.
    if (item->PolyFlags & PolyFlag_TxAnim) {
      const int32_t m = std::abs(p.x - c.x) + std::abs(p.y - c.y) + std::abs(p.z - c.z);
      v.A = (uint8_t)(SineSquared(T + 3 * m) / 1024);
      continue;
    }
    // The centre's y gets the same 4/3 factor that TransformShapeVertices applies to the y of
    // view-space shapes.
    const int32_t d = std::abs(p.x - c.x) + std::abs(p.y - c.y * 4 / 3) + std::abs(p.z - c.z);
    int64_t a = SineSquared(T + 8 * d);
    if (a > CloakValue) a = CloakValue;
    // A value of 65536 divides to 256, which would wrap to 0 in a byte, so the result is held at
    // 255.
    v.A = (uint8_t)(a / 256 > 255 ? 255 : a / 256);
    // Reached at cloak levels below 16384: vertices in a narrow band near the wave's crest get
    // full blue, half green and full alpha.
    if (CloakValue > 65536) {
      const int64_t s = SineSquared(d + T);
      if (s >= 65280 && s <= 65535) v.G = 128, v.B = 255, v.A = 255;
    }
  }
  return 1;
}

void OutputShapePolygons_Highlight(shapeheader* shape) {
  const int32_t T = ElapsedTimeUnits;
  const Vector c = ObjectViewCentre;
  const DisplayBlock* block = CurrentObject.Block;
  for (int i = 0; i < shape->NumItems; ++i) {
    PolygonItem* item = shape->Items[i];
    if (item->PolyType != PolygonType_Textured && item->PolyType != PolygonType_TexturedAlt) continue;
    const int answer = PolygonItem_Classify(item);
    if (answer == Clip_Reject) continue;
    const int count = ClipVertexCount;
    int32_t uvs[2 * TxAnimMaxUVPairs];
    TextureCoordinates(item, count, uvs);
    const bool fading = IsFading(block);
    for (int k = 0; k < count; ++k) {
      int point;
      ClipVertex& v = PlaceVertex(item, k, &point, uvs);
      const Vector& p = TransformedVertices[point];
      v.A = fading ? (uint8_t)(block->Flags2 / 256) : 255;
      // Summing the three axes makes bands that run diagonally across the object, and T moves them
      // along.
      const int64_t s = SineSquared((p.x + p.y + p.z - c.x - c.y - c.z) * 8 + T);
      v.B = (uint8_t)(s * 255 / 65536);
      v.R = v.G = v.B / 2;
      // The fourth power of the wave confines the shine to its crests: s = 32768 gives blue 127
      // but specular 4, while s = 65535 gives 254 and 63.
      const int64_t q = s * s / 65536;
      v.SpecularR = v.SpecularG = v.SpecularB = (uint8_t)((q * q / 65536) / 1024);
    }
    const int mode = fading ? 1 : 0;
    if (answer == Clip_Inside)
      RenderWorld.Render_GouraudTexturedPolygon(item, ClipInputBuffer, count, mode);
    else if (ClipPolygon_Chain(true))
      RenderWorld.Render_GouraudTexturedPolygon(item, ClipOutputBuffer, ClipVertexCount, mode);
  }
}

void OutputShapePolygons_ColourRamp(shapeheader* shape) {
  const int32_t T = ElapsedTimeUnits;
  const DisplayBlock* block = CurrentObject.Block;
  for (int i = 0; i < shape->NumItems; ++i) {
    PolygonItem* item = shape->Items[i];
    const int answer = PolygonItem_Classify(item);
    if (answer == Clip_Reject) continue;
    const int count = ClipVertexCount;
    for (int k = 0; k < count; ++k) {
      int point;
      ClipVertex& v = PlaceVertex(item, k, &point);
      const Vector& p = TransformedVertices[point];
      // Heat sources glow by their distance from the heat points; the rest is cold.
      int64_t h = 65536;
      if (block && (block->Flags4 & DBFlag4_HeatSource)) {
        // Starts beyond the cold limit of 65536, so that the nearest heat point decides. Distances
        // are scaled by 64, which puts the limit 1024 units from a point before the sine term
        // shifts it.
        h = 100000;
        for (int j = 0; j < NumHeatPoints; ++j) {
          Vector d;
          Vector_Sub(&p, &HeatPoints[j], &d);
          const int64_t l = 64LL * Vector_ApproxLength(&d);
          if (l < h) h = l;
        }
        h += Sine(T) >> 3;
        if (h > 65536) h = 65536;
      }
      // Squaring widens the hot end of the ramp. h = 32768 gives q = 16384 and e = 318, hence the
      // colour 192, 255, 0; h = 65536 gives e = 1275 and the dark blue 0, 0, 128.
      const int64_t q = h * h / 65536;
      const int32_t e = (int32_t)(q * 1275 / 65536);
      if (e < 256) v.R = 255, v.G = (uint8_t)e, v.B = 0;
      else if (e < 511) v.R = (uint8_t)((254 - e) & 255), v.G = 255, v.B = 0;
      else if (e < 766) v.R = 0, v.G = 255, v.B = (uint8_t)((e + 2) & 255);
      else if (e < 1021) v.R = 0, v.G = (uint8_t)((252 - e) & 255), v.B = 255;
      else v.R = 0, v.G = 0, v.B = (uint8_t)(255 - (e - 1020) / 2);
      v.A = 255;
    }
    if (answer == Clip_Inside)
      RenderWorld.Render_FlatColourPolygon(item, ClipInputBuffer, count, 0);
    else if (ClipPolygon_Chain(false))
      RenderWorld.Render_FlatColourPolygon(item, ClipOutputBuffer, ClipVertexCount, 0);
  }
}

void OutputShapePolygons(shapeheader* shape) {
  // The per-point arrays hold no more.
  if (!shape || shape->NumPoints > MaxShapePoints || !shape->Items) return;
  DisplayBlock* block = CurrentObject.Block;
  // Every path classifies against this object's own outcodes.
  if (!FrustumClip.ShapeOutcodes) SetFrustumClipMode(0);
  FrustumClip.ShapeOutcodes();
  // The tests stand in order of precedence: heat colours, highlight, cloak, then ordinary drawing.
  // In vision mode 3 an object without heat points falls through to the later tests.
  if (VisionMode == 3 && NumHeatPoints > 0) {
    OutputShapePolygons_ColourRamp(shape);
    return;
  }
  if ((VisionMode == 4 || VisionMode == 5) && block && HighlightSelected(block)) {
    OutputShapePolygons_Highlight(shape);
    return;
  }
  Fixed cloak = 0;
  if (block && CloakLevelOf(block, &cloak)) {
    OutputCloaked(shape, cloak);
    return;
  }
  for (int i = 0; i < shape->NumItems; ++i) {
    PolygonItem* item = shape->Items[i];
    const int answer = PolygonItem_Classify(item);
    if (answer == Clip_Reject) continue;
    if (item->PolyType == PolygonType_Untextured || item->PolyType == 14)
      OutputUntextured(item, answer);
    else if (IsTexturedType(item->PolyType))
      OutputTextured(item, answer);
  }
}

// ---- the translucent list -------------------------------------------------------

void TranslucentList_Clear() { NumTranslucentPolygons = 0; }

void TranslucentList_Add(const PolygonItem* item, const ClipVertex* vertices, int count) {
  if (count < 0) return;
  if (count > ClipBufferSize) count = ClipBufferSize;
  if (NumTranslucentPolygons >= MaxTranslucentPolygons) {
    // No room left this frame: drawn now rather than lost.
    RenderWorld.Render_GouraudTexturedPolygon(item, vertices, count, 1);
    return;
  }
  TranslucentPolygon& t = TranslucentPolygons[NumTranslucentPolygons++];
  // The vertices are copied because the clip buffers they come from are reused by the next
  // polygon.
  std::memcpy(t.Vertices, vertices, sizeof(ClipVertex) * count);
  t.Count = count;
  // Starting from 0 keeps the depth from being negative, which the unsigned comparison in
  // TranslucentList_Draw depends on.
  t.DeepestZ = 0;
  for (int i = 0; i < count; ++i)
    if (vertices[i].Z > t.DeepestZ) t.DeepestZ = vertices[i].Z;
  t.Item = *item;
}

// Picks the deepest entry not yet drawn again and again, so the work grows with the square of the
// count. The count is left alone; RenderVisibleModules resets it through TranslucentList_Clear.
void TranslucentList_Draw() {
  bool drawn[MaxTranslucentPolygons] = {};
  for (int n = 0; n < NumTranslucentPolygons; ++n) {
    // The deepest first; a tie goes to the first entry, else the latest added.
    int best = -1;
    for (int i = NumTranslucentPolygons - 1; i >= 0; --i) {
      if (drawn[i]) continue;
      const uint32_t z = (uint32_t)TranslucentPolygons[i].DeepestZ;
      // Depths 500, 900, 900 draw entry 2, then 1, then 0, while 900, 900 draws entry 0 first.
      if (best < 0 || z > (uint32_t)TranslucentPolygons[best].DeepestZ ||
          (i == 0 && z == (uint32_t)TranslucentPolygons[best].DeepestZ))
        best = i;
    }
    TranslucentPolygon& t = TranslucentPolygons[best];
    // Particles beyond this polygon have to be drawn before it, so that it blends over them.
    Particles_DrawBeyondDepth(t.DeepestZ);
    RenderWorld.Render_GouraudTexturedPolygon(&t.Item, t.Vertices, t.Count, 1);
    t.DeepestZ = 0;
    drawn[best] = true;
  }
  // The lowest possible depth takes the particles that are still left, also when the list was
  // empty.
  Particles_DrawBeyondDepth(INT32_MIN);
}
