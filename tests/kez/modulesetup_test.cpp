// Modules, AI modules, visibility lists and waypoints made while a level
// file is copied: level trees built with the chunk classes, the shape
// loader faked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chunkfile/envchunks.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/navchunks.h"
#include "npc/bh_ais.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_list.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/shapenames.h"
#include "engine/clip.h"
#include "engine/shapelist.h"
#include "support/level_fixture.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

using namespace kez_test;

namespace {

// Labels hold a binary number in four chars, not text. memcpy reads it without assuming that the
// chars are aligned for an int32_t.
int32_t LabelOf(const char label[4]) {
  int32_t v;
  std::memcpy(&v, label, 4);
  return v;
}

// A test builds a chunk tree in file, calls Copy once the tree is complete, and then checks the
// engine's global tables. Copy gives the tree away, so nothing can be added to it afterwards.
class ModuleSetup : public LevelServicesTest {
 protected:
  void SetUp() override {
    LevelServicesTest::SetUp();
    AllocationFailed = 0;
    file = NewLevelTree();
  }
  void TearDown() override {
    KillFarModuleLocs();
    unload_lof(handle);
    LevelServicesTest::TearDown();
    LevelPool_FreeAll();
    // Cleared together with the count, so the next test does not start with a pointer to this
    // one's table.
    AIModules = nullptr;
    NumAIModules = 0;
  }
  // A module object of its own shape (maximum and minimum corners given).
  Object_Chunk* AddModule(int index, ChunkVector at = {}, ChunkVector max = {}, ChunkVector min = {}) {
    // Each module gets a shape of its own, so corners given for one cannot alter another.
    Shape_Chunk* shape = AddShape(file.get());
    shape->shape_data.max = max;
    shape->shape_data.min = min;
    return AddObject(file.get(), shape, index, 0, at);
  }
  // Returns the object's existing module data or makes it, so several chunks added to one module
  // share a parent. A chunk's constructor attaches it to the parent passed in, which is why the
  // results of new are not kept.
  static Chunk_With_Children* Data(Object_Chunk* object) {
    if (auto* d = dynamic_cast<Chunk_With_Children*>(object->FindChild("MODULEDT"))) return d;
    return new Object_Module_Data_Chunk(object);
  }
  // The order of the entries is kept, and it matters: of several usable entries into one
  // neighbour, the first counts.
  static void Adjacent(Object_Chunk* object, std::vector<Adjacent_Module> entries) {
    auto* chunk = new Adjacent_Module_Entry_Points_Chunk(Data(object));
    for (const Adjacent_Module& e : entries) chunk->adjacent_modules.push_back(e);
  }
  // Both sides need their mark: the master lists the slave, and the slave carries a chunk saying
  // that it is one. A slave with its own mark but no master listing it gets no AI module.
  static void MakeSlave(Object_Chunk* master, Object_Chunk* slave) {
    auto* mark = dynamic_cast<AI_Module_Master_Chunk*>(Data(master)->FindChild("AIMODMAS"));
    if (!mark) mark = new AI_Module_Master_Chunk(Data(master));
    mark->modules.AddTail(slave);
    new AI_Module_Slave_Chunk(Data(slave));
  }
  int Copy() {
    handle = HandleOver(std::move(file));
    return CopyLofDataToEngine(handle, LofCopy_LevelFile, 1800, 1200);
  }
  // Level module k sits at 2 + k because the storage begins with the world module and a type 1
  // entry. The name hides the global Level inside the fixture, so a test has to write ::Level for
  // that one.
  Module* Level(int k) { return &LevelModuleMap.Storage[2 + k]; }

