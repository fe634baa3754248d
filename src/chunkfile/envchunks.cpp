/*
 * Reads and writes the payloads of the environment chunks and registers a creator for each chunk
 * id. A ReadPayload takes its fields in file order and the matching WritePayload puts them out in
 * the same order, so a change to one side needs the same change on the other. Read errors are
 * recorded on the reader, not returned. List and colour counts are written from the data held, not
 * from counts remembered at reading.
 */
#include "chunkfile/envchunks.h"

#include "chunkfile/chunk_registry.h"

static void ReadInts(PayloadReader& r, int32_t* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = r.Int32();
}

static void WriteInts(PayloadWriter& w, const int32_t* v, int n) {
  for (int i = 0; i < n; ++i) w.Int32(v[i]);
}

// Compares n with the bytes left before allocating, so a corrupt size cannot cause a huge resize.
// Zero gives an empty string without an error; a negative or too large n also gives an empty
// string but fails the reader, so only the reader tells the two apart.
static std::string ReadBytes(PayloadReader& r, int64_t n) {
  std::string s;
  if (n <= 0 || n > r.Remaining()) {
    if (n != 0) r.Fail();
    return s;
  }
  s.resize(size_t(n));
  r.Bytes(s.data(), n);
  return s;
}

// A lighting or lookup table: taken when the payload holds all of it; a
// payload without the whole table reads without one (and is written back
// with a zeroed table), the bytes it does hold being passed over.
static void ReadWholeTableOrNone(PayloadReader& r, int64_t bytes, std::string& table) {
  if (r.Remaining() >= bytes)
    table = ReadBytes(r, bytes);
  else
    r.Skip(r.Remaining());
}

// ---- game modes ----

Environment_Game_Mode_Header_Chunk* Environment_Game_Mode_Chunk::GetHeader() const {
  Environment_Game_Mode_Header_Chunk* header = nullptr;
  for (Chunk* c = children; c; c = c->next)
    if (auto* h = dynamic_cast<Environment_Game_Mode_Header_Chunk*>(c)) header = h;
  return header;
}

void Environment_Game_Mode_Header_Chunk::ReadPayload(PayloadReader& r) {
  flags = r.Int32();
  ReadInts(r, values, 4);
  mode_name = r.TextUnpadded();
  // The empty text that ends the list is consumed but not stored. Testing r.Ok() before each read
  // also ends the loop once the reader has failed.
  for (std::string t; r.Ok() && !(t = r.TextUnpadded()).empty();) texts.push_back(t);
  r.AlignFrom(0);
}

void Environment_Game_Mode_Header_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(flags);
  WriteInts(w, values, 4);
  w.TextUnpadded(mode_name.c_str());
  for (const std::string& t : texts) w.TextUnpadded(t.c_str());
  // This byte is the empty text that ends the list on reading, so texts must not hold an empty
  // string itself: the reader would stop there.
  w.Zeros(1);
  w.AlignFrom(0);
}

// ---- palettes and tables ----

void Environment_Palette_Chunk::ReadPayload(PayloadReader& r) {
  width = r.Count(3);
  height = 1;
  flags = r.Int32();
  // Widened to 64 bits before multiplying, so a large count cannot overflow int32.
  pixel_data = ReadBytes(r, int64_t(width) * 3);
  r.AlignFrom(0);
}

void Environment_Palette_Chunk::WritePayload(PayloadWriter& w) const {
  // The count comes from pixel_data, so changing width alone does not alter what is saved. Only
  // whole colours go out: 10 bytes give a count of 3 and 9 bytes of data.
  w.Int32(int32_t(pixel_data.size() / 3));
  w.Int32(flags);
  w.Bytes(pixel_data.data(), int64_t(pixel_data.size() / 3 * 3));
  w.AlignFrom(0);
}

void Environment_TLT_Chunk::ReadPayload(PayloadReader& r) {
  width = r.Int32();
  height = r.Int32();
  ReadInts(r, values, 5);
  flags = r.Int32();
  // With bit 0 set a file name takes the place of the table, and the sides are not checked.
  if (flags & 1) {
    file_name = r.Text();
    return;
  }
  int64_t bytes = int64_t(width) * height;
  // The 64-bit product cannot wrap past this test: 4096 x 4096 is exactly the limit and passes,
  // 4097 x 4096 fails. The limit matters because a payload without its table is still accepted,
  // and the writer then fills in the announced size with zeros.
  if (width < 0 || height < 0 || bytes > MaxLightingTableBytes) {
    r.Fail();
    return;
  }
  ReadWholeTableOrNone(r, bytes, table);
}

