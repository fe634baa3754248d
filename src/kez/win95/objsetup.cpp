/*
 * Turns the objects, special objects and generators of a level file into the template records the
 * behaviours start from. SetupModuleStrategy, SetupPlacedObject, SetupVirtualObjects and
 * SetupGenerators each look at an item's strategy and pick a routine that takes a record from the
 * level pool, fills it and enters it in the behaviour list under a type number. When the pool
 * refuses memory, that routine gives up before making an entry. Strategies are read in place from
 * the chunk tree, so the tree must still be loaded. Links between items are kept as 8-byte names,
 * not pointers, so the order of entry does not matter for them.
 */
#include "kez/win95/objsetup.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chunkfile/levelobjchunks.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/stratchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "npc/bh_clutch.h"
#include "npc/bh_gener.h"
#include "kez/bh_hazard.h"
#include "kez/bh_list.h"
#include "kez/bh_track.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_queen.h"
#include "kez/bh_sentry.h"
#include "kez/bh_sound.h"
#include "npc/bh_vorr.h"
#include "kez/gameflow.h"
#include "kez/mission.h"
#include "kez/strategy.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/placements.h"
#include "win95/fail.h"
#include "win95/levelpool.h"

namespace {

// Says that the species marks of an object count at all; see SpeciesMarkAllows.
constexpr uint32_t ObjectFlag_SpeciesMarked = 0x8000;

template <class T>
T* NewRecord() {
  return static_cast<T*>(LevelPool_Alloc(sizeof(T)));
}

uint32_t HeaderFlags(const Object_Chunk* object) {
  const Object_Header_Chunk* header = object ? object->GetHeader() : nullptr;
  return header ? uint32_t(header->flags) : 0;
}

// The strategy still belongs to its chunk, so callers copy what they need and must not keep the
// pointer in a record.
KezStrat* ObjectStrategy(const Object_Chunk* object) {
  Chunk* project = object ? object->FindChild("OBJPRJDT") : nullptr;
  auto* data = dynamic_cast<Chunk_With_Children*>(project);
  auto* chunk = data ? dynamic_cast<KEZ_Strategy_Chunk*>(data->FindChild("KEZSTRAT")) : nullptr;
  return chunk ? chunk->Strategy.get() : nullptr;
}

Vector ObjectPosition(const Object_Chunk* object) {
  const ChunkVector p = ChunkVector_Scale(object->record.location, WorldScale);
  return {p.x, p.y, p.z};
}

// Names are 8 raw bytes with no ending zero. A null source, as from a field the strategy lacks,
// leaves the name at its default.
StrategyBlockName NameFromBytes(const char* bytes) {
  StrategyBlockName n;
  if (bytes) std::memcpy(n.bytes, bytes, 8);
  return n;
}

// The slot is cleared first, so bytes after the 4-byte label are zero, and without a module the
// whole slot is.
void PutLabel(ModuleSlotBytes slot, const Module* module) {
  std::memset(slot, 0, sizeof(ModuleSlotBytes));
  if (module) std::memcpy(slot, module->Label, 4);
}

Vector ScaledVector(int32_t x, int32_t y, int32_t z) {
  const ChunkVector v = ChunkVector_Scale(ChunkVector{x, y, z}, WorldScale);
  return {v.x, v.y, v.z};
}

// A vector field of the area switch: 8 bytes holding x and y, then z.
Vector VolumeCorner(const TableStrategy* s, size_t field) {
  // One corner takes two fields and a box four. A volume starting at field 0 has its first corner
  // in fields 0 and 1 and its second in 2 and 3.
  int32_t xy[2] = {};
  if (const char* b = s->Bytes(field)) std::memcpy(xy, b, 8);
  return ScaledVector(xy[0], xy[1], s->Int(field + 1));
}

const std::vector<std::vector<StratItem>>& Records(const TableStrategy* s, size_t field) {
  // A field the strategy does not have reads as an empty list. It is static because the function
  // returns a reference.
  static const std::vector<std::vector<StratItem>> none;
  return field < s->fields.size() ? s->fields[field].records : none;
}

void Add(const Object_Chunk* object, int type, void* record, int shapeIndex, Chunk* locations, uint32_t flags) {
  AddToBehaviourList(object->record.name, object->ObjectId(), type, record, shapeIndex, locations, flags);
}

// -------------------------------------------------------------- module objects

void AddDoor(Object_Chunk* object, int shapeIndex, int morphValue, Module* module, const DoorStrategy* door) {
  // A null door is allowed: it is a module whose shape morphs but which has no strategy, and it
  // gets the default speeds and no flag.
  auto* t = NewRecord<ProximityDoorTemplate>();
  if (!t) return;
  PutLabel(t->ModuleSlot, module);
  t->ShapeIndex = shapeIndex;
  t->MorphValue = morphValue;
  t->OwnName = object->ObjectId();
  t->DoorFlag = door ? door->Int(0) & 1 : 0;
  t->OpeningSpeed = DoorSpeedFromByte(door ? door->Int(1) : 0, 0x10000);
  t->ClosingSpeed = DoorSpeedFromByte(door ? door->Int(2) : 0, 0x20000);
  if (door && (door->Int(0) & 0x10) && module) module->Flags |= 0x8000000;
  Add(object, 12, t, shapeIndex, nullptr, 0);
}

void AddLiftDoor(Object_Chunk* object, int shapeIndex, int morphValue, Module* module, const DoorStrategy* door) {
  auto* t = NewRecord<LiftDoorTemplate>();
  if (!t) return;
  // Bit 2 of the first word picks state 2; otherwise the door starts in state 3. Unlike AddDoor,
  // this routine reads the strategy without a test, so it needs one.
  t->InitialState = (door->Int(0) & 4) ? 2 : 3;
  PutLabel(t->ModuleSlot, module);
  t->ShapeIndex = shapeIndex;
  t->MorphValue = morphValue;
  t->OwnName = object->ObjectId();
  t->OpeningSpeed = DoorSpeedFromByte(door->Int(1), 0x10000);
  t->ClosingSpeed = DoorSpeedFromByte(door->Int(2), 0x20000);
  Add(object, 13, t, shapeIndex, nullptr, 0);
}

void AddSwitchDoor(Object_Chunk* object, int shapeIndex, int morphValue, Module* module, const SwitchDoorStrategy* s) {
  auto* t = NewRecord<SwitchDoorTemplate>();
  if (!t) return;
  t->InitialState = 3;
  PutLabel(t->ModuleSlot, module);
  t->ShapeIndex = shapeIndex;
  t->MorphValue = morphValue;
  t->LinkedDoorName = NameFromBytes(s->Bytes(0));
  t->OwnName = object->ObjectId();
  Add(object, 14, t, shapeIndex, nullptr, 0);
}

void AddAnimatedShape(Object_Chunk* object, int txAnimSlot, Module* module) {
  auto* t = NewRecord<AnimatedShapeTemplate>();
  if (!t) return;
  t->TxAnimSlot = txAnimSlot;
  PutLabel(t->ModuleSlot, module);
  t->OwnName = object->ObjectId();
  // The animation slot is passed where the other entries pass their shape index.
  Add(object, 15, t, txAnimSlot, nullptr, 0);
}

void AddLift(Object_Chunk* object, int shapeIndex, Module* module, const LiftStrategy* lift) {
  auto* t = NewRecord<LiftTemplate>();
  if (!t) return;
  // The lifts of a group agree on one name without meeting each other: each takes the smallest of
  // its own name and those it lists. If A, B and C each list the other two, all arrive at A, and
  // only A finds its own name and owns the control block. This holds only while the lists are
  // complete on every lift.
  const StrategyBlockName own = object->ObjectId();
  StrategyBlockName group = own;
  const auto& listed = Records(lift, 0);
  for (const auto& rec : listed)
    if (!rec.empty()) group = StrategyBlockName_Min(group, NameFromBytes(rec[0].bytes));
  t->GroupName = group;
  t->OwnsControlBlock = StrategyBlockName_Equal(group, own) ? 1 : 0;
  // Listed lifts, the entries of field 6 and this lift itself.
  t->StationCount = int32_t(Records(lift, 6).size() + listed.size() + 1);
  t->StrategyNames[0] = NameFromBytes(lift->Bytes(2));
  t->StrategyNames[1] = NameFromBytes(lift->Bytes(1));
  t->StrategyNames[2] = NameFromBytes(lift->Bytes(3));
  t->OwnName = own;
  t->Environment = Kez.Environment;
  t->Words[0] = lift->Int(5);
  t->Words[1] = lift->Int(4);
  t->LastWord = lift->Int(7);
  PutLabel(t->ModuleSlot, module);
  t->OwnName2 = own;
  Add(object, 17, t, shapeIndex, nullptr, 0);
}

void AddLightEffect(Object_Chunk* object, int shapeIndex, Module* module, const LightingStrategy* s) {
  auto* t = NewRecord<LightEffectTemplate>();
  if (!t) return;
  t->EffectKind = s->Int(0);
  t->InitialState = s->Int(1);
  t->RiseTime = s->Int(2);
  t->FallTime = s->Int(3);
  t->OnTime = s->Int(4);
  t->OffTime = s->Int(5);
  t->OwnName = object->ObjectId();
  PutLabel(t->ModuleSlot, module);
  Add(object, 51, t, shapeIndex, nullptr, 0);
}

// -------------------------------------------------------------- placed objects

void FillPlacement(const Object_Chunk* object, Vector* position, Euler* orientation) {
  *position = ObjectPosition(object);
  *orientation = ChunkQuat_ToEuler(object->record.orientation);
}

Chunk* AlternateLocations(const Object_Chunk* object) { return object->FindChild("ALTLOCAT"); }

void AddInanimate(Object_Chunk* object, int shapeIndex, const KezStrat* strategy) {
  auto* t = NewRecord<InanimateTemplate>();
  if (!t) return;
  // The position and turn are common to all cases; what follows depends on a simple strategy,
  // another strategy, or none, the last giving a fixed kind 1 object of strength 2.
  FillPlacement(object, &t->Position, &t->Orientation);
  t->ShapeIndex = shapeIndex;
  if (const auto* simple = StrategyAs<SimpleStrategy>(strategy)) {
    t->Kind = simple->Int(0);
    t->Subtype = simple->Int(1);
    if (t->Kind == 3 && t->Subtype == 9) t->Subtype = 16;
    t->OwnName = object->ObjectId();
    // A tenth of the stored word, but at least 1: 47 gives 4 and 5 gives 1.
    t->DynamicsWord = simple->Int(2) / 10 < 1 ? 1 : simple->Int(2) / 10;
    t->Strength = simple->value1;
    t->TargetName = NameFromBytes(simple->Bytes(6));
    // With no target named there is nobody to notify, so the flags are cleared whatever the file
    // says.
    t->NotifyFlags = StrategyBlockName_IsZero(t->TargetName) ? 0 : simple->Int(4);
    t->Request = simple->Int(5);
    // Two bits, 4 and 5, make a number from 0 to 3: a word of 0x20 gives 2.
    t->ExplosionKind = (simple->Int(3) >> 4) & 3;
  } else if (strategy) {  // 53
    t->Kind = strategy->value1;
    t->Subtype = strategy->value2;
    t->OwnName = object->ObjectId();
    t->DynamicsWord = 5;
    t->Strength = 100;
  } else {
    t->Kind = 1;
    t->DynamicsWord = 5;
    t->Strength = 2;
  }
  Add(object, 39, t, shapeIndex, AlternateLocations(object), HeaderFlags(object));
}

void AddLitObject(Object_Chunk* object, int shapeIndex, const SimpleStrategy* simple) {
  auto* t = NewRecord<LitObjectTemplate>();
  if (!t) return;
  FillPlacement(object, &t->Position, &t->Orientation);
  t->ShapeIndex = shapeIndex;
  t->OwnName = object->ObjectId();
  t->Strength = simple->value1;
  t->DeathRequest = simple->Int(5);
  t->DeathTargetName = NameFromBytes(simple->Bytes(6));
  Add(object, 68, t, shapeIndex, AlternateLocations(object), HeaderFlags(object));
}

Fixed MillisecondsToFixed(int32_t ms) {
  // Zero and negative times become one millisecond, so the result is at least 65 and never 0. The
  // product is formed in 64 bits, since 40000 ms times 65536 would not fit in 32. 1500 ms gives
  // 98304, one and a half seconds.
  if (ms <= 0) ms = 1;
  return Fixed(int64_t(ms) * 65536 / 1000);
}

void AddPlacedLight(Object_Chunk* object, int shapeIndex, const SimpleStrategy* simple,
                    const Placed_Object_Light_Chunk* lit) {
  auto* t = NewRecord<PlacedLightTemplate>();
  auto* light = NewRecord<LightBlock>();
  // Both records are needed, so neither is filled unless both were granted.
  if (!t || !light) return;
  FillPlacement(object, &t->Position, &t->Orientation);
  t->ShapeIndex = shapeIndex;
  t->OwnName = object->ObjectId();
  t->Mass = simple->Int(2) / 10 < 1 ? 1 : simple->Int(2) / 10;
  t->Integrity = simple->value1;
  t->Light = light;
  t->StaticFlags = 1;
  t->InitialState = lit->flags & 1;
  // Multiplying by 257 spreads a byte over 16 bits, so 0 stays 0 and 255 becomes exactly 65535.
  auto channel = [](uint32_t colour, int shift) { return int32_t((colour >> shift) & 0xFF) * 257; };
  t->OnRed = channel(lit->colour1, 16);
  t->OnGreen = channel(lit->colour1, 8);
  t->OnBlue = channel(lit->colour1, 0);
  // The off colour is stored as its distance from the on colour, which therefore has to be set
  // first. White to black gives -65535 in each channel.
  t->OffMinusOnRed = channel(lit->colour2, 16) - t->OnRed;
  t->OffMinusOnGreen = channel(lit->colour2, 8) - t->OnGreen;
  t->OffMinusOnBlue = channel(lit->colour2, 0) - t->OnBlue;
  t->RiseTime = MillisecondsToFixed(lit->durations[0]);
  t->FallTime = MillisecondsToFixed(lit->durations[1]);
  t->OnHold = MillisecondsToFixed(lit->durations[2]);
  t->OffHold = MillisecondsToFixed(lit->durations[3]);
  t->CycleStart = MillisecondsToFixed(lit->durations[4]);
  t->Phase = lit->light_type == 1 ? 2 : lit->light_type == 2 ? 6 : 0;
  t->On = lit->flags & 1;
  t->LightType = lit->light_type;
  t->Switching = lit->value64;
  t->Request = simple->Int(5);
  t->TargetName = NameFromBytes(simple->Bytes(6));
  t->Flags = (lit->flags >> 1) & 1;
  // Bit 2 of the chunk's flags adds 0x800 to the light's flags; the rest of the mask is the same
  // in both cases.
  light->Flags = lit->engine_flags | ((lit->flags & 4) ? 0xC81 : 0x481);
  light->Kind = 2;
  light->Brightness = lit->brightness;
  light->BrightnessOverRange = lit->brightness;
  light->FullBrightness = lit->brightness;
  light->Range = TruncateToInt32(double(lit->range) * WorldScale);
  light->Red = t->OnRed;
  light->Green = t->OnGreen;
  light->Blue = t->OnBlue;
  Add(object, 60, t, shapeIndex, nullptr, HeaderFlags(object));
}

void SetupSimpleObject(Object_Chunk* object, int shapeIndex, const SimpleStrategy* simple) {
  // Tested before the light chunk, so an object of this kind becomes a lit object even if it also
  // carries a PLOBJLIT.
  if (simple->Int(0) == 9) {
    AddLitObject(object, shapeIndex, simple);
    return;
  }
  if (auto* lit = dynamic_cast<Placed_Object_Light_Chunk*>(object->FindChild("PLOBJLIT"))) {
    AddPlacedLight(object, shapeIndex, simple, lit);
    return;
  }
  AddInanimate(object, shapeIndex, simple);
}

// What a switch is made from: a placed object, or a virtual object's name
// and identifier (no placement, no shape).
struct SwitchSource {
  const Object_Chunk* object;
  const char* nameText;
  StrategyBlockName id;
};

SwitchSource SourceOf(const Object_Chunk* object) { return {object, object->record.name, object->ObjectId()}; }

void AddTriggerSwitch(const SwitchSource& from, int shapeIndex, const TableStrategy* s, bool multi, bool area) {
  // Serves two layouts. A multi switch keeps a list of targets and has its own flags field; a
  // binary switch has one target in fields 4 and 5 and takes its flags from field 0. The record
  // always holds arrays, of length 1 for the binary switch, so users of it need not tell them
  // apart.
  auto* t = NewRecord<TriggerSwitchTemplate>();
  if (!t) return;
  if (from.object) FillPlacement(from.object, &t->Position, &t->Orientation);
  t->Mode = s->Int(1);
  t->OnTime = s->Int(2);
  t->Ability = s->Int(3);
  int32_t flagsSource = s->Int(0);
  if (multi) {
    const auto& targets = Records(s, MultiSwitchStrategy::TargetsField);
    t->TargetCount = int32_t(targets.size());
    // The 8 extra bytes mean that even an empty list asks for some memory, so a null here stands
    // for a refusal and not for a switch without targets.
    t->TargetNames = static_cast<StrategyBlockName*>(LevelPool_Alloc(targets.size() * sizeof(StrategyBlockName) + 8));
    t->TargetRequests = static_cast<int32_t*>(LevelPool_Alloc(targets.size() * sizeof(int32_t) + 8));
    if (!t->TargetNames || !t->TargetRequests) return;
    for (size_t i = 0; i < targets.size(); ++i) {
      t->TargetNames[i] = targets[i].size() > 0 ? NameFromBytes(targets[i][0].bytes) : StrategyBlockName{};
      t->TargetRequests[i] = targets[i].size() > 1 ? targets[i][1].value : 0;
    }
    flagsSource = s->Int(MultiSwitchStrategy::FlagsField);
  } else {
    t->TargetCount = 1;
    t->TargetNames = NewRecord<StrategyBlockName>();
    t->TargetRequests = NewRecord<int32_t>();
    if (!t->TargetNames || !t->TargetRequests) return;
    t->TargetNames[0] = NameFromBytes(s->Bytes(4));
    // The lowest bit is forced on for a single target, while requests in a multi switch's list are
    // kept as stored.
    t->TargetRequests[0] = s->Int(5) | 1;
  }
  t->ShapeIndex = shapeIndex;
  t->OwnName = from.id;
  // A virtual switch has no object and so no track, placement or shape.
  t->Track = from.object ? SetupTrackController(from.object) : nullptr;
  t->VolumeFlag = area ? 1 : 0;
  if (area) {
    // The two corners lie in the four fields right after the flags, which only the area strategy
    // has; area must not be set for another.
    t->VolumeCorners[0] = VolumeCorner(s, MultiSwitchStrategy::FlagsField + 1);
    t->VolumeCorners[1] = VolumeCorner(s, MultiSwitchStrategy::FlagsField + 3);
  }
  // Bit 0 comes from field 0, bits 1 and 2 from the flags field. With 1 in the first and 6 in the
  // second the result is 7. For a binary switch both are field 0.
  t->Flags = (s->Int(0) & 1) | (flagsSource & 6);
  AddToBehaviourList(from.nameText, from.id, 16, t, shapeIndex, nullptr, 0);
}

void AddLinkSwitch(const SwitchSource& from, int shapeIndex, const TableStrategy* s, bool multi, bool area) {
  auto* t = NewRecord<LinkSwitchTemplate>();
  if (!t) return;
  if (from.object) FillPlacement(from.object, &t->Position, &t->Orientation);
  t->OnTime = s->Int(2);
  t->Ability = s->Int(3);
  // The linked switches are in a different field for each layout: field 6 for a plain link switch.
  const auto& links = Records(s, multi ? MultiSwitchStrategy::LinksField : 6);
  int32_t flagsSource = s->Int(0);
  if (multi) {
    t->InitialState = s->Int(0);
    // A mode above 2 is taken as 0 in the multi layout; a plain link switch keeps its mode as
    // stored.
    t->Mode = s->Int(1) > 2 ? 0 : s->Int(1);
    const auto& targets = Records(s, MultiSwitchStrategy::TargetsField);
    t->TargetCount = int32_t(targets.size());
    t->Targets = static_cast<LinkSwitchTarget*>(LevelPool_Alloc(targets.size() * sizeof(LinkSwitchTarget) + 8));
    if (!t->Targets) return;
    for (size_t i = 0; i < targets.size(); ++i) {
      t->Targets[i].Name = targets[i].size() > 0 ? NameFromBytes(targets[i][0].bytes) : StrategyBlockName{};
      t->Targets[i].Request = targets[i].size() > 1 ? targets[i][1].value : 0;
    }
    flagsSource = s->Int(MultiSwitchStrategy::FlagsField);
  } else {
    t->InitialState = s->Int(0) & 1;
    t->Mode = s->Int(1);
    t->TargetCount = 1;
    t->Targets = NewRecord<LinkSwitchTarget>();
    if (!t->Targets) return;
    t->Targets[0].Name = NameFromBytes(s->Bytes(4));
    t->Targets[0].Request = s->Int(5) | 1;
  }
  t->ShapeIndex = shapeIndex;
  t->Track = from.object ? SetupTrackController(from.object) : nullptr;
  t->OwnName = from.id;
  t->LinkedCount = int32_t(links.size());
  t->LinkedNames = static_cast<StrategyBlockName*>(LevelPool_Alloc(links.size() * sizeof(StrategyBlockName) + 8));
  if (!t->LinkedNames) return;
  for (size_t i = 0; i < links.size(); ++i)
    t->LinkedNames[i] = links[i].empty() ? StrategyBlockName{} : NameFromBytes(links[i][0].bytes);
  t->VolumeFlag = area ? 1 : 0;
  if (area) {
    t->VolumeCorners[0] = VolumeCorner(s, MultiSwitchStrategy::FlagsField + 1);
    t->VolumeCorners[1] = VolumeCorner(s, MultiSwitchStrategy::FlagsField + 3);
  }
  // Bit 0 marks a plain link switch that has no shape; a multi switch never gets it. Bits 1 and 2
  // are chosen as in AddTriggerSwitch.
  t->Flags = ((!multi && shapeIndex == -1) ? 1 : 0) | (flagsSource & 6);
  AddToBehaviourList(from.nameText, from.id, 46, t, shapeIndex, nullptr, 0);
}

// The switch entry of a strategy, or false when it is no switch. Test the
// area switch before the multi switch it derives from, the link switch
// before the binary switch.
bool AddSwitch(const SwitchSource& from, int shapeIndex, KezStrat* strategy) {
  if (auto* area = StrategyAs<AreaSwitchStrategy>(strategy)) {
    // Whether the strategy lists linked switches decides the type: with none it is a trigger
    // switch, otherwise a link switch.
    if (Records(area, MultiSwitchStrategy::LinksField).empty())
      AddTriggerSwitch(from, shapeIndex, area, true, true);
    else
      AddLinkSwitch(from, shapeIndex, area, true, true);
  } else if (auto* multi = StrategyAs<MultiSwitchStrategy>(strategy)) {
    if (Records(multi, MultiSwitchStrategy::LinksField).empty())
      AddTriggerSwitch(from, shapeIndex, multi, true, false);
    else
      AddLinkSwitch(from, shapeIndex, multi, true, false);
  } else if (auto* link = StrategyAs<LinkSwitchStrategy>(strategy)) {
    AddLinkSwitch(from, shapeIndex, link, false, false);
  } else if (auto* binary = StrategyAs<BinSwitchStrategy>(strategy)) {
    AddTriggerSwitch(from, shapeIndex, binary, false, false);
  } else {
    // Tells the caller to go on and try the other kinds of strategy.
    return false;
  }
  return true;
}

Object_Track_Chunk2* TrackOf(const Object_Chunk* object) {
  return dynamic_cast<Object_Track_Chunk2*>(object->FindChild("OBJTRAK2"));
}

void AddPlatformLift(Object_Chunk* object, int shapeIndex, const TableStrategy* s) {
  auto* t = NewRecord<PlatformLiftTemplate>();
  if (!t) return;
  FillPlacement(object, &t->Position, &t->Orientation);
  t->ShapeIndex = shapeIndex;
  // A one-section track: the height between its two point vectors (the
  // section's thirteenth and tenth words).
  if (const Object_Track_Chunk2* track = TrackOf(object); track && track->points.size() == 1)
    t->Travel = TruncateToInt32(double(track->points[0].vectors[4] - track->points[0].vectors[1]) * WorldScale);
  // The stored bit means disabled, so it is turned round. A word of 3 gives a lift that is not
  // enabled and works once.
  t->Enabled = (s->Int(0) & 1) ? 0 : 1;
  t->OneShot = (s->Int(0) >> 1) & 1;
  t->OwnName = object->ObjectId();
  SetupTrackSounds(object, &t->StartSound, &t->MovingSound, &t->StopSound);
  Add(object, 18, t, shapeIndex, nullptr, HeaderFlags(object));
}

void AddTrackObject(Object_Chunk* object, int shapeIndex, const TrackStrategy* s, bool destruction) {
  auto* t = NewRecord<TrackObjectTemplate>();
  if (!t) return;
  t->OwnName = object->ObjectId();
  t->ShapeIndex = shapeIndex;
  // Only logged: the object is still entered in the list.
  if (!TrackOf(object)) {
    dx_line_log(__LINE__, "objsetup");
    dx_strf_log("%s has no track\n", object->record.name);
  }
  t->Track = SetupTrackController(object);
  FillPlacement(object, &t->Position, &t->Orientation);
  const auto& lists = Records(s, 0);
  t->NumPointRequestLists = int32_t(lists.size());
  t->PointRequestLists = static_cast<TrackPointRequestListTemplate*>(
      LevelPool_Alloc(lists.size() * sizeof(TrackPointRequestListTemplate) + 8));
  if (!t->PointRequestLists) return;
  for (size_t i = 0; i < lists.size(); ++i) {
    TrackPointRequestListTemplate& l = t->PointRequestLists[i];
    const auto& rec = lists[i];
    l.PointIndex = rec.size() > 0 ? rec[0].value : 0;
    // The choice yields a temporary copy, and binding it to a const reference keeps it alive to
    // the end of the loop body.
    const auto& reqs = rec.size() > 2 ? rec[2].records : std::vector<std::vector<StratItem>>{};
    l.Count = int32_t(reqs.size());
    l.Requests = static_cast<TrackPointRequestTemplate*>(LevelPool_Alloc(reqs.size() * sizeof(TrackPointRequestTemplate) + 8));
    if (!l.Requests) return;
    for (size_t j = 0; j < reqs.size(); ++j) {
      l.Requests[j].TargetName = reqs[j].size() > 0 ? NameFromBytes(reqs[j][0].bytes) : StrategyBlockName{};
      int32_t words[2] = {};
      // The second item packs two words into its 8 bytes, flags first and then the request.
      // Without it both are 0.
      if (reqs[j].size() > 1) std::memcpy(words, reqs[j][1].bytes, 8);
      l.Requests[j].Flags = words[0];
      l.Requests[j].Request = words[1];
    }
  }
  if (destruction) {
    t->Strength = s->Int(3);
    t->DeathRequest = s->Int(4);
    t->DeathTargetName = NameFromBytes(s->Bytes(5));
  } else {
    // Only the variant with code 80 stores a strength, a death request and a target; the other
    // gets a fixed strength and no target.
    t->Strength = 21;
  }
  Add(object, 54, t, shapeIndex, nullptr, 0);
}

void AddFan(Object_Chunk* object, int shapeIndex, const TableStrategy* s) {
  auto* t = NewRecord<FanTemplate>();
  if (!t) return;
  t->OwnName = object->ObjectId();
  t->ShapeIndex = shapeIndex;
  FillPlacement(object, &t->Position, &t->Orientation);
  // A zero word gives a rate of 0 and avoids the division by zero.
  t->SpinUpRate = s->Int(0) ? Fixed_Div(65536, s->Int(0)) : 0;
  t->SpinDownRate = s->Int(1) ? Fixed_Div(65536, s->Int(1)) : 0;
  t->Track = SetupTrackController(object);
  // Both turns start as no rotation. A track with fewer than two points therefore gives
  // Fan_SpeedAndAxis nothing to find an axis from, and the axis is zero.
  Quat first = {65536, 0, 0, 0}, second = first;
  if (const Object_Track_Chunk2* track = TrackOf(object); track && track->points.size() >= 2) {
    first = ChunkQuat_ToFixed(track->points[0].orient);
    second = ChunkQuat_ToFixed(track->points[1].orient);
  }
  Fan_SpeedAndAxis(s->Int(2), first, second, &t->Speed, &t->Axis);
  Add(object, 55, t, shapeIndex, nullptr, HeaderFlags(object));
}

}  // namespace