  std::unique_ptr<File_Chunk> file;
  LofHandle* handle = nullptr;
};

TEST_F(ModuleSetup, ThreeModulesGiveTheStorageAndListLayout) {
  for (int i = 0; i < 3; ++i) AddModule(i);
  AddObject(file.get(), AddShape(file.get()), 3, 0x400);  // a placed object makes no module
  ASSERT_EQ(Copy(), 1);
  Module* s = LevelModuleMap.Storage;
  Module** list = LevelModuleMap.List;
  ASSERT_TRUE(s && list);
  // Expected storage for three modules: world module, type 1 entry, the three level modules, type
  // 1 entry. The list skips the type 1 entries: world module, three level modules, null.
  EXPECT_EQ(s[0].Type, 0);
  EXPECT_EQ(LabelOf(s[0].Label), 1);
  EXPECT_TRUE(s[0].Flags & Module_NoContainment);
  EXPECT_EQ(s[1].Type, 1);
  EXPECT_EQ(LabelOf(s[1].Label), 2);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s[2 + k].Type, 0);
    EXPECT_EQ(LabelOf(s[2 + k].Label), 65536 + k);
    EXPECT_EQ(list[1 + k], &s[2 + k]);
  }
  EXPECT_EQ(s[5].Type, 1);
  EXPECT_EQ(list[0], &s[0]);
  EXPECT_EQ(list[4], nullptr);
  // The world module sees every level module, labelled from 1000.
  const VModuleEntry* world = s[0].VisibilityList;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(world[k].Mod, &s[2 + k]);
    EXPECT_EQ(LabelOf(world[k].Label), 1000 + k);
  }
  EXPECT_EQ(world[3].Type, VModuleEntry_End);
  EXPECT_EQ(LabelOf(world[3].Label), 1003);
  // Three masters: AI modules 1..3 after the placeholder.
  ASSERT_EQ(NumAIModules, 4);
  EXPECT_EQ(AIModules[0].Index, 0);
  EXPECT_EQ(AIModules[0].Modules, nullptr);
  // AI modules count from 1 and level modules from storage slot 2, so AI module a belongs to s[1 +
  // a]: AI module 1 to s[2].
  for (int a = 1; a <= 3; ++a) {
    EXPECT_EQ(AIModules[a].Index, a);
    EXPECT_EQ(AIModules[a].Modules[0], &s[1 + a]);
    EXPECT_EQ(AIModules[a].Modules[1], nullptr);
    EXPECT_EQ(s[1 + a].AIModulePtr, &AIModules[a]);
  }
}

TEST_F(ModuleSetup, AModuleWithoutModuleDataSeesItselfOnly) {
  AddModule(0);
  ASSERT_EQ(Copy(), 1);
  // Without module data the copy still makes a list: the module itself with label 0, then the end
  // entry with label 1.
  const VModuleEntry* list = Level(0)->VisibilityList;
  EXPECT_EQ(list[0].Type, 0);
  EXPECT_EQ(LabelOf(list[0].Label), 0);
  EXPECT_EQ(list[0].Mod, Level(0));
  EXPECT_EQ(list[1].Type, VModuleEntry_End);
  EXPECT_EQ(LabelOf(list[1].Label), 1);
  EXPECT_EQ(AIModules[1].Adjacency[0], nullptr);
  EXPECT_EQ(AIModules[1].Waypoints, nullptr);
  EXPECT_EQ(Level(0)->Waypoints, nullptr);
}

TEST_F(ModuleSetup, VisibilityEntriesNamingNoModuleAreDroppedAndLaterLabelsKeepTheirPlace) {
  Object_Chunk* a = AddModule(0);
  AddModule(1);
  AddObject(file.get(), AddShape(file.get()), 2, 0x400);
  auto* array = new VModule_Array_Chunk(Data(a));
  // The last number of each entry is the object index. Index 2 is a placed object and index 9 does
  // not exist, so both entries are dropped. A first word other than zero makes a branch entry and
  // is kept as its target; this one reads "null" in memory.
  array->modules = {{0, 5, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 9}, {int32_t(0x6c6c756e), 3, 0, 0}};
  ASSERT_EQ(Copy(), 1);
  const VModuleEntry* list = Level(0)->VisibilityList;
  EXPECT_EQ(list[0].Mod, Level(1));
  EXPECT_EQ(LabelOf(list[0].Label), 0);
  EXPECT_EQ(list[0].Kind, VModuleKind_Seen);
  EXPECT_EQ(list[0].Flags, 5);
  EXPECT_EQ(list[1].Mod, Level(0));
  // The label is the position in the source array, not in the finished list: the entry from
  // position 3 lands in slot 1 and keeps label 3. The end entry likewise takes the source count,
  // 4.
  EXPECT_EQ(LabelOf(list[1].Label), 3);
  EXPECT_EQ(list[1].Kind, VModuleKind_Branch);
  EXPECT_EQ(std::memcmp(list[1].Target.Chars, "null", 4), 0);
  EXPECT_EQ(list[2].Type, VModuleEntry_End);
  EXPECT_EQ(LabelOf(list[2].Label), 4);
}

