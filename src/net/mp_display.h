#pragma once
// Multiplayer display: network texts formatted with the players' names, and
// the announcements of the game's events (shown and kept in the message
// history).
#include "net/netmsg.h"

// Formats a text into MessageText: %1 becomes first and %2 second (when
// given); any other percent sign followed by a digit 1..9 is dropped with
// its digit; every other character is copied. Answers MessageText.
const char* Multiplayer_FormatText(const char* text, const char* first, const char* second);
// Shows a line and adds it to the message history.
void Multiplayer_Announce(const char* text);

// Texts 686, 685, 684 naming the player; nothing for 0 or an id without a slot.
void Multiplayer_AnnounceJoined(DPID id);
void Multiplayer_AnnounceEnteredGame(DPID id);
void Multiplayer_AnnounceLeft(DPID id);
// Texts 701 and 702 naming the player; only while playing.
void Multiplayer_AnnounceLastMarine(DPID id);
void Multiplayer_AnnounceChosenPlayer(DPID id);
// While playing: 255 shows mission texts 697 and 698, another number "%d...".
void Multiplayer_ShowCountdown(int number);
// The death of a player (it needs a slot): cause 3, 4, 5 texts 693, 694,
// 695; killed by another player with a slot, text 682 naming both and the
// weapon glyph; else text 683.
void Multiplayer_ShowPlayerDeathText(DPID killer, DPID dead, int cause, int glyph);
// A creature NPC's death: text 690, 691 or 692 by its species 0..2 naming
// the killer, then the weapon glyph.
void Multiplayer_ShowNpcKillText(DPID killer, int species, int glyph);
struct DamageProfile;
// The HUD font's glyph of the killing weapon, 0 for none.
int Multiplayer_WeaponGlyph(const DamageProfile* profile);

// Seconds the score table stays shown (SHOW_SCORE sets 5.0).
extern Fixed ScoreTableTimer;

// The network game's overlay, every frame: game code, watched player, score
// line, time left, and the score table when asked for or the round is over.
void Multiplayer_DrawOverlay();
// The score table (drawn by the overlay); in state 8 the host's key press
// starts the next round.
void Multiplayer_DrawScoreTable();
// Forgets the game code and relay error announced last.
void Multiplayer_ResetOverlay();

// The text drawing the overlay uses; tests record it.
struct MultiplayerDrawing {
  void (*TextLeft)(const char* text, int x, int y, uint32_t colour);
  void (*TextCentred)(const char* text, int x, int y, uint32_t colour);
  void (*TextVertical)(const char* text, int x, int y, uint32_t colour);
  void (*Overlay)(Fixed fade, uint32_t colour);
};
extern MultiplayerDrawing MultiplayerDraw;
// Puts the renderer's functions back.
void Multiplayer_ResetDrawing();
