#pragma once
// Object set-ups by strategy: the set-up records the level loader fills for
// the objects made from level data. Each record lives in the level pool and
// is read once, by its object's set-up, when the strategy block is made.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

struct LightBlock;
struct TrackController;
struct TrackSound;

// A module label as the records carry it: the 4-byte label (module number +
// 65536) in the first bytes, room for the pointer the lookup writes over it.
typedef uint8_t ModuleSlotBytes[8];

// Type 12.
struct ProximityDoorTemplate {
  int32_t Zero;
  ModuleSlotBytes ModuleSlot;
  int32_t ShapeIndex;
  int32_t MorphValue;
  StrategyBlockName OwnName;
  int32_t DoorFlag;  // strategy flag bit 0 (locked)
  Fixed OpeningSpeed;
  Fixed ClosingSpeed;
};

// Type 13.
struct LiftDoorTemplate {
  int32_t InitialState;  // 2 open, 3 closed
  ModuleSlotBytes ModuleSlot;
  int32_t ShapeIndex;
  int32_t MorphValue;
  StrategyBlockName OwnName;
  Fixed OpeningSpeed;
  Fixed ClosingSpeed;
};

// Type 14.
struct SwitchDoorTemplate {
  int32_t InitialState;  // 3
  ModuleSlotBytes ModuleSlot;
  int32_t ShapeIndex;
  int32_t MorphValue;
  StrategyBlockName LinkedDoorName;
  StrategyBlockName OwnName;
};

// Type 50, a module swap booth.
struct ModuleSwapTemplate {
  ModuleSlotBytes ModuleSlot;
  int32_t Shapes[4];  // A, B, C, D
  StrategyBlockName LinkedDoorName;
  StrategyBlockName OwnName;
};

// Type 15, an animated-texture module or shape.
struct AnimatedShapeTemplate {
  int32_t TxAnimSlot;      // the texture-animation slot, also the shape index
  uint8_t ModuleSlot[8];   // the module's 4-byte label (0 without a module), room for a pointer
  StrategyBlockName OwnName;
};

// Type 17, one lift station.
struct LiftTemplate {
  StrategyBlockName GroupName;  // the smallest name of the lift's stations
  int32_t OwnsControlBlock;     // 1 for the station named GroupName
  int32_t StationCount;
  StrategyBlockName StrategyNames[3];  // the strategy's second, first and third names
  StrategyBlockName OwnName;
  int32_t Environment;
  int32_t Words[2];  // the strategy's second and first words after the names
  int32_t LastWord;
  ModuleSlotBytes ModuleSlot;
  StrategyBlockName OwnName2;
};

// Type 51.
struct LightEffectTemplate {
  int32_t EffectKind;
  int32_t InitialState;
  int32_t RiseTime;
  int32_t FallTime;
  int32_t OnTime;
  int32_t OffTime;
  StrategyBlockName OwnName;
  ModuleSlotBytes ModuleSlot;
};

// Type 16, from binary, multi and area switches.
struct TriggerSwitchTemplate {
  Vector Position;
  Euler Orientation;
  int32_t Mode;
  int32_t OnTime;
  int32_t Ability;
  int32_t TargetCount;
  StrategyBlockName* TargetNames;
  int32_t* TargetRequests;
  int32_t ShapeIndex;
  StrategyBlockName OwnName;
  TrackController* Track;
  int32_t VolumeFlag;  // 1 for an area switch
  Vector VolumeCorners[2];
  int32_t Flags;
};

// One target of a trigger or link switch.
struct StrategyBlock;
struct LinkSwitchTarget {
  StrategyBlockName Name;
  int32_t Request;
  StrategyBlock* Object;  // null until the names are resolved
};

// Type 46.
struct LinkSwitchTemplate {
  Vector Position;
  Euler Orientation;
  int32_t InitialState;
  int32_t Mode;
  int32_t OnTime;
  int32_t Ability;
  int32_t TargetCount;
  LinkSwitchTarget* Targets;
  int32_t ShapeIndex;
  TrackController* Track;
  StrategyBlockName OwnName;
  int32_t LinkedCount;
  StrategyBlockName* LinkedNames;
  int32_t VolumeFlag;
  Vector VolumeCorners[2];
  int32_t Flags;
};

// Type 39.
struct InanimateTemplate {
  Vector Position;
  Euler Orientation;
  int32_t Kind;
  int32_t Subtype;
  int32_t ShapeIndex;
  StrategyBlockName OwnName;  // zero for an object without strategy
  int32_t DynamicsWord;
  int32_t Strength;
  int32_t NotifyFlags;
  int32_t Request;
  StrategyBlockName TargetName;
  int32_t ExplosionKind;
};

// Type 68.
struct LitObjectTemplate {
  Vector Position;
  Euler Orientation;
  int32_t ShapeIndex;
  StrategyBlockName OwnName;
  int32_t Strength;
  int32_t DeathRequest;
  StrategyBlockName DeathTargetName;
};