TEST_F(ModuleSetup, NeighboursAreLinkedOnceWithOneEntryPointEach) {
  Object_Chunk* m0 = AddModule(0, {1000, 0, 0});
  Object_Chunk* slave = AddModule(1);
  AddModule(2, {0, 0, 3000});
  AddModule(3);
  MakeSlave(m0, slave);
  // Two entries into module 2 (the first usable one counts); an entry with
  // bit 1 leaves module 3 free for the slave's entry, which is restricted.
  Adjacent(m0, {{{10, 0, 10}, 0x2, 3}, {{100, 0, 200}, 0, 2}, {{5, 5, 5}, 0, 2}});
  // Module 2 is already linked through the master, so the first entry adds nothing. The last one
  // leads to the slave's own master, which is no neighbour.
  Adjacent(slave, {{{1, 2, 3}, 0, 2}, {{40, 0, 50}, 0x8, 3}, {{7, 7, 7}, 0, 0}});
  ASSERT_EQ(Copy(), 1);
  ASSERT_EQ(NumAIModules, 4);  // the slave has none of its own
  AIModule* master = Level(0)->AIModulePtr;
  ASSERT_EQ(master, &AIModules[1]);
  EXPECT_EQ(Level(1)->AIModulePtr, master);
  EXPECT_EQ(master->Modules[1], Level(1));
  // The slave's links are gathered under its master, after the master's own: module 2 comes from
  // m0's entries, module 3 from the slave's.
  EXPECT_EQ(master->Adjacency[0], Level(2)->AIModulePtr);
  EXPECT_EQ(master->Adjacency[1], Level(3)->AIModulePtr);
  EXPECT_EQ(master->Adjacency[2], nullptr);
  // The table is indexed by the AI module being entered; FromIndex names the one it is entered
  // from.
  int b = Level(2)->AIModulePtr->Index;
  ASSERT_EQ(FarLocsTable[b].Count, 1);
  EXPECT_EQ(FarLocsTable[b].EntryPoints[0].FromIndex, 1);
  // The point has z 200 in m0, whose own z is 0, and module 2 stands at 3000, which gives -2800.
  // Had the later entry {5, 5, 5} been taken, this would be -2995.
  EXPECT_EQ(FarLocsTable[b].EntryPoints[0].Position.z, 200 - 3000);  // relative to module 2
  int c = Level(3)->AIModulePtr->Index;
  ASSERT_EQ(FarLocsTable[c].Count, 1);
  // The 0x8 of the slave's entry arrives here as flag 1.
  EXPECT_EQ(FarLocsTable[c].EntryPoints[0].Flags, 1u);
}

TEST_F(ModuleSetup, AnUnlistedSlaveIsNoNeighbour) {
  Object_Chunk* m0 = AddModule(0);
  Object_Chunk* orphan = AddModule(1);
  // Marked as a slave, but no master lists it.
  new AI_Module_Slave_Chunk(Data(orphan));
  Adjacent(m0, {{{1, 1, 1}, 0, 1}});
  ASSERT_EQ(Copy(), 1);
  EXPECT_EQ(Level(1)->AIModulePtr, nullptr);
  // The entry into the orphan has no AI module to point at, so the link is left out altogether.
  EXPECT_EQ(AIModules[1].Adjacency[0], nullptr);
}

