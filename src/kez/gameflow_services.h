/*
 * Builds a table of function pointers from a single macro list, so that the table's type and its
 * default contents cannot drift apart. KEZ_FLOW_SERVICES hands each row to a macro of the user's
 * choice: here it makes a pointer field, and in the game flow source the address of the real
 * function. A caller writes FLOW(name)(arguments), which reports the name to Flow_Trace and then
 * calls whatever the table holds at that moment. The table is one shared global, so a replaced
 * entry affects every FLOW caller until it is put back.
 */
#pragma once
// The services the object spine (the strategy block pool, the dispatch
// hub, the game flow and the save game) calls in other subsystems, reached
// through one table so that tests can watch the order of the calls and put
// fakes in place of any of them. The table starts out holding the real
// functions.
#include <cstdint>

#include "win95/fixed.h"

// The signatures below use these types only through pointers, so their names are enough and no
// subsystem header is pulled in here. Vector, Matrix and Fixed come from win95/fixed.h.
struct DamageProfile;
struct DisplayBlock;
struct DynBlock;
struct HModelSection;
struct MapBlock;
struct Module;
struct StrategyBlock;

// A row is the return type, the function's name and its parameter list in parentheses of its own.
// Those parentheses keep the commas inside from splitting the list: the four parameters of
// Damage_ToObject reach X as one argument. To add a service, add a row with the exact signature of
// a global function, include its header in gameflow.cpp, and end every row but the last with a
// backslash. Rows may stand in any order, because the fields and their initial values both expand
// from this list. Default arguments do not carry over to a pointer, so a call must pass them all.
#define KEZ_FLOW_SERVICES(X)                                                   \
  X(DisplayBlock*, MakeModuleObject, (Module * descriptor))                    \
  X(DynBlock*, DynBlock_Take, (int templateIndex))                             \
  X(void, DynBlock_Return, (DynBlock * block))                                 \
  X(void, ObjectTemplate_SetShapeByName, (MapBlock * description, const char* shapeName)) \
  X(void, Light_AddObjectEffect, (DisplayBlock * block, int effectKind))       \
  X(void, HModel_SeverRandomSections, (StrategyBlock * object, HModelSection * section, Fixed chance)) \
  X(void, HModel_ZeroRandomHealth, (HModelSection * section, Fixed chance))    \
  X(void, NetMsg_AddHierarchyChange, (StrategyBlock * object, Fixed sectionLoss, int32_t seed)) \
  X(void, Console_RegisterCore, ())                                            \
  X(void, GameVariables_Register, ())                                          \
  X(void, GameCommands_Register, ())                                           \
  X(void, DetailLevels_SetMax, ())                                             \
  X(void, CdTracks_Reset, ())                                                  \
  X(void, CreateLevelModuleObjects, ())                                        \
  X(void, CreateBehaviourObjects, ())                                          \
  X(void, Behaviours_ResolveTargetNames, ())                                   \
  X(void, Player_ResetVisionAndView, ())                                       \
  X(void, ObjectVisibility_InitAll, ())                                        \
  X(void, InitPheromoneSystem, ())                                             \
  X(void, InitFarModuleLocs, ())                                               \
  X(void, Hive_InitForLevel, ())                                               \
  X(void, MarineSquad_InitForLevel, ())                                        \
  X(void, Particles_Reset, ())                                                 \
  X(void, Sfx_InitPool, ())                                                    \
  X(void, LightElements_Clear, ())                                             \
  X(void, Console_RunConfigFiles, ())                                          \
  X(int, IsDemoLevel, ())                                                      \
  X(void, MirrorSelf_Setup, ())                                                \
  X(void, FloatingProp_CreateForLevel, ())                                     \
  X(void, FMV_StopScreenVideos, ())                                            \
  X(void, StarField_Init, ())                                                  \
  X(void, Decals_FindModules, ())                                              \
  X(void, LevelStats_Reset, ())                                                \
  X(void, MsgHistory_Reset, ())                                                \
  X(void, LightElement_New, (const Vector* point, int kind))                   \
  X(void, UpdateModuleVisibility, ())                                          \
  X(void, ObjectVisibility_UpdateAll, ())                                      \
  X(void, Input_PollAnalogFrame, ())                                           \
  X(void, Console_FrameUpdate, ())                                             \
  X(void, UpdatePheromoneSystem, ())                                           \
  X(void, CountNpcsPerAIModule, ())                                            \
  X(void, Hive_UpdateAndReport, ())                                            \
  X(void, MarineSquad_UpdateAndReport, ())                                     \
  X(void, Behaviours_RunAll, ())                                               \
  X(void, Player_FrameStatus, ())                                              \
  X(void, Matrix_Orthonormalise, (Matrix * m))                                 \
  X(void, Multiplayer_PumpIncomingInGame, ())                                  \
  X(void, StrategyBlock_RemoveMarked, ())                                      \
  X(void, SaveSlot_Save, ())                                                   \
  X(void, SaveSlot_Load, ())                                                   \
  X(void, Dynamics_UpdateAll, ())                                              \
  X(void, Damage_ToObject, (StrategyBlock * object, const DamageProfile* profile, Fixed multiplier, const Vector* direction)) \
  X(void, Lift_ArriveAfterEnvironmentChange, ())                               \
  X(void, Multiplayer_FlushOutgoing, ())                                       \
  X(void, Player_ClearAbilityBits, ())                                         \
  X(void, SoundBackend_SetEnvironment, (unsigned environment, float mix))      \
  X(void, GameSound_FrameUpdate, ())                                           \
  X(void, WeaponSound_Update, ())                                              \
  X(void, MsgHistory_Tick, ())                                                 \
  X(int, Player_IsAlive, ())                                                   \
  X(void, TimeScale_AutoSlowdown, ())                                          \
  X(int, Player_CanSave, ())                                                   \
  X(const char*, Text_Get, (int id))                                           \
  X(void, Hud_ShowMessage, (const char* text))                                 \
  X(void, Menus_ScanSaveSlots, ())                                             \
  X(void, RestartLevel, ())                                                    \
  X(void, FrameTimer_Reset, ())                                                \
  X(Module*, Module_FindContaining, (const Vector* point, Module* hint))       \
  X(void, FMV_GetScreenMessageState, (int* number, int* spare))                \
  X(void, Hive_Save, ())                                                       \
  X(void, MarineSquad_Save, ())                                                \
  X(void, GameSound_SaveLoose, ())                                             \
  X(void, Decals_SaveBlock, ())                                                \
  X(void, Particles_SaveBlock, ())                                             \
  X(void, VolExplosions_Save, ())                                              \
  X(void, TrailSegments_Save, ())                                              \
  X(void, LightElements_Save, ())                                              \
  X(void, MsgHistory_Save, ())                                                 \
  X(void, PlayerWeapons_SaveBlock, ())                                         \
  X(void, Hive_Load, (const uint8_t* block))                                   \
  X(void, MarineSquad_Load, (const uint8_t* block))                            \
  X(void, Particles_LoadBlock, (const uint8_t* block))                         \
  X(void, Decals_LoadBlock, (const uint8_t* block))                            \
  X(void, TrailSegments_Load, (const uint8_t* block))                          \
  X(void, VolExplosions_Load, (const uint8_t* block))                          \
  X(void, LightElements_Load, (const uint8_t* block))                          \
  X(void, MsgHistory_Load, (const uint8_t* block))                             \
  X(void, PlayerWeapons_LoadBlock, (const uint8_t* block))                     \
  X(void, GameSound_LoadLoose, (const uint8_t* block))

