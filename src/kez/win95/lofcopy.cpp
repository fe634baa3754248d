/*
 * Turns the chunk tree of an opened LOF file into engine data. CopyLofDataToEngine is the way in:
 * it publishes the file's scale and sound folder in WorldScale and CurrentSoundDirectory for the
 * loaders it calls, then takes the level path or loads just the shapes no object uses. The level
 * path builds module storage, fills it in the shape pass and runs the set-up steps in a fixed
 * order, moving the loading bar along. A level pool refusal travels up as false and ends as
 * AllocationFailed. The other functions convert single colours, image flags, sound names and
 * polygon types.
 */
#include "kez/win95/lofcopy.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "engine/clip.h"
#include "engine/primitives.h"
#include "engine/shapelist.h"
#include "kez/gameflow.h"
#include "kez/psndproj.h"
#include "kez/win95/imageload.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofchildren.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/shapeload.h"
#include "net/netmsg.h"
#include "platform/mainloop.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"

double WorldScale = 1.0;
const char* CurrentSoundDirectory;
LofHandle* LofCopyHandle;
List<int> MarineRandomTextures;
List<int> CivilianRandomTextures;
uint32_t LevelEquipmentFlags;
int LevelEquipmentCount = 30;
int LevelStarrySky;

namespace {

constexpr int32_t ObjectFlag_Placed = 0x400;      // OBJHEAD1: a placed object, not a module
constexpr int32_t ShapeFlag_LoadOnce = 0x1000;    // SHPHEAD1: one load for every user
constexpr int ShapesPerMark = 16;

// The bar position at fraction f of the caller's range; level files only.
struct Progress {
  bool on;
  int start, span;
  // Maps f onto the caller's range and drops the fraction: with start 1800 and span 1200,
  // Mark(0.6) sets 1800 + 720 = 2520. The bar ignores a position that is not above the last one,
  // so marks have to rise.
  void Mark(double f) const {
    if (on) LEVEL(LoadingBar_SetPosition)(int(start + span * f));
  }
};

// An object without a header answers 0, so it lacks the placed bit and counts as a module.
int32_t ObjectFlags(const Object_Chunk* object) {
  const Object_Header_Chunk* header = object->GetHeader();
  return header ? header->flags : 0;
}

int32_t ShapeFlags(const Shape_Chunk* shape) {
  const Shape_Header_Chunk* header = shape->GetHeader();
  return header ? header->flags : 0;
}

// The shapes no object uses, at scale 1.0.
void LoadUnusedShapes(LofHandle* handle, unsigned flags, const List<Shape_Chunk*>& shapes) {
  // The file's own scale is put aside and restored afterwards, because the sprite and fragment
  // loads that follow still run under it.
  double saved = WorldScale;
  WorldScale = 1.0;
  // Nobody keeps the result of such a load, so its morph header is freed on the spot.
  for (int i = 0; i < shapes.Count(); ++i)
    if (shapes.At(i)->ListUsingObjects().Count() == 0)
      FreeShapeMorphHeader(LEVEL(load_lof_shape)(handle, shapes.At(i), int32_t(flags), nullptr).Morph);
  WorldScale = saved;
}

// One shape of the level's shape pass with the modules and placed objects
// made from it; false when the level pool refuses.
bool CopyLevelShape(LofHandle* handle, unsigned flags, Shape_Chunk* shape, int* moduleNumber) {
  const ShapeUsers& users = shape->ListUsingObjects();
  bool textureAnimated = shape->FindChild("TEXTANIM") != nullptr;
  // A shape without users is loaded once, with no location, and uses up no module number.
  if (users.Count() == 0) {
    double saved = WorldScale;
    WorldScale = 1.0;
    FreeShapeMorphHeader(LEVEL(load_lof_shape)(handle, shape, int32_t(flags), nullptr).Morph);
    WorldScale = saved;
    return true;
  }
  // One copy serves the placed users together, so the light colours of a single object are not
  // written into it.
  if (ShapeFlags(shape) & ShapeFlag_LoadOnce) {
    ShapeLoadResult load = LEVEL(load_lof_shape)(handle, shape, int32_t(flags), nullptr);
    for (int u = 0; u < users.Count(); ++u)
      if (ObjectFlags(users.At(u)) & ObjectFlag_Placed) LEVEL(SetupPlacedObject)(users.At(u), load.FirstShapeIndex);
    FreeShapeMorphHeader(load.Morph);
    return true;
  }
  // The set-ups may change the users list; walk a copy.
  ShapeUsers objects = users;
  // Each user gets its own copy of the shape, loaded at its location, so the vertex colours
  // written for one object do not show on another.
  for (int u = 0; u < objects.Count(); ++u) {
    Object_Chunk* object = objects.At(u);
    ShapeLoadResult load = LEVEL(load_lof_shape)(handle, shape, int32_t(flags), &object->record.location);
    if (!CopyNormalLightColours(object, load.MainShapeIndex)) {
      FreeShapeMorphHeader(load.Morph);
      return false;
    }
    // After a placed object's set-up the morph header is freed here. A module's load is handed on
    // whole, morph header included, and is not freed in this loop.
    if (ObjectFlags(object) & ObjectFlag_Placed) {
      LEVEL(SetupPlacedObject)(object, load.FirstShapeIndex);
      FreeShapeMorphHeader(load.Morph);
    } else
      LEVEL(ModuleSetup_AddModule)(object, (*moduleNumber)++, &load, textureAnimated ? load.MainShapeIndex : -1);
  }
  return true;
}

// The sky, the star field and the equipment from KEZENVIR (its defaults
// without one), then the network game's switches.
void ApplyEnvironmentSettings(Chunk_With_Children* environment) {
  KEZ_Environment_Settings_Chunk* settings =
      environment ? KEZ_Environment_Settings_Chunk::GetOrCreate(environment) : nullptr;
  // The default bits 0x17 have bits 0, 1, 2 and 4 set. Through FromBit they become equipment flags
  // 0x1E, and the sky has no stars because bit 6 is clear.
  int32_t rgb[3] = {200, 200, 200}, bits = 0x17, count = 30;
  if (settings) {
    std::memcpy(rgb, settings->values, sizeof rgb);
    bits = settings->flags;
    count = settings->value;
  }
  SkyRed = rgb[0];
  SkyGreen = rgb[1];
  SkyBlue = rgb[2];
  LevelStarrySky = (bits >> 6) & 1;
  static const int FromBit[6] = {5, 0, 1, 2, 4, 3};
  // Target bit b comes from file bit FromBit[b]: bit 0 from file bit 5, bit 5 from file bit 3.
  // Bits above these six keep their value.
  for (int b = 0; b < 6; ++b)
    LevelEquipmentFlags = (LevelEquipmentFlags & ~(1u << b)) | (uint32_t((bits >> FromBit[b]) & 1) << b);
  LevelEquipmentCount = count;
  // This has to follow the file's settings, which it overrules: bits 1 to 4 are replaced, bits 0
  // and 5 stay as the level set them, and a zero in slot 3 clears the count.
  if (Kez.NetworkMode) {
    static const int FromOption[4] = {1, 2, 0, 4};  // option words 33, 34, 32, 36
    for (int b = 1; b <= 4; ++b)
      LevelEquipmentFlags =
          (LevelEquipmentFlags & ~(1u << b)) | (uint32_t(NetGame.LevelOptions[FromOption[b - 1]] & 1) << b);
    if (NetGame.LevelOptions[3] == 0) LevelEquipmentCount = 0;
  }
}

// The random texture lists of the NPC models, filled around their load.
void LoadNPCModels(LofHandle* handle) {
  List<Random_Texture_ID_Chunk*> lists;
  LofChildrenOf(handle->EnvironmentData, "RANTEXID", lists);
  for (int i = 0; i < lists.Count(); ++i) {
    Random_Texture_ID_Chunk* r = lists.At(i);
    // Case does not matter in the names, and a list with another name is skipped. The target is
    // emptied before it is filled, so of two chunks with the same name the later one counts.
    List<int>* target = strcasecmp(r->name.c_str(), "hnpcmarine") == 0    ? &MarineRandomTextures
                        : strcasecmp(r->name.c_str(), "hnpc_civvie") == 0 ? &CivilianRandomTextures
                                                                          : nullptr;
    if (!target) continue;
    target->Empty();
    for (int k = 0; k < r->random_types.Count(); ++k) target->AddTail(r->random_types.At(k));
  }
  // CopyLofDataToEngine sets WorldScale from the file it copies, so a copy made during the NPC
  // load would leave that file's scale behind.
  double saved = WorldScale;
  LEVEL(LoadNPCsForLevel)(handle);
  WorldScale = saved;
  MarineRandomTextures.Empty();
  CivilianRandomTextures.Empty();
}

// The level file's own steps; false when the level pool refuses.
bool CopyLevelFile(LofHandle* handle, unsigned flags, const Progress& progress) {
  File_Chunk* file = handle->FileChunk;
  Chunk_With_Children* env = handle->EnvironmentData;
  LEVEL(load_lof_bmp_names)(handle);
  if (env) {
    LEVEL(load_lof_game_modes)(handle);
    LEVEL(load_lof_palette)(handle);
    LEVEL(load_lof_tlt)(handle);
    LEVEL(load_lof_colour_lookup)(handle);
  }
  // Both may stay unset here, because the call writes them even for a null environment.
  int reverbEnvironment;
  float reverbMix;
  ReadEnvironmentAcoustics(env, &reverbEnvironment, &reverbMix);

  List<Object_Chunk*> objects;
  LofChildrenOf(file, "ULOBJECT", objects);
  // The modules are counted ahead of the shape pass because their storage is built for that number
  // before the first one is added.
  int modules = 0;
  for (int i = 0; i < objects.Count(); ++i)
    if (!(ObjectFlags(objects.At(i)) & ObjectFlag_Placed)) ++modules;
  if (!LEVEL(ModuleSetup_BuildStorage)(modules, reverbEnvironment, reverbMix)) return false;

  List<Shape_Chunk*> shapes;
  LofChildrenOf(file, "ULVSHAPE", shapes);
  int moduleNumber = 0;
  for (int i = 0; i < shapes.Count(); ++i) {
    // One mark per 16 shapes: with 32 shapes, i = 16 gives 0.6 * 16 / 32 = 0.3. The count cannot
    // be 0 inside the loop.
    if (i % ShapesPerMark == 0) progress.Mark(0.6 * i / shapes.Count());
    if (!CopyLevelShape(handle, flags, shapes.At(i), &moduleNumber)) return false;
  }

  progress.Mark(0.6);
  // The steps from here on work on what the shape pass added, so they cannot move above it.
  LEVEL(ModuleSetup_BuildAIModules)();
  if (!LEVEL(ModuleSetup_TakeEntryPoints)()) return false;
  progress.Mark(0.7);
  if (!LEVEL(ModuleSetup_ModulePass)()) return false;
  progress.Mark(0.8);
  LEVEL(ModuleSetup_EntryPointArrays)();
  LEVEL(ModuleSetup_HeadModules)();

  LEVEL(SetupPlayerStart)();
  LEVEL(SetupPaths)();
  LEVEL(LoadPlacedHierarchies)();
  LEVEL(SetupPowerCables)();
  LEVEL(SetupParticleGenerators)();
  LEVEL(SetupVirtualObjects)();
  LEVEL(SetupSoundObjects)();
  LEVEL(LoadLevelDecals)(handle);
  ApplyEnvironmentSettings(env);
  progress.Mark(0.9);
  return true;
}

}  // namespace