Quat ChunkQuat_ToFixed(const ChunkQuat& q) {
  // The vector part changes sign, which turns the rotation the other way round: the file and the
  // engine count turns in opposite senses.
  double w = q.w, x = -double(q.x), y = -double(q.y), z = -double(q.z);
  const double lengthSquared = w * w + x * x + y * y + z * z;
  // Infinite, not-a-number and all-zero quaternions can't be brought to unit length, so they
  // become no rotation. The test is written as a negation to catch every value that is not above
  // zero.
  if (!std::isfinite(lengthSquared) || !(lengthSquared > 0)) return {ONE_FIXED, 0, 0, 0};
  // Stored quaternions are unit to float precision; those far from it
  // (up to about 1e38) are brought back to unit length.
  if (std::fabs(lengthSquared - 1) > 1e-3) {
    // For example w = 2 with the rest 0 has a squared length of 4 and comes out as 65536, the unit
    // turn.
    const double length = std::sqrt(lengthSquared);
    w /= length, x /= length, y /= length, z /= length;
  }
  return {TruncateToInt32(w * 65536.0), TruncateToInt32(x * 65536.0), TruncateToInt32(y * 65536.0),
          TruncateToInt32(z * 65536.0)};
}

Euler ChunkQuat_ToEuler(const ChunkQuat& q) {
  // Goes through the matrix form, so the sign change and the repair of bad values in
  // ChunkQuat_ToFixed hold for Euler angles too.
  const Quat fq = ChunkQuat_ToFixed(q);
  Matrix m;
  Matrix_FromQuat(&fq, &m);
  Euler e;
  Matrix_ToEuler(&m, &e);
  return e;
}