// Turns a row into a field declaration: the Player_IsAlive row becomes int(*Player_IsAlive)(); and
// the DynBlock_Take row becomes DynBlock*(*DynBlock_Take)(int templateIndex);. The semicolon
// belongs to the macro because the rows follow one another with nothing between them.
#define KEZ_FLOW_FIELD(ret, name, params) ret(*name) params;
// Holds nothing but plain function pointers, so it can be filled from a brace list in row order
// and copied whole by assignment. FLOW calls an entry without testing it, so no entry may be null
// when its call is reached. A fake needs the same signature as the real function; a lambda fits
// only if it captures nothing.
struct FlowServices {
  KEZ_FLOW_SERVICES(KEZ_FLOW_FIELD)
};
#undef KEZ_FLOW_FIELD

// Entries are read at the moment of each call, so a replacement counts from the next FLOW of that
// name, even in the middle of a frame. Code that calls a function by its plain name bypasses both
// the table and the trace.
extern FlowServices Flow;

// Puts the real functions back into the table.
void Flow_ResetServices();

// Called with the name of every service before it is called; null when
// nobody watches.
extern void (*FlowTraceHook)(const char* event);

// A call through the table, traced.
#define FLOW(name) (Flow_Trace(#name), Flow.name)
// FLOW joins this call and the table entry with the comma operator, so the trace has finished
// before the pointer is read, and a hook may even replace the entry about to be called. The name
// arrives as the text of the row, such as "Dynamics_UpdateAll". A service behind a condition is
// reported only when the condition lets the call be reached, so a trace lists the calls in the
// order they are made.
void Flow_Trace(const char* event);