// The object's NORMALLT vertex colours into the shape copy: exactly one
// colour a point, those the chunk lacks black. false when the pool refuses.
bool CopyNormalLightColours(const Object_Chunk* object, int shapeIndex) {
  const Shape_Vertex_Intensities_Chunk* colours = nullptr;
  // The search ends at the first SHPVTINT chunk whose set name begins with NORMALLT; other light
  // sets are passed over.
  for (Chunk* c = object->children; c && !colours; c = c->next)
    if (c->HasId("SHPVTINT"))
      if (auto* v = dynamic_cast<Shape_Vertex_Intensities_Chunk*>(c))
        if (std::memcmp(v->light_set_name, "NORMALLT", 8) == 0) colours = v;
  // Having nothing to copy counts as success, since false makes the caller give up the whole
  // level.
  if (!colours || shapeIndex < 0 || shapeIndex >= MainShapeListCapacity || !MainShapeList[shapeIndex]) return true;
  shapeheader* shape = MainShapeList[shapeIndex];
  if (shape->NumPoints <= 0) return true;
  auto* words = static_cast<uint32_t*>(LevelPool_Alloc(size_t(shape->NumPoints) * sizeof(uint32_t)));
  if (!words) return false;
  // The smaller count wins: 10 colours for 8 points copy 8, while 6 colours fill six words and
  // leave the last two as the pool zeroed them.
  size_t n = std::min(colours->intensities.size(), size_t(shape->NumPoints));
  for (size_t i = 0; i < n; ++i) words[i] = NormalLightColour(uint32_t(colours->intensities[i]));
  shape->VertexColours = words;
  shape->Flags |= ShapeFlag_VertexColours;
  return true;
}