bool SpeciesMarkAllows(uint32_t objectFlags, int species) {
  // Indexed by species number: 0x8800 lets species 0 in and no other. 0x800 without 0x8000 lets
  // nobody in, nor does a species outside 0 to 2.
  static const uint32_t marks[3] = {0x800, 0x2000, 0x1000};
  if (!(objectFlags & ObjectFlag_SpeciesMarked)) return false;
  return species >= 0 && species <= 2 && (objectFlags & marks[species]);
}

// The larger the byte, the slower the door: 5 gives 0x20000 and 10 gives 0x10000. Zero can't be
// divided by and takes the caller's default.
Fixed DoorSpeedFromByte(int byteValue, Fixed whenZero) { return byteValue ? 0xA0000 / byteValue : whenZero; }

void Fan_SpeedAndAxis(int32_t speedWord, const Quat& first, const Quat& second, Fixed* speed, Vector* axis) {
  // conj(second) x first, in doubles.
  const double aw = second.w, ax = -double(second.x), ay = -double(second.y), az = -double(second.z);
  const double bw = first.w, bx = first.x, by = first.y, bz = first.z;
  double w = aw * bw - ax * bx - ay * by - az * bz;
  double x = aw * bx + bw * ax + ay * bz - az * by;
  double y = aw * by + bw * ay + az * bx - ax * bz;
  double z = aw * bz + bw * az + ax * by - ay * bx;
  // A quaternion and its negative are the same rotation. Turning the sign when w is negative picks
  // the shorter way round, and with it the direction of the axis.
  if (w < 0) x = -x, y = -y, z = -z;
  const double len = std::sqrt(x * x + y * y + z * z);
  *axis = len > 0 ? Vector{int32_t(x / len * 65536.0), int32_t(y / len * 65536.0), int32_t(z / len * 65536.0)}
                  : Vector{0, 0, 0};
  // The word is a percentage, so 250 gives 2.5, or 163840. Anything beyond 1000 either way is
  // taken as 1.
  Fixed s = (speedWord >= -1000 && speedWord <= 1000) ? Fixed(int64_t(speedWord) * 65536 / 100) : 65536;
  // Speed is never left negative; the axis is reversed instead. A word of -50 gives 32768 about
  // the opposite axis.
  if (s < 0) {
    s = -s;
    axis->x = -axis->x, axis->y = -axis->y, axis->z = -axis->z;
  }
  *speed = s;
}

