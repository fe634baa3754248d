#pragma once
// The behaviour dispatch hub: each object's BehaviourType (1..70) selects a
// row of one table of per-type functions, which the Parts of the object
// kinds fill; a type without a row, or a row without a function for a
// dispatcher, is ignored by that dispatcher. The hub also holds the
// toughness table and the spawn function of fired objects.
#include <cstdint>

#include "kez/damage.h"
#include "kez/strategy.h"
#include "win95/fixed.h"

struct HModelSection;
struct MapBlock;
struct TxAnimBlock;

constexpr int MaxBehaviourType = 70;

// One texture-animation block per animated polygon of the shape (short when
// the pool runs out), and its release.
TxAnimBlock* MakeTxAnimList(int shapeIndex);
void FreeTxAnimList(TxAnimBlock* list);

// A request word sent to an object: bit 0 on or off, the bits above the extra value.
typedef int32_t BehaviourRequest;
inline int Request_On(BehaviourRequest r) { return r & 1; }
inline int32_t Request_Extra(BehaviourRequest r) { return r >> 1; }

struct BehaviourFunctions {
  // Set-up from the level template: answers the data block for DataPtr, or
  // null when the set-up stored it itself (or could not allocate it).
  void* (*Init)(StrategyBlock* sb, void* levelTemplate) = nullptr;
  void (*Frame)(StrategyBlock* sb) = nullptr;
  void (*Request)(StrategyBlock* sb, BehaviourRequest request, StrategyBlock* sender) = nullptr;
  void (*MakeNear)(StrategyBlock* sb) = nullptr;
  void (*MakeFar)(StrategyBlock* sb) = nullptr;
  // The type's reaction after the damage arithmetic: the sever report of
  // a destroyed section (bit 1: must die), the struck section, direction,
  // hit point and the piece cut off; each may be 0 or null (whole-object
  // damage passes only the direction).
  void (*Damage)(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t severReport,
                 HModelSection* section, const Vector* direction, const Vector* hitPoint,
                 DisplayBlock* piece) = nullptr;
  // Per-type clean-up at destruction (sounds, models, owned lists); the hub
  // then frees the data, display and dynamics blocks.
  void (*Destroy)(StrategyBlock* sb) = nullptr;
  // Writes the object's type-2 block and its sub-blocks.
  void (*Save)(StrategyBlock* sb) = nullptr;
  // Restores from a type-2 block whose size field has been checked against
  // the stream; the loader finds its object by name (or makes it).
  void (*Load)(const uint8_t* block) = nullptr;
  // Looks up the target names held in the object's data.
  void (*ResolveTargets)(StrategyBlock* sb) = nullptr;
  int (*IsSwitchedOn)(StrategyBlock* sb) = nullptr;
  // The pending section-loss value of the object's model and its root
  // section, or null for kinds without one.
  Fixed* (*PendingSectionLoss)(StrategyBlock* sb, HModelSection** root) = nullptr;
};

// Index by behaviour type; row 0 stays empty.
extern BehaviourFunctions BehaviourTable[MaxBehaviourType + 1];
// Puts the built-in rows back (tests replace rows with fakes).
void BehaviourTable_Reset();
// The row of a type; an empty row for a type outside 1..70.
const BehaviourFunctions& Behaviour_Functions(int type);

// One row of the built-in toughness table.
struct ToughnessRecord {
  int32_t Id;
  int32_t Health;  // whole numbers; users store them as Fixed
  int32_t Armour;
  int32_t Spare;
  int32_t ToughnessFlags;
};
constexpr int NumToughnessRecords = 27;
extern const ToughnessRecord ToughnessTable[NumToughnessRecords];
// The first row with that id, or null.
const ToughnessRecord* Toughness_FindById(int id);
// The player's row: 12 + 3 x difficulty + (0 Ozrak, 1 marine, 2 Vorrak).
int Toughness_PlayerRow(int difficulty, int species);

struct Module;
// The module of a 4-byte label (a template's module slot), or null.
Module* FindModuleByLabel(const uint8_t* label);
// Finds the module by its label and links it and the object both ways: the
// object is drawn as the module and takes its map block as display
// template. Answers the module, or null (nothing linked).
Module* LinkModuleObject(StrategyBlock* sb, const uint8_t* label);

// The data block of an animated-texture shape (type 15), built by the hub.
struct AnimatedShapeData {
  int32_t BehaviourType;  // 15
  TxAnimBlock* TxAnimList;
};

void Behaviour_Init(StrategyBlock* sb, int type, void* levelTemplate);
void Behaviour_RunFrame(StrategyBlock* sb);
void Behaviours_RunAll();
void Behaviour_SendRequest(StrategyBlock* target, BehaviourRequest request, StrategyBlock* sender);
// Destroys sb at once; the result of StrategyBlock_Return.
int StrategyBlock_Destroy(StrategyBlock* sb);
int Behaviour_IsSwitchedOn(StrategyBlock* sb);
Fixed* Behaviour_PendingSectionLoss(StrategyBlock* sb, HModelSection** root);
// Turns the stored target names of all objects into object references.
void Behaviours_ResolveTargetNames();
void Player_Reinitialise(StrategyBlock* sb);

// The shape name of a fired object's type, or null for a type that is not one.
const char* FiredObject_ShapeName(int type);
// The new object's display block (its strategy block is reached through
// it), or null at the pool limits or when a block cannot be made.
DisplayBlock* FiredObject_Spawn(int type, const Vector* position);
// The shared template fired objects are made from.
extern MapBlock ProjectileTemplate;