TEST_F(ModuleSetup, WaypointsAndExtentsFollowTheScale) {
  Object_Chunk* m = AddModule(0, {10, 0, 20}, {100, 0, 100}, {-100, -500, -100});
  auto* w = new Module_Waypoint_Chunk(Data(m));
  ChunkWaypoint wp;
  wp.point = {50, 0, 50};
  wp.corner1 = {0, -10, 0};
  wp.corner2 = {100, 0, 100};
  wp.value = 77;
  // The header has one waypoint, so 0 is the one valid index; 5 is past the end and -1 is below
  // the start.
  wp.links = {{0, 3}, {5, 1}, {-1, 1}};
  w->waypoints = {wp};
  ASSERT_EQ(Copy(), 1);
  Module* mod = Level(0);
  EXPECT_EQ(mod->MaxX, 100);
  EXPECT_EQ(mod->MinY, -500);
  const WaypointHeader* h = mod->Waypoints;
  ASSERT_TRUE(h);
  EXPECT_EQ(AIModules[1].Waypoints, h);
  ASSERT_EQ(h->NumWaypoints, 1);
  const Waypoint& p = h->Waypoints[0];
  // Extents are relative to the waypoint's point, and the maximum is one less: 100 - 50 - 1 = 49.
  // In y this gives 0 - 0 - 1 = -1, while the minimum has no such step and stays at -10.
  EXPECT_EQ(p.MaxExtent.x, 49);
  EXPECT_EQ(p.MaxExtent.y, -1);
  EXPECT_EQ(p.MaxExtent.z, 49);
  EXPECT_EQ(p.MinExtent.y, -10);
  // The centre is relative to the module's position: 50 - 10 = 40 in x and 50 - 20 = 30 in z.
  EXPECT_EQ(p.Centre.x, 40);
  EXPECT_EQ(p.Centre.z, 30);
  EXPECT_EQ(p.Word, 77);
  EXPECT_EQ(p.Cost, 5);
  // Links to waypoints the header lacks are dropped.
  ASSERT_EQ(p.NumLinks, 1);
  EXPECT_EQ(p.Links[0].Index, 0);
  EXPECT_EQ(p.Links[0].Flags, 3);
}

TEST_F(ModuleSetup, AScaleOfOneAndAHalfTruncatesAfterTheProduct) {
  (new Environment_Scale_Chunk(EnvironmentOf(file.get())))->scale = 1.5;
  AddModule(0, {1, 3, 0}, {1, 0, 0});
  ASSERT_EQ(Copy(), 1);
  // 1 x 1.5 = 1.5 becomes 1, and 3 x 1.5 = 4.5 becomes 4. Truncating the scale itself first would
  // leave y at 3.
  EXPECT_EQ(Level(0)->WorldPosition.x, 1);
  EXPECT_EQ(Level(0)->WorldPosition.y, 4);
  EXPECT_EQ(Level(0)->MaxX, 2);  // (1 + 1) x 1.5 = 3, minus 1
  EXPECT_EQ(Level(0)->Map->Position.y, 4);
}

TEST_F(ModuleSetup, ModuleAcousticsAndFlagsOverrideTheDefaults) {
  auto* env = new Environment_Acoustics_Chunk(EnvironmentOf(file.get()));
  env->env_index = 3;
  env->reverb = 0.5f;
  Object_Chunk* a = AddModule(0);
  Object_Chunk* b = AddModule(1);
  AddModule(2);
  auto* acoustics = new Module_Acoustics_Chunk(Data(a));
  acoustics->env_index = 9;
  acoustics->reverb = 2.0f;
  auto* keep = new Module_Acoustics_Chunk(Data(b));
  // Values of -1 in a module's chunk mean that the environment's index and reverb apply, as they
  // do for module 2, which has no chunk.
  keep->env_index = -1;
  keep->reverb = -1.0f;
  (new Module_Flag_Chunk(Data(b)))->value1 = Module_Sky;
  ASSERT_EQ(Copy(), 1);
  EXPECT_EQ(Level(0)->ReverbEnvironment, 9);
  // A reverb of 2.0 is stored as -1; it does not fall back on the environment's 0.5.
  EXPECT_EQ(Level(0)->ReverbMix, -1.0f);
  EXPECT_EQ(Level(1)->ReverbEnvironment, 3);
  EXPECT_EQ(Level(1)->ReverbMix, 0.5f);
  EXPECT_TRUE(Level(1)->Flags & Module_Sky);
  EXPECT_EQ(Level(2)->ReverbMix, 0.5f);
  EXPECT_EQ(Level(0)->Map->DisplayFlags, 0x60000u);
  EXPECT_EQ(Level(0)->Map->ObjectFlags, 0x106u);
}

