#pragma once
// Bitmap-name catalogues: the lists of images a LOF file uses (BMPNAMES,
// BMPLSTST, SHBMPNAM), their version (BMNAMVER) and extra data (BMNAMEXT)
// kept as siblings, the MD5 digest remembered per bitmap (BMPMD5ID), and
// the table that redirects one image description to another (MATCHIMG).
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/lockable.h"
#include "chunkfile/payload.h"

// One catalogue entry.
struct BMP_Name {
  std::string filename;
  int32_t flags = 0;
  int32_t index = 0;
  uint32_t version_num = 0;  // 20 bits: the version of the image
  uint32_t enum_id = 0;      // 12 bits
  int32_t values[2] = {};

  void Assign(const BMP_Name& source) { *this = source; }
};

struct BMP_Names_ExtraData {
  int32_t flags = 0;
  int32_t values[12] = {};
};

class Bitmap_MD5_Chunk;

// The base of the three name lists.
class Chunk_With_BMPs : public Payload_Chunk {
 public:
  // The count word holds 16 bits of count.
  static constexpr size_t MaxEntries = 0xFFFF;
  Chunk_With_BMPs(Chunk_With_Children* parent, const char* id) : Payload_Chunk(parent, id) {}
  void ReadPayload(PayloadReader& r);

  // Appends an entry; false when the list is full.
  bool AddBMP(const BMP_Name& entry);

  virtual int GetVersion();
  virtual void SetVersion(int version);
  virtual void IncrementVersion();
  // Null for a list without a parent.
  virtual BMP_Names_ExtraData* GetExtraData();
  // The digest remembered for the entry's name and version, or null.
  const uint8_t* GetMD5(const BMP_Name& entry);
  void SetMD5(const BMP_Name& entry, const uint8_t digest[16]);
  void RemoveMD5(const char* name);
  virtual Bitmap_MD5_Chunk* FindMD5Chunk(const char* name) = 0;
  virtual Bitmap_MD5_Chunk* CreateMD5Chunk(const BMP_Name& entry, const uint8_t digest[16]) = 0;

  int32_t max_index = 0;
  std::vector<BMP_Name> bmps;
  // The upper half of the count word of an older file (0 when none).
  int32_t old_version = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
  void WriteEntries(PayloadWriter& w) const;
  // The first MD5 sibling for which fits(record) holds.
  template <class F>
  Bitmap_MD5_Chunk* FindMD5Sibling(const char* name, F fits) const;
  // A new MD5 sibling with the entry's name, stamp and digest.
  Bitmap_MD5_Chunk* NewMD5Sibling(const BMP_Name& entry, const uint8_t digest[16]);
};

// BMPNAMES: the level's images.
class Global_BMP_Name_Chunk : public Chunk_With_BMPs {
 public:
  explicit Global_BMP_Name_Chunk(Chunk_With_Children* parent) : Chunk_With_BMPs(parent, "BMPNAMES") {}
  Bitmap_MD5_Chunk* FindMD5Chunk(const char* name) override;
  Bitmap_MD5_Chunk* CreateMD5Chunk(const BMP_Name& entry, const uint8_t digest[16]) override;
};

// BMPLSTST: the images of a sprite or of an external-file shape.
class Bitmap_List_Store_Chunk : public Chunk_With_BMPs {
 public:
  explicit Bitmap_List_Store_Chunk(Chunk_With_Children* parent) : Chunk_With_BMPs(parent, "BMPLSTST") {}
  Bitmap_MD5_Chunk* FindMD5Chunk(const char* name) override;
  Bitmap_MD5_Chunk* CreateMD5Chunk(const BMP_Name& entry, const uint8_t digest[16]) override;

 private:
  std::string FileNameText() const;
};

// SHBMPNAM: a list with its own two texts, version and extra data.
class External_Shape_BMPs_Store_Chunk : public Chunk_With_BMPs, public BMP_Names_ExtraData {
 public:
  explicit External_Shape_BMPs_Store_Chunk(Chunk_With_Children* parent) : Chunk_With_BMPs(parent, "SHBMPNAM") {}
  void ReadPayload(PayloadReader& r);

  int GetVersion() override { return version_num; }
  void SetVersion(int version) override { version_num = version; }
  void IncrementVersion() override { version_num = NextVersion(version_num); }
  BMP_Names_ExtraData* GetExtraData() override { return this; }
  Bitmap_MD5_Chunk* FindMD5Chunk(const char* name) override;
  Bitmap_MD5_Chunk* CreateMD5Chunk(const BMP_Name& entry, const uint8_t digest[16]) override;

  std::string text1;
  std::string text2;
  int32_t version_num = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class BMP_Names_Version_Chunk : public Payload_Chunk {
 public:
  explicit BMP_Names_Version_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "BMNAMVER") {}
  void ReadPayload(PayloadReader& r) { version_num = r.Int32(); }

  int32_t version_num = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Int32(version_num); }
};

class BMP_Names_ExtraData_Chunk : public Payload_Chunk, public BMP_Names_ExtraData {
 public:
  explicit BMP_Names_ExtraData_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "BMNAMEXT") {}
  void ReadPayload(PayloadReader& r);

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// BMPMD5ID: the digest remembered for one version of a bitmap.
class Bitmap_MD5_Chunk : public Payload_Chunk {
 public:
  explicit Bitmap_MD5_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "BMPMD5ID") {}
  void ReadPayload(PayloadReader& r);

  uint8_t md5_val[16] = {};
  std::string bmpname;
  std::string rifname;
  std::string shapename;
  int32_t flags = 0;
  int32_t version_num = 0;
  int32_t spare = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// An image as the image loader looks it up: flags and three names (an
// absent name is empty), three values not compared.
struct ImageDescriptor {
  ImageDescriptor() = default;
  ImageDescriptor(int32_t flags, const char* name1, const char* name2 = nullptr, const char* name3 = nullptr);
  bool operator==(const ImageDescriptor& other) const;

  int32_t flags = 0;
  std::string names[3];
  int32_t values[3] = {};
};

struct MatchingImages {
  int32_t values[3] = {};
  ImageDescriptor match;
  ImageDescriptor key;
};

// MATCHIMG: pairs sending the lookup of one image (the key) to another.
class Matching_Images_Chunk : public Payload_Chunk {
 public:
  explicit Matching_Images_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "MATCHIMG") {}
  void ReadPayload(PayloadReader& r);

  // The match of the first pair whose key equals desc; desc itself when none.
  const ImageDescriptor& GetMatch(const ImageDescriptor& desc) const;

  int32_t values[3] = {};
  std::vector<MatchingImages> pairs;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterBitmapNameChunkCreators();
