// The List template: order, the element-pointer cache, destruction, iterators and misuse.
#include "win95/list_template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

namespace {

// A failure hook that records its calls and returns.
std::vector<std::string> HookCalls;
void RecordingHook(const char* message, ...) {
  va_list ap;
  va_start(ap, message);
  const char* typeName = va_arg(ap, const char*);
  va_end(ap);
  HookCalls.push_back(std::string(message ? "message" : "null") + " " + typeName);
}
using RecList = List<int, RecordingHook>;

std::vector<int> Forward(RecList& l) {
  std::vector<int> out;
  for (List_Iterator_Forward it(&l); !it.Done(); it.Next()) out.push_back(*it);
  return out;
}
std::vector<int> ConstForward(const RecList& l) {
  std::vector<int> out;
  for (ConstList_Iterator_Forward it(&l); !it.Done(); it.Next()) out.push_back(*it);
  return out;
}
std::vector<int> Backward(const RecList& l) {
  std::vector<int> out;
  for (ConstList_Iterator_Backward it(&l); !it.Done(); it.Next()) out.push_back(*it);
  return out;
}
std::vector<int> Indexed(const RecList& l) {
  std::vector<int> out;
  for (int i = 0; i < l.Count(); i++) out.push_back(l.At(i));
  return out;
}

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { HookCalls.clear(); }
};

TEST_F(ListTest, AllWalksAgreeOnTheOrderOfAdding) {
  for (const std::vector<int>& items : {std::vector<int>{}, {7}, {1, 2, 3, 4, 5}}) {
    RecList l;
    for (int v : items) l.AddTail(v);
    EXPECT_EQ(l.Count(), (int)items.size());
    EXPECT_EQ(Forward(l), items);
    EXPECT_EQ(ConstForward(l), items);
    EXPECT_EQ(Indexed(l), items);
    EXPECT_EQ(Backward(l), std::vector<int>(items.rbegin(), items.rend()));
    if (!items.empty()) {
      EXPECT_EQ(l.First(), items.front());
    }
  }
  EXPECT_TRUE(HookCalls.empty());
}

TEST_F(ListTest, IndexedAccessFollowsEveryChange) {
  RecList l;
  l.AddTail(10);
  l.AddTail(20);
  int* second = &l.At(1);  // builds the cache
  // The answers are the elements themselves, the same ones the iterators reach.
  List_Iterator_Forward it(&l);
  it.Next();
  EXPECT_EQ(second, &*it);
  l.AddTail(30);
  EXPECT_EQ(l.At(2), 30);  // rebuilt, not read past the old cache
  EXPECT_EQ(&l.At(1), second);
  *second = 21;
  EXPECT_EQ(l.At(1), 21);
  EXPECT_TRUE(l.Remove(10));
  EXPECT_EQ(&l.At(0), second);
  EXPECT_EQ(Indexed(l), (std::vector<int>{21, 30}));
  EXPECT_FALSE(l.Remove(99));
  l.Empty();
  EXPECT_EQ(l.Count(), 0);
  l.AddTail(5);
  EXPECT_EQ(Indexed(l), std::vector<int>{5});
  EXPECT_TRUE(HookCalls.empty());
}

// An element that reports its destruction once it has been placed in a list.
std::vector<int> Destroyed;
struct Tracked {
  int id = 0;
  bool placed = false;
  bool operator==(const Tracked& o) const { return id == o.id; }
  ~Tracked() {
    if (placed) Destroyed.push_back(id);
  }
};

TEST_F(ListTest, DestructionAndEmptyingTakeTheLastNodeFirst) {
  Destroyed.clear();
  {
    List<Tracked> l;
    for (int i = 1; i <= 4; i++) {
      l.AddTail(Tracked{i});
      l.At(i - 1).placed = true;
    }
    EXPECT_TRUE(l.Remove(Tracked{2}));
    EXPECT_EQ(Destroyed, std::vector<int>{2});
  }
  EXPECT_EQ(Destroyed, (std::vector<int>{2, 4, 3, 1}));

  // Emptying a list of pointers deletes the nodes only: the pointed-to data stays.
  int a = 1, b = 2;
  List<int*> pointers;
  pointers.AddTail(&a);
  pointers.AddTail(&b);
  pointers.Empty();
  EXPECT_EQ(pointers.Count(), 0);
  EXPECT_EQ(a + b, 3);
}

