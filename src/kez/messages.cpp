/*
 * Stores messages in two parallel arrays, where an entry and its text share one index. Adding
 * writes at HistoryCount, while paging walks HistoryCursor downwards and restarts a timer on each
 * page. MsgHistory_Tick runs that timer down and, once it is 0, puts the cursor back past the
 * newest entry, so a key press after a pause starts at the latest message. Saving writes the
 * entries, cursor and timer.
 */
#include "kez/messages.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"

MessageHistoryEntry HistoryEntries[MaxHistoryEntries];
char HistoryTexts[MaxHistoryEntries][HistoryTextBytes];
int32_t HistoryCount;
int32_t HistoryCursor;
Fixed HistoryTimer;

namespace {

constexpr Fixed PageTime = 4 * ONE_FIXED;

void Append(int32_t textId) {
  // PlaySeconds is 16.16 fixed point; the shift keeps the whole seconds.
  HistoryEntries[HistoryCount++] = {textId, Kez.PlayHours, Kez.PlayMinutes, Kez.PlaySeconds >> 16};
}

}  // namespace

void MsgHistory_Reset() {
  HistoryCount = 0;
  HistoryCursor = 0;
  HistoryTimer = 0;
}

void MsgHistory_AddId(int32_t textId) {
  if (HistoryCount < 0 || HistoryCount >= MaxHistoryEntries) return;
  Append(textId);
}

void MsgHistory_AddText(const char* text) {
  if (!text || !*text) return;
  if (HistoryCount >= MaxHistoryEntries) {
    // Both arrays move down one slot together, or texts would end up under the wrong entries. The
    // cursor moves too: 10 becomes 9 and still follows the same message.
    std::memmove(&HistoryEntries[0], &HistoryEntries[1], sizeof HistoryEntries[0] * (MaxHistoryEntries - 1));
    std::memmove(&HistoryTexts[0], &HistoryTexts[1], sizeof HistoryTexts[0] * (MaxHistoryEntries - 1));
    HistoryCount = MaxHistoryEntries - 1;
    if (HistoryCursor > 0) --HistoryCursor;
  }
  if (HistoryCount < 0) HistoryCount = 0;
  // The text must go in before Append, which raises HistoryCount past this slot.
  std::snprintf(HistoryTexts[HistoryCount], HistoryTextBytes, "%s", text);
  Append(HistoryOwnTextId);
}

void MsgHistory_ShowPrevious() {
  // With 3 entries and the cursor at 3, presses show numbers 3, 2, 1 and then 3 again. A first
  // message cannot be paged to until a tick has moved the cursor past it.
  if (HistoryCursor <= 0 || HistoryCursor > HistoryCount) return;
  const int i = --HistoryCursor;
  const MessageHistoryEntry& e = HistoryEntries[i];
  const char* text = e.TextId == HistoryOwnTextId ? HistoryTexts[i] : FLOW(Text_Get)(e.TextId);
  char line[1024];
  std::snprintf(line, sizeof line, "%s %d (%02dh%02dm%02ds) \n \n%s", FLOW(Text_Get)(1015), i + 1, e.Hours,
                e.Minutes, e.Seconds, text ? text : "");
  FLOW(Hud_ShowMessage)(line);
  HistoryTimer = PageTime;
  // After the oldest the next page starts at the newest again.
  if (HistoryCursor == 0 && HistoryCount > 0) HistoryCursor = HistoryCount;
}

void MsgHistory_Tick() {
  if (HistoryTimer != 0) {
    HistoryTimer -= FrameTime;
    if (HistoryTimer < 0) HistoryTimer = 0;
  }
  // Appending does not advance the cursor; this does, once no paging is under way.
  if (HistoryTimer == 0) HistoryCursor = HistoryCount;
}

void MsgHistory_Save() {
  const int size = MsgHistoryHeaderBytes + MsgHistoryEntryBytes * HistoryCount;
  uint8_t* bytes = SaveBlock_Reserve(size);
  if (!bytes) return;
  SaveWriter w(bytes, static_cast<size_t>(size));
  w.Header(MsgHistoryBlockType, size);
  w.I32(HistoryCount);
  w.I32(HistoryCursor);
  w.I32(HistoryTimer);
  for (int i = 0; i < HistoryCount; ++i) {
    const MessageHistoryEntry& e = HistoryEntries[i];
    for (int32_t v : {e.TextId, e.Hours, e.Minutes, e.Seconds}) w.I32(v);
  }
}

void MsgHistory_Load(const uint8_t* block) {
  if (!block) return;
  SaveReader header(block, SaveBlockHeaderBytes);
  header.I32();
  const int32_t size = header.I32();
  if (size < MsgHistoryHeaderBytes) return;
  SaveReader r(block, static_cast<size_t>(size));
  r.Skip(SaveBlockHeaderBytes);
  // Read into locals so that a rejected block changes nothing. Two entries, for example, need
  // exactly 20 + 16 * 2 = 52 bytes.
  const int32_t count = r.I32();
  const int32_t cursor = r.I32();
  const Fixed timer = r.I32();
  // Only what the saver can write: a count of 0..64 that fills the block,
  // and a cursor within the count.
  if (count < 0 || count > MaxHistoryEntries || size != MsgHistoryHeaderBytes + MsgHistoryEntryBytes * count ||
      cursor < 0 || cursor > count)
    return;
  for (int i = 0; i < count; ++i) {
    MessageHistoryEntry& e = HistoryEntries[i];
    e.TextId = r.I32();
    e.Hours = r.I32();
    e.Minutes = r.I32();
    e.Seconds = r.I32();
    // Kept texts are not saved: a restored one shows empty, never a text
    // left over from another game.
    HistoryTexts[i][0] = 0;
  }
  HistoryCount = count;
  HistoryCursor = cursor;
  HistoryTimer = timer;
}