void Environment_TLT_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(width);
  w.Int32(height);
  WriteInts(w, values, 5);
  w.Int32(flags);
  if (flags & 1) {
    w.Text(file_name);
    return;
  }
  int64_t bytes = width < 0 || height < 0 ? 0 : int64_t(width) * height;
  if (bytes > MaxLightingTableBytes) bytes = MaxLightingTableBytes;
  // For 16 x 4 the table takes 64 bytes: one of 40 bytes is followed by 24 zeros, and one of 100
  // is cut to 64.
  int64_t have = int64_t(table.size()) < bytes ? int64_t(table.size()) : bytes;
  w.Bytes(table.data(), have);
  w.Zeros(bytes - have);
}

void Coloured_Polygons_Lookup_Chunk::ReadPayload(PayloadReader& r) {
  flags = r.Int32();
  ReadInts(r, values, 7);
  if (flags & 1) {
    file_name = r.Text();
    return;
  }
  ReadWholeTableOrNone(r, ColouredPolygonsTableBytes, table);
}

void Coloured_Polygons_Lookup_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(flags);
  WriteInts(w, values, 7);
  if (flags & 1) {
    w.Text(file_name);
    return;
  }
  // The payload stores no table size, so the full fixed length must go out. A chunk read without a
  // table therefore has a zeroed one after a save and reload.
  int64_t have = int64_t(table.size()) < ColouredPolygonsTableBytes ? int64_t(table.size()) : ColouredPolygonsTableBytes;
  w.Bytes(table.data(), have);
  w.Zeros(ColouredPolygonsTableBytes - have);
}

// ---- scale, acoustics, sounds, random textures ----

void Acoustics_Chunk::ReadPayload(PayloadReader& r) {
  env_index = r.Int32();
  reverb = r.Float();
  value = r.UInt32();
}

void Acoustics_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(env_index);
  w.Float(reverb);
  w.UInt32(value);
}

void Random_Texture_ID_Chunk::ReadPayload(PayloadReader& r) {
  name = r.Text();
  int32_t n = r.Count(4);
  for (int32_t i = 0; i < n; ++i) random_types.AddTail(r.Int32());
  ReadInts(r, values, 2);
}

void Random_Texture_ID_Chunk::WritePayload(PayloadWriter& w) const {
  w.Text(name);
  w.Int32(random_types.Count());
  for (int i = 0; i < random_types.Count(); ++i) w.Int32(random_types.At(i));
  WriteInts(w, values, 2);
}

// ---- carried through a save ----

void Preset_Palette_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, values, 5);
  // Whether a name is present is set by the constructor, not by anything in the payload; reading
  // with the wrong setting would shift every later field.
  if (has_store_name) store_name = r.Text();
  // The 24 bytes are the colour count (4), four values (16) and an empty name padded to 4.
  int32_t n = r.Count(24);  // an entry takes at least 24 bytes
  for (int32_t i = 0; i < n && r.Ok(); ++i) {
    Preset_Palette p;
    p.colour_count = r.Count(3);
    ReadInts(r, p.values, 4);
    // Colours and name are padded together, measured from the first colour byte. Five colours (15
    // bytes) and the name "sky" with its zero (4) make 19, so one padding byte follows.
    int64_t from = r.Offset();
    p.colours = ReadBytes(r, int64_t(p.colour_count) * 3);
    p.name = r.TextUnpadded();
    r.AlignFrom(from);
    palettes.AddTail(p);
  }
}

void Preset_Palette_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, values, 5);
  if (has_store_name) w.Text(store_name);
  w.Int32(palettes.Count());
  for (int i = 0; i < palettes.Count(); ++i) {
    const Preset_Palette& p = palettes.At(i);
    // colour_count is not consulted here; edit colours to change the saved count.
    int64_t colours = int64_t(p.colours.size() / 3);
    w.Int32(int32_t(colours));
    WriteInts(w, p.values, 4);
    int64_t from = w.Size();
    w.Bytes(p.colours.data(), colours * 3);
    w.TextUnpadded(p.name.empty() ? "unnamed" : p.name.c_str());
    w.AlignFrom(from);
  }
}