void SetupModuleStrategy(Object_Chunk* object, int shapeIndex, int txAnimSlot, int morphValue, Module* module) {
  if (!object) return;
  // Here -1 means the shape has no morph, as TakeMorphValue answers it. Doors of every kind need a
  // morph to move, so a door strategy on a shape without one makes no entry.
  const bool morphs = morphValue != -1;
  KezStrat* strategy = ObjectStrategy(object);
  if (!strategy) {
    if (morphs)
      AddDoor(object, shapeIndex, morphValue, module, nullptr);
    else if (txAnimSlot != -1)
      AddAnimatedShape(object, txAnimSlot, module);
    return;
  }
  if (const auto* door = StrategyAs<DoorStrategy>(strategy)) {
    if (!morphs) return;
    // The lift door bit is looked at first, so a word of 10, with both bits set, makes a lift
    // door. A door with neither bit gets no entry.
    if (door->Int(0) & 8)
      AddLiftDoor(object, shapeIndex, morphValue, module, door);
    else if (door->Int(0) & 2)
      AddDoor(object, shapeIndex, morphValue, module, door);
  } else if (const auto* lift = StrategyAs<LiftStrategy>(strategy)) {
    AddLift(object, shapeIndex, module, lift);
  } else if (const auto* sd = StrategyAs<SwitchDoorStrategy>(strategy)) {
    if (morphs) AddSwitchDoor(object, shapeIndex, morphValue, module, sd);
  } else if (const auto* light = StrategyAs<LightingStrategy>(strategy)) {
    AddLightEffect(object, shapeIndex, module, light);
  }
}

