// The packed form and digests: `pack`, `unpack`, `md5`.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kezdata.h"
#include "win95/huffman.h"
#include "win95/md5.h"

namespace {

// The packer's buffers are released with std::free, which unique_ptr's default delete must not
// stand in for; the pack command and the corpus writer both hold their images through this.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

// argv[0] is the command's own name, so two operands make argc 3. Exit status is 2 for wrong
// usage, 1 for a failure and 0 once the output is written.
int Kit_PackCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kezdata pack IN OUT\n");
    return 2;
  }
  KitInputFile in;
  if (!in.Open(argv[1])) return 1;
  size_t size = 0;
  std::unique_ptr<uint8_t, FreeDeleter> image(HuffmanPackBuffer(in.Data(), in.Size(), &size));
  if (!image) {
    std::fprintf(stderr, "kezdata: %s is too large to pack\n", argv[1]);
    return 1;
  }
  return Kit_WriteFileAtomic(argv[2], image.get(), size) ? 0 : 1;
}

// The magic and then the header are checked before the output is opened, so an input refused there
// never gets as far as the output path. Commit comes only after the last piece; every earlier
// error returns without it.
int Kit_UnpackCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kezdata unpack IN OUT\n");
    return 2;
  }
  KitInputFile image;
  if (!image.Open(argv[1])) return 1;
  if (!Huffman_IsPacked(image.Data(), image.Size())) {
    std::fprintf(stderr, "kezdata: %s is not a packed file (no ULVCLOF1 magic)\n", argv[1]);
    return 1;
  }
  auto malformed = [&] {
    std::fprintf(stderr, "kezdata: %s is a malformed packed file\n", argv[1]);
    return 1;
  };
  std::unique_ptr<HuffmanUnpacker> unpacker(new HuffmanUnpacker);
  if (!HuffmanUnpack_Begin(unpacker.get(), image.Data(), image.Size())) return malformed();
  // The bytes go out a piece at a time: memory stays at the input's size
  // whatever the output's.
  KitAtomicFile out;
  if (!out.Open(argv[2])) return 1;
  // A 300-byte output gets a 300-byte buffer, a 5 MiB one reuses a single 1 MiB buffer. The
  // explicit uint64_t is there because 1 << 20 is an int.
  std::vector<uint8_t> piece(std::min<uint64_t>(unpacker->Length, 1 << 20));
  while (unpacker->Remaining > 0) {
    size_t n = HuffmanUnpack_Next(unpacker.get(), piece.data(), piece.size());
    // Tested before the write, so that nothing from a failed step is passed on to the output.
    if (unpacker->Failed) return malformed();
    if (!out.Write(piece.data(), n)) return 1;
  }
  return out.Commit() ? 0 : 1;
}

int Kit_Md5Command(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kezdata md5 FILE\n");
    return 2;
  }
  // Read in pieces into one buffer that stays in the cache; the digest
  // runs straight over it. (Hashing through a mapping costs a page fault
  // per few pages and came out slower.)
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "kezdata: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  constexpr size_t PieceSize = size_t(128) << 10;
  // With nothrow a failed allocation comes back as null, which leaves the chance to close fd and
  // print a message.
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[PieceSize]);
  if (!piece) {
    ::close(fd);
    std::fprintf(stderr, "kezdata: out of memory\n");
    return 1;
  }
  Md5Context ctx;
  Md5_Begin(&ctx);
  for (;;) {
    ssize_t n = ::read(fd, piece.get(), PieceSize);
    // A signal cut the read off before it delivered anything; trying again loses no bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "kezdata: cannot read %s: %s\n", argv[1], std::strerror(errno));
      ::close(fd);
      return 1;
    }
    if (n == 0) break;
    // A read may return less than a full piece, so only the n bytes received are hashed.
    Md5_Add(&ctx, piece.get(), size_t(n));
  }
  ::close(fd);
  uint8_t digest[16];
  Md5_End(&ctx, digest);
  // Two digits per byte keep leading zeros: 0x0a prints as "0a", and the digest is always 32
  // characters.
  for (uint8_t b : digest) std::printf("%02x", b);
  std::printf("  %s\n", argv[1]);
  return 0;
}

// Seeds of the unpacker's fuzz target: packed images of assorted inputs.
bool Kit_WriteUnpackCorpus(const std::string& dir) {
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back({'x'});
  inputs.push_back(std::vector<uint8_t>(4000, 0));
  std::vector<uint8_t> all;
  // The cast wraps at 256, so each byte value occurs exactly four times.
  for (int i = 0; i < 1024; ++i) all.push_back(uint8_t(i));
  inputs.push_back(all);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "level " + std::to_string(i) + ": temple hangar derelict\n";
  inputs.push_back(std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<uint8_t> skewed;
  uint32_t a = 1, b = 1;
  for (int v = 0; v < 20; ++v) {
    // Run lengths follow Fibonacci, 1, 1, 2, 3, 5 up to 6765 for value 19, the frequencies that
    // drive a Huffman tree to its greatest depth.
    skewed.insert(skewed.end(), a, uint8_t(v));
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  inputs.push_back(skewed);
  uint32_t seed = 12345;
  std::vector<uint8_t> noise(5000);
  // The fixed seed gives the same noise on every run; the shift skips the generator's low bits,
  // which repeat soonest.
  for (auto& c : noise) c = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
  inputs.push_back(noise);

  int n = 0;
  // Input k yields packed_2k whole and packed_2k+1 halved: the skewed input, k = 4, becomes
  // packed_8 and packed_9.
  for (const auto& in : inputs) {
    size_t size = 0;
    std::unique_ptr<uint8_t, FreeDeleter> image(HuffmanPackBuffer(in.data(), in.size(), &size));
    if (!image) return false;
    if (!Kit_WriteFile(dir + "/packed_" + std::to_string(n++), image.get(), size)) return false;
    // The same image cut short, a seed for the truncation paths.
    if (!Kit_WriteFile(dir + "/packed_" + std::to_string(n++), image.get(), size / 2)) return false;
  }
  return true;
}
