// Hierarchy stores: model files built with the chunk classes and copied
// with the shape loader faked (each shape a fresh slot), then looked up the
// way the game's objects look them up.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "chunkfile/envchunks.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/soundchunks.h"
#include "engine/clip.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "platform/debugtext.h"
#include "support/level_fixture.h"
#include "support/model_fixture.h"
#include "test_support.h"
#include "win95/levelpool.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

using namespace kez_test;

namespace {

// A deque because MainShapeList keeps raw pointers to the elements: emplace_back on a deque leaves
// existing elements where they are, while a growing vector would move them.
std::deque<shapeheader> FakeShapes;

// A model file under construction: objects with shapes, hierarchies of
// sections linked to them, and the file's name.
struct ModelFile {
  // The chunks are made with plain new and handed their parent, which links them into the tree;
  // the unique_ptr holds the whole tree until Load gives it away.
  explicit ModelFile(const char* lofName) : file(NewLevelTree()) {
    env = EnvironmentOf(file.get());
    (new LOF_Name_Chunk(env))->name = lofName;
  }
  Object_Chunk* Object(const std::string& name) {
    Object_Chunk* o = AddObject(file.get(), AddShape(file.get()), next++, 0x400);
    // Copies at most one byte less than the field holds, which leaves room for the terminator of a
    // long name.
    std::strncpy(o->record.name, name.c_str(), sizeof o->record.name - 1);
    objects.push_back(o);
    return o;
  }
  Object_Hierarchy_Chunk* Hierarchy(const char* name) {
    auto* top = new Object_Hierarchy_Chunk(file.get());
    // A null name adds no name chunk at all, which is how a test gets the hierarchy that the store
    // calls "Template".
    if (name) (new Object_Hierarchy_Name_Chunk(top))->hierarchy_name = name;
    return top;
  }
  // A section drawing the named object (made when it does not exist yet).
  Object_Hierarchy_Chunk* Section(Chunk_With_Children* parent, const std::string& objectName) {
    Object_Chunk* object = nullptr;
    // The scan does not stop at a match, so of several objects with one name the last is taken,
    // unlike FindObject below, which returns the first.
    for (Object_Chunk* o : objects)
      if (objectName == o->record.name) object = o;
    if (!object) object = Object(objectName);
    auto* h = new Object_Hierarchy_Chunk(parent);
    auto* data = new Object_Hierarchy_Data_Chunk(h);
    data->object_name = objectName;
    data->object = object;
    return h;
  }
  static void Sequence(Object_Hierarchy_Chunk* section, int type, int subtype, int ms,
                       const std::vector<ChunkKeyframe>& frames) {
    // A section has one OBANSEQS chunk for its sequences, so a second call adds to the chunk the
    // first one made.
    auto* seqs = dynamic_cast<Object_Animation_Sequences_Chunk*>(section->FindChild("OBANSEQS"));
    if (!seqs) seqs = new Object_Animation_Sequences_Chunk(section);
    auto* seq = new Object_Animation_Sequence_Chunk(seqs);
    auto* header = new Object_Animation_Sequence_Header_Chunk(seq);
    // Type and subtype together make the key under which the sequence is later found, and by which
    // a child's sequence is matched to the root's.
    header->sequence_type = type;
    header->sub_sequence = subtype;
    (new Object_Animation_Sequence_Time_Chunk(seq))->sequence_time = ms;
    for (size_t i = 0; i < frames.size(); ++i) {
      auto* f = new Object_Animation_Sequence_Frame_Chunk(seq);
      f->frame = frames[i];
      // Numbers the frames in the order given. A test that needs gaps or another order builds its
      // chunks by hand.
      f->frame_number = int32_t(i);
    }
  }
  // A hierarchy of one section with one sequence of these frames.
  Object_Hierarchy_Chunk* OneSection(const char* name, const std::string& section, int ms,
                                     const std::vector<ChunkKeyframe>& frames) {
    // Returns the section rather than the hierarchy above it, so that tests can hang child
    // sections and further sequences on it.
    Object_Hierarchy_Chunk* root = Section(Hierarchy(name), section);
    Sequence(root, 1, 0, ms, frames);
    return root;
  }
  void ShapeSet(int number, const char* name, std::vector<std::pair<std::string, std::string>> swaps, int flags = 0) {
    auto* set = new Object_Hierarchy_Alternate_Shape_Set_Chunk(file.get());
    set->set_number = number;
    set->shape_set_name = name;
    for (auto& [section, object] : swaps) {
      // A replacement needs an object to supply its shape, so a missing one is made here. The
      // section named need not exist in the file.
      if (!FindObject(object)) Object(object);
      set->replaced_shapes.push_back({section, object});
    }
    // The first value carries the set's flags, which turn up again in the collection that uses the
    // set.
    set->values[0] = flags;
  }
  void Collection(int index, std::vector<int32_t> sets) {
    // Neither the index nor the set numbers are checked here, so tests can pass a negative index
    // or a set that does not exist.
    auto* c = new Hierarchy_Shape_Set_Collection_Chunk(file.get());
    c->collection_number = index;
    c->set_numbers = std::move(sets);
  }
  Object_Chunk* FindObject(const std::string& name) {
    for (Object_Chunk* o : objects)
      if (name == o->record.name) return o;
    return nullptr;
  }
  // Copies the file into a new store; the handle is kept for the teardown.
  int Load(std::vector<LofHandle*>& handles) {
    // After this `file` is empty and nothing more can be added to the model. The object pointers
    // stay usable, because the tree lives on in the handle until the fixture unloads it, and tests
    // read module_number through them.
    LofHandle* h = HandleOver(std::move(file));
    handles.push_back(h);
    return LoadHierarchyLofFile(h, LofCopy_HudFile | LofCopy_Hierarchies | LofCopy_KeepFastFiles, 0, 0);
  }

