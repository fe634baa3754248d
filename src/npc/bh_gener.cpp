#include "npc/bh_gener.h"

#include "kez/strategy.h"

HiveState Hive;

void Hive_SetLevelParameters(int32_t mode, int32_t npcLimit, int32_t rate, int32_t rateIncrease, Fixed period) {
  // stand-in
}

void Hive_InitForLevel() {
  // stand-in
}

void Hive_UpdateAndReport() {
  // stand-in
}

void Hive_Save() {
  // stand-in
}

void Hive_Load(const uint8_t* block) {
  // stand-in
}

void Generator_Init(GeneratorTemplate* levelTemplate, StrategyBlock* sb) {
  // stand-in
}

void Generator_Update(StrategyBlock* sb) {
  // stand-in
}

void Generator_Save(StrategyBlock* sb) {
  // stand-in
}

void Generator_Load(const uint8_t* block) {
  // stand-in
}

void AiLimit_NoteNpcKilled() {}

void AiLimit_NotePlayerKilled() {}

int Npc_CountNearOzrakAndMarines() {
  int count = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    count += (sb->BehaviourType == 4 || sb->BehaviourType == 9) && sb->DisplayPtr;
  }
  return count;
}

void Generator_ResetFirstPending() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->BehaviourType != 21 || !sb->DataPtr) continue;
    auto* g = static_cast<GeneratorStatus*>(sb->DataPtr);
    if (g->SpawnTimer > 0) {
      g->SpawnTimer = 0;
      return;
    }
  }
}
