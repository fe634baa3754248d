// Module linking, the visibility walk, the per-frame visibility pass and the
// module and map display blocks.
#include "engine/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/view.h"
#include "npc/bh_ais.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "support/engine_reset.h"
#include "support/shape_builder.h"

namespace {

using engine_test::EngineTest;

// One row of a visibility list as List takes it. The label and target are copied as four raw
// bytes, so both need at least four characters, hence the space padding in names such as "e0  ".
struct EntrySpec {
  const char* label;
  // 0 is a plain entry; 1 is a branch, where a closed door sends the walk to the target instead of
  // the next entry.
  int32_t kind;
  // Must not be a null pointer, because List reads the first character to tell "" from a name.
  const char* module;  // "" for none
  // A null pointer leaves the new entry's target untouched. The four characters "null" are
  // something else: a target that leads to no entry.
  const char* target;  // branches only
};

// Modules and module maps in memory. Modules are 1000 units wide along x,
// side by side, so a point names its module.
class TestLevel {
 public:
  // Returns a pointer that later Add calls leave valid, because a deque does not move its elements
  // when it grows at the end. The boxes reach 499 units each way, so neighbours do not touch: the
  // first spans x -499 to 499, the second 501 to 1499.
  Module* Add(const char* name, int32_t flags = 0) {
    Module& m = modules_.emplace_back();
    std::memcpy(m.Label, name, 4);
    m.Flags = flags;
    // The new module is already counted here, hence the minus one: the third module gets x = 1000
    // * (3 - 1) = 2000.
    m.WorldPosition = {int32_t(1000 * (modules_.size() - 1)), 0, 0};
    m.MaxX = m.MaxY = m.MaxZ = 499;
    m.MinX = m.MinY = m.MinZ = -499;
    MapBlock& map = maps_.emplace_back();
    map.Position = m.WorldPosition;
    m.Map = &map;
    return &m;
  }
  // The first match wins and an unknown name gives null. Vis, ViewFrom and List (for its owner)
  // use the result unchecked, so those names must have been added before.
  Module* Get(const char* name) {
    for (Module& m : modules_)
      if (std::memcmp(m.Label, name, 4) == 0) return &m;
    return nullptr;
  }
  // Module names are resolved here, so the modules must exist already; an unknown one would become
  // an entry without a module. Target labels stay characters until Install links them.
  void List(const char* owner, const std::vector<EntrySpec>& specs) {
    // The extra entry is the terminator. The vector is created at its full size and not grown
    // later, so the data pointer given to the module stays good.
    std::vector<VModuleEntry>& list = lists_.emplace_back(specs.size() + 1);
    for (size_t i = 0; i < specs.size(); ++i) {
      VModuleEntry& e = list[i];
      std::memcpy(e.Label, specs[i].label, 4);
      e.Kind = specs[i].kind;
      if (specs[i].target) std::memcpy(e.Target.Chars, specs[i].target, 4);
      e.Mod = *specs[i].module ? Get(specs[i].module) : nullptr;
    }
    // The module receives no length, only a pointer, so this entry type is what marks the end.
    list.back().Type = VModuleEntry_End;
    Get(owner)->VisibilityList = list.data();
  }
  // One map of the named modules; the maps in the order made.
  void Map(const std::vector<const char*>& names) {
    // The list ends with a null pointer. Its address goes into the header only after the last
    // push_back, because growing the vector may move its storage.
    std::vector<Module*>& list = mapLists_.emplace_back();
    for (const char* n : names) list.push_back(Get(n));
    list.push_back(nullptr);
    headers_.push_back(ModuleMapHeader{nullptr, list.data()});
  }
  // Installs the maps, links and allocates the visibility array.
  void Install() {
    // Header pointers are collected only now, because headers_ is a vector and a further Map call
    // may move its elements. The engine globals then point into this object, so it must outlive
    // the engine calls that read them.
    headerPtrs_.clear();
    for (ModuleMapHeader& h : headers_) headerPtrs_.push_back(&h);
    headerPtrs_.push_back(nullptr);
    ModuleMapHeaders = headerPtrs_.data();
    CurrentModuleMap = 0;
    // Linking comes first: it gives the modules the Index values with which Vis reads the array
    // allocated next.
    LinkModuleVisibilityLists();
    ASSERT_EQ(GetModuleVisArrays(), 1);
  }
  void ViewFrom(const char* name) {
    // Static because Global_VDB_Ptr keeps its address after the return; it is cleared on each call
    // so that nothing carries over from the last view.
    static ViewDescriptorBlock vdb;
    vdb = {};
    vdb.ViewPosition = Get(name)->WorldPosition;
    Global_VDB_Ptr = &vdb;
  }
  // Index counts within one map, so the answer has a meaning only for modules of the current map.
  // 2 is visible, 1 is merely active, 0 is neither.
  uint8_t Vis(const char* name) { return ModuleVisibility[Get(name)->Index]; }
  std::string VisString(const std::vector<const char*>& names) {
    std::string s;
    for (const char* n : names) s += char('0' + Vis(n));
    return s;
  }