void SetupPlacedObject(Object_Chunk* object, int shapeIndex) {
  if (!object) return;
  KezStrat* strategy = ObjectStrategy(object);
  const uint32_t flags = HeaderFlags(object);
  if (!strategy) {
    // An object with no strategy is plain scenery, and it appears only when its marks allow the
    // player's species.
    if (SpeciesMarkAllows(flags, Kez.PlayerSpecies)) AddInanimate(object, shapeIndex, nullptr);
    return;
  }
  // Switches, platform lifts, track objects and fans are entered for every species; the marks are
  // checked just for simple objects, those of code 53 and those without a strategy.
  if (AddSwitch(SourceOf(object), shapeIndex, strategy)) return;
  if (auto* simple = StrategyAs<SimpleStrategy>(strategy); simple && strategy->type_code == 62) {
    if (SpeciesMarkAllows(flags, Kez.PlayerSpecies)) SetupSimpleObject(object, shapeIndex, simple);
  } else if (auto* plift = StrategyAs<PlatLiftStrategy>(strategy)) {
    AddPlatformLift(object, shapeIndex, plift);
  } else if (auto* track = StrategyAs<TrackStrategy>(strategy)) {
    if (strategy->type_code == 72 || strategy->type_code == 80) AddTrackObject(object, shapeIndex, track, strategy->type_code == 80);
  } else if (auto* fan = StrategyAs<FanStrategy>(strategy)) {
    AddFan(object, shapeIndex, fan);
  } else if (strategy->type_code == 53) {
    if (SpeciesMarkAllows(flags, Kez.PlayerSpecies) && strategy->value1 != 9) AddInanimate(object, shapeIndex, strategy);
  }
}

