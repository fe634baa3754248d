// Address files from arbitrary bytes: the input is one address file's
// contents and, split at its NUL bytes, the names of further files; the
// list is built over them and each listed name loaded. The join address
// stays terminated within its 16 bytes, and no listed name can leave the
// address folder.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "alloc_bound.h"
#include "mp_files_stage.h"
#include "net/mpconfig.h"
#include "net/session_facade.h"
#include "win95/logfile.h"

namespace {
void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log_SetBackend(&QuietLog);
  const std::string folder = fuzz_mp::Stage() + "/ip_address";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  fuzz_mp::Put(folder + "/fuzz.IP Address", data, size);
  // Names made from the input, where the file system takes them.
  const char* p = reinterpret_cast<const char*>(data);
  for (size_t at = 0, made = 0; at < size && made < 8; ++made) {
    const size_t n = strnlen(p + at, size - at);
    const std::string name(p + at, n);
    at += n + 1;
    if (MPFile_NameIsSafe(name.c_str()) && name.size() < 64)
      fuzz_mp::Put(folder + "/" + name + ".IP Address", data, size < 32 ? size : 32);
  }
  {
    fuzz_bound::Guard bound(size, 8);
    AddressFile_BuildList();
    for (int i = 0; i < AddressFile_Count(); ++i) {
      if (std::strchr(AddressFile_Name(i), '/')) __builtin_trap();
      AddressFile_Load(AddressFile_Name(i));
      if (JoinAddressText[sizeof JoinAddressText - 1] != 0) __builtin_trap();
    }
  }
  return 0;
}
