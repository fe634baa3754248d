#pragma once
// The multiplayer display: the score table and the announcements.
#include "win95/fixed.h"

// Seconds the score table stays shown (SHOW_SCORE sets 5.0).
extern Fixed ScoreTableTimer;
