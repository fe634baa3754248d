/*
 * Reads, edits and writes lists of bitmap names, with the version, extra data and MD5 records that
 * belong to them, and a table that maps one image to another. A list keeps only its entries; its
 * version, extra data and digests are sibling chunks under the same parent, found by walking the
 * parent's children and created when needed. The shared code finds and makes MD5 records through
 * FindMD5Chunk and CreateMD5Chunk, which each kind of list supplies with its own rule for which
 * records are its own.
 */
#include "chunkfile/bmpnames.h"

#include <strings.h>

#include <cstring>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"

// An entry on file: five numbers and a padded name, at least 24 bytes.
static constexpr int64_t MinEntrySize = 24;

static BMP_Name ReadEntry(PayloadReader& r) {
  BMP_Name e;
  e.flags = r.Int32();
  e.index = r.Int32();
  uint32_t packed = r.UInt32();
  // One word holds two fields, the version in the low 20 bits and enum_id in the high 12:
  // 0x00300005 is version 5 with enum_id 3.
  e.version_num = packed & 0xFFFFF;
  e.enum_id = packed >> 20;
  e.values[0] = r.Int32();
  e.values[1] = r.Int32();
  e.filename = r.Text();
  return e;
}

static void WriteEntry(PayloadWriter& w, const BMP_Name& e) {
  w.Int32(e.flags);
  w.Int32(e.index);
  // The masks keep each field inside its own bits, so a version too large for 20 bits loses its
  // top bits instead of changing enum_id. The shift binds tighter than the or.
  w.UInt32((e.version_num & 0xFFFFF) | (e.enum_id & 0xFFF) << 20);
  w.Int32(e.values[0]);
  w.Int32(e.values[1]);
  w.Text(e.filename);
}

// ---- the lists ----

void Chunk_With_BMPs::ReadPayload(PayloadReader& r) {
  // The low half of the word is the entry count and the high half an older file's list version:
  // 0x00020003 means 3 entries and version 2. CreateNameList later moves that version to a sibling
  // chunk.
  uint32_t word = r.UInt32();
  uint32_t n = word & 0xFFFF;
  // Refuses a count the remaining bytes cannot hold before any entry is read: 100 bytes have room
  // for at most 4 entries.
  if (r.Ok() && n > r.Remaining() / MinEntrySize) r.Fail();
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    BMP_Name e = ReadEntry(r);
    if (e.index > max_index) max_index = e.index;
    bmps.push_back(std::move(e));
  }
  old_version = int32_t(word >> 16);
}

bool Chunk_With_BMPs::AddBMP(const BMP_Name& entry) {
  // The count has only 16 bits on file, so a full list refuses the entry and stays unchanged.
  if (bmps.size() >= MaxEntries) return false;
  bmps.push_back(entry);
  if (entry.index > max_index) max_index = entry.index;
  return true;
}

void Chunk_With_BMPs::WriteEntries(PayloadWriter& w) const {
  // Entries past the limit are left out, so the count always agrees with the entries that follow.
  // The version is not put back into the count word.
  size_t n = bmps.size() < MaxEntries ? bmps.size() : MaxEntries;
  w.UInt32(uint32_t(n));
  for (size_t i = 0; i < n; ++i) WriteEntry(w, bmps[i]);
}

void Chunk_With_BMPs::WritePayload(PayloadWriter& w) const { WriteEntries(w); }

// The version siblings reduced to the one with the highest version (the
// earlier of two equal ones goes); null when there is none.
static BMP_Names_Version_Chunk* ReduceVersionSiblings(Chunk_With_Children* parent) {
  if (!parent) return nullptr;
  // The siblings are collected before any is deleted, since deleting while walking the child list
  // would lose the next pointer. For versions 3, 5, 5 the 3 goes first, then the earlier 5, and
  // the last one stays.
  std::vector<BMP_Names_Version_Chunk*> found;
  for (Chunk* c = parent->children; c; c = c->next)
    if (auto* v = dynamic_cast<BMP_Names_Version_Chunk*>(c)) found.push_back(v);
  while (found.size() > 1) {
    if (found[0]->version_num <= found[1]->version_num) {
      delete found[0];
      found.erase(found.begin());
    } else {
      delete found[1];
      found.erase(found.begin() + 1);
    }
  }
  return found.empty() ? nullptr : found[0];
}

// Not a plain read: surplus version siblings are deleted on the way, so pointers to them must not
// be held across this call. Without a version chunk the answer is 0.
int Chunk_With_BMPs::GetVersion() {
  BMP_Names_Version_Chunk* v = ReduceVersionSiblings(parent);
  return v ? v->version_num : 0;
}