// Type 60.
struct PlacedLightTemplate {
  Vector Position;
  Euler Orientation;
  int32_t ShapeIndex;
  StrategyBlockName OwnName;
  int32_t Mass;
  int32_t Integrity;
  LightBlock* Light;
  int32_t StaticFlags;  // bit 0
  int32_t InitialState;
  int32_t OnRed, OnGreen, OnBlue;  // 0..65535
  int32_t OffMinusOnRed, OffMinusOnGreen, OffMinusOnBlue;
  Fixed RiseTime, FallTime, OnHold, OffHold, CycleStart;
  int32_t Phase;
  int32_t On;
  int32_t LightType;
  int32_t Switching;
  int32_t Request;
  StrategyBlockName TargetName;
  int32_t Flags;
};

// Type 18.
struct PlatformLiftTemplate {
  Vector Position;
  Euler Orientation;
  int32_t ShapeIndex;
  int32_t Travel;
  int32_t Enabled;
  int32_t OneShot;
  StrategyBlockName OwnName;
  TrackSound* MovingSound;  // null when absent
  TrackSound* StartSound;
  TrackSound* StopSound;
};

// One request a track object sends at a point.
struct TrackPointRequestTemplate {
  StrategyBlockName TargetName;
  int32_t Flags;
  int32_t Request;
};
struct TrackPointRequestListTemplate {
  int32_t PointIndex;
  int32_t Count;
  TrackPointRequestTemplate* Requests;
};

// Type 54.
struct TrackObjectTemplate {
  StrategyBlockName OwnName;
  int32_t ShapeIndex;
  TrackController* Track;
  Vector Position;
  Euler Orientation;
  int32_t NumPointRequestLists;
  TrackPointRequestListTemplate* PointRequestLists;
  int32_t Strength;
  int32_t DeathRequest;
  StrategyBlockName DeathTargetName;
};

// Type 55.
struct FanTemplate {
  StrategyBlockName OwnName;
  int32_t ShapeIndex;
  Vector Position;
  Euler Orientation;
  Fixed SpinUpRate;    // 1 / the strategy's first time word
  Fixed SpinDownRate;  // 1 / its second
  TrackController* Track;
  Vector Axis;  // unit, Fixed
  Fixed Speed;
};

class Object_Chunk;
struct ChunkQuat;
struct Module;

// A level-file quaternion (floats x, y, z, w) as the Fixed quaternion
// {w, -x, -y, -z} x 65536, truncated. One that is not of unit length is
// normalised first; one with a component that is not finite, or of no
// length, is refused and gives no turn.
Quat ChunkQuat_ToFixed(const ChunkQuat& q);
// The orientation of a level-file quaternion: ChunkQuat_ToFixed as a
// matrix, then as an Euler.
Euler ChunkQuat_ToEuler(const ChunkQuat& q);

// The behaviour entry of a level module's own object (a door, a lift, an
// animated texture ...) from its strategy; morphValue is the second shape of
// the first morph frame, or -1.
void SetupModuleStrategy(Object_Chunk* object, int shapeIndex, int txAnimSlot, int morphValue, Module* module);

// The point a human NPC placed at the position with that orientation faces:
// a little ahead along the orientation's third axis.
Vector MarineGuardPoint(const Vector& position, const Euler& orientation);

// The behaviour entry of a placed object (OBJHEAD1 flag 0x400) and its shape.
void SetupPlacedObject(Object_Chunk* object, int shapeIndex);
void SetupVirtualObjects();
// The hive's parameters, then the generators and NPCs of the level's
// KEZGENER chunks and, in a network game, the start positions.
void SetupGenerators();

// Where network players of a species start (level pool).
struct NetworkStartPosition {
  Vector Position;
  Euler Orientation;
};
struct NetworkStartTable {
  int32_t Count;
  NetworkStartPosition* Positions;
};
// Marine, Ozrak, Vorrak.
extern NetworkStartTable NetworkStartTables[3];

// The marine kind of a human NPC's setting byte B (0 for an unknown value).
int32_t MarineKindFromSetting(int settingB);
// A Vorrak's secondary weapon from setting byte B's two fields.
int32_t VorrakSecondaryWeapon(int primary, int secondary);
// A sentry gun's rounds from its setting bytes: INT32_MAX above 29999.
int32_t SentryRounds(int settingA, int settingB);

// The species mark test of placed props: flags 0x8000 and the mark of the
// player's species (marine 0x800, Vorrak 0x2000, Ozrak 0x1000).
bool SpeciesMarkAllows(uint32_t objectFlags, int species);
// A door's speed from its strategy byte: 0xA0000 / byte, or the default for 0.
Fixed DoorSpeedFromByte(int byteValue, Fixed whenZero);
// A fan's speed and axis from its strategy speed word and the rotation
// between its track's first two orientations.
void Fan_SpeedAndAxis(int32_t speedWord, const Quat& first, const Quat& second, Fixed* speed, Vector* axis);
