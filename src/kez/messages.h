#pragma once
// The message history: mission texts and network notices shown on screen,
// kept with the play-clock time they appeared, paged backwards by the
// player's history key. Saved as block 17.
#include <cstdint>

#include "win95/fixed.h"

// One kept message; also its saved form (16 bytes).
struct MessageHistoryEntry {
  int32_t TextId;  // a text id, or HistoryOwnTextId for a text kept here
  int32_t Hours;
  int32_t Minutes;
  int32_t Seconds;
};

constexpr int MaxHistoryEntries = 64;
constexpr int HistoryTextBytes = 256;
// The id of an entry whose text is kept in HistoryTexts.
constexpr int32_t HistoryOwnTextId = 1636;
constexpr int32_t MsgHistoryBlockType = 17;
constexpr int MsgHistoryHeaderBytes = 20;
constexpr int MsgHistoryEntryBytes = 16;

extern MessageHistoryEntry HistoryEntries[MaxHistoryEntries];  // oldest first
extern char HistoryTexts[MaxHistoryEntries][HistoryTextBytes];
extern int32_t HistoryCount;
extern int32_t HistoryCursor;  // the entry after the one to show next
extern Fixed HistoryTimer;     // time left of the current paging

void MsgHistory_Reset();
// Once per game frame.
void MsgHistory_Tick();
// Save block 17.
void MsgHistory_Save();
// A block whose size, count or cursor is out of range leaves the history
// as it was; restored kept-text entries show an empty text.
void MsgHistory_Load(const uint8_t* block);
// Shows the previous message of the history (the history key).
void MsgHistory_ShowPrevious();
// A mission text: appended while the history has room.
void MsgHistory_AddId(int32_t textId);
// A notice's own text (at most 255 characters): a full history drops its oldest.
void MsgHistory_AddText(const char* text);