// The demo temple through the real shape loader: the shrine's own
// acoustics, the wisp sprite and the stone fragments the shrine breaks into.
TEST_F(ModuleSetup, TheTemplesShrineHasItsAcousticsAndBreaksIntoWisps) {
  KitData();
  ::Level.load_lof_shape = load_lof_shape;
  // The level's handle, as the level load keeps it (the services' tear-down unloads it).
  LevelLofHandle = load_lof("kez_lofs/temple.lof");
  ASSERT_EQ(CopyLofDataToEngine(LevelLofHandle, LofCopy_LevelFile, 1800, 1200), 1);
  Module* shrine = nullptr;
  // Starts at 1 to pass over the world module and stops at the null that ends the list.
  for (Module** m = LevelModuleMap.List + 1; *m; ++m)
    if (std::string((*m)->NameText) == "shrine") shrine = *m;
  ASSERT_TRUE(shrine);
  EXPECT_EQ(shrine->ReverbEnvironment, 5);
  EXPECT_EQ(shrine->ReverbMix, 0.5f);
  int wisp = get_shape_index_by_name("WISP");
  ASSERT_GE(wisp, 0);
  EXPECT_TRUE(MainShapeList[wisp]->Flags & 0x400);
  const shapeheader* room = MainShapeList[shrine->Map->ShapeIndex];
  ASSERT_TRUE(room->Fragments);
  EXPECT_EQ(room->Fragments->Entries[0].ShapeIndex, wisp);
  EXPECT_EQ(room->Fragments->Entries[0].Count, 3);
  // A shape index of -1 ends the fragment list, so the wisp is the room's one fragment type.
  EXPECT_EQ(room->Fragments->Entries[1].ShapeIndex, -1);
  // Its virtual objects: the two objectives, the hall's message and the two
  // area switches; the hall lamp's switch, the lever and the lift's four
  // buttons.
  int made[MaxBehaviourType + 1] = {};
  // Tallies the behaviours by type; the array has one slot more than the highest type so that type
  // can index it directly.
  for (int i = 0; i < BehaviourList_Count(); ++i) ++made[BehaviourList_At(i)->BehaviourType];
  EXPECT_EQ(made[53], 2);
  EXPECT_EQ(made[56], 1);
  // Two area switches, the lamp's switch, the lever and four buttons make 8.
  EXPECT_EQ(made[16], 8);
  // The real loader filled the global shape list and name tables, which the fixture's TearDown
  // does not empty itself, so they are cleared here before the next test.
  DeallocateBehaviourList();
  ClearShapeNameTables();
  FreeShapeFragmentTypes();
  ShapeList_Reset();
  MainShapeListFirstFree = MainShapeListUsed = -1;
}

// A level's set-up counts its AI modules anew before the old table goes:
// the table's entries are freed by its own count.
TEST_F(ModuleSetup, EntryPointsGoWithTheirTableWhateverTheModulesNowCount) {
  // The table is made for the current number of AI modules, so index 1 below is its last entry.
  NumAIModules = 2;
  ASSERT_EQ(ModuleSetup_TakeEntryPoints(), 1);
  FarLocsTable[1] = {1, static_cast<AIModuleEntry*>(AllocMem(sizeof(AIModuleEntry)))};
  ASSERT_NE(FarLocsTable[1].EntryPoints, nullptr);
  // A clean-up that looped to NumAIModules would now visit no entry and leave the one at index 1
  // allocated.
  NumAIModules = 0;
  KillFarModuleLocs();  // the leak checker reports the entry left behind
  EXPECT_EQ(FarLocsTable, nullptr);
  EXPECT_EQ(FarLocsCount, 0);
}

}  // namespace