 private:
  std::deque<Module> modules_;
  std::deque<MapBlock> maps_;
  std::deque<std::vector<VModuleEntry>> lists_;
  std::deque<std::vector<Module*>> mapLists_;
  std::vector<ModuleMapHeader> headers_;
  std::vector<ModuleMapHeader*> headerPtrs_;
};

using Modules = EngineTest;

// entrance sees the hall, then a door whose branch skips the shrine, then a
// yard beyond the skipped part.
void BuildTemple(TestLevel& level, int32_t doorFlags, const char* doorTarget) {
  // The order fixes the positions other tests rely on: entr at x 0, door 1000, hall 2000, shri
  // 3000, yard 4000.
  level.Add("entr");
  level.Add("door", doorFlags);
  level.Add("hall");
  level.Add("shri");
  level.Add("yard");
  // Only the entrance gets a list, so a viewer standing in another room sees that room alone.
  level.List("entr", {{"e0  ", 0, "hall", nullptr},
                      {"e1  ", 1, "door", doorTarget},
                      {"e2  ", 0, "shri", nullptr},
                      {"e3  ", 0, "yard", nullptr}});
  level.Map({"entr", "door", "hall", "shri", "yard"});
  level.Install();
  level.ViewFrom("entr");
}

// In the first case the entrance, the hall and the door itself become 2. The closed door then
// jumps from e1 to e3, so the yard is 2 as well, while the shrine at e2 is passed by and stays 0.
// With a closed door, a target that does not lead further down the list ends the walk.
TEST_F(Modules, TheDoorRuleDecidesWhatTheViewerSees) {
  struct Case {
    const char* name;
    int32_t doorFlags;
    const char* target;
    const char* expected;  // entr door hall shri yard
  } cases[] = {
      {"closed door skips to the yard", 0, "e3  ", "22202"},
      {"open door passes", Module_SightPasses, "e3  ", "22222"},
      {"closed door, null target ends the walk", 0, "null", "22200"},
      {"open door, null target is passed over", Module_SightPasses, "null", "22222"},
      {"unmatched label goes to the end", 0, "zzzz", "22200"},
      {"branch to itself stops", 0, "e1  ", "22200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The globals still refer to the previous case's level, which has been destroyed, so they are
    // reset before a new one is built.
    engine_test::ResetEngineGlobals();
    TestLevel level;
    BuildTemple(level, c.doorFlags, c.target);
    UpdateModuleVisibility();
    EXPECT_EQ(level.VisString({"entr", "door", "hall", "shri", "yard"}), c.expected);
    EXPECT_EQ(ViewerModule, level.Get("entr"));
    // A direct search of the entrance's list must follow the same door rule as the pass, so its
    // answer is compared with the shrine's digit, at index 3.
    EXPECT_EQ(Module_InVisibilityList(level.Get("entr"), level.Get("shri")), c.expected[3] == '2');
  }
}

TEST_F(Modules, LinkingRenumbersEveryMapFromZeroAndLinksOnce) {
  TestLevel level;
  level.Add("aaaa");
  level.Add("bbbb");
  level.Add("cccc");
  level.List("aaaa", {{"x   ", 1, "bbbb", "y   "}, {"y   ", 0, "cccc", nullptr}});
  level.Map({"aaaa", "bbbb"});
  level.Map({"cccc"});
  // A value that linking would not give, so the 0 expected below proves that the index was
  // written.
  level.Get("aaaa")->Index = 77;
  level.Install();
  EXPECT_EQ(level.Get("aaaa")->Index, 0);
  EXPECT_EQ(level.Get("bbbb")->Index, 1);
  EXPECT_EQ(level.Get("cccc")->Index, 0);
  for (const char* n : {"aaaa", "bbbb", "cccc"}) EXPECT_TRUE(level.Get(n)->Flags & Module_ListLinked) << n;
  VModuleEntry* list = level.Get("aaaa")->VisibilityList;
  // The label "y   " has given way to the address of the entry that carries it.
  EXPECT_EQ(list[0].Target.Entry, &list[1]);
  EXPECT_TRUE(list[0].Flags & VModuleEntryFlag_Linked);
  EXPECT_TRUE(list[1].Flags & VModuleEntryFlag_Linked);
  // Sized for the current map alone: map 0 has two modules, and cccc belongs to map 1.
  EXPECT_EQ(ModuleVisibilityCount, 2);

  // A second call renumbers but leaves linked targets alone.
  level.Get("bbbb")->Index = 9;
  // The target now holds an address instead of characters. Looking it up as a label a second time
  // would lose the link, which is what the linked flag is there to prevent.
  LinkModuleVisibilityLists();
  EXPECT_EQ(level.Get("bbbb")->Index, 1);
  EXPECT_EQ(list[0].Target.Entry, &list[1]);
}

TEST_F(Modules, MalformedVisibilityDataStillEndsTheWalk) {
  TestLevel level;
  level.Add("aaaa");
  level.Add("bbbb");
  level.Add("cccc");
  // A branch back to the first entry (a closed door forever), and a branch
  // entry without a module that goes on to the next entry.
  level.List("aaaa", {{"top ", 0, "bbbb", nullptr}, {"loop", 1, "bbbb", "top "}});
  // Without a module there is no door to be closed, so the "null" target does not end the walk
  // here as it does at a closed door.
  level.List("bbbb", {{"nomd", 1, "", "null"}, {"next", 0, "cccc", nullptr}});
  level.Map({"aaaa", "bbbb", "cccc"});
  level.Install();
  level.ViewFrom("aaaa");
  UpdateModuleVisibility();
  // The backward branch ends the walk. cccc stays 0 because only the viewer's own list is
  // followed, not that of bbbb, which names it.
  EXPECT_EQ(level.VisString({"aaaa", "bbbb", "cccc"}), "220");
  EXPECT_TRUE(Module_InVisibilityList(level.Get("bbbb"), level.Get("cccc")));
  EXPECT_FALSE(Module_InVisibilityList(level.Get("aaaa"), nullptr));
}

TEST_F(Modules, AnEmptyMapGivesAZeroLengthArrayAndThePassReturns) {
  TestLevel level;
  level.Map({});
  level.Install();
  EXPECT_EQ(ModuleVisibilityCount, 0);
  // A map without modules still yields an array pointer; null is the result when there are no maps
  // at all, as checked below.
  EXPECT_NE(ModuleVisibility, nullptr);
  UpdateModuleVisibility();
  EXPECT_EQ(ViewerModule, nullptr);

  // With no headers there is nothing to size an array from: the call reports 0 and leaves the
  // pointer null, and the deallocation after it has to accept that.
  ModuleMapHeaders = nullptr;
  EXPECT_EQ(GetModuleVisArrays(), 0);
  EXPECT_EQ(ModuleVisibility, nullptr);
  DeallocateModuleVisArrays();  // nothing to free
}

TEST_F(Modules, GroupsRaiseInactiveRoomsButNeverLowerAVisibleOne) {
  TestLevel level;
  BuildTemple(level, 0, "e3  ");
  // Ends with null, like the map lists. The hall is visible from the entrance, so its whole group
  // must be at least active: the shrine rises from 0 to 1, while the hall and the yard keep their
  // 2.
  Module* hallGroup[] = {level.Get("hall"), level.Get("shri"), level.Get("yard"), nullptr};
  AIModule ai{};
  ai.Modules = hallGroup;
  level.Get("hall")->AIModulePtr = &ai;
  UpdateModuleVisibility();
  EXPECT_EQ(level.VisString({"entr", "door", "hall", "shri", "yard"}), "22212");
  // A group sees itself; a missing group is not seen.
  EXPECT_TRUE(Module_GroupsSeeEachOther(&ai, &ai));
  EXPECT_FALSE(Module_GroupsSeeEachOther(&ai, nullptr));
}

TEST_F(Modules, NoViewerModuleMarksNothingVisible) {
  TestLevel level;
  BuildTemple(level, 0, "e3  ");
  static ViewDescriptorBlock outside;
  // Far to the left of the entrance, whose box begins at x -499, so even a grown box does not
  // reach it.
  outside.ViewPosition = {-100000, 0, 0};
  Global_VDB_Ptr = &outside;
  // A block flagged to keep its room active but owned by no object is skipped.
  DisplayBlock* stray = DisplayBlock_Alloc();
  stray->Flags3 = DBFlag3_KeepsRoomActive;
  // In the hall, so that a block wrongly counted would show as a nonzero third digit. The same
  // position serves below, when the block becomes the player's.
  stray->Position = level.Get("hall")->WorldPosition;
  UpdateModuleVisibility();
  EXPECT_EQ(ViewerModule, nullptr);
  EXPECT_EQ(level.VisString({"entr", "door", "hall", "shri", "yard"}), "00000");

  // The player's block is the fallback for the view position.
  PlayerDisplayBlock = stray;
  // The view position is still outside all modules, so only the block at x 2000 can lead to the
  // hall.
  UpdateModuleVisibility();
  EXPECT_EQ(ViewerModule, level.Get("hall"));
  EXPECT_EQ(level.Vis("hall"), 2);
}

// From the entrance, with the door closed, four modules have the byte 2 but only two get a block:
// the hall is flagged against it and the yard has no map block to build one from. The shrine has
// none because its byte is 0.
TEST_F(Modules, DisplayBlocksFollowTheBytesExceptForFlag8AndMissingMapBlocks) {
  TestLevel level;
  BuildTemple(level, 0, "e3  ");
  level.Get("hall")->Flags |= Module_NoDisplayBlock;
  level.Get("yard")->Map = nullptr;
  UpdateModuleVisibility();
  EXPECT_NE(level.Get("entr")->DisplayPtr, nullptr);
  EXPECT_NE(level.Get("door")->DisplayPtr, nullptr);
  EXPECT_EQ(level.Get("hall")->DisplayPtr, nullptr);
  EXPECT_EQ(level.Get("yard")->DisplayPtr, nullptr);
  EXPECT_EQ(level.Get("shri")->DisplayPtr, nullptr);

  // Moving into the shrine frees what is no longer seen.
  level.ViewFrom("shri");
  // The shrine has no list, so it alone is visible and a single block remains active.
  UpdateModuleVisibility();
  EXPECT_EQ(level.Get("entr")->DisplayPtr, nullptr);
  EXPECT_NE(level.Get("shri")->DisplayPtr, nullptr);
  EXPECT_EQ(NumActiveDisplayBlocks, 1);
}

// MakeModuleObject is called directly, without linking or a visibility pass, so the checks see
// only what it copies from the module and its map block.
TEST_F(Modules, AModuleBlockIsUnrotatedAndTakesTheModulesLightsAndTexts) {
  auto room = engine_test::BoxRoom(400, 300, 400);
  const int slot = room->PlaceInShapeList();
  TestLevel level;
  Module* m = level.Add("room");
  m->Map->ShapeIndex = slot;
  // This turn about x must arrive in Angles only. Had it reached the matrix, m23 would no longer
  // be 0.
  m->Map->Orientation = {1024, 0, 0};
  m->Map->DisplayFlags = 0x40;
  LightBlock lights[2]{};
  m->Lights = lights;
  m->NumLights = 2;
  uint32_t colours[1] = {0x123456};
  m->VertexColours = colours;
  m->NameText = "start";
  MakeModuleObject(m);
  DisplayBlock* b = m->DisplayPtr;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->OwnerModule, m);
  // The map block's own bits are kept and the two engine bits are added to them.
  EXPECT_EQ(b->Flags, 0x40 | DBFlag_FromMapBlock | DBFlag_ShapeAttached);
  EXPECT_EQ(b->Orientation.m11, ONE_FIXED);
  EXPECT_EQ(b->Orientation.m23, 0);
  EXPECT_EQ(b->Orientation.m33, ONE_FIXED);
  EXPECT_EQ(b->Angles.x, 1024);
  EXPECT_EQ(b->MapKind, 1);
  EXPECT_EQ(b->ShapeHeader, room->header());
  EXPECT_EQ(b->Radius, room->header()->Radius);
  ASSERT_EQ(b->NumLights, 2);
  EXPECT_EQ(b->Lights[1], &lights[1]);
  // The block points into the module's own light array, and this flag tells such lights from those
  // of the pool.
  EXPECT_TRUE(lights[0].Flags & LightFlag_NotPooled);
  EXPECT_EQ(b->VertexColours, colours);
  EXPECT_STREQ(b->NameText, "start");

  // A module without a map block is left without a display block.
  Module bare{};
  MakeModuleObject(&bare);
  EXPECT_EQ(bare.DisplayPtr, nullptr);
}

TEST_F(Modules, MapObjectsAreRotatedByTheTransposedEulerMatrix) {
  // The last value is the one read back below as the ambient light, 5000.
  ViewSetupData view = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5000}};
  // The fourth record is only the terminator, so three blocks are expected.
  MapBlock maps[4]{};
  maps[0].Orientation = {0, 512, 0};
  maps[0].Kind = 3;
  maps[1].Type = MapBlock_Player;
  maps[1].ViewSetup = &view;
  maps[2].DisplayFlags = 0x4;
  maps[3].Type = MapBlock_End;
  DisplayBlock* last = CreateMapObjects(maps);
  ASSERT_EQ(NumActiveDisplayBlocks, 3);
  EXPECT_EQ(last, ActiveDisplayBlocks[2]);
  DisplayBlock* first = ActiveDisplayBlocks[0];
  // Built with the engine's own functions, so that the matrices can be compared byte for byte.
  Matrix expected;
  Matrix_FromEuler(&maps[0].Orientation, &expected);
  Matrix_Transpose(&expected);
  EXPECT_EQ(std::memcmp(&first->Orientation, &expected, sizeof expected), 0);
  EXPECT_EQ(first->MapKind, 3);
  EXPECT_EQ(first->Flags, DBFlag_FromMapBlock);
  EXPECT_EQ(PlayerDisplayBlock, ActiveDisplayBlocks[1]);
  // The player's block does not carry the map block flag, unlike its two neighbours; it gets a
  // view descriptor that names it as owner.
  EXPECT_EQ(PlayerDisplayBlock->Flags & DBFlag_FromMapBlock, 0);
  ASSERT_NE(PlayerDisplayBlock->Vdb, nullptr);
  EXPECT_EQ(PlayerDisplayBlock->Vdb->Owner, PlayerDisplayBlock);
  EXPECT_EQ(PlayerDisplayBlock->Vdb->Ambient, 5000);
  EXPECT_EQ(last->Flags, 0x4 | DBFlag_FromMapBlock);

  MapBlock empty{};
  empty.Type = MapBlock_End;
  EXPECT_EQ(CreateMapObjects(&empty), nullptr);
  EXPECT_EQ(CreateMapObjects(nullptr), nullptr);
}

