/*
 * Turns an IFF medium into a tree of chunks, then decodes ILBM bit planes into rows of palette
 * indices on request. File::Load attaches an archive, and ReadChunk recurses: it picks a creator
 * by form type and id and lets the new chunk read its payload through a sub-archive with its own
 * byte budget. All nested archives share one medium position, so a sub-archive must be closed
 * before its parent reads on. Errors travel upward in the Failed flag. RegisterAll has to run
 * before loading, or even the outermost FORM is kept as raw bytes.
 */
#include "image/iff.h"

#include <algorithm>
#include <new>

#include "win95/hash_templ.h"

namespace IFF {

// ---- the input archive -------------------------------------------------------

bool ArchvIn::Take(int64_t n) {
  // An oversized request is still subtracted, so asking for 4 bytes with 3 left leaves a budget of
  // -1. Code that sizes a buffer from BytesLeft() after earlier reads must therefore check Failed
  // first.
  if (Failed || n < 0 || n > Budget) {
    Budget -= n > 0 ? n : 0;
    Failed = true;
    return false;
  }
  Budget -= n;
  return true;
}

// Charges the parent for the whole payload at once, however much of it the chunk then reads. The
// result is never null: a refused request gives an archive already marked Failed, whose end is the
// current position.
ArchvIn* ArchvIn::OpenSubArchive(int64_t n) {
  auto* sub = new ArchvIn;
  sub->Source = Source;
  sub->Depth = Depth + 1;
  sub->EndPosition = Source ? Source->Tell() + (n > 0 ? n : 0) : 0;
  if (!Take(n) || sub->Depth > MaxNesting) {
    sub->Failed = true;
    sub->EndPosition = Source ? Source->Tell() : 0;
    return sub;
  }
  sub->Budget = n;
  return sub;
}

// The flag is copied before the release, since the sub-archive may be gone afterwards. Its
// destructor closes it, which moves the medium to the payload's end and so skips whatever the
// chunk left unread.
void ArchvIn::EndSubArchive(ArchvIn* sub) {
  Failed = Failed || sub->Failed;
  sub->Release();
}

void ArchvIn::Attach(MediaMedium* medium) {
  Source = medium;
  if (!medium || medium->errorFlags) {
    Failed = true;
    Source = nullptr;
    return;
  }
  // An unknown remaining size (all bits set) is a budget of -1: nothing
  // can be read.
  unsigned remaining = medium->RemainingBytes();
  Budget = remaining == 0xFFFFFFFFu ? -1 : remaining;
  EndPosition = medium->Tell() + (Budget > 0 ? Budget : 0);
}

// Load closes the archive and the destructor closes it again; the cleared Source makes the second
// call do nothing.
void ArchvIn::Close() {
  if (!Source) return;
  Source->Seek(static_cast<unsigned>(EndPosition));
  Source = nullptr;
}

// Gives 0 on failure, so callers can read a series of fields and test Failed once at the end. The
// first byte ends up highest: 01 02 gives 258. The local buffer limits a read to 8 bytes.
uint64_t ArchvIn::ReadBE(int bytes) {
  uint8_t b[8] = {};
  if (!Take(bytes)) return 0;
  if (!Source) {
    Failed = true;
    return 0;
  }
  Source->ReadBlock(b, static_cast<unsigned>(bytes));
  if (Source->errorFlags) {
    Failed = true;
    return 0;
  }
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[i];
  return v;
}

// Unlike the numbers, an id has its first byte lowest, to equal what MakeID builds: "FORM" reads
// as 0x4D524F46. A refused read gives 0, which matches any id, so Failed must be tested before the
// id is used.
ID ArchvIn::ReadId() {
  uint8_t b[4] = {};
  ReadBlock(b, 4);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

int64_t ArchvIn::ReadInt64BE() { return static_cast<int64_t>(ReadBE(8)); }
uint64_t ArchvIn::ReadUint64BE() { return ReadBE(8); }
int32_t ArchvIn::ReadInt32BE() { return static_cast<int32_t>(ReadBE(4)); }
uint32_t ArchvIn::ReadUint32BE() { return static_cast<uint32_t>(ReadBE(4)); }
int16_t ArchvIn::ReadInt16BE() { return static_cast<int16_t>(ReadBE(2)); }
uint16_t ArchvIn::ReadUint16BE() { return static_cast<uint16_t>(ReadBE(2)); }
int8_t ArchvIn::ReadInt8() { return static_cast<int8_t>(ReadBE(1)); }
uint8_t ArchvIn::ReadByte() { return static_cast<uint8_t>(ReadBE(1)); }

void ArchvIn::ReadRgb(uint8_t colour[3]) { ReadBlock(colour, 3); }

void ArchvIn::ReadBlock(void* buffer, int64_t n) {
  if (!Take(n)) return;
  // An empty read stops here, so the null pointer an empty vector may hand over is never passed to
  // the medium.
  if (!n) return;
  if (Source) Source->ReadBlock(buffer, static_cast<unsigned>(n));
  if (!Source || Source->errorFlags) Failed = true;
}

// ---- the chunk registry --------------------------------------------------------

static uint32_t IdHash(ID v) { return v ^ v >> 4 ^ v >> 9 ^ v >> 15 ^ v >> 22; }

// The form type stays out of the hash because an entry registered with form type 0 must be found
// from every context.
uint32_t HashFunction(const RegEntry& entry) { return IdHash(entry.ChunkId); }

// Null until the first registration; the most recent registration of a
// bucket comes first in its chain.
static HashTable<RegEntry>* ChunkRegistry = nullptr;

int RegistryBucket(ID chunkId) { return static_cast<int>(IdHash(chunkId) & 63); }

void RegisterChunkType(ID formType, ID chunkId, ChunkCreator creator) {
  if (!ChunkRegistry) ChunkRegistry = new HashTable<RegEntry>;
  ChunkRegistry->Add(RegEntry{formType, chunkId, creator});
}

int RegisteredCount() { return ChunkRegistry ? static_cast<int>(ChunkRegistry->Count()) : 0; }

void FreeRegistry() {
  delete ChunkRegistry;
  ChunkRegistry = nullptr;
}

template <class T>
static Chunk* Make() {
  return new T;
}

void RegisterAll() {
  // Any entry registered beforehand also triggers this return, so additional types have to be
  // registered after this call.
  if (RegisteredCount()) return;
  RegisterChunkType(0, ID_CAT, Make<Cat>);
  RegisterChunkType(0, ID_FORM, Make<Form>);
  RegisterChunkType(0, ID_LIST, Make<List>);
  RegisterChunkType(0, ID_PROP, Make<Prop>);
  RegisterChunkType(ID_ILBM, ID_BMHD, Make<IlbmBmhdChunk>);
  RegisterChunkType(ID_ILBM, ID_BODY, Make<IlbmBodyChunk>);
  RegisterChunkType(ID_ILBM, ID_CMAP, Make<IlbmCmapChunk>);
  RegisterChunkType(ID_ILBM, ID_GRAB, Make<IlbmGrabChunk>);
  RegisterChunkType(ID_ILBM, ID_ALPH, Make<IlbmAlphChunk>);
  RegisterChunkType(ID_ILBM, ID_S3TC, Make<IlbmS3tcChunk>);
  RegisterChunkType(ID_ILBM, ID_TRAN, Make<IlbmTranChunk>);
  RegisterChunkType(ID_MIPM, ID_CONT, Make<MipmContChunk>);
  RegisterChunkType(ID_MIPM, ID_FLAG, Make<MipmFlagChunk>);
}

static Chunk* CreateRegistered(ID context, ID id) {
  if (!ChunkRegistry) return nullptr;
  // A context of 0, as used for the outermost chunk, matches every form type. The containers are
  // registered under 0 and so are found inside any parent.
  const RegEntry* e = ChunkRegistry->Find(IdHash(id), [&](const RegEntry& r) {
    return IdMatches(r.FormType, context) && IdMatches(r.ChunkId, id);
  });
  return e ? e->Creator() : nullptr;
}

// ---- reading chunks --------------------------------------------------------------

Chunk* ReadChunk(ArchvIn* archive, ID context, ID id, bool haveId, bool valid) {
  if (!haveId) id = archive->ReadId();
  int32_t length = archive->ReadInt32BE();
  // One test covers both the id and the length, because a failed archive stays failed.
  if (archive->Failed) return nullptr;
  // A length that is negative or runs past the container ends the reading
  // before anything is allocated for it.
  if (length < 0 || length > archive->BytesLeft()) {
    archive->Failed = true;
    return nullptr;
  }
  Chunk* chunk = nullptr;
  ArchvIn* sub = nullptr;
  try {
    // A chunk its container does not allow, such as a PROP inside a FORM, skips the registry. It
    // becomes a MiscChunk: its bytes are kept, but lookups pass over it.
    chunk = valid ? CreateRegistered(context, id) : nullptr;
    if (!chunk) chunk = new MiscChunk(id);
    chunk->Id = id;
    sub = archive->OpenSubArchive(length);
    if (!sub->Failed) chunk->Serialise(sub);
  } catch (const std::bad_alloc&) {
    // Memory ran out: the reading fails as on bad data.
    archive->Failed = true;
  }
  // Done outside the try block so that the sub-archive is also closed when the payload's reading
  // threw.
  if (sub) archive->EndSubArchive(sub);
  // The pad byte lies outside the stored length and is charged to the parent: a length of 5 takes
  // up 6 bytes. If the container ends before it, the reading fails.
  if (length & 1) archive->ReadByte();
  if (archive->Failed) {
    if (chunk) chunk->Release();
    return nullptr;
  }
  return chunk;
}

void Composite::Serialise(ArchvIn* archive) {
  FormType = archive->ReadId();
  DeleteChildren();
  while (archive->BytesLeft() > 0 && !archive->Failed) {
    Chunk* child = ReadChild(archive);
    // A null child means the archive has already failed, so leaving the loop is enough to report
    // it. A tail of 1 to 3 bytes ends this way, being too short for an id.
    if (!child) break;
    try {
      AppendChild(child);
    } catch (const std::bad_alloc&) {
      // A throwing AppendChild has not linked the child yet, so it is still owned here. The
      // rethrown exception is caught in the ReadChunk call that is reading this container.
      child->Release();
      throw;
    }
  }
}

Chunk* Composite::ReadChild(ArchvIn* archive) {
  ID id = archive->ReadId();
  if (archive->Failed) return nullptr;
  return ReadChunk(archive, FormType, id, true, IsValidChildType(id));
}

void Composite::AppendChild(Chunk* chunk) {
  // The node is allocated before any link changes, so running out of memory leaves the list
  // intact. On success the list takes over the caller's reference; Parent and Node are plain back
  // pointers.
  auto* node = new ChildNode;
  node->Item = chunk;
  node->Previous = Last;
  if (Last)
    Last->Next = node;
  else
    First = node;
  Last = node;
  chunk->Parent = this;
  chunk->Node = node;
}

void Composite::DeleteChildren() {
  while (First) {
    ChildNode* node = First;
    First = node->Next;
    // The back pointers are cleared because another holder may keep the chunk alive, and
    // GetProperty would otherwise follow them into a deleted container.
    node->Item->Parent = nullptr;
    node->Item->Node = nullptr;
    node->Item->Release();
    node->Release();
  }
  Last = nullptr;
}

bool Composite::EnumChildren(ID formType, ID chunkId, EnumCallback callback, void* user) {
  // A form of another type answers true, meaning "not stopped", so the enclosing walk goes on to
  // its next container.
  if (FormType && formType && FormType != formType) return true;
  for (ChildNode* n = First; n; n = n->Next)
    if (!n->Item->IsUnknown() && IdMatches(n->Item->Id, chunkId) && !callback(n->Item, user)) return false;
  return true;
}

// CAT and LIST pass the request on to the containers they hold.
static bool EnumContainers(Composite* self, ID formType, ID chunkId, EnumCallback callback, void* user) {
  for (ChildNode* n = self->First; n; n = n->Next) {
    auto* c = n->Item->IsUnknown() ? nullptr : dynamic_cast<Composite*>(n->Item);
    // A false answer passes up through each level and ends the whole walk. A PROP in a LIST is a
    // Composite too, so its chunks are enumerated along with those of the forms.
    if (c && IdMatches(c->FormType, formType) && !c->EnumChildren(formType, chunkId, callback, user)) return false;
  }
  return true;
}

bool Cat::EnumChildren(ID formType, ID chunkId, EnumCallback callback, void* user) {
  return EnumContainers(this, formType, chunkId, callback, user);
}

bool List::EnumChildren(ID formType, ID chunkId, EnumCallback callback, void* user) {
  return EnumContainers(this, formType, chunkId, callback, user);
}

Chunk* Chunk::GetProperty(ID id) {
  // Only chunks placed earlier are searched, nearest first, so a BMHD must precede its BODY. A
  // chunk not yet appended to a container finds nothing. The result carries no reference of its
  // own.
  if (!Parent || !Node) return nullptr;
  for (ChildNode* n = Node->Previous; n; n = n->Previous)
    if (!n->Item->IsUnknown() && IdMatches(n->Item->Id, id)) return n->Item;
  // The form type stays that of the starting chunk's parent during the climb, so a PROP of ILBM
  // serves only chunks in ILBM containers.
  ID formType = Parent->FormType;
  // Climb through enclosing LISTs; a CAT or FORM ends the climb.
  for (Composite* c = Parent; c->Parent && c->Node && IdMatches(c->Parent->Id, ID_LIST); c = c->Parent) {
    // Inner LISTs are searched before outer ones, so the closest PROP wins. Within one PROP the
    // search runs from the end, so the last of several equal ids counts.
    for (ChildNode* n = c->Node->Previous; n; n = n->Previous) {
      Chunk* s = n->Item;
      if (s->IsUnknown() || !IdMatches(s->Id, ID_PROP)) continue;
      auto* prop = dynamic_cast<Composite*>(s);
      if (!prop || !IdMatches(prop->FormType, formType)) continue;
      for (ChildNode* m = prop->Last; m; m = m->Previous)
        if (!m->Item->IsUnknown() && IdMatches(m->Item->Id, id)) return m->Item;
    }
  }
  return nullptr;
}

// ---- files ------------------------------------------------------------------------

GenericFile::~GenericFile() {
  if (Top) Top->Release();
}

bool File::Load(MediaMedium& medium) {
  auto* archive = new ArchvIn;
  archive->Attach(&medium);
  if (!archive->Failed) Serialise(archive);
  archive->Close();
  bool ok = !archive->Failed;
  archive->Release();
  return ok;
}

void File::Serialise(ArchvIn* archive) {
  if (Top) Top->Release();
  // Cleared before reading, so a failure from here on leaves no tree behind.
  Top = nullptr;
  FileType = archive->ReadId();
  if (archive->Failed) return;
  if (FileType != ID_FORM && FileType != ID_LIST && FileType != ID_CAT) {
    archive->Failed = true;
    return;
  }
  Top = ReadChunk(archive, 0, FileType, true, true);
}

// ---- chunk payloads -----------------------------------------------------------------

void MiscChunk::Serialise(ArchvIn* archive) {
  Bytes.resize(static_cast<size_t>(archive->BytesLeft()));
  archive->ReadBlock(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

void IlbmBmhdChunk::Serialise(ArchvIn* a) {
  // The fields take 20 bytes and must be read in this order. A shorter chunk fails the whole file;
  // extra bytes are skipped when the sub-archive closes.
  Width = a->ReadUint16BE();
  Height = a->ReadUint16BE();
  X = a->ReadInt16BE();
  Y = a->ReadInt16BE();
  Planes = a->ReadByte();
  Masking = a->ReadByte();
  Compression = a->ReadByte();
  Pad = a->ReadByte();
  TransparentColour = a->ReadUint16BE();
  XAspect = a->ReadByte();
  YAspect = a->ReadByte();
  PageWidth = a->ReadInt16BE();
  PageHeight = a->ReadInt16BE();
}

void IlbmCmapChunk::Serialise(ArchvIn* a) {
  // A remainder of 1 or 2 bytes is skipped when the sub-archive closes.
  Colours.resize(static_cast<size_t>(a->BytesLeft() / 3) * 3);
  a->ReadBlock(Colours.data(), static_cast<int64_t>(Colours.size()));
}

void IlbmGrabChunk::Serialise(ArchvIn* a) {
  X = a->ReadInt16BE();
  Y = a->ReadInt16BE();
}

void IlbmBodyChunk::Serialise(ArchvIn* a) {
  // The data is stored still packed. The BMHD cannot be looked up yet, because the chunk gets its
  // parent only after this returns.
  Data.resize(static_cast<size_t>(a->BytesLeft()));
  a->ReadBlock(Data.data(), static_cast<int64_t>(Data.size()));
}

void IlbmAlphChunk::Serialise(ArchvIn* a) {
  Width = a->ReadUint16BE();
  Unused = a->ReadUint16BE();
  Planes = a->ReadByte();
  Compression = a->ReadByte();
  // With a header cut short, BytesLeft() can be -1, which the body's resize would turn into an
  // enormous size.
  if (a->Failed) return;
  IlbmBodyChunk::Serialise(a);
}

void IlbmTranChunk::Serialise(ArchvIn* a) {
  Byte = a->ReadByte();
  Values[0] = a->ReadInt16BE();
  Values[1] = a->ReadInt16BE();
  a->ReadRgb(Colour);
}

void IlbmS3tcChunk::Serialise(ArchvIn* a) {
  for (int32_t& v : Values32) v = a->ReadInt32BE();
  for (int16_t& v : Values16) v = a->ReadInt16BE();
  int32_t n = a->ReadInt32BE();
  if (a->Failed) return;
  // The count comes from the file, so it is checked against the bytes left before memory is sized
  // by it.
  if (n < 0 || n > a->BytesLeft()) {
    a->Failed = true;
    return;
  }
  Data.resize(static_cast<size_t>(n));
  a->ReadBlock(Data.data(), n);
}

void MipmContChunk::Serialise(ArchvIn* a) { a->ReadBlock(Bytes, 2); }

void MipmFlagChunk::Serialise(ArchvIn* a) { Value = a->ReadInt32BE(); }

// ---- decoding bit planes --------------------------------------------------------------

bool IlbmBodyChunk::GetHeader() {
  auto* bmhd = dynamic_cast<IlbmBmhdChunk*>(GetProperty(ID_BMHD));
  if (!bmhd) return false;
  DecodeWidth = bmhd->Width;
  DecodePlanes = bmhd->Planes;
  DecodeCompression = bmhd->Compression;
  return true;
}

bool IlbmAlphChunk::GetHeader() {
  DecodeWidth = Width;
  DecodePlanes = Planes;
  DecodeCompression = Compression;
  return true;
}

bool IlbmBodyChunk::BeginDecode() {
  // Ending any earlier decoding first means that a refused start leaves DecodeNextRow answering
  // null. GetHeader must then run before the tests on the fields it fills.
  EndDecode();
  // Indices are at most 8 bits: more planes than that have no colours. A
  // row of no planes or no pixels consumes nothing, so such rows would never end.
  // Nor is a row buffer made for data that cannot fill one row.
  if (Data.empty() || !GetHeader() || DecodePlanes > 8 || DecodePlanes == 0 || DecodeWidth == 0 || !MayHoldRows(1))
    return false;
  Cursor = 0;
  Row.assign(DecodeWidth, 0);
  Decoding = true;
  return true;
}

bool IlbmBodyChunk::MayHoldRows(uint32_t rows) {
  if (!GetHeader()) return false;
  // For width 20 and 4 planes a row takes 2 words per plane, 16 bytes in all; packed, it needs at
  // least one run of 2 bytes. Ten rows thus need 160 or 20 bytes. The 16-bit width and 8-bit plane
  // count keep the product well within 64 bits.
  uint64_t rowBytes = (uint64_t(DecodeWidth) + 15) / 16 * 2 * DecodePlanes;
  uint64_t least = DecodeCompression == 0 ? rowBytes : (rowBytes + 127) / 128 * 2;
  return least * rows <= Data.size();
}

void IlbmBodyChunk::EndDecode() {
  Decoding = false;
  Row.clear();
  Row.shrink_to_fit();
}

bool IlbmBodyChunk::NextByte(uint8_t& b) {
  if (DecodeCompression == 0) {
    if (Cursor >= Data.size()) return false;
    b = Data[Cursor++];
    return true;
  }
  // ByteRun1: n < 128 copies n + 1 bytes, n > 128 repeats one byte 257 - n
  // times, 128 is skipped.
  while (RunCount == 0) {
    // The loop repeats only after a 128, which yields no byte. As an example, 02 41 42 43 FE 00
    // unpacks to 41 42 43 00 00 00, since 257 - 254 is 3.
    if (Cursor >= Data.size()) return false;
    uint8_t n = Data[Cursor++];
    if (n < 128) {
      RunLiteral = true;
      RunCount = n + 1u;
    } else if (n > 128) {
      if (Cursor >= Data.size()) return false;
      RunLiteral = false;
      RunByte = Data[Cursor++];
      RunCount = 257u - n;
    }
  }
  if (RunLiteral) {
    if (Cursor >= Data.size()) return false;
    b = Data[Cursor++];
  } else {
    b = RunByte;
  }
  --RunCount;
  return true;
}

const uint32_t* IlbmBodyChunk::DecodeNextRow() {
  if (!Decoding) return nullptr;
  // The planes are combined with OR, so bits of the previous row would otherwise show through.
  std::fill(Row.begin(), Row.end(), 0u);
  RunCount = 0;  // the run state starts afresh with each row
  // Each plane row is padded to a whole number of 16-bit words, as every
  // ILBM writer stores it.
  uint32_t padBytes = (DecodeWidth + 15) / 16 * 2 - (DecodeWidth + 7) / 8;
  // A width of 20 needs 3 bytes of pixels but fills 2 words, so each plane row ends with 1 pad
  // byte.
  for (uint32_t p = 0; p < DecodePlanes; ++p) {
    uint8_t b = 0;
    for (uint32_t x = 0; x < DecodeWidth; ++x) {
      if (x % 8 == 0 && !NextByte(b)) return nullptr;
      // The top bit is the leftmost pixel, and plane p supplies bit p of the index: a pixel set in
      // planes 0 and 2 gets index 5.
      Row[x] |= static_cast<uint32_t>(b >> 7) << p;
      b = static_cast<uint8_t>(b << 1);
    }
    // Pad bytes go through NextByte because they are packed together with the pixels; moving
    // Cursor directly would lose the place within a run.
    for (uint32_t i = 0; i < padBytes; ++i)
      if (!NextByte(b)) return nullptr;
  }
  return Row.data();
}

}  // namespace IFF