  std::unique_ptr<File_Chunk> file;
  Chunk_With_Children* env;
  std::vector<Object_Chunk*> objects;
  int next = 0;
};

// The rotation keeps the default of ChunkKeyframe, which the reference frame test relies on being
// the unit rotation.
ChunkKeyframe Frame(int32_t time, int32_t flags = 0, ChunkVector at = {}) {
  ChunkKeyframe k;
  k.time = time;
  k.flags = flags;
  k.x = at.x, k.y = at.y, k.z = at.z;
  return k;
}

class HierarchyFiles : public LevelServicesTest {
 protected:
  void SetUp() override {
    LevelServicesTest::SetUp();
    Level.load_lof_bmp_names = [](LofHandle*) { return 0; };
    Level.unload_lof_shapes = [](LofHandle*) {};
    // Gives every shape its own slot and its own header, so that comparing pointers is enough to
    // tell which object a shape came from. The shape data itself is not looked at.
    Level.load_lof_shape = [](LofHandle*, Shape_Chunk*, int32_t, const ChunkVector*) {
      int slot = ShapeList_AllocSlot();
      MainShapeList[slot] = &FakeShapes.emplace_back();
      return ShapeLoadResult{slot, slot, nullptr};
    };
    // With a scale of one, keyframe offsets reach the store as they were written, and the tests
    // can compare them directly.
    WorldScale = 1.0;
  }
  void TearDown() override {
    // The order matters: the stores go before the files they were copied from, and the shape list
    // is reset before the headers it points to are cleared. The marine texture list is global, so
    // it is emptied for the next test.
    FreeAllHierarchyStores();
    for (LofHandle* h : handles) unload_lof(h);
    MarineRandomTextures.Empty();
    ShapeList_Reset();
    FakeShapes.clear();
    LevelServicesTest::TearDown();
    LevelPool_FreeAll();
  }
  static HModelSequence* FirstSequence(HModelSectionTemplate* t) { return t && t->NumSequences ? &t->Sequences[0] : nullptr; }