// FindModuleByName works in place: the slot goes in holding four characters and comes out holding
// a module pointer. The names differ only in their last character, so a shorter comparison would
// pick the wrong module. "null" and an unknown name both come out as null.
TEST_F(Modules, ModulesAreFoundByTheirFourCharacters) {
  TestLevel level;
  level.Add("abcd");
  level.Add("abce");
  Module* list[] = {level.Get("abcd"), level.Get("abce"), nullptr};
  struct Case {
    const char* name;
    Module* expected;
  } cases[] = {{"abce", level.Get("abce")}, {"abcd", level.Get("abcd")}, {"null", nullptr}, {"abcf", nullptr}};
  for (const Case& c : cases) {
    // Cleared first, because the name fills only four bytes and a pointer may be wider.
    void* slot = nullptr;
    std::memcpy(&slot, c.name, 4);
    FindModuleByName(&slot, list);
    EXPECT_EQ(slot, c.expected) << c.name;
  }
}

// The entrance is the hint for all points. Boxes grow by 50 units for the last attempt: 499 + 50 =
// 549, so z 549 still belongs to the hall and z 550 to nothing.
TEST_F(Modules, ContainmentTriesTheHintItsListTheMapThenGrownBoxes) {
  TestLevel level;
  BuildTemple(level, 0, "e3  ");
  // The point at x 1000 then has no home, since the grown boxes beside the door end at 549 and
  // begin at 1451.
  level.Get("door")->Type = ModuleType_NoObjects;
  struct Case {
    Vector point;
    const char* expected;  // "" for none
  } cases[] = {
      {{2000, 0, 0}, "hall"},
      {{1000, 0, 0}, ""},         // the door takes no objects
      {{2000, 0, 549}, "hall"},   // within the grown box
      {{2000, 0, 550}, ""},
      {{-549, 0, 0}, "entr"},
  };
  for (const Case& c : cases) {
    Module* m = Module_FindContaining(&c.point, level.Get("entr"));
    EXPECT_EQ(m, *c.expected ? level.Get(c.expected) : nullptr) << c.point.x << "," << c.point.z;
  }
  EXPECT_FALSE(Module_CanContainObjects(nullptr));
  // This flag shuts a module out just as the type does for the door.
  level.Get("hall")->Flags |= Module_NoContainment;
  EXPECT_FALSE(Module_CanContainObjects(level.Get("hall")));
}

