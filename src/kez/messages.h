#pragma once
// The message history.
#include <cstdint>

void MsgHistory_Reset();
// Once per game frame.
void MsgHistory_Tick();
// Save block 17.
void MsgHistory_Save();
void MsgHistory_Load(const uint8_t* block);
// Shows the previous message of the history (the history key).
void MsgHistory_ShowPrevious();
