// LOF inspection: lof-dump prints a file's chunk tree as the program reads
// it; lof-resave reads a file and saves it packed through File_Chunk's own
// save. The seed corpus of the LOF fuzz target is written here too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/lockable.h"
#include "chunkfile/smallchunks.h"
#include "kezdata.h"

// A few words on the contents of some chunks ("" for most).
std::string Kit_DescribeChunk(const Chunk* c);

// " raw" marks every chunk the reader kept as bytes: those without a
// creator and those whose payload did not read.
static void DumpChunk(const Chunk* c, int depth) {
  std::printf("%*s%s %lld%s%s\n", depth * 2, "", c->Identifier(), (long long)c->chunk_size,
              c->IsRawChunk() ? " raw" : "", Kit_DescribeChunk(c).c_str());
  if (auto* box = dynamic_cast<const Chunk_With_Children*>(c))
    for (const Chunk* child = box->children; child; child = child->next) DumpChunk(child, depth + 1);
}

// Reads a LOF file through the program's reader (mapped, so a large file
// is held once); on failure prints "error <code>" and answers null.
static std::unique_ptr<File_Chunk> ReadLofFile(const char* path, KitInputFile& bytes) {
  if (!bytes.Open(path)) {
    std::printf("error -1\n");
    return nullptr;
  }
  RegisterAllChunkCreators();
  auto file = std::make_unique<File_Chunk>(bytes.Data(), bytes.Size());
  if (file->error_code != 0) {
    std::printf("error %d\n", file->error_code);
    return nullptr;
  }
  return file;
}

int Kit_LofDumpCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kezdata lof-dump FILE\n");
    return 2;
  }
  KitInputFile bytes;
  auto file = ReadLofFile(argv[1], bytes);
  if (!file) return 1;
  if (file->WasPacked()) std::printf("ULVCLOF1 %zu %lld\n", bytes.Size(), (long long)file->chunk_size);
  DumpChunk(file.get(), 0);
  return 0;
}

int Kit_LofResaveCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kezdata lof-resave IN OUT\n");
    return 2;
  }
  KitInputFile bytes;
  auto file = ReadLofFile(argv[1], bytes);
  if (!file) return 1;
  if (!file->WritePackedFile(argv[2])) {
    std::fprintf(stderr, "kezdata: cannot save %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// A small tree of every chunk family the library reads, built through the
// library's own classes.
static std::unique_ptr<File_Chunk> SampleTree() {
  static const char empty[12] = {'U', 'L', 'V', 'I', 'N', 'F', 'F', '2', 12, 0, 0, 0};
  auto root = std::make_unique<File_Chunk>(empty, sizeof empty);
  (new LOF_Name_Chunk(root.get()))->name = "sample";
  (new LOF_Version_Num_Chunk(root.get()))->version = 1;
  auto* enums = new Enum_Chunk(root.get());
  auto* header = new Enum_Header_Chunk(enums);
  header->flags = 1;
  std::strcpy(header->lock_owner, "kezdata");
  auto* list = new BMP_Enums_Chunk(enums);
  list->list_name = "colours";
  list->constants.push_back({"red", 1, 0});
  list->constants.push_back({"green", 2, 0});
  auto* sprites = new AllSprites_Chunk(root.get());
  new AllSprites_Header_Chunk(sprites);
  auto* dummy = new Dummy_Object_Chunk(root.get());
  (new Dummy_Object_Data_Chunk(dummy))->name = "marker";
  (new Dummy_Object_Text_Chunk(dummy))->text = "a note";
  auto* frag = new Fragment_Type_Chunk(root.get());
  (new Fragment_Type_Data_Chunk(frag))->name = "glass";
  (new Fragment_Type_Shape_Chunk(frag))->name = "shard";
  auto* sound = new Fragment_Type_Sound_Chunk(frag);
  sound->name = "smash";
  sound->values[0] = 100;
  sound->values[1] = 400;
  return root;
}

bool Kit_WriteLofCorpus(const std::string& dir) {
  RegisterAllChunkCreators();
  auto tree = SampleTree();
  char* image = tree->MakeBuffer();
  if (!image) return false;
  std::string plain(image, size_t(tree->chunk_size));
  delete[] image;
  bool ok = Kit_WriteFile(dir + "/sample_plain.lof", plain.data(), plain.size());
  // The packed form through the program's own save.
  if (!tree->WritePackedFile((dir + "/sample_packed.lof").c_str()))
    std::fprintf(stderr, "kezdata: no packed LOF sample written\n");
  // A few damaged images the reader must refuse.
  std::string cut = plain.substr(0, plain.size() - 5);
  ok = Kit_WriteFile(dir + "/cut.lof", cut.data(), cut.size()) && ok;
  std::string resized = cut;
  uint32_t n = uint32_t(cut.size());
  char size[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
  resized.replace(8, 4, size, 4);
  ok = Kit_WriteFile(dir + "/resized.lof", resized.data(), resized.size()) && ok;
  return ok;
}