// An active object of the given behaviour type standing in a module.
StrategyBlock* ObjectIn(Module* m, int32_t type, void* data = nullptr) {
  // The data stays the caller's and must outlive the object's use; a null module places the object
  // nowhere. The check below is an EXPECT because ASSERT cannot be used in a function that returns
  // a value.
  StrategyBlock* sb = StrategyBlock_Take();
  EXPECT_NE(sb, nullptr);
  sb->BehaviourType = type;
  sb->DataPtr = data;
  sb->containingModule = m;
  return sb;
}

// No view is set, so a 1 can only come from a player's ghost. In the first case the ghost stands
// in the hall, whose list reaches the shrine and its creature, so both rooms become 1. A creature
// in the yard is not on that list and everything stays 0.
TEST_F(Modules, RemotePlayersKeepTheirRoomsActiveWhereCreaturesAre) {
  // hall sees the shrine; the yard is out of its sight.
  struct Case {
    const char* name;
    int32_t networkMode;
    uint8_t stateFlags;
    int32_t ghostKind;
    const char* ghostIn;     // "" for none
    const char* creatureIn;  // "" for no creature
    const char* expected;    // entr hall shri yard
  } cases[] = {
      {"creature in sight of the player's room", 1, NetworkGameHasNpcs, GhostKind_Marine, "hall", "shri", "0110"},
      {"creature in the player's room", 2, NetworkGameHasNpcs, GhostKind_Ozrak, "hall", "hall", "0110"},
      {"creature out of sight", 1, NetworkGameHasNpcs, GhostKind_Vorrak, "hall", "yard", "0000"},
      {"no creature", 1, NetworkGameHasNpcs, GhostKind_Marine, "hall", "", "0000"},
      {"a creature ghost keeps nothing active", 1, NetworkGameHasNpcs, GhostKind_Creature, "hall", "shri", "0000"},
      {"ghost in no module", 1, NetworkGameHasNpcs, GhostKind_Marine, "", "shri", "0000"},
      {"single player", 0, NetworkGameHasNpcs, GhostKind_Marine, "hall", "shri", "0000"},
      {"a game without creatures", 1, 0, GhostKind_Marine, "hall", "shri", "0000"},
      {"a room that holds no objects", 1, NetworkGameHasNpcs, GhostKind_Marine, "doom", "shri", "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_test::ResetEngineGlobals();
    TestLevel level;
    level.Add("entr");
    level.Add("hall");
    level.Add("shri");
    level.Add("yard");
    // This room's list reaches the creature too, but its flag keeps it from holding objects.
    level.Add("doom", Module_NoContainment);
    level.List("hall", {{"h0  ", 0, "shri", nullptr}});
    level.List("doom", {{"d0  ", 0, "shri", nullptr}});
    level.Map({"entr", "hall", "shri", "yard", "doom"});
    level.Install();
    Kez.NetworkMode = c.networkMode;
    Kez.StateFlags = c.stateFlags;
    NetGhostData ghost{};
    ghost.Kind = c.ghostKind;
    // Objects that are neither ghosts nor creatures, and a ghost without
    // data, are passed over.
    ObjectIn(level.Get("shri"), 15);
    // Type 40 is a ghost and type 4 a creature. If this ghost without data counted, the hall would
    // turn active in cases that expect 0000.
    ObjectIn(level.Get("hall"), 40);
    ObjectIn(*c.ghostIn ? level.Get(c.ghostIn) : nullptr, 40, &ghost);
    if (*c.creatureIn) ObjectIn(level.Get(c.creatureIn), 4);
    UpdateModuleVisibility();
    EXPECT_EQ(ViewerModule, nullptr);
    EXPECT_EQ(level.VisString({"entr", "hall", "shri", "yard"}), c.expected);
    EXPECT_EQ(level.Vis("doom"), 0);
  }
}

TEST_F(Modules, AnObjectKeepsItsRoomActiveWithoutAViewer) {
  TestLevel level;
  BuildTemple(level, 0, "e3  ");
  Global_VDB_Ptr = nullptr;
  // The recorded room and the block's position disagree on purpose, and the position wins. The
  // rooms are then marked from the entrance by the same door rule as for a viewer, "22202", but
  // with 1 in place of 2.
  StrategyBlock* sb = ObjectIn(level.Get("door"), 15);
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Strategy = sb;
  block->Flags3 = DBFlag3_KeepsRoomActive;
  block->Position = level.Get("entr")->WorldPosition;
  UpdateModuleVisibility();
  EXPECT_EQ(ViewerModule, nullptr);
  EXPECT_EQ(sb->containingModule, level.Get("entr"));  // found again from the block's position
  EXPECT_EQ(level.VisString({"entr", "door", "hall", "shri", "yard"}), "11101");
}

TEST_F(Modules, AModuleObjectIsLinkedWhileShownAndUnlinkedWhenFreed) {
  TestLevel level;
  BuildTemple(level, 0, "e3  ");
  Module* door = level.Get("door");
  // The test only compares this address and does not read through it.
  MorphHeader* morphHeader = reinterpret_cast<MorphHeader*>(0x1000);
  door->Map->Morph = morphHeader;
  MorphControl morph{};
  StrategyBlock* sb = ObjectIn(door, 7);
  sb->MorphCtrl = &morph;
  // Makes this the module's own object, so that the block made for the module and the object point
  // at each other.
  door->SBptr = sb;
  UpdateModuleVisibility();
  DisplayBlock* block = door->DisplayPtr;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(sb->DisplayPtr, block);
  EXPECT_EQ(block->Strategy, sb);
  EXPECT_EQ(block->Morph, &morph);
  EXPECT_EQ(morph.Header, morphHeader);
  EXPECT_EQ(block->TxAnims, nullptr);  // only animated shapes hand theirs over

  // The yard has no list, so the door falls to 0. Freeing its block must also clear the object's
  // pointer, which would otherwise dangle.
  level.ViewFrom("yard");
  UpdateModuleVisibility();
  EXPECT_EQ(level.Vis("door"), 0);
  EXPECT_EQ(door->DisplayPtr, nullptr);
  EXPECT_EQ(sb->DisplayPtr, nullptr);
}

// The object's type decides whether its data is read as an animated shape: type 16 with the very
// same data hands over nothing, and type 15 without data must not be followed.
TEST_F(Modules, AnAnimatedShapeHandsItsTextureAnimationsToTheModuleBlock) {
  TestLevel level;
  Module* screen = level.Add("scrn");
  TxAnimBlock anims[1]{};
  AnimatedShapeData data{15, anims};
  struct Case {
    const char* name;
    int32_t type;
    void* data;
    TxAnimBlock* expected;
  } cases[] = {
      {"animated shape", 15, &data, anims},
      {"animated shape without data", 15, nullptr, nullptr},
      {"another type with the same data", 16, &data, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrategyBlock* sb = ObjectIn(screen, c.type, c.data);
    screen->SBptr = sb;
    DisplayBlock* block = MakeModuleObject(screen);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->TxAnims, c.expected);
    EXPECT_EQ(block->Morph, nullptr);
    block->TxAnims = nullptr;  // the list is the object's, not the pool's
    DisplayBlock_Free(block);
  }
}

TEST_F(Modules, AnObjectIsVisibleFromItsRoomOrARoomItsListSees) {
  // The object stands in "ob  ", whose list names "seen" (kind 0), a door
  // and "far ".
  struct Case {
    const char* name;
    const char* viewFrom;
    int32_t doorFlags;
    bool expected;
  } cases[] = {
      {"its own room is visible", "ob  ", 0, true},
      {"a kind-0 entry is visible", "seen", 0, true},
      {"a closed door is visible", "door", 0, false},
      {"an open door is visible", "door", Module_SightPasses, true},
      {"a listed room is only active", "lost", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_test::ResetEngineGlobals();
    TestLevel level;
    level.Add("ob  ");
    level.Add("seen");
    level.Add("door", c.doorFlags);
    level.Add("far ");
    level.Add("lost");
    // The target "null" ends the walk at a closed door, and an open one lets it go on to "far ".
    level.List("ob  ", {{"s   ", 0, "seen", nullptr}, {"d   ", 1, "door", "null"}, {"f   ", 0, "far ", nullptr}});
    level.Map({"ob  ", "seen", "door", "far ", "lost"});
    level.Install();
    // The viewer's group makes "far " active, never visible.
    Module* group[] = {level.Get("far "), nullptr};
    AIModule ai{};
    ai.Modules = group;
    level.Get("lost")->AIModulePtr = &ai;
    // The rooms viewed from have no lists, apart from the object's own, so in those cases only the
    // viewer's room has the byte 2.
    level.ViewFrom(c.viewFrom);
    UpdateModuleVisibility();
    // Confirms that the group did raise the listed room, so the false expected below shows that a
    // byte of 1 is not enough for the object to count as visible.
    if (std::strcmp(c.viewFrom, "lost") == 0) EXPECT_EQ(level.Vis("far "), 1);
    StrategyBlock* sb = ObjectIn(level.Get("ob  "), 15);
    EXPECT_EQ(Object_ModuleIsVisible(sb), c.expected ? 1 : 0);
    // Without a room there is no byte and no list to consult, so the answer is 0, as it is for a
    // null object.
    sb->containingModule = nullptr;
    EXPECT_EQ(Object_ModuleIsVisible(sb), 0);
    EXPECT_EQ(Object_ModuleIsVisible(nullptr), 0);
  }
}

}  // namespace
