#pragma once
// The marine squad alert: one record per level shared by every human NPC.
#include <cstdint>

#include "win95/fixed.h"

struct AIModule;
struct StrategyBlock;

struct MarineSquad {
  int32_t AlertStatus;  // 0 quiet, 1 noticed, 2 enemy seen, 3 member hurt or killed
  int32_t ResponseLevel;  // NPCs still asked to respond
  AIModule* AlertZone;    // null none
  int32_t AlertPriority;
  Fixed Suspicion;
  Vector SuspectPoint;
  int32_t Responding[2];  // last frame, this frame
  int32_t Unpanicked[2];
  int32_t Panicked[2];
  int32_t Burning[2];
  Fixed MoraleChange[2];  // last frame, next
};
extern MarineSquad Squad;

// Save block 11.
namespace SquadSave {
enum : int {
  AlertStatus = 8,
  ResponseLevel = 12,
  AlertPriority = 16,
  Suspicion = 20,
  SuspectPoint = 24,
  Responding = 36,
  Unpanicked = 44,
  Panicked = 52,
  Burning = 60,
  MoraleChange = 68,
  AlertZone = 76,
  Size = 80,
};
}  // namespace SquadSave

void MarineSquad_InitForLevel();
void MarineSquad_UpdateAndReport();
// An alert of that level in the AI module; below the priority nothing
// happens. setStatus non-zero sets the alert status first (a military death).
void MarineSquad_RaiseAlert(int level, AIModule* module, int setStatus = 0);
void MarineSquad_Save();
void MarineSquad_Load(const uint8_t* block);
// Raises the squad's alert to the level at the point (the player's pain: 3).
void MarineSquad_AlertAtPoint(int level, const Vector* point);
// An NPC that sees the candidate takes it as target and raises the alert.
void MarineSquad_NoticeTarget(StrategyBlock* npc, StrategyBlock* candidate);
// Human NPCs on a decision tick that see the corpse become suspicious at it.
void MarineSquad_NoticeCorpse(StrategyBlock* corpse);
