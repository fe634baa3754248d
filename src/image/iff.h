#pragma once
// A reader of Interchange File Format files (FORM, LIST, "CAT ", PROP):
// the whole file becomes a tree of reference-counted chunks, each made by a
// creator registered for its (form type, chunk id); unregistered chunks are
// kept as raw bytes. On top: enumeration by (form type, chunk id) and the
// property lookup of nested LISTs. Registers the ILBM and MIPM chunks.
#include <cstdint>
#include <vector>

#include "win95/media.h"
#include "win95/refcount.h"

namespace IFF {

// A chunk identifier: its 4 bytes as stored, b0 in the low byte. 0 matches
// anything wherever ids are compared.
typedef uint32_t ID;
constexpr ID MakeID(const char (&s)[5]) {
  return static_cast<uint8_t>(s[0]) | static_cast<uint8_t>(s[1]) << 8 | static_cast<uint8_t>(s[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
constexpr ID ID_FORM = MakeID("FORM"), ID_LIST = MakeID("LIST"), ID_CAT = MakeID("CAT "),
             ID_PROP = MakeID("PROP"), ID_ILBM = MakeID("ILBM"), ID_BMHD = MakeID("BMHD"),
             ID_BODY = MakeID("BODY"), ID_CMAP = MakeID("CMAP"), ID_GRAB = MakeID("GRAB"),
             ID_ALPH = MakeID("ALPH"), ID_S3TC = MakeID("S3TC"), ID_TRAN = MakeID("TRAN"),
             ID_MIPM = MakeID("MIPM"), ID_CONT = MakeID("CONT"), ID_FLAG = MakeID("FLAG");

inline bool IdMatches(ID a, ID b) { return a == 0 || b == 0 || a == b; }

// Deepest nesting of containers read; a deeper file fails.
constexpr int MaxNesting = 64;

// Every object of the reader is reference-counted.
using Unknown = RefCountObject;

class Archive : public Unknown {
 public:
  virtual int64_t BytesLeft() = 0;
};

// The input archive: reads from a medium within a byte budget. Failed is
// sticky: a read beyond the budget or one the medium cannot satisfy sets it.
class ArchvIn : public Archive {
 public:
  ~ArchvIn() override { Close(); }
  int64_t BytesLeft() override { return Budget; }
  ArchvIn* OpenSubArchive(int64_t n);
  void EndSubArchive(ArchvIn* sub);
  void Attach(MediaMedium* medium);
  void Close();
  ID ReadId();
  int64_t ReadInt64BE();
  uint64_t ReadUint64BE();
  int32_t ReadInt32BE();
  uint32_t ReadUint32BE();
  int16_t ReadInt16BE();
  uint16_t ReadUint16BE();
  int8_t ReadInt8();
  uint8_t ReadByte();
  void ReadRgb(uint8_t colour[3]);
  void ReadBlock(void* buffer, int64_t n);

  bool Reading = true;
  bool Failed = false;
  int Depth = 0;

 private:
  bool Take(int64_t n);  // charges n bytes to the budget; false when they are not there
  uint64_t ReadBE(int bytes);
  MediaMedium* Source = nullptr;
  int64_t Budget = 0;
  int64_t EndPosition = 0;
};

class SerializableObj : public Unknown {
 public:
  virtual void Serialise(ArchvIn* archive) = 0;
};

class Composite;
class ChildNode;

class Chunk : public SerializableObj {
 public:
  explicit Chunk(ID id) : Id(id) {}
  virtual bool IsUnknown() { return false; }
  // The nearest property of that id seen from this chunk, or null.
  Chunk* GetProperty(ID id);

  ID Id;
  Composite* Parent = nullptr;
  ChildNode* Node = nullptr;
};

class ChildNode : public Unknown {
 public:
  ChildNode* Next = nullptr;
  ChildNode* Previous = nullptr;
  Chunk* Item = nullptr;  // one reference
};

typedef bool (*EnumCallback)(Chunk* chunk, void* user);

class Composite : public Chunk {
 public:
  explicit Composite(ID id) : Chunk(id) {}
  ~Composite() override { DeleteChildren(); }
  void Serialise(ArchvIn* archive) override;
  // Calls callback for each matching chunk until it answers false; answers
  // false when stopped.
  virtual bool EnumChildren(ID formType, ID chunkId, EnumCallback callback, void* user);
  virtual Chunk* ReadChild(ArchvIn* archive);
  virtual bool IsValidChildType(ID id) { return true; }
  void DeleteChildren();
  void AppendChild(Chunk* chunk);

  ID FormType = 0;
  ChildNode* First = nullptr;
  ChildNode* Last = nullptr;
};

class Form : public Composite {
 public:
  Form() : Composite(ID_FORM) {}
  bool IsValidChildType(ID id) override { return id != 0 && id != ID_PROP; }
};

class Cat : public Composite {
 public:
  Cat() : Composite(ID_CAT) {}
  bool EnumChildren(ID formType, ID chunkId, EnumCallback callback, void* user) override;
  bool IsValidChildType(ID id) override { return id == 0 || id == ID_CAT || id == ID_FORM || id == ID_LIST; }
};

class List : public Composite {
 public:
  List() : Composite(ID_LIST) {}
  bool EnumChildren(ID formType, ID chunkId, EnumCallback callback, void* user) override;
  bool IsValidChildType(ID id) override {
    return id == 0 || id == ID_CAT || id == ID_FORM || id == ID_LIST || id == ID_PROP;
  }
};

class Prop : public Composite {
 public:
  Prop() : Composite(ID_PROP) {}
  bool IsValidChildType(ID id) override {
    return id != 0 && id != ID_CAT && id != ID_FORM && id != ID_LIST && id != ID_PROP;
  }
};

// An unregistered chunk: its bytes, invisible to enumeration and lookups.
class MiscChunk : public Chunk {
 public:
  explicit MiscChunk(ID id) : Chunk(id) {}
  void Serialise(ArchvIn* archive) override;
  bool IsUnknown() override { return true; }
  std::vector<uint8_t> Bytes;
};

class IlbmBmhdChunk : public Chunk {
 public:
  IlbmBmhdChunk() : Chunk(ID_BMHD) {}
  void Serialise(ArchvIn* archive) override;
  uint16_t Width = 0, Height = 0;
  int16_t X = 0, Y = 0;
  uint8_t Planes = 0;
  uint8_t Masking = 0;  // 0 none, 1 mask plane, 2 transparent colour, 3 lasso
  uint8_t Compression = 0;  // 0 none, otherwise ByteRun1
  uint8_t Pad = 0;
  uint16_t TransparentColour = 0;
  uint8_t XAspect = 0, YAspect = 0;
  int16_t PageWidth = 0, PageHeight = 0;
};

class IlbmCmapChunk : public Chunk {
 public:
  IlbmCmapChunk() : Chunk(ID_CMAP) {}
  void Serialise(ArchvIn* archive) override;
  uint32_t ColourCount() const { return static_cast<uint32_t>(Colours.size() / 3); }
  std::vector<uint8_t> Colours;  // R, G, B per colour
};

class IlbmGrabChunk : public Chunk {
 public:
  IlbmGrabChunk() : Chunk(ID_GRAB) {}
  void Serialise(ArchvIn* archive) override;
  int16_t X = 0, Y = 0;
};

// Bit-plane data, decoded one row of palette indices at a time.
class IlbmBodyChunk : public Chunk {
 public:
  IlbmBodyChunk() : Chunk(ID_BODY) {}
  void Serialise(ArchvIn* archive) override;
  // Width, planes and compression: from the BMHD property (BODY) or the
  // chunk's own header (ALPH); false without them.
  virtual bool GetHeader();
  bool BeginDecode();
  // Whether the data can hold that many rows at all: false when it is
  // shorter than the least those rows take (stored whole, or in ByteRun1
  // runs of at most 128 bytes, each taking two bytes at least), or without
  // a header. A caller refuses such a picture before making it.
  bool MayHoldRows(uint32_t rows);
  // The next row (DecodeWidth indices, valid until the next call), or null
  // when the data ends before the row is complete. Each plane row of the
  // data fills whole 16-bit words; the planes of a row follow one another.
  const uint32_t* DecodeNextRow();
  void EndDecode();

  std::vector<uint8_t> Data;
  uint32_t DecodeWidth = 0;
  uint32_t DecodePlanes = 0;
  uint32_t DecodeCompression = 0;

 protected:
  explicit IlbmBodyChunk(ID id) : Chunk(id) {}

 private:
  bool NextByte(uint8_t& b);
  bool Decoding = false;
  size_t Cursor = 0;
  uint32_t RunCount = 0;
  bool RunLiteral = false;
  uint8_t RunByte = 0;
  std::vector<uint32_t> Row;
};

class IlbmAlphChunk : public IlbmBodyChunk {
 public:
  IlbmAlphChunk() : IlbmBodyChunk(ID_ALPH) {}
  void Serialise(ArchvIn* archive) override;
  bool GetHeader() override;
  uint16_t Width = 0, Unused = 0;
  uint8_t Planes = 0, Compression = 0;
};

class IlbmTranChunk : public Chunk {
 public:
  IlbmTranChunk() : Chunk(ID_TRAN) {}
  void Serialise(ArchvIn* archive) override;
  uint8_t Byte = 0;
  int16_t Values[2] = {0, 0};
  uint8_t Colour[3] = {0, 0, 0};
};

class IlbmS3tcChunk : public Chunk {
 public:
  IlbmS3tcChunk() : Chunk(ID_S3TC) {}
  void Serialise(ArchvIn* archive) override;
  int32_t Values32[2] = {0, 0};
  int16_t Values16[5] = {0, 0, 0, 0, 0};
  std::vector<uint8_t> Data;
};

class MipmContChunk : public Chunk {
 public:
  MipmContChunk() : Chunk(ID_CONT) {}
  void Serialise(ArchvIn* archive) override;
  uint8_t Bytes[2] = {0, 0};
};

class MipmFlagChunk : public Chunk {
 public:
  MipmFlagChunk() : Chunk(ID_FLAG) {}
  void Serialise(ArchvIn* archive) override;
  int32_t Value = 0;
};

class GenericFile : public SerializableObj {
 public:
  ~GenericFile() override;
  ID FileType = 0;
  Chunk* Top = nullptr;  // one reference
};

class File : public GenericFile {
 public:
  // Reads the whole file; true when the archive did not fail.
  bool Load(MediaMedium& medium);
  void Serialise(ArchvIn* archive) override;
};

typedef Chunk* (*ChunkCreator)();

// Reads one chunk: its id (unless given), length and payload, and the pad
// byte of an odd length. Null when the archive failed.
Chunk* ReadChunk(ArchvIn* archive, ID context, ID id, bool haveId, bool valid);

// A registration: chunks of chunkId inside a form of formType (0: any) are
// made by creator.
struct RegEntry {
  ID FormType;
  ID ChunkId;
  ChunkCreator Creator;
};
uint32_t HashFunction(const RegEntry& entry);

// Adds a registration at the head of its bucket, so it wins over earlier
// ones that match the same chunks.
void RegisterChunkType(ID formType, ID chunkId, ChunkCreator creator);
// The start-up registrations (once; later calls do nothing).
void RegisterAll();
// The number of registered entries (0 before the first registration).
int RegisteredCount();
// The bucket of a chunk id in the registry.
int RegistryBucket(ID chunkId);
// Frees the registry (program exit).
void FreeRegistry();

}  // namespace IFF