// The defaults are written first, so a null environment or a missing chunk needs no further care.
// A mix above 1.0, say 1.5, is refused and stays -1.0, though the environment index is still
// taken.
void ReadEnvironmentAcoustics(Chunk_With_Children* environment, int* reverbEnvironment, float* reverbMix) {
  *reverbEnvironment = 0;
  *reverbMix = -1.0f;
  if (auto* a = LofChildOf<Environment_Acoustics_Chunk>(environment, "ENVACOUS")) {
    *reverbEnvironment = a->env_index;
    if (a->reverb <= 1.0f) *reverbMix = a->reverb;
  }
}

// The grey level is the root mean square of the channels. 0x00FF0000 has b = 255: sqrt(65025 / 3)
// is 147.2, cut to 147 (0x93), giving 0x93FF0000. The top byte must be clear on entry, because the
// grey is added to it and c >> 16 would carry it into blue.
uint32_t NormalLightColour(uint32_t colour) {
  int32_t c = int32_t(colour);
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = c >> 16;
  uint32_t v = uint32_t(std::sqrt((double(r) * r + double(g) * g + double(b) * b) / 3.0));
  return colour + (v << 24);
}

int CopyLofDataToEngine(LofHandle* handle, unsigned flags, int progressStart, int progressSpan) {
  // Runs ahead of the null test, so a call with a null handle still unloads the fast files unless
  // the flag keeps them.
  if (!(flags & LofCopy_KeepFastFiles)) LEVEL(ffUnloadAllButKept)();
  if (!handle || !handle->FileChunk) return 0;
  File_Chunk* file = handle->FileChunk;
  // Such a file goes to its own loader before this function touches WorldScale or the sound
  // folder.
  if ((flags & LofCopy_Hierarchies) && file->CountChildren("OBJCHIER") > 0)
    return LEVEL(LoadHierarchyLofFile)(handle, flags, progressStart, progressSpan);

  Chunk_With_Children* env = handle->EnvironmentData;
  // Reset for each file, so that one without ENVSDSCL does not inherit the scale of the file
  // before it.
  WorldScale = 1.0;
  if (auto* scale = LofChildOf<Environment_Scale_Chunk>(env, "ENVSDSCL")) WorldScale *= scale->scale;
  auto* soundDirectory = LofChildOf<Sound_Directory_Chunk>(env, "SOUNDDIR");
  CurrentSoundDirectory = soundDirectory ? soundDirectory->directory.c_str() : nullptr;

  bool level = flags & LofCopy_LevelFile;
  if (!level) {
    List<Shape_Chunk*> shapes;
    LofChildrenOf(file, "ULVSHAPE", shapes);
    LoadUnusedShapes(handle, flags, shapes);
  } else if (!CopyLevelFile(handle, flags, Progress{true, progressStart, progressSpan})) {
    // The set-up tables are freed here as well, because this return skips the release at the end
    // of a good copy.
    AllocationFailed = 1;
    LEVEL(ModuleSetup_FreeTables)();
    // The text belongs to the tree, which may go before the next copy.
    CurrentSoundDirectory = nullptr;
    return 0;
  }

  // load_lof_sprite receives just the chunk; the global gives it the handle, and is set for the
  // length of this loop.
  if (auto* sprites = LofChildOf<Chunk_With_Children>(file, "RSPRITES")) {
    LofCopyHandle = handle;
    for (Chunk* c = sprites->children; c; c = c->next)
      if (c->HasId("SPRIHEAD")) LEVEL(load_lof_sprite)(c);
    LofCopyHandle = nullptr;
  }
  for (Chunk* c = env ? env->children : nullptr; c; c = c->next)
    if (c->HasId("FRAGTYPE")) LEVEL(load_lof_fragment_type)(c);
  // The set-up tables are kept until light sets and generators are done; the NPC files load after
  // their release.
  if (level) {
    LEVEL(SetupLightSets)();
    LEVEL(SetupGenerators)();
    LEVEL(ModuleSetup_FreeTables)();
    LoadNPCModels(handle);
  }
  CurrentSoundDirectory = nullptr;
  return 1;
}

