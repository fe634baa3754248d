#pragma once
// Heads-up display logic.

void Hud_UpdateFrame();
void Hud_DrawFrameRate();
// One frame of the completed-level statistics screen.
void Hud_LevelStatsScreen();
void Hud_StopForSpecies();
// Shows one message line on screen.
void Hud_ShowMessage(const char* text);
