#pragma once
// The Vorrak player's grappling hook: fired from the camera, it flies until
// it touches something, anchors on the level's surfaces and pulls the
// player towards a point below the anchor until it is let go.
#include <cstdint>

#include "win95/fixed.h"

struct BehaviourFunctions;
struct DisplayBlock;
struct StrategyBlock;

struct GrappleState {
  int32_t Anchored;  // 1 while the hook holds on to a surface
  int32_t Active;    // 1 while a hook exists
  Fixed Slack;       // 1.0 when fired, runs out once anchored
  Vector Anchor;
  Matrix LaunchOrientation;  // the camera's when fired
  int32_t SpearShape;        // looked up at every level start
  DisplayBlock* Hook;        // the hook's display block, or null
};
extern GrappleState Grapple;

constexpr int GrappleSaveBytes = 416;
constexpr int GrappleRopeCount = 46;  // the start, then the 45 points to the hook
// The rope of the last Grapple_BuildRope, from the start to the hook.
extern Vector GrappleRope[GrappleRopeCount];
// Draws the rope: the renderer's rope tube, or a test's recorder.
extern void (*GrappleRopeDraw)(const Vector* rope, const Matrix* orientation);

// Lays out the rope's points from the player to the hook and hands them to
// the renderer's rope; every frame while the hook is out.
void Grapple_BuildRope();
// The Vorrak's hook key: fires the hook, or lets go of it.
void Grapple_Toggle();
// Makes the hook object at the camera; its display block, or null.
DisplayBlock* Grapple_Launch();
// While the hook is anchored, pulls the player toward it; every frame.
void Grapple_PullPlayer();
// Lets go of the hook (death, respawn): the hook object goes at once.
void Grapple_Release();
// The hook's per-frame behaviour (type 65).
void Grapple_Frame(StrategyBlock* sb);
// Forgets any hook and looks up the "spear" shape; at every level start.
void Grapple_ResetForLevel();
void Grapple_Save(StrategyBlock* sb);
// A block of another size, or one no hook can be made for, changes nothing.
void Grapple_Load(const uint8_t* block);

extern const BehaviourFunctions GrappleBehaviour;