  std::vector<LofHandle*> handles;
};

TEST_F(HierarchyFiles, LookupsByFileAndHierarchyName) {
  ModelFile m("Crates");
  m.OneSection("lid", "lid", 1000, {Frame(0)});
  // With no name given, this hierarchy is stored as "Template" and found by GetTemplateHierarchy
  // from the file name alone.
  m.OneSection(nullptr, "box", 1000, {Frame(0)});
  // A root with neither OBANALLS nor any OBANSEQC sequence is not stored.
  m.Section(m.Hierarchy("still"), "plank");
  ASSERT_EQ(m.Load(handles), 1);
  // File names match whatever their case, "Crates" by "crates" and by "CRATES" below, but
  // hierarchy names must match exactly, so "LID" finds nothing.
  EXPECT_NE(GetHierarchyByName("crates", "lid"), nullptr);
  EXPECT_EQ(GetHierarchyByName("crates", "LID"), nullptr);
  EXPECT_EQ(GetHierarchyByName("crates", "still"), nullptr);
  HModelSectionTemplate* box = GetTemplateHierarchy("CRATES");
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->SectionName, "box");
  EXPECT_STREQ(box->HierarchyName, "Template");
  EXPECT_TRUE(box->Flags & HTemplateFlag_Root);
  EXPECT_EQ(box->Shape, GetShapeListEntry(box->ShapeIndex));
  EXPECT_NE(box->Shape, nullptr);
  // An unknown file and a null file name both give null.
  EXPECT_EQ(GetHierarchyByName("other", "lid"), nullptr);
  EXPECT_EQ(GetHierarchyByName(nullptr, "lid"), nullptr);
}

TEST_F(HierarchyFiles, TwoFilesOfOneNameShareHierarchiesButNotShapeSets) {
  ModelFile first("twin");
  first.OneSection("a", "a", 1000, {Frame(0)});
  first.ShapeSet(1, "first set", {{"a", "alt a"}});
  ASSERT_EQ(first.Load(handles), 1);
  ModelFile second("TWIN");
  second.OneSection("b", "b", 1000, {Frame(0)});
  // Both files use set number 1, but the sets are looked up by name here, so the number plays no
  // part in the result.
  second.ShapeSet(1, "second set", {{"b", "alt b"}});
  ASSERT_EQ(second.Load(handles), 1);
  EXPECT_NE(GetHierarchyByName("twin", "a"), nullptr);
  EXPECT_NE(GetHierarchyByName("twin", "b"), nullptr);
  // A hierarchy lookup goes on through every store of the name, while a shape set lookup ends at
  // the first such store. The second file's set therefore stays hidden until the first store is
  // gone. Set names ignore case.
  EXPECT_NE(GetAlternateShapeSetByName("twin", "FIRST SET"), nullptr);
  EXPECT_EQ(GetAlternateShapeSetByName("twin", "second set"), nullptr);
  // Unloading the first file leaves the second's store to be found.
  HierarchyStore_DestroyForHandle(handles[0]);
  EXPECT_EQ(GetHierarchyByName("twin", "a"), nullptr);
  EXPECT_NE(GetAlternateShapeSetByName("twin", "second set"), nullptr);
}