void TLT_Config_Chunk::ReadPayload(PayloadReader& r) {
  value1 = r.Int32();
  value2 = r.Int32();
  if (value2 == 0) value2 = 256;
  // Other bits are dropped here and again on writing, so they do not survive a save.
  flags = r.Int32() & 3;
  ReadInts(r, values, 4);
  name = r.Text();
  int32_t n = r.Count(48);
  for (int32_t i = 0; i < n; ++i) blocks.push_back(ReadBytes(r, 48));
}

void TLT_Config_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(value1);
  w.Int32(value2);
  w.Int32(flags & 3);
  WriteInts(w, values, 4);
  w.Text(name);
  w.Int32(int32_t(blocks.size()));
  for (const std::string& b : blocks) {
    // The reader steps through blocks in fixed 48-byte strides, so a short block is filled with
    // zeros and a long one cut.
    int64_t have = int64_t(b.size()) < 48 ? int64_t(b.size()) : 48;
    w.Bytes(b.data(), have);
    w.Zeros(48 - have);
  }
}

void LOF_Child_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, values, 3);
  file_name = r.Text();
  value = r.Int32();
  child_name = r.Text();
  int32_t n = r.Count(12);  // flags, packed word and at least an empty name
  for (int32_t i = 0; i < n && r.Ok(); ++i) {
    BMP_Flags b;
    b.flags = r.Int32();
    uint32_t packed = r.UInt32();
    // For example, 0x00500003 splits into value20 = 3 and value12 = 5.
    b.value20 = packed & 0xFFFFF;
    b.value12 = packed >> 20;
    b.name = r.Text();
    bmps.AddTail(b);
  }
}

void LOF_Child_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, values, 3);
  w.Text(file_name);
  w.Int32(value);
  w.Text(child_name);
  w.Int32(bmps.Count());
  for (int i = 0; i < bmps.Count(); ++i) {
    const BMP_Flags& b = bmps.At(i);
    w.Int32(b.flags);
    // The masks keep each part within its own bits; without them a value20 above 0xFFFFF would
    // spill into value12.
    w.UInt32((b.value20 & 0xFFFFF) | (b.value12 & 0xFFF) << 20);
    w.Text(b.name);
  }
}

// Classes that hold child chunks use CreateContainerFromData, those with a payload of their own
// CreateFromPayload. Each id here must equal the one the class passes to its base constructor.
void RegisterEnvironmentChunkCreators() {
  RegisterChunkCreator("ULVENVDT", nullptr, CreateContainerFromData<Environment_Data_Chunk>);
  RegisterChunkCreator("ENVPALET", nullptr, CreateFromPayload<Environment_Palette_Chunk>);
  RegisterChunkCreator("ENVTXLIT", nullptr, CreateFromPayload<Environment_TLT_Chunk>);
  RegisterChunkCreator("CLRLOOKP", nullptr, CreateFromPayload<Coloured_Polygons_Lookup_Chunk>);
  RegisterChunkCreator("GAMEMODE", nullptr, CreateContainerFromData<Environment_Game_Mode_Chunk>);
  RegisterChunkCreator("GMODHEAD", nullptr, CreateFromPayload<Environment_Game_Mode_Header_Chunk>);
  RegisterChunkCreator("PRSETPAL", nullptr, CreateFromPayload<Preset_Palette_Chunk>);
  RegisterChunkCreator("SETPALST", nullptr, CreateFromPayload<Preset_Palette_Store_Chunk>);
  RegisterChunkCreator("LOFCHILD", nullptr, CreateFromPayload<LOF_Child_Chunk>);
  RegisterChunkCreator("TLTCONFG", nullptr, CreateFromPayload<TLT_Config_Chunk>);
  RegisterChunkCreator("ENVSDSCL", nullptr, CreateFromPayload<Environment_Scale_Chunk>);
  RegisterChunkCreator("ENVACOUS", nullptr, CreateFromPayload<Environment_Acoustics_Chunk>);
  RegisterChunkCreator("SOUNDDIR", nullptr, CreateFromPayload<Sound_Directory_Chunk>);
  RegisterChunkCreator("RANTEXID", nullptr, CreateFromPayload<Random_Texture_ID_Chunk>);
  RegisterChunkCreator("SPECLOBJ", nullptr, CreateContainerFromData<Special_Objects_Chunk>);
}