namespace {

// Null when no level is loaded, its environment was not found or it has no such chunk.
// SetupVirtualObjects and SetupGenerators both allow for that.
Chunk_With_Children* SpecialObjects() {
  return LevelLofHandle && LevelLofHandle->EnvironmentData
             ? dynamic_cast<Chunk_With_Children*>(LevelLofHandle->EnvironmentData->FindChild("SPECLOBJ"))
             : nullptr;
}

// A mission objective waiting for the others of its level.
struct MissionSetup {
  const MissionObjectiveStrategy* strategy;
  int32_t key;
  StrategyBlockName name;
  const char* nameText;
  MissionObjective* objective;
};

bool SameName(const StrategyBlockName& a, const char* bytes) {
  return bytes && std::memcmp(a.bytes, bytes, 8) == 0;
}

// The objectives in the order of their keys, the alterations between them.
void SetupMissionObjectives(std::vector<MissionSetup>& missions) {
  // Done in two passes, because an alteration may name an objective that comes later in the order;
  // every objective must exist before they are joined.
  for (MissionSetup& m : missions) {
    const int32_t flags = m.strategy->Int(3);
    // The low two bits choose the state: 0 gives 2, 1 gives 4, 2 gives 1 and 3 gives 3.
    const int32_t state = (flags & 3) == 0 ? 2 : (flags & 3) == 2 ? 1 : (flags & 3) == 1 ? 4 : 3;
    const int32_t action = m.strategy->Int(4) == 1 ? MissionAction_CompleteLevel : MissionAction_None;
    m.objective = new MissionObjective(m.strategy->Int(0), state, m.strategy->Int(1), action);
    auto* t = NewRecord<MissionObjectiveTemplate>();
    // The objective itself was already made and stays in the table, so alterations can still refer
    // to it though it has no entry in the behaviour list.
    if (!t) continue;
    t->Objective = m.objective;
    t->Name = m.name;
    AddToBehaviourList(m.nameText, m.name, 53, t, -1, nullptr, 0);
  }
  for (MissionSetup& m : missions) {
    for (const auto& alteration : Records(m.strategy, 5)) {
      const char* target = alteration.size() > 0 ? alteration[0].bytes : nullptr;
      const int32_t alterationFlags = alteration.size() > 1 ? alteration[1].value : 0;
      MissionSetup* found = nullptr;
      for (MissionSetup& other : missions)
        if (SameName(other.name, target)) {
          found = &other;
          break;
        }
      // The next line uses found without a test, so this call must not return. With two objectives
      // of one name, the first in order is the one altered.
      if (!found) FatalErrorExit("Mission objective %s alters an objective that does not exist\n", m.nameText);
      m.objective->AddAlteration(found->objective, alterationFlags);
    }
  }
  missions.clear();
}

void AddTextMessage(const Virtual_Object_Properties_Chunk* props, const TableStrategy* s) {
  auto* t = NewRecord<MissionMessageTemplate>();
  if (!t) return;
  t->TextId = s->Int(0);
  t->Name = NameFromBytes(props->ID);
  // The stored bit means disabled, so a word of 0 gives an enabled message.
  t->Enabled = (s->Int(1) & 1) ? 0 : 1;
  AddToBehaviourList(props->name.c_str(), t->Name, 56, t, -1, nullptr, 0);
}

// The volume's corners, its damage word and its flags: bit 0 active as
// the strategy's, bit 1 the strategy's bit 1 inverted.
void AddDeathVolume(const SwitchSource& from, const TableStrategy* s) {
  auto* t = NewRecord<DeathVolumeTemplate>();
  if (!t) return;
  t->Name = from.id;
  t->Minimum = VolumeCorner(s, 0);
  t->Maximum = VolumeCorner(s, 2);
  t->Damage = s->Int(4);
  const uint32_t flags = uint32_t(s->Int(5));
  // Stored flags 0, 1 and 3 become 2, 3 and 1.
  t->Flags = (flags & 1) | (~flags & 2);
  AddToBehaviourList(from.nameText, t->Name, 63, t, -1, nullptr, 0);
}

// The time in whole seconds.
void AddSelfDestruct(const SwitchSource& from, const TableStrategy* s) {
  auto* t = NewRecord<SelfDestructTemplate>();
  if (!t) return;
  t->Name = from.id;
  // Seconds become 16.16 fixed point, so 90 gives 5898240. The shift is made on an unsigned value
  // to keep it defined for large words.
  t->Time = Fixed(uint32_t(s->Int(0)) << 16);
  AddToBehaviourList(from.nameText, t->Name, 64, t, -1, nullptr, 0);
}

}  // namespace

void SetupVirtualObjects() {
  Chunk_With_Children* special = SpecialObjects();
  std::vector<MissionSetup> missions;
  for (Chunk* c = special ? special->children : nullptr; c; c = c->next) {
    auto* vobject = dynamic_cast<Virtual_Object_Chunk*>(c);
    if (!vobject) continue;
    auto* strat = dynamic_cast<KEZ_Strategy_Chunk*>(vobject->FindChild("KEZSTRAT"));
    auto* props = dynamic_cast<Virtual_Object_Properties_Chunk*>(vobject->FindChild("VOBJPROP"));
    // An object lacking its properties, its strategy chunk or a readable strategy is passed over,
    // as everything below uses all three.
    if (!strat || !props || !strat->Strategy) continue;
    KezStrat* strategy = strat->Strategy.get();
    const SwitchSource from{nullptr, props->name.c_str(), NameFromBytes(props->ID)};
    // Shape -1 tells the switch routines that there is nothing to show.
    if (AddSwitch(from, -1, strategy)) continue;
    if (auto* mission = StrategyAs<MissionObjectiveStrategy>(strategy); mission && strategy->type_code == 70) {
      // Before the first of a greater key: equal keys keep file order.
      const MissionSetup entry{mission, mission->Int(2), from.id, from.nameText, nullptr};
      auto at = missions.begin();
      while (at != missions.end() && at->key <= entry.key) ++at;
      missions.insert(at, entry);
    } else if (auto* text = StrategyAs<TextMessageStrategy>(strategy); text && strategy->type_code == 73) {
      AddTextMessage(props, text);
    } else if (auto* volume = StrategyAs<DeathVolumeStrategy>(strategy)) {
      AddDeathVolume(from, volume);
    } else if (auto* timer = StrategyAs<SelfDestructStrategy>(strategy)) {
      AddSelfDestruct(from, timer);
    }
  }
  // Objectives are held back until the whole list has been read. Their name pointers lead into the
  // chunks, which therefore must not change in between.
  SetupMissionObjectives(missions);
}

NetworkStartTable NetworkStartTables[3];

int32_t MarineKindFromSetting(int settingB) {
  // Kinds 6 to 10 and 12 use the civilian model and the others the marine one; WantHumanRows has
  // to sort the same settings the same way. Unknown settings give kind 0, which is a marine.
  switch (settingB) {
    case 50: return 1;
    case 10: return 2;
    case 60: return 3;
    case 20: return 4;
    case 70: return 5;
    case 30: case 31: case 32: return 6;
    case 40: case 41: case 90: case 91: return 7;
    case 100: return 8;
    case 110: return 9;
    case 80: return 10;
    case 5: return 11;
    case 120: return 12;
    default: return 0;
  }
}

