#pragma once
// Near/far switching, the containing module and object queries.
#include <cstdint>

#include "engine/module.h"  // MapBlock
#include "win95/fixed.h"

struct DisplayBlock;
struct Module;
struct StrategyBlock;

// The record near objects get their display blocks from.
extern MapBlock NearObjectTemplate;

// Near/far set-up of every object at level start (after a restart or an
// environment switch), and the switch of every managed object.
void ObjectVisibility_InitAll();
void ObjectVisibility_UpdateAll();
// The near/far switch of one object.
void ObjectVisibility_Update(StrategyBlock* sb);
// Whether objects of this type are switched near and far from level start.
bool ObjectVisibility_IsManagedType(const StrategyBlock* sb);

// The module whose box holds the point: the hint, the modules of the hint's
// visibility list, then every module of the current map; then the same again
// with every box grown by 50 units. Null when none holds it.
Module* Module_FindContaining(const Vector* point, Module* hint);
// Inclusive box tests; the second grows every side by 50 units.
int Module_ContainsPoint(const Module* module, const Vector* point);
// The module's visibility byte this frame (0 inactive, 1 active, 2 visible);
// 0 for none or a module outside the map.
uint8_t Module_VisibilityByte(const Module* module);
int Module_NearlyContainsPoint(const Module* module, const Vector* point);
// 1 when an active object with a DynBlock is strictly inside the module's box.
int Trigger_AnyObjectInBox(const Module* module);

// Puts an object that left every module back: 1 when it has (or was given)
// a module, 0 when it was given up (and marked for destruction).
int EmergencyRelocateObject(StrategyBlock* sb);
// The common make-near: a display block of the object's shape where its
// DynBlock is; the object stays far when none can be made.
void Object_MakeDisplayBlock(StrategyBlock* sb);
// The player's operate action on the switch, sentry or inert object in view.
void Player_OperateInView();
// The operable block the player aims at among those drawn this frame, or null.
DisplayBlock* Player_OperateCandidate();
int Object_IsDamageable(const StrategyBlock* sb);
void Object_DebugDescribe(const StrategyBlock* sb);
