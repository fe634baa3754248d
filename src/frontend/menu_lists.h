#pragma once
// Menu lists built at run time.

// Replaces the music-volume rows by "No CD music found".
void Menus_MarkNoCdMusic();