int32_t VorrakSecondaryWeapon(int primary, int secondary) {
  // The two weapons must differ. When they are equal the second becomes 1, or 0 if the first is
  // already 1.
  if (secondary != primary) return secondary;
  return primary == 1 ? 0 : 1;
}

int32_t SentryRounds(int settingA, int settingB) {
  // The two bytes form one number, A the high one: 1 and 44 give 300. 30000 or more becomes the
  // largest integer, so 117 and 47 are still 29999 rounds while 117 and 48 reach the limit.
  const int32_t rounds = settingA * 256 + settingB;
  return rounds > 29999 ? INT32_MAX : rounds;
}

namespace {

constexpr uint32_t Generator_Inactive = 0x80000000u;
constexpr uint32_t Generator_NetworkStart = 0x40000000u;
constexpr uint32_t Generator_OwnRates = 0x4000000u;
constexpr uint32_t Generator_OwnLimit = 0x2000000u;

// One KEZGENER chunk as the set-ups read it.
struct GeneratorSource {
  const KEZ_Generator_Chunk* chunk;
  StrategyBlockName name;
  Vector position;
  int32_t facing;  // Angle about the vertical
  int settingA, settingB, settingC;
  int32_t dormant;
  const TableStrategy* strategy;  // its KEZSTRAT, or null
};

GeneratorSource SourceOf(const KEZ_Generator_Chunk* g) {
  GeneratorSource s{};
  s.chunk = g;
  g->ComputeObjectId(s.name.bytes);
  s.position = ScaledVector(g->location[0], g->location[1], g->location[2]);
  // Twelve bits are kept, so the angle wraps at 4096: a value of 5000 faces 904.
  s.facing = int32_t(g->value & 4095);
  s.settingA = g->bytes[0];
  s.settingB = g->bytes[1];
  s.settingC = g->bytes[2];
  s.dormant = (g->flags & Generator_Inactive) ? 1 : 0;
  if (Chunk_With_Children* extra = g->FindExtraData())
    if (auto* strat = dynamic_cast<KEZ_Strategy_Chunk*>(extra->FindChild("KEZSTRAT")))
      s.strategy = StrategyAs<TableStrategy>(strat->Strategy.get());
  return s;
}

const EnemyStrategy* EnemyOf(const GeneratorSource& s) {
  // The fields read by DeathTarget, DeathRequest and the path code have their meaning only in a
  // strategy of code 69, so any other counts as no enemy strategy.
  return s.strategy && s.strategy->type_code == 69 ? StrategyAs<EnemyStrategy>(s.strategy) : nullptr;
}

StrategyBlockName DeathTarget(const GeneratorSource& s) {
  const EnemyStrategy* e = EnemyOf(s);
  return e ? NameFromBytes(e->Bytes(2)) : StrategyBlockName{};
}
int32_t DeathRequest(const GeneratorSource& s) {
  const EnemyStrategy* e = EnemyOf(s);
  return e ? e->Int(1) : 0;
}

// The path the strategy asks for, or -1s; a path with no slot is logged
// and kept.
void PathOf(const GeneratorSource& s, int32_t pathField, const char* what, int32_t* number, int32_t* start) {
  *number = *start = -1;
  const int32_t word = s.strategy ? s.strategy->Int(size_t(pathField)) : 0;
  *number = word & 0xFFFF;
  // One word holds both parts: the path in the low half and the object index in the high half,
  // which is signed. 0x00050002 is path 2 from object 5, and a high half of 0xFFFF is object -1.
  const int32_t objectIndex = int16_t(uint32_t(word) >> 16);
  *start = GetAdjacentAIModuleSlot(*number, objectIndex);
  if (*start == -1) {
    dx_line_log(__LINE__, "objsetup");
    dx_strf_log("Error setting up path for %s %s\n", what, s.chunk->name.c_str());
  }
}

void AddNpc(const GeneratorSource& s, int type, void* record) {
  AddToBehaviourList(s.chunk->name.c_str(), s.name, type, record, 0, s.chunk->GetAlternateLocations(),
                     s.chunk->flags);
}

void AddGenerator(const GeneratorSource& s, int32_t hiveMode) {
  auto* t = NewRecord<GeneratorTemplate>();
  if (!t) return;
  std::memset(t, 0, sizeof *t);
  // Has to follow the clearing, which would otherwise leave 0, a valid path number, for a
  // generator that follows no path.
  t->PathNumber = t->PathStart = -1;
  t->Position = s.position;
  t->On = s.dormant ? 0 : 1;
  t->Rate = 1;
  if (const KEZ_Generator_Extended_Settings_Chunk* ex = s.chunk->GetExtendedSettings()) {
    for (int i = 0; i < GeneratorWeights; ++i) {
      // Word 0 of the block is not a weight, so weight i is word i + 1.
      t->Weights[i] = ex->BlockWord(i + 1);
      t->TotalWeight += t->Weights[i];
    }
    if (s.chunk->flags & Generator_OwnRates) {
      t->Rate = ex->values_a[0];
      t->RateIncrease = ex->values_a[1];
      // The flag tells that the generator has rates of its own; without it the rate stays 1. Bit 2
      // below does the same for the limit.
      t->Flags |= 1;
    }
    if (s.chunk->flags & Generator_OwnLimit) {
      t->NpcLimit = ex->bytes[0];
      t->Flags |= 2;
    }
  }
  // Makes sure there is something to choose from. In hive mode 4 the only weight is number 11,
  // which is word 12, the Ozrak; otherwise it is number 0, a marine. LoadNPCsForLevel loads the
  // model to match.
  if (t->TotalWeight == 0) {
    t->TotalWeight = 1;
    t->Weights[hiveMode == 4 ? 11 : 0] = 1;
  }
  if (s.strategy && s.strategy->type_code == 79 && s.strategy->Int(0) == 1)
    PathOf(s, 1, "generator", &t->PathNumber, &t->PathStart);
  AddNpc(s, 21, t);
}

void AddOzrak(const GeneratorSource& s) {
  auto* t = NewRecord<OzrakTemplate>();
  if (!t) return;
  *t = OzrakTemplate{};
  t->Position = s.position;
  t->Name = s.name;
  t->DeathTargetName = DeathTarget(s);
  // One template serves three creatures: generator kind 1 gives 0, kind 5 gives 1 and kind 8 gives
  // 2.
  t->Kind = s.chunk->kind == 5 ? 1 : s.chunk->kind == 8 ? 2 : 0;
  t->Dormant = s.dormant;
  t->Orientation = {0, s.facing, 0};
  AddNpc(s, 4, t);
}

void AddVorrak(const GeneratorSource& s) {
  auto* t = NewRecord<VorrakLevelTemplate>();
  if (!t) return;
  *t = VorrakLevelTemplate{};
  t->Position = s.position;
  t->Level = s.settingC;
  t->Name = s.name;
  // Each weapon takes three bits of setting B, and values 4 to 7 count as 0. A setting of 9 asks
  // for weapon 1 twice, so the second becomes 0.
  auto weapon = [](int bits) { return bits >= 1 && bits <= 3 ? bits : 0; };
  t->PrimaryWeapon = weapon(s.settingB & 7);
  t->SecondaryWeapon = VorrakSecondaryWeapon(t->PrimaryWeapon, weapon((s.settingB >> 3) & 7));
  t->PathNumber = t->PathStart = -1;
  if (const EnemyStrategy* e = EnemyOf(s); e && e->Int(0) == 1)
    PathOf(s, 3, "vorrak", &t->PathNumber, &t->PathStart);
  t->DeathTargetName = DeathTarget(s);
  t->DeathRequest = DeathRequest(s);
  // A dormant Vorrak is entered under a type of its own, since its template has no field that is
  // set from the dormant state.
  AddNpc(s, s.dormant ? 62 : 7, t);
}

void AddMarine(const GeneratorSource& s) {
  auto* t = NewRecord<MarineTemplate>();
  if (!t) return;
  *t = MarineTemplate{};
  t->Position = s.position;
  t->GuardPoint = MarineGuardPoint(s.position, Euler{0, s.facing, 0});
  t->Name = s.name;
  const EnemyStrategy* e = EnemyOf(s);
  // The file's numbers and the engine's differ: 3 and 4 change places. A word outside 1 to 5 gives
  // mission 0.
  static const int32_t Missions[6] = {0, 1, 2, 4, 3, 5};
  const int32_t word = e ? e->Int(0) : 0;
  t->Mission = word >= 1 && word <= 5 ? Missions[word] : 0;
  t->DeathTargetName = DeathTarget(s);
  t->DeathRequest = DeathRequest(s);
  t->WeaponId = MarineKindFromSetting(s.settingB);
  t->PathNumber = t->PathStart = -1;
  // Only mission word 5 carries a path in field 3; for the others both numbers stay -1.
  if (e && e->Int(0) == 5) PathOf(s, 3, "marine", &t->PathNumber, &t->PathStart);
  t->AlternateSet = s.settingC;
  AddNpc(s, 9, t);
}

void AddOtherNpc(const GeneratorSource& s) {
  // Kinds not listed here, including unknown ones, make no entry.
  switch (s.chunk->kind) {
    case 3: {
      auto* t = NewRecord<ClutcherTemplate>();
      if (!t) return;
      *t = {s.position, 0, s.name, s.dormant, DeathTarget(s), DeathRequest(s)};
      AddNpc(s, 6, t);
      break;
    }
    case 4: {
      // Setting A counts in steps of five, so 6 gives 30. A zero in either setting means the
      // default, 20 for A and 7 for B.
      auto* t = NewRecord<MekraxLevelTemplate>();
      if (!t) return;
      *t = {s.position, 0, s.name, DeathTarget(s), DeathRequest(s), {0, s.facing, 0},
            s.settingA ? s.settingA * 5 : 20, s.settingB ? s.settingB : 7};
      AddNpc(s, 8, t);
      break;
    }
    case 6: {
      auto* t = NewRecord<QueenTemplate>();
      if (!t) return;
      *t = {s.position, 0, s.name, DeathTarget(s), DeathRequest(s)};
      AddNpc(s, 5, t);
      break;
    }
    case 9: {
      auto* t = NewRecord<SentryGunTemplate>();
      if (!t) return;
      *t = {s.position, {0, s.facing, 0}, SentryRounds(s.settingA, s.settingB), 0, s.dormant, s.name,
            DeathTarget(s), DeathRequest(s)};
      AddNpc(s, 19, t);
      break;
    }
  }
}

void BuildNetworkStartTables(Chunk_With_Children* special) {
  // The tables are in this order, not in that of Kez.PlayerSpecies, where 1 is the Vorrak and 2
  // the Ozrak. A start position with several marks goes into several tables.
  static const uint32_t marks[3] = {0x800, 0x1000, 0x2000};  // marine, Ozrak, Vorrak
  for (int species = 0; species < 3; ++species) {
    NetworkStartTable& table = NetworkStartTables[species];
    table = {0, nullptr};
    int count = 0;
    for (Chunk* c = special->children; c; c = c->next)
      if (auto* g = dynamic_cast<KEZ_Generator_Chunk*>(c))
        count += g->kind == 0 && (g->flags & Generator_NetworkStart) && (g->flags & marks[species]);
    if (count == 0) continue;
    table.Positions = static_cast<NetworkStartPosition*>(LevelPool_Alloc(sizeof(NetworkStartPosition) * size_t(count)));
    if (!table.Positions) continue;
    for (Chunk* c = special->children; c; c = c->next) {
      auto* g = dynamic_cast<KEZ_Generator_Chunk*>(c);
      // Must accept exactly what the count above accepted, as the array was sized by it.
      if (!g || g->kind != 0 || !(g->flags & Generator_NetworkStart) || !(g->flags & marks[species])) continue;
      const GeneratorSource s = SourceOf(g);
      table.Positions[table.Count++] = {s.position, {0, s.facing, 0}};
    }
  }
}

}  // namespace

