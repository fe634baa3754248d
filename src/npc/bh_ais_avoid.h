#pragma once
// Obstacle detection and avoidance: from the contacts the dynamics step
// reported, whether a near NPC is blocked, which way it side-steps, whether
// its steering keeps reversing, and the three-phase avoidance manoeuvre
// (two side steps, then a search of the room by probe rays). Breakable
// inanimate objects in the way are smashed instead.
#include <cstdint>

#include "npc/bh_ais.h"

struct StrategyBlock;

// Bits of the flags word NearAi_CheckBlocked and Npc_ChooseSideStep share.
enum : uint32_t {
  NpcBlocked = 0x1,           // by scenery or an object that does not break
  NpcBlockedBreakable = 0x2,  // by an intact inanimate object, handed back
  NpcBrushedOwnKind = 0x4,    // touched an object of its own behaviour type
  NpcBlockedReport = 0x8,     // blocked, or brushed its own kind
  NpcBlockedBits = 0xF,
};

// The answers of NearAi_AvoidObstacle.
enum : int { Avoidance_Done = 0, Avoidance_Going = 1, Avoidance_Failed = 2 };

// Navigation to all zeros.
void NpcNavigation_Clear(NpcNavigation* navigation);
// Avoidance to phase 0; the smashing ammunition by the NPC's type.
void NearAi_ResetAvoidance(StrategyBlock* npc, NpcAvoidance* avoidance);

// Once a frame: the count of frames in a row with a blocking contact, and
// the low four bits of flags. The 11th such frame sets NpcBlocked and
// NpcBlockedReport and restarts the count; against an intact inanimate
// object NpcBlockedBreakable replaces NpcBlocked and *obstacle is set.
void NearAi_CheckBlocked(StrategyBlock* npc, int32_t* blockedFrames, uint32_t* flags, StrategyBlock** obstacle);
// The side step of a blocked NPC: to either side and a little back,
// whichever is freer (the left only when strictly freer); zero when it
// has no module or none of the low four flags is set.
void Npc_ChooseSideStep(StrategyBlock* npc, Vector* out, uint32_t flags);
// 1 when the steering direction has reversed twice in a row toward the
// same target point.
int NearAi_DetectDirectionFlip(NpcNavigation* navigation, const Vector* target, const Vector* direction);

// 1 when a contact facing the NPC's motion started or advanced a
// manoeuvre; 0 otherwise, also when it smashed a breakable object in the
// way. A marine also takes a drop or a step of 1000 or more ahead for a wall.
int NearAi_DetectObstacle(StrategyBlock* npc, NpcAvoidance* avoidance);
// One frame of the manoeuvre: Avoidance_Going (walk along the avoidance
// direction), Avoidance_Done or Avoidance_Failed (the record reset).
int NearAi_AvoidObstacle(StrategyBlock* npc, NpcAvoidance* avoidance);
// Starts the probe search (phase 3).
void NearAi_ChooseAvoidanceDirection(StrategyBlock* npc, NpcAvoidance* avoidance);
// One frame of the probe search.
int NearAi_AvoidanceProbe(StrategyBlock* npc, NpcAvoidance* avoidance);
// The first and second side steps away from the summed contact normals.
void NearAi_FirstAvoidanceDirection(StrategyBlock* npc, NpcAvoidance* avoidance, const Vector* normal);
void NearAi_SecondAvoidanceDirection(StrategyBlock* npc, NpcAvoidance* avoidance, const Vector* normal);

// The vector without its component along the NPC's gravity, made unit
// when non-zero.
void Npc_ProjectOntoGroundPlane(StrategyBlock* npc, Vector* v);