TEST_F(ListTest, CopiesAreDeepAndMovesLeaveAnEmptyList) {
  RecList l;
  for (int v : {1, 2, 3}) l.AddTail(v);
  RecList copy(l);
  copy.At(0) = 9;
  EXPECT_EQ(Indexed(l), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Indexed(copy), (std::vector<int>{9, 2, 3}));
  copy = l;
  EXPECT_EQ(Indexed(copy), (std::vector<int>{1, 2, 3}));
  RecList moved(std::move(copy));
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(Backward(moved), (std::vector<int>{3, 2, 1}));
  copy.AddTail(4);
  moved = std::move(copy);
  EXPECT_EQ(Forward(moved), std::vector<int>{4});
}

// A list's ring passes whole from one list object to another: both walk
// both ways afterwards and take new elements, whichever of them was empty.
TEST_F(ListTest, MovesHandTheWholeRingOver) {
  struct Case {
    std::vector<int> from, to;
  } cases[] = {{{}, {}}, {{1, 2}, {}}, {{}, {7}}, {{1, 2, 3}, {7, 8}}};
  for (const Case& c : cases) {
    RecList from, to;
    for (int v : c.from) from.AddTail(v);
    for (int v : c.to) to.AddTail(v);
    to = std::move(from);
    RecList made(std::move(to));
    for (RecList* l : {&from, &to, &made}) l->AddTail(5);
    std::vector<int> want = c.from;
    want.push_back(5);
    EXPECT_EQ(Forward(made), want);
    EXPECT_EQ(Indexed(made), want);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(Backward(made), want);
    for (RecList* l : {&from, &to}) {
      EXPECT_EQ(Forward(*l), std::vector<int>{5});
      EXPECT_EQ(Backward(*l), std::vector<int>{5});
    }
  }
  EXPECT_TRUE(HookCalls.empty());
}

TEST_F(ListTest, MisuseCallsTheHookAndReadsNothingOutside) {
  RecList empty;
  RecList two;
  two.AddTail(1);
  two.AddTail(2);
  const std::string list = "null " + std::string(typeid(RecList).name());
  // Each misuse calls the hook once and answers a zeroed element.
  auto run = [&](const char* what, auto access, const std::string& hook) {
    HookCalls.clear();
    int answer = access();
    EXPECT_EQ(answer, 0) << what;
    EXPECT_EQ(HookCalls, std::vector<std::string>{hook}) << what;
  };
  run("First of an empty list", [&] { return empty.First(); }, list);
  run("At(0) of an empty list", [&] { return empty.At(0); }, list);
  run("At(-1)", [&] { return two.At(-1); }, list);
  run("At(count)", [&] { return two.At(2); }, list);
  run("Remove from an empty list", [&] { return (int)empty.Remove(1); }, list);
  // The answer is a fresh zeroed element even after a caller wrote to it.
  empty.At(5) = 77;
  run("At after a write to the stand-by", [&] { return empty.At(5); }, list);
  run("dereferencing the end", [&] { return *List_Iterator_Forward(&empty); },
      "null " + std::string(typeid(List_Iterator_Forward<int, RecordingHook>).name()));
  run("stepping past the end", [&] {
        ConstList_Iterator_Backward it(&empty);
        it.Next();
        return (int)!it.Done();
      },
      "null " + std::string(typeid(ConstList_Iterator_Backward<int, RecordingHook>).name()));
  EXPECT_EQ(Indexed(two), (std::vector<int>{1, 2}));  // the list carries on
}

TEST_F(ListTest, WithTheFatalHookMisuseEndsTheProgram) {
  using FatalList = List<int, FatalErrorExit>;
  // No user directory is set here, so the fatal error's dx line is all that reaches standard error.
  const auto fatal = ::testing::MatchesRegex("dx_str_log: .*fail\\.cpp/20: \\(null\\)\n");
  EXPECT_EXIT({ FatalList l; l.First(); }, ::testing::ExitedWithCode(1), fatal);
  EXPECT_EXIT(
      {
        FatalList l;
        l.AddTail(1);
        l.At(1);
      },
      ::testing::ExitedWithCode(1), fatal);
  EXPECT_EXIT({ FatalList l; l.Remove(3); }, ::testing::ExitedWithCode(1), fatal);
  EXPECT_EXIT(
      {
        FatalList l;
        ConstList_Iterator_Forward it(&l);
        it.Next();
      },
      ::testing::ExitedWithCode(1), fatal);
}

}  // namespace