Vector MarineGuardPoint(const Vector& position, const Euler& orientation) {
  Matrix m;
  Matrix_FromEuler(&orientation, &m);
  // Moves the point forward along the direction faced, the third row of the matrix. A full-length
  // component of 65536 moves it by 2184 units.
  return {position.x + m.m31 / 30, position.y + m.m32 / 30, position.z + m.m33 / 30};
}

void SetupGenerators() {
  int32_t mode = 4, limit = 25, rate = 4, increase = 2;
  Fixed period = 60 * ONE_FIXED;
  // The level keeps its hive data among its special objects.
  Chunk_With_Children* special = SpecialObjects();
  if (auto* global = special ? dynamic_cast<Global_Generator_Data_Chunk*>(special->FindChild("GLOGENDC")) : nullptr) {
    // Only modes 0 and 1 are defined; anything else is taken as 0.
    if (global->values[0] != 0 && global->values[0] != 1) {
      dx_line_log(__LINE__, "objsetup");
      dx_strf_log("GLOGENDC mode %d is not 0 or 1: taken as 0\n", global->values[0]);
    }
    mode = global->values[0] == 1 ? 9 : 4;
    limit = global->values[1];
    rate = global->values[2];
    increase = global->values[3];
    period = global->values[4] << 16;
  }
  // Called even for a level without special objects, so the hive always starts from known values
  // and not from those of the level before.
  Hive_SetLevelParameters(mode, limit, rate, increase, period);
  if (!special) return;
  for (Chunk* c = special->children; c; c = c->next) {
    auto* g = dynamic_cast<KEZ_Generator_Chunk*>(c);
    if (!g) continue;
    const GeneratorSource s = SourceOf(g);
    // Network games keep only these kinds. For the others WantRowsOfGenerators marks no model
    // either.
    const bool networkKind = g->kind == 0 || g->kind == 1 || g->kind == 5 || g->kind == 8;
    if (Kez.NetworkMode != 0 && !networkKind) continue;
    switch (g->kind) {
      case 0:
        // A network start makes no creature; BuildNetworkStartTables picks it up below.
        if (!(g->flags & Generator_NetworkStart)) AddGenerator(s, mode);
        break;
      case 1: case 5: case 8:
        AddOzrak(s);
        break;
      case 2:
        AddVorrak(s);
        break;
      case 7:
        AddMarine(s);
        break;
      default:
        AddOtherNpc(s);
        break;
    }
  }
  if (Kez.NetworkMode != 0) BuildNetworkStartTables(special);
}