void Chunk_With_BMPs::SetVersion(int version) {
  if (!parent) return;
  BMP_Names_Version_Chunk* v = ReduceVersionSiblings(parent);
  // The new chunk is given the parent and belongs to the tree, so it is not freed here.
  if (!v) v = new (std::nothrow) BMP_Names_Version_Chunk(parent);
  if (v) v->version_num = version;
}

void Chunk_With_BMPs::IncrementVersion() {
  if (!parent) return;
  // An existing version is advanced by NextVersion; a list that has none starts at 1.
  BMP_Names_Version_Chunk* v = ReduceVersionSiblings(parent);
  if (v)
    v->version_num = NextVersion(v->version_num);
  else if ((v = new (std::nothrow) BMP_Names_Version_Chunk(parent)))
    v->version_num = 1;
}

// Adds an extra data chunk to the tree if there is none, so asking can change what is written.
// Null comes back only without a parent or when the allocation fails.
BMP_Names_ExtraData* Chunk_With_BMPs::GetExtraData() {
  if (!parent) return nullptr;
  for (Chunk* c = parent->children; c; c = c->next)
    if (auto* e = dynamic_cast<BMP_Names_ExtraData_Chunk*>(c)) return e;
  return new (std::nothrow) BMP_Names_ExtraData_Chunk(parent);
}

const uint8_t* Chunk_With_BMPs::GetMD5(const BMP_Name& entry) {
  Bitmap_MD5_Chunk* m = FindMD5Chunk(entry.filename.c_str());
  // A digest counts only for the bitmap version it was made from: a record of version 4 gives null
  // for an entry of version 5. The pointer leads into the record and dies with it.
  return m && uint32_t(m->version_num) == entry.version_num ? m->md5_val : nullptr;
}

void Chunk_With_BMPs::SetMD5(const BMP_Name& entry, const uint8_t digest[16]) {
  Bitmap_MD5_Chunk* m = FindMD5Chunk(entry.filename.c_str());
  // A record of the same version is updated in place, which keeps its other fields.
  if (m && uint32_t(m->version_num) == entry.version_num) {
    std::memcpy(m->md5_val, digest, 16);
    return;
  }
  // The outdated record has to go before the new one is made, because lookups stop at the first
  // match and would keep finding the old one. Deleting null does nothing.
  delete m;
  CreateMD5Chunk(entry, digest);
}

// Removes the first matching record whatever its version; a name without a record is no error.
void Chunk_With_BMPs::RemoveMD5(const char* name) { delete FindMD5Chunk(name); }

template <class F>
Bitmap_MD5_Chunk* Chunk_With_BMPs::FindMD5Sibling(const char* name, F fits) const {
  if (!parent) return nullptr;
  for (Chunk* c = parent->children; c; c = c->next) {
    auto* m = dynamic_cast<Bitmap_MD5_Chunk*>(c);
    // The name must match exactly, including case, and null stands for the empty name. Lists under
    // one parent share these records, so fits has to tell one list's records from another's.
    if (m && m->bmpname == (name ? name : "") && fits(*m)) return m;
  }
  return nullptr;
}

Bitmap_MD5_Chunk* Chunk_With_BMPs::NewMD5Sibling(const BMP_Name& entry, const uint8_t digest[16]) {
  // Fills in only what the kinds of list have in common. A caller whose FindMD5Chunk also tests
  // rifname, shapename or flags must set them afterwards, or the record will not be found again.
  if (!parent) return nullptr;
  auto* m = new (std::nothrow) Bitmap_MD5_Chunk(parent);
  if (!m) return nullptr;
  std::memcpy(m->md5_val, digest, 16);
  m->bmpname = entry.filename;
  m->version_num = int32_t(entry.version_num);
  return m;
}

Bitmap_MD5_Chunk* Global_BMP_Name_Chunk::FindMD5Chunk(const char* name) {
  return FindMD5Sibling(name, [](const Bitmap_MD5_Chunk& m) { return m.rifname.empty() && m.shapename.empty(); });
}

Bitmap_MD5_Chunk* Global_BMP_Name_Chunk::CreateMD5Chunk(const BMP_Name& entry, const uint8_t digest[16]) {
  return NewMD5Sibling(entry, digest);
}

std::string Bitmap_List_Store_Chunk::FileNameText() const {
  // The file name is looked up on each call, from the LOFFNAME chunk beside the list. After that
  // name changes, records stored under the earlier one no longer match.
  auto* n = parent ? dynamic_cast<LOF_Name_Chunk*>(parent->FindChild("LOFFNAME")) : nullptr;
  return n ? n->name : std::string();
}