// Each step adds a bit of its own, so the sums never carry. Entry flags 0x1000002 with
// VideoModeType set give 0x100 + 8 + 0x20 + 2 = 0x12A. Entry bits 0x4 and 0x8 are opposites: one
// adds 0x80 while GameModeImageSetActive is set, the other while it is not.
int LoadLofImageByFlags(const char* name, uint32_t entryFlags) {
  int flags = 0x100;
  if (entryFlags & 0x2) flags += 8;
  flags += (entryFlags & 0x1000000) ? 0x20 : 0x40;
  if (((entryFlags & 0x4) && GameModeImageSetActive) || ((entryFlags & 0x8) && !GameModeImageSetActive)) flags += 0x80;
  if (VideoModeType) flags += 2;
  return load_image_to_table(name, flags);
}

Shape_Merge_Data_Chunk* GetShapeMergeData(Shape_Chunk* shape) {
  return shape ? dynamic_cast<Shape_Merge_Data_Chunk*>(shape->FindChild("SHPMRGDT")) : nullptr;
}

loaded_sound* GetLofSound(const char* name) {
  if (!name) return nullptr;
  if (!CurrentSoundDirectory) return GetLoadedSound(name);
  char path[256];
  // snprintf answers the length it needed, so a path of 255 characters fits, and a longer one
  // gives null instead of a lookup under a cut name.
  if (std::snprintf(path, sizeof path, "%s\\%s", CurrentSoundDirectory, name) >= int(sizeof path)) return nullptr;
  return GetLoadedSound(path);
}

