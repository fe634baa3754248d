#pragma once
// Music streamed from Ogg tracks.

void Music_Init();
// Non-zero when cd_tracks/track01.ogg can be opened.
int Music_TracksPresent();
void Music_Stop();
void Music_Shutdown();
// Once per frame from the game sound update: the music volume and the stream.
void Music_ApplyVolume();
void Music_Update();
