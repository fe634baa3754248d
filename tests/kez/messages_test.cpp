// The message history: adding ids and texts, paging, the tick and block 17.
#include "kez/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "support/object_world.h"

namespace {

std::vector<std::string> MessagesShown;

class MsgHistory : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    MsgHistory_Reset();
    MessagesShown.clear();
    Flow.Hud_ShowMessage = [](const char* text) { MessagesShown.push_back(text); };
    // Text 1015 supplies the word that opens a page's heading; other ids share one body text.
    Flow.Text_Get = [](int id) -> const char* { return id == 1015 ? "Message" : "mission text"; };
    Kez.PlayHours = 1;
    Kez.PlayMinutes = 2;
    // Seconds are held in 65536ths, so this is 3 whole seconds plus a fraction that the history
    // must drop.
    Kez.PlaySeconds = 3 * 65536 + 40000;
  }
  // The history and save buffer are globals that outlive a test, so both are emptied here.
  void TearDown() override {
    MsgHistory_Reset();
    SaveBuffer_Empty();
    ObjectWorld::TearDown();
  }
  // The block the saver writes now.
  std::vector<uint8_t> Saved() {
    // Emptying first leaves only this block in the buffer, and the returned vector is a copy that
    // later saves cannot change.
    SaveBuffer_Empty();
    MsgHistory_Save();
    return {SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()};
  }
};

TEST_F(MsgHistory, AFullHistoryLosesFurtherIdsButTextsPushOutTheOldest) {
  for (int i = 0; i < MaxHistoryEntries; ++i) MsgHistory_AddId(100 + i);
  MsgHistory_AddId(999);
  ASSERT_EQ(HistoryCount, 64);
  EXPECT_EQ(HistoryEntries[63].TextId, 163);
  EXPECT_EQ(HistoryEntries[0].Seconds, 3);  // whole seconds
  EXPECT_EQ(HistoryEntries[0].Hours, 1);

  // With the oldest entry pushed out, the cursor must drop by one, 10 to 9, to stay on the same
  // message.
  HistoryCursor = 10;
  MsgHistory_AddText("notice");
  EXPECT_EQ(HistoryCount, 64);
  EXPECT_EQ(HistoryCursor, 9);
  EXPECT_EQ(HistoryEntries[0].TextId, 101);
  EXPECT_EQ(HistoryEntries[63].TextId, HistoryOwnTextId);
  EXPECT_STREQ(HistoryTexts[63], "notice");
  // The kept texts move down with their entries.
  MsgHistory_AddText("second");
  EXPECT_STREQ(HistoryTexts[62], "notice");
  EXPECT_STREQ(HistoryTexts[63], "second");

  // Null and empty texts add nothing; had either been stored, "second" would no longer be in slot
  // 63.
  MsgHistory_AddText(nullptr);
  MsgHistory_AddText("");
  EXPECT_EQ(HistoryEntries[63].TextId, HistoryOwnTextId);
  EXPECT_STREQ(HistoryTexts[63], "second");
}

TEST_F(MsgHistory, LongTextsKeepTheirFirst255Characters) {
  const std::string text(300, 'x');
  MsgHistory_AddText(text.c_str());
  EXPECT_EQ(std::strlen(HistoryTexts[0]), 255u);
}

TEST_F(MsgHistory, PagingRunsFromTheNewestToTheOldestThenWraps) {
  MsgHistory_ShowPrevious();  // empty: nothing
  EXPECT_TRUE(MessagesShown.empty());
  // 63 ids plus one text fill all 64 entries, with the text as the newest.
  for (int i = 0; i < MaxHistoryEntries - 1; ++i) MsgHistory_AddId(100 + i);
  MsgHistory_AddText("the newest");
  MsgHistory_Tick();  // no paging under way: the cursor goes to the newest
  ASSERT_EQ(HistoryCursor, 64);
  MsgHistory_ShowPrevious();
  ASSERT_EQ(MessagesShown.size(), 1u);
  EXPECT_EQ(MessagesShown[0], "Message 64 (01h02m03s) \n \nthe newest");
  EXPECT_EQ(HistoryTimer, 4 * 65536);
  // The cursor is one above the index of the entry shown next. These 63 calls show messages 63
  // down to 1, and the cursor then wraps from 0 to 64.
  for (int i = 0; i < 63; ++i) MsgHistory_ShowPrevious();
  EXPECT_EQ(MessagesShown.back(), "Message 1 (01h02m03s) \n \nmission text");
  EXPECT_EQ(HistoryCursor, 64);  // wrapped
  MsgHistory_ShowPrevious();
  EXPECT_EQ(MessagesShown.back().rfind("Message 64 ", 0), 0u);

  // Four seconds without paging: the next page starts at the newest again.
  MsgHistory_ShowPrevious();
  EXPECT_EQ(HistoryCursor, 62);
  // The first tick leaves one of the four seconds, so the cursor stays; the second overshoots, and
  // the timer must stop at 0 rather than go negative.
  FrameTime = 3 * 65536;
  MsgHistory_Tick();
  EXPECT_EQ(HistoryCursor, 62);
  MsgHistory_Tick();
  EXPECT_EQ(HistoryTimer, 0);
  EXPECT_EQ(HistoryCursor, 64);
}

TEST_F(MsgHistory, Block17RoundTripsByteForByte) {
  MsgHistory_AddId(120);
  MsgHistory_AddText("kept");
  MsgHistory_AddId(121);
  HistoryCursor = 2;
  HistoryTimer = 12345;
  const std::vector<uint8_t> first = Saved();
  // A 20-byte header and three 16-byte entries make 68 bytes, the size repeated in header[1].
  ASSERT_EQ(first.size(), 20u + 3 * 16);
  int32_t header[5];
  std::memcpy(header, first.data(), sizeof header);
  EXPECT_EQ(header[0], 17);
  EXPECT_EQ(header[1], 68);
  EXPECT_EQ(header[2], 3);

  // Without this reset the comparison would pass even if the load did nothing.
  MsgHistory_Reset();
  MsgHistory_Load(first.data());
  EXPECT_EQ(Saved(), first);
  // The kept text is not in the block: the restored entry shows empty.
  EXPECT_STREQ(HistoryTexts[1], "");
}

TEST_F(MsgHistory, BlocksTheSaverCannotWriteLeaveTheHistoryAlone) {
  MsgHistory_AddId(120);
  const std::vector<uint8_t> before = Saved();
  // Where possible a case breaks just one rule: 65 entries come with a matching size, and a count
  // of -1 with 20 - 16 = 4.
  struct Case {
    const char* what;
    int32_t size, count, cursor;
  } cases[] = {
      {"size not 20 + 16 x count", 36, 2, 0},
      {"count above 64", 20 + 16 * 65, 65, 0},
      {"negative count", 4, -1, 0},
      {"cursor above the count", 36, 1, 2},
      {"negative cursor", 36, 1, -1},
      {"shorter than its header", 16, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // At least 20 bytes are allocated, so the five header fields fit even when the stated size is
    // 4 or 16.
    std::vector<uint8_t> block(static_cast<size_t>(std::max(c.size, 20)), 0);
    const int32_t fields[5] = {17, c.size, c.count, c.cursor, 0};
    std::memcpy(block.data(), fields, sizeof fields);
    MsgHistory_Load(block.data());
    EXPECT_EQ(Saved(), before);
  }
}

}  // namespace
