#pragma once
// The local player's status record.

struct StrategyBlock;

// The enemy speeds of the Extra Cheats page, 0..10 (10 full speed).
extern int EnemySpeedMarine;
extern int EnemySpeedVorrak;
extern int EnemySpeedOzrak;

// Non-zero while the local player is alive (status bit 0).
int Player_IsAlive();
// Makes sb the player of the given behaviour type.
void Player_Setup(StrategyBlock* sb, int behaviourType);
// 1 when the player object and its status record exist, the player is
// alive and no clutcher holds it: the state a game may be saved in.
int Player_CanSave();
