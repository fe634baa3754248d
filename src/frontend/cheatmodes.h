#pragma once
// Bonus cheat modes.

struct KEZ_USER_PROFILE;

// The bonus cheat mode in force, 0..20, 22 for none.
extern int ActiveCheatMode;
// Debug display flags (bit 0x40: each collision pass's displacement on the debug text).
extern int DebugDisplayFlags;

// Turns the profile's newly unlocked cheat-mode marks into unlocked ones.
void Profile_SettleNewCheatModes(KEZ_USER_PROFILE* profile);