// Works in two steps per item: the first switch settles the kind, the second moves it to its
// drawing number. Type 2 ends as 18 with flag 0x2 and as 19 without; type 6 ends as 21 on a shape
// with ShapeFlag_NoBackFace and as 25 otherwise. A second run changes nothing, since 18 to 21 and
// 25 match no case and the flags are already set.
void FinalisePolygonTypes(shapeheader* shape) {
  if (!shape) return;
  constexpr int32_t SpriteKind = 0x400000;
  for (int i = 0; i < shape->NumItems && shape->Items; ++i) {
    PolygonItem* item = shape->Items[i];
    if (!item) continue;
    switch (item->PolyType) {
      case 2:
        if (!(item->PolyFlags & 0x2)) item->PolyType = 3;
        break;
      case 5: case 6: case 7: case 24:
        if (shape->Flags & ShapeFlag_NoBackFace) {
          item->PolyType = 5;
          item->PolyFlags &= ~SpriteKind;
        } else {
          item->PolyType = 24;
          item->PolyFlags |= SpriteKind;
        }
        break;
      default: break;
    }
    item->PolyFlags |= 0x1800000;
    switch (item->PolyType) {
      case 2: case 3: case 4: case 5: case 6: case 7: item->PolyType += 16; break;
      case 24: item->PolyType = 25; break;
      default: break;
    }
  }
  shape->Flags |= 0x30;
}