// A detail object is named L, a digit, # and the main object's name. Entries run from the farthest
// to the nearest, with the main shape after the levels. Without given distances a level's is its
// digit times 10000, so L3 gets 30000; with them the digit is the index, so L3 gets 300 and the
// main shape takes entry 0, here 5.
TEST_F(HierarchyFiles, LevelsOfDetailGetTheirTables) {
  struct Case {
    const char* name;
    std::vector<std::string> detailObjects;
    std::vector<int32_t> distances;  // HIDEGDIS, none when empty
    // Expected entries: level digit (0 the main shape, -1 left empty), distance, flag.
    std::vector<std::array<int, 3>> table;
  } cases[] = {
      {"two levels", {"L1#arm", "L3#arm"}, {}, {{3, 30000, 1}, {1, 10000, 1}, {0, 0, 1}}},
      {"given distances", {"L3#arm", "L1#arm"}, {5, 100, 200, 300, 0, 0, 0, 0, 0, 999}, {{3, 300, 1}, {1, 100, 1}, {0, 5, 1}}},
      {"level nine takes no part", {"L9#arm"}, {}, {{9, 90000, 0}, {0, 0, 1}}},
      {"same digit twice", {"L2#arm", "L2#arm"}, {}, {{2, 20000, 1}, {0, 0, 1}, {-1, 0, 0}}},
      {"other names and letters", {"L1#leg", "LX#arm"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case names its own file, because the stores of earlier cases stay loaded until TearDown
    // and lookups go by file name.
    ModelFile m(c.name);
    Object_Chunk* arm = m.Object("arm");
    std::vector<Object_Chunk*> details;
    for (const std::string& d : c.detailObjects) details.push_back(m.Object(d));
    if (!c.distances.empty()) (new Hierarchy_Degradation_Distance_Chunk(m.env))->distances = c.distances;
    m.OneSection("h", "arm", 1000, {Frame(0)});
    ASSERT_EQ(m.Load(handles), 1);
    // Once the file is loaded, module_number is the object's index in the shape list.
    shapeheader* shape = GetShapeListEntry(arm->module_number);
    ASSERT_NE(shape, nullptr);
    // Where no object qualifies, the shape gets no table at all, not even one holding just itself.
    if (c.table.empty()) {
      EXPECT_EQ(shape->DetailTable, nullptr);
      continue;
    }
    ASSERT_EQ(shape->NumDetailEntries, int(c.table.size()));
    for (size_t i = 0; i < c.table.size(); ++i) {
      const auto& [level, distance, flag] = c.table[i];
      // An expected level of -1 passes neither test and leaves null, the shape of an empty entry.
      shapeheader* want = level == 0 ? shape : nullptr;
      if (level > 0)
        for (Object_Chunk* d : details)
          if (d->record.name[1] == '0' + level) want = GetShapeListEntry(d->module_number);  // the later one counts
      EXPECT_EQ(shape->DetailTable[i].Shape, want) << i;
      EXPECT_EQ(shape->DetailTable[i].Distance, distance) << i;
      EXPECT_EQ(shape->DetailTable[i].Flag, flag) << i;
    }
  }
}

TEST_F(HierarchyFiles, SequenceLengthsComeFromTheRootsTimes) {
  // A length is the time in milliseconds times 65536 / 1000, so 500 gives 32768. For 40000 the
  // product is 2621440000, more than a signed 32-bit integer holds, so it has to be formed in 64
  // bits.
  struct Case {
    int32_t ms;
    Fixed length;
  } cases[] = {
      {1000, 65536}, {500, 32768}, {40000, 2621440},  // no 32-bit overflow past 32767 ms
      {0, 65536},                                      // no time: one second
      {-20, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    // The time is part of the file name, so each case finds its own store and not that of an
    // earlier one.
    const std::string name = "len" + std::to_string(c.ms);
    ModelFile m(name.c_str());
    Object_Hierarchy_Chunk* root = m.OneSection("h", "body", c.ms, {Frame(0), Frame(32768)});
    // A child's sequence takes the length of the root's sequence of its key.
    ModelFile::Sequence(m.Section(root, "limb"), 1, 0, 12345, {Frame(0)});
    ASSERT_EQ(m.Load(handles), 1);
    HModelSectionTemplate* t = GetHierarchyByName(name.c_str(), "h");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(FirstSequence(t)->Length, c.length);
    // The array of children ends with a null pointer, which is what the check on Children[1] looks
    // for.
    ASSERT_NE(t->Children, nullptr);
    EXPECT_EQ(FirstSequence(t->Children[0])->Length, c.length);
    EXPECT_EQ(t->Children[1], nullptr);
  }
}

TEST_F(HierarchyFiles, KeyframeDurationsAndLinks) {
  // A keyframe lasts until the next stamp, and the last one until 65536: stamps 0 and 65530 give
  // 65530 and 6. A lone frame at 0 would need 65536, one more than 16 bits hold, and gets 0xFFFF.
  // The stamps 40000, 100, 70000 become 40000, 40000, 65535 and give 0, 25535, 1.
  struct Case {
    const char* name;
    std::vector<int32_t> stamps;
    std::vector<uint16_t> durations;
    bool selfLink;
  } cases[] = {
      {"halves", {0, 32768}, {32768, 32768}, false},
      {"late last frame", {0, 65530}, {65530, 6}, true},
      {"one frame", {0}, {0xFFFF}, false},
      {"one late frame", {65000}, {536}, false},
      // Stamps out of order or past the end are pulled into 0..65535.
      {"stamps out of order", {40000, 100, 70000}, {0, 25535, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChunkKeyframe> frames;
    for (int32_t s : c.stamps) frames.push_back(Frame(s));
    HModelKeyframe* last = nullptr;
    // Called directly, without a file or a store, so that the stamps reach it exactly as listed.
    HModelKeyframe* first = BuildSequenceKeyframes(nullptr, frames.data(), int(frames.size()), &last);
    ASSERT_NE(first, nullptr);
    HModelKeyframe* k = first;
    for (size_t i = 0; i < c.durations.size(); ++i) {
      EXPECT_EQ(k->Duration, c.durations[i]) << i;
      EXPECT_EQ(bool(k->Flags & KeyframeFlag_Last), i + 1 == c.durations.size()) << i;
      // Steps on only while another keyframe is expected, since the last one's link leads back to
      // the first or to itself.
      if (i + 1 < c.durations.size()) k = k->Next;
    }
    EXPECT_EQ(k, last);
    // In these cases the last keyframe points to itself where it lasts only 6 or 1 units, so the
    // sequence holds its final pose. Otherwise it leads back to the first and the sequence loops.
    EXPECT_EQ(last->Next, c.selfLink ? last : first);
  }
  // No frames give no list, and the pointer to the last keyframe is null too.
  HModelKeyframe* last = nullptr;
  EXPECT_EQ(BuildSequenceKeyframes(nullptr, nullptr, 0, &last), nullptr);
  EXPECT_EQ(last, nullptr);
}

TEST_F(HierarchyFiles, ASequenceWithoutFramesIsLeftOutAndFramesTakeTheirIndex) {
  ModelFile m("gaps");
  // This makes a sequence with key (1, 0) and no frames. Since it is left out, the sequences with
  // keys (2, 0) and (3, 0) move up to places 0 and 1.
  Object_Hierarchy_Chunk* root = m.OneSection("h", "body", 1000, {});
  ModelFile::Sequence(root, 2, 0, 1000, {Frame(0, 0, {1, 0, 0}), Frame(32768, 0, {2, 0, 0})});
  // Frames stored in reverse order, one of them numbered past the end.
  auto* seqs = dynamic_cast<Chunk_With_Children*>(root->FindChild("OBANSEQS"));
  auto* seq = new Object_Animation_Sequence_Chunk(seqs);
  auto* header = new Object_Animation_Sequence_Header_Chunk(seq);
  header->sequence_type = 3;
  // The frames are stored as 1, 0, 7. With three frames the valid numbers are 0 to 2, so number 7
  // is dropped and the other two are put in order, with x = 0 and then x = 10.
  int32_t numbers[] = {1, 0, 7};
  for (int i = 0; i < 3; ++i) {
    auto* f = new Object_Animation_Sequence_Frame_Chunk(seq);
    f->frame = Frame(numbers[i] * 20000, 0, {numbers[i] * 10, 0, 0});
    f->frame_number = numbers[i];
  }
  ASSERT_EQ(m.Load(handles), 1);
  HModelSectionTemplate* t = GetHierarchyByName("gaps", "h");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->NumSequences, 2);
  EXPECT_EQ(t->Sequences[0].Key, HModel_SequenceKey(2, 0));
  EXPECT_EQ(t->Sequences[1].Key, HModel_SequenceKey(3, 0));
  HModelKeyframe* k = t->Sequences[1].FirstKeyframe;
  EXPECT_EQ(k->X, 0);
  EXPECT_EQ(k->Next->X, 10);
  // The second keyframe is also the last, which shows that only two of the three frames were kept.
  EXPECT_EQ(k->Next, t->Sequences[1].LastKeyframe);
}

TEST_F(HierarchyFiles, FrameWordsAndTheReferenceFrame) {
  ModelFile m("words");
  // Sounds 0 and 2 without samples, and one with a negative index, left out.
  for (int index : {2, -4, 0}) {
    auto* s = new Indexed_Sound_Chunk(m.file.get());
    s->index = index;
    s->inner_range = 1000;
    s->outer_range = 5000;
  }
  const float half = std::sqrt(0.5f);
  // The flag word carries two things: the 5 in its top byte is the sound and the 7 at the bottom
  // is the value. Only places 0 to 2 exist here, so sound 5 cannot be found.
  ChunkKeyframe a = Frame(0, 0x05000007, {100, 200, 300});
  // The top bit alone marks the reference frame, against which all poses of the section are then
  // measured.
  ChunkKeyframe b = Frame(32768, int32_t(0x80000000u), {40, 50, 60});  // the reference
  // The root of one half is both sine and cosine of 45 degrees, the half angle a quaternion
  // stores, so this frame is turned 90 degrees about x.
  b.qx = half;
  b.qw = half;
  m.OneSection("h", "body", 1000, {a, b});
  ASSERT_EQ(m.Load(handles), 1);
  ASSERT_EQ(HierarchyStores.Count(), 1);
  EXPECT_EQ(HierarchyStores.At(0)->NumSounds, 3);
  EXPECT_EQ(HierarchyStores.At(0)->Sounds[2].Play.Position.OuterRange, 5000);
  HModelSectionTemplate* t = GetHierarchyByName("words", "h");
  ASSERT_NE(t, nullptr);
  HModelKeyframe* k = t->Sequences[0].FirstKeyframe;
  // Value 7 with sound 5, which the file lacks: the value alone.
  EXPECT_TRUE(k->Flags & KeyframeFlag_Events);
  EXPECT_EQ(k->FrameFlags, 7u);
  EXPECT_EQ(k->Sound, nullptr);
  // Relative to the reference: its own pose is the rest pose, and the other
  // keyframe is moved by its offset and turned back by its rotation.
  HModelKeyframe* r = k->Next;
  EXPECT_EQ(r->X, 0);
  EXPECT_EQ(r->Y, 0);
  EXPECT_EQ(r->Z, 0);
  // One is 32767 in the stored 16-bit quaternion, so the reference's own rotation comes out as w =
  // 32767 and x = 0, within rounding.
  EXPECT_NEAR(r->QW, 32767, 1);
  EXPECT_NEAR(r->QX, 0, 1);
  // The offsets are plain differences, not turned by the reference's rotation: 100 - 40, 200 - 50
  // and 300 - 60.
  EXPECT_EQ(k->X, 60);
  EXPECT_EQ(k->Y, 150);
  EXPECT_EQ(k->Z, 240);
  // The unit rotation times the conjugate of a half turn about x (stored
  // with x negated): w = cos 45, x = sin 45.
  EXPECT_NEAR(k->QW, 23170, 2);
  EXPECT_NEAR(k->QX, 23170, 2);
}

TEST_F(HierarchyFiles, CollectionsAndTheirReplacements) {
  ModelFile m("sets");
  m.OneSection("h", "head", 1000, {Frame(0)});
  m.ShapeSet(10, "helmets", {{"head", "helmet"}, {"head", "visor"}}, 1);
  m.ShapeSet(20, "boots", {{"foot", "boot"}});
  m.Collection(1, {20});
  // Set 99 does not exist and is passed over, so this collection holds the replacements of sets 10
  // and 20 together.
  m.Collection(2, {10, 20, 99});
  m.Collection(-3, {10});  // no place in the array: ignored
  m.Collection(0, {99});   // names no set: stays empty
  ASSERT_EQ(m.Load(handles), 1);
  Global_Hierarchy_Store* store = HierarchyStores.At(0);
  // The highest index is 2, so there are three places; the collection numbered -3 adds none.
  ASSERT_EQ(store->NumCollections, 3);
  EXPECT_EQ(store->Collections[0].Replacements, nullptr);
  // The flag was given to set 10 and reaches the collection through it.
  EXPECT_EQ(store->Collections[2].Flags, 1u);
  // The later of two replacements of one section counts.
  ShapeReplacement* r = FindReplacedShapeDetails("SETS", 2, "head");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Shape, GetShapeListEntry(m.FindObject("visor")->module_number));
  EXPECT_EQ(r->CollectionIndex, 2);
  EXPECT_NE(FindReplacedShapeDetails("sets", 2, "foot"), nullptr);
  // Index 0 is an empty collection, -1 and 3 lie outside the array, collection 1 replaces only
  // "foot", and "Head" fails because section names must match in case.
  struct Miss {
    int index;
    const char* section;
  } misses[] = {{0, "head"}, {-1, "head"}, {3, "head"}, {1, "head"}, {2, "Head"}};
  for (const Miss& miss : misses) EXPECT_EQ(FindReplacedShapeDetails("sets", miss.index, miss.section), nullptr) << miss.index;
  // Index 5 of 3 collections is collection 2; 0 picks a random choice (1 first, then 0 and 2).
  EXPECT_EQ(GetHierarchyAlternateShapeSet("sets", 5), &store->Collections[2]);
  const std::vector<int> choices = {1, 1, 2, 0};
  ASSERT_EQ(store->RandomChoices.Count(), int(choices.size()));
  for (int i = 0; i < store->RandomChoices.Count(); ++i) EXPECT_EQ(store->RandomChoices.At(i), choices[size_t(i)]);
  // Which collection comes up is left to chance, so only its presence is checked. Even the choice
  // of the empty collection 0 gives a pointer to it and not null.
  for (int i = 0; i < 8; ++i) {
    ShapeSetCollection* pick = GetHierarchyAlternateShapeSet("sets", 0);
    ASSERT_NE(pick, nullptr);
  }
  ShapeReplacement* set = GetAlternateShapeSetByName("sets", "Helmets");
  ASSERT_NE(set, nullptr);
  // The set is an array in file order, "helmet" and then "visor", both for "head", closed by an
  // entry whose section name is null.
  EXPECT_STREQ(set[1].SectionName, "head");
  EXPECT_EQ(set[2].SectionName, nullptr);
  EXPECT_EQ(GetHierarchyAlternateShapeSet("nothing", 1), nullptr);
}

TEST_F(HierarchyFiles, TheMarinesTextureListLimitsItsRandomChoices) {
  // This has to come before the load, since the random choices are worked out while the store is
  // built.
  MarineRandomTextures.AddTail(2);
  ModelFile m("hnpcmarine");
  m.OneSection("h", "head", 1000, {Frame(0)});
  m.ShapeSet(10, "faces", {{"head", "face"}});
  m.Collection(1, {10});
  m.Collection(2, {10});
  ASSERT_EQ(m.Load(handles), 1);
  const List<int>& choices = HierarchyStores.At(0)->RandomChoices;
  // Both collections exist, but only 2 is in the texture list, so it is the one choice left.
  ASSERT_EQ(choices.Count(), 1);
  EXPECT_EQ(choices.At(0), 2);
}

// The walk sequence of the kit's Ozrak played through the model core: the
// root bobs between its two keyframes, and the left thigh swings.
TEST_F(HierarchyFiles, TheKitsWalkPlaysThroughTheModelCore) {
  const std::string bytes = ReadFile(KitData() + "/kez_huds/hnpcozrak.lof");
  File_Chunk file(bytes.data(), bytes.size());
  ASSERT_EQ(file.error_code, 0);
  // Loaded straight from the chunk tree without a handle, so the fixture has no file to unload and
  // this test cleans up for itself at the end.
  ASSERT_EQ(LoadHierarchyFileChunk(&file), 1);
  HModelSectionTemplate* root = GetHierarchyByName("hnpcozrak", "ozrak");
  ASSERT_NE(root, nullptr);

  // The keyframe data of the root's and the left thigh's walk, from the file.
  auto framesOf = [&](const char* section) {
    std::vector<ChunkKeyframe> out;
    List<Chunk*> all;
    for (Chunk* c = file.children; c; c = c->next) all.AddTail(c);
    std::vector<Chunk_With_Children*> stack;
    // Starts from the top hierarchies and goes down through their sections with a stack of its
    // own, because a section can lie at any depth.
    for (int i = 0; i < all.Count(); ++i)
      if (auto* h = dynamic_cast<Chunk_With_Children*>(all.At(i)); h && h->HasId("OBJCHIER")) stack.push_back(h);
    while (!stack.empty()) {
      Chunk_With_Children* h = stack.back();
      stack.pop_back();
      for (Chunk* c = h->children; c; c = c->next) {
        if (auto* sub = dynamic_cast<Object_Hierarchy_Chunk*>(c)) stack.push_back(sub);
        auto* data = dynamic_cast<Object_Hierarchy_Data_Chunk*>(c);
        // A section is known by the object it draws, which is named in its data chunk, so children
        // of other kinds and other sections are skipped.
        if (!data || data->object_name != section) continue;
        auto* seqs = dynamic_cast<Object_Animation_Sequences_Chunk*>(h->FindChild("OBANSEQS"));
        List<Chunk*> list;
        seqs->ListSequences(list);
        // The walk is taken as the first sequence listed, and the name check catches a file in
        // which that has changed.
        auto* walk = dynamic_cast<Object_Animation_Sequence_Chunk*>(list.At(0));
        EXPECT_EQ(walk->GetHeader()->sequence_name, "walk");
        List<Object_Animation_Sequence_Frame_Chunk*> frames;
        walk->ListFrames(frames);
        for (int f = 0; f < frames.Count(); ++f) out.push_back(frames.At(f)->frame);
      }
    }
    return out;
  };
  const std::vector<ChunkKeyframe> body = framesOf("abdom");
  const std::vector<ChunkKeyframe> thigh = framesOf("left thigh");
  ASSERT_EQ(body.size(), 2u);
  ASSERT_EQ(thigh.size(), 2u);
  // The hand calculation below takes both keyframes to last 32768 units, which holds only with
  // these two stamps.
  ASSERT_EQ(body[0].time, 0);
  ASSERT_EQ(body[1].time, 32768);

  CosecantTable_Build();  // as at start-up: the slerp reads it
  AttachedModel model(root);
  HModel_SetSequence(&model.controller, 0, 0, 65536);
  HModelSection* pelvis = model.controller.SectionRoot;
  HModelSection* leg = HModel_FindSectionByName(pelvis, "left thigh");
  ASSERT_NE(leg, nullptr);
  // The start of the first keyframe, the exact start of the second, and the last unit before the
  // sequence wraps.
  for (int32_t timer : {0, 0x8000, 0xFFFF}) {
    SCOPED_TRACE(timer);
    // By hand: the keyframe the timer lies in and the fraction through it,
    // the offset linear between the two, the last keyframe running on to
    // the first.
    const int k = timer < 32768 ? 0 : 1;
    const int32_t start = body[size_t(k)].time, duration = 32768;
    // The fraction goes through a 16.16 reciprocal, 65536 * 65536 / 32768 = 131072, so that it
    // rounds as the tested code does. For timer 0xFFFF it is 32767 * 131072 >> 16 = 65534, just
    // short of one, and y has almost reached the first keyframe's value again.
    const int32_t f = int32_t((int64_t(timer - start) * (int64_t(65536) * 65536 / duration)) >> 16);
    const ChunkKeyframe& from = body[size_t(k)];
    const ChunkKeyframe& to = body[size_t(1 - k)];
    // Multiplies in 64 bits and shifts down; y is compared exactly, so the order of these steps
    // matters.
    const int32_t y = from.y + int32_t((int64_t(to.y - from.y) * f) >> 16);
    Vector offset;
    Matrix m;
    NEW_ANALYSE_KEYFRAME_DATA(&model.controller, pelvis, pelvis->Sequence->FirstKeyframe, timer, &offset, &m);
    EXPECT_EQ(offset.x, from.x);
    EXPECT_EQ(offset.y, y);
    EXPECT_EQ(offset.z, from.z);
    // The thigh at its keyframe's turn about x (x, y, z of the file's
    // quaternion negated): cos and sin of the angle in the matrix.
    Vector legOffset;
    NEW_ANALYSE_KEYFRAME_DATA(&model.controller, leg, leg->Sequence->FirstKeyframe, timer, &legOffset, &m);
    // The thigh's offset equals that of its first keyframe at all three times, so only its
    // rotation changes in the walk.
    EXPECT_EQ(legOffset.x, thigh[0].x);
    EXPECT_EQ(legOffset.y, thigh[0].y);
    // Here the fraction is 0, so the matrix is the second keyframe's own rotation with no
    // blending, and the angle can be read straight from the file's quaternion.
    if (timer == 0x8000) {
      const double angle = 2 * std::atan2(double(thigh[1].qx), double(thigh[1].qw));
      EXPECT_NEAR(m.m22, std::cos(angle) * 65536, 64);
      // Only the size of the sine is compared, since its sign depends on the negated x, y and z
      // and on the layout of the matrix. A turn about x leaves the x axis alone, so m11 stays at
      // one.
      EXPECT_NEAR(std::abs(m.m23), std::abs(std::sin(angle)) * 65536, 64);
      EXPECT_NEAR(m.m11, 65536, 2);
    }
  }
  // Frees the store while `file` still exists; TearDown runs only after this function's locals are
  // gone.
  FreeAllHierarchyStores();
  ClearShapeNameTables();
}

}  // namespace