Bitmap_MD5_Chunk* Bitmap_List_Store_Chunk::FindMD5Chunk(const char* name) {
  std::string file = FileNameText();
  return FindMD5Sibling(name,
                        [&](const Bitmap_MD5_Chunk& m) { return m.rifname == file && m.shapename.empty(); });
}

Bitmap_MD5_Chunk* Bitmap_List_Store_Chunk::CreateMD5Chunk(const BMP_Name& entry, const uint8_t digest[16]) {
  Bitmap_MD5_Chunk* m = NewMD5Sibling(entry, digest);
  if (m) m->rifname = FileNameText();
  return m;
}

// Records of the list's kind carry bit value 1 exactly when its extra
// data's flags carry bit value 2.
static int32_t ShapeListMD5Flags(const BMP_Names_ExtraData& extra) { return (extra.flags & 2) ? 1 : 0; }

Bitmap_MD5_Chunk* External_Shape_BMPs_Store_Chunk::FindMD5Chunk(const char* name) {
  // The list is itself a BMP_Names_ExtraData, so its own flags decide: flags of 6 contain bit
  // value 2 and want records with bit value 1. Changing that bit hides the records made before.
  int32_t want = ShapeListMD5Flags(*this);
  return FindMD5Sibling(name, [&](const Bitmap_MD5_Chunk& m) {
    return m.rifname == text1 && m.shapename == text2 && (m.flags & 1) == want;
  });
}

Bitmap_MD5_Chunk* External_Shape_BMPs_Store_Chunk::CreateMD5Chunk(const BMP_Name& entry,
                                                                   const uint8_t digest[16]) {
  Bitmap_MD5_Chunk* m = NewMD5Sibling(entry, digest);
  if (m) {
    m->rifname = text1;
    m->shapename = text2;
    m->flags = ShapeListMD5Flags(*this);
  }
  return m;
}

void External_Shape_BMPs_Store_Chunk::ReadPayload(PayloadReader& r) {
  Chunk_With_BMPs::ReadPayload(r);
  // Its own version comes from the trailing block below; an older count
  // word's version still goes to a sibling, as for the other lists.
  int64_t from = r.Offset();
  text1 = r.TextUnpadded();
  text2 = r.TextUnpadded();
  // The two texts follow each other directly and share one pad, counted from the start of the
  // first.
  r.AlignFrom(from);
  // Only the low byte is kept, so 0x1234 is read as 0x34 and the upper bits are not written back.
  flags = r.Int32() & 0xFF;
  version_num = r.Int32();
  for (int32_t& v : values) v = r.Int32();
}

void External_Shape_BMPs_Store_Chunk::WritePayload(PayloadWriter& w) const {
  WriteEntries(w);
  int64_t from = w.Size();
  w.TextUnpadded(text1.c_str());
  w.TextUnpadded(text2.c_str());
  w.AlignFrom(from);
  w.Int32(flags);
  w.Int32(version_num);
  for (int32_t v : values) w.Int32(v);
}

// ---- version, extra data, MD5 records ----

void BMP_Names_ExtraData_Chunk::ReadPayload(PayloadReader& r) {
  flags = r.Int32();
  for (int32_t& v : values) v = r.Int32();
}

void BMP_Names_ExtraData_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(flags);
  for (int32_t v : values) w.Int32(v);
}

void Bitmap_MD5_Chunk::ReadPayload(PayloadReader& r) {
  spare = r.Int32();
  flags = r.Int32();
  version_num = r.Int32();
  r.Bytes(md5_val, 16);
  // The three names are packed together and padded once, after the last. The writer has to measure
  // from the same point, just behind the digest.
  int64_t from = r.Offset();
  bmpname = r.TextUnpadded();
  rifname = r.TextUnpadded();
  shapename = r.TextUnpadded();
  r.AlignFrom(from);
}

void Bitmap_MD5_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(spare);
  w.Int32(flags);
  w.Int32(version_num);
  w.Bytes(md5_val, 16);
  int64_t from = w.Size();
  w.TextUnpadded(bmpname.c_str());
  w.TextUnpadded(rifname.c_str());
  w.TextUnpadded(shapename.c_str());
  w.AlignFrom(from);
}

// ---- matching images ----

ImageDescriptor::ImageDescriptor(int32_t f, const char* name1, const char* name2, const char* name3) : flags(f) {
  const char* in[3] = {name1, name2, name3};
  // A null name becomes empty, so both compare as equal later.
  for (int i = 0; i < 3; ++i) names[i] = in[i] ? in[i] : "";
}

