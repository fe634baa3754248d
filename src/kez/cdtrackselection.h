#pragma once
// Music track lists per level and per species.

// Reads "cd tracks.txt"; once at start-up.
void CdTracks_Load();
// Once per normal frame: starts the next suitable track when none plays.
void CdTracks_PlayForLevel();
// Level start: the track counter back to 0, the music stopped.
void CdTracks_Reset();
