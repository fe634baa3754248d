#include "npc/bh_clutch.h"

void Clutcher_Init(ClutcherTemplate* levelTemplate, StrategyBlock* sb) {
  // stand-in
}

void Clutcher_Update(StrategyBlock* sb) {
  // stand-in
}

void Clutcher_MakeNear(StrategyBlock* sb) {
  // stand-in
}

void Clutcher_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier) {
  // stand-in
}

void Clutcher_OnRequest(StrategyBlock* sb, int32_t request) {
  // stand-in
}

void Clutcher_Save(StrategyBlock* sb) {
  // stand-in
}

void Clutcher_Load(const uint8_t* block) {
  // stand-in
}

void Clutcher_FollowPlayerFace(StrategyBlock* clutcher) {
  // stand-in
}