bool ImageDescriptor::operator==(const ImageDescriptor& other) const {
  // Flags must be equal and names may differ in case; the values take no part in the comparison.
  if (flags != other.flags) return false;
  for (int i = 0; i < 3; ++i)
    if (strcasecmp(names[i].c_str(), other.names[i].c_str()) != 0) return false;
  return true;
}

static void ReadDescriptor(PayloadReader& r, ImageDescriptor& d) {
  // The pad is measured from the start of the descriptor, numbers included, unlike the MD5 record,
  // where only the names count.
  int64_t from = r.Offset();
  d.flags = r.Int32();
  for (int32_t& v : d.values) v = r.Int32();
  for (std::string& n : d.names) n = r.TextUnpadded();
  r.AlignFrom(from);
}

static void WriteDescriptor(PayloadWriter& w, const ImageDescriptor& d) {
  int64_t from = w.Size();
  w.Int32(d.flags);
  for (int32_t v : d.values) w.Int32(v);
  for (const std::string& n : d.names) w.TextUnpadded(n.c_str());
  w.AlignFrom(from);
}

// A pair is three values and two descriptors of at least 20 bytes each.
static constexpr int64_t MinPairSize = 12 + 2 * 20;

void Matching_Images_Chunk::ReadPayload(PayloadReader& r) {
  for (int32_t& v : values) v = r.Int32();
  // A pair takes at least 12 + 2 * 20 = 52 bytes, which is the entry size given to Count for the
  // number read here.
  pairs.resize(size_t(r.Count(MinPairSize)));
  for (MatchingImages& p : pairs) {
    for (int32_t& v : p.values) v = r.Int32();
    // On file the match comes before the key it belongs to; the writer keeps the same order.
    ReadDescriptor(r, p.match);
    ReadDescriptor(r, p.key);
  }
}

void Matching_Images_Chunk::WritePayload(PayloadWriter& w) const {
  for (int32_t v : values) w.Int32(v);
  w.Int32(int32_t(pairs.size()));
  for (const MatchingImages& p : pairs) {
    for (int32_t v : p.values) w.Int32(v);
    WriteDescriptor(w, p.match);
    WriteDescriptor(w, p.key);
  }
}

const ImageDescriptor& Matching_Images_Chunk::GetMatch(const ImageDescriptor& desc) const {
  // The first pair whose key equals desc wins. Without one, desc itself is returned by reference,
  // so the caller must keep it alive as long as the result is used.
  for (const MatchingImages& p : pairs)
    if (p.key == desc) return p.match;
  return desc;
}

// A list read from an older file moves the version of its count word into
// a sibling once it is in the tree (the shape list too, though it keeps a
// version field of its own).
template <class T>
static Chunk* CreateNameList(Chunk_With_Children* parent, const char* raw) {
  Chunk* c = CreateFromPayload<T>(parent, raw);
  // The created chunk need not be a T, so the cast decides whether there is a version to move.
  auto* list = dynamic_cast<T*>(c);
  if (list && list->old_version) {
    // The qualified call makes sure the version goes to a sibling chunk, whatever T declares
    // itself. If a BMNAMVER chunk is read later, ReduceVersionSiblings settles the two: 2 from the
    // count word and 5 from the chunk leave 5.
    list->Chunk_With_BMPs::SetVersion(list->old_version);
    list->old_version = 0;
  }
  return c;
}

// The three kinds of list go through CreateNameList so that an old version is moved over; the
// other chunks are read from their payload alone.
void RegisterBitmapNameChunkCreators() {
  RegisterChunkCreator("BMPNAMES", nullptr, CreateNameList<Global_BMP_Name_Chunk>);
  RegisterChunkCreator("BMPLSTST", nullptr, CreateNameList<Bitmap_List_Store_Chunk>);
  RegisterChunkCreator("SHBMPNAM", nullptr, CreateNameList<External_Shape_BMPs_Store_Chunk>);
  RegisterChunkCreator("BMNAMVER", nullptr, CreateFromPayload<BMP_Names_Version_Chunk>);
  RegisterChunkCreator("BMNAMEXT", nullptr, CreateFromPayload<BMP_Names_ExtraData_Chunk>);
  RegisterChunkCreator("BMPMD5ID", nullptr, CreateFromPayload<Bitmap_MD5_Chunk>);
  RegisterChunkCreator("MATCHIMG", nullptr, CreateFromPayload<Matching_Images_Chunk>);
}
