// The entry of `kezdata`. The byte commands (pack, unpack, md5) run here,
// in a program linked with the foundation alone, so they start as fast as
// the system's own tools do; every other command needs the game's window,
// sound and movie libraries and runs in kezdata-kit, the program beside
// this one, which takes over the process with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "kezdata.h"

int Kit_PackCommand(int argc, char** argv);
int Kit_UnpackCommand(int argc, char** argv);
int Kit_Md5Command(int argc, char** argv);

static const KezdataCommand ByteCommands[] = {
    {"pack", nullptr, Kit_PackCommand},
    {"unpack", nullptr, Kit_UnpackCommand},
    {"md5", nullptr, Kit_Md5Command},
};

// The kit's path: this program's own folder, then "kezdata-kit".
static std::string KitPath() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "kezdata-kit";  // searched for on PATH
  std::string path(self, size_t(n));
  size_t cut = path.find_last_of('/');
  return path.substr(0, cut == std::string::npos ? 0 : cut + 1) + "kezdata-kit";
}

int main(int argc, char** argv) {
  if (argc >= 2)
    for (const KezdataCommand& c : ByteCommands)
      if (!std::strcmp(argv[1], c.Name)) return c.Run(argc - 1, argv + 1);
  std::string kit = KitPath();
  argv[0] = const_cast<char*>("kezdata");
  if (kit.find('/') == std::string::npos)
    execvp(kit.c_str(), argv);
  else
    execv(kit.c_str(), argv);
  std::fprintf(stderr, "kezdata: cannot run %s: %s\n", kit.c_str(), std::strerror(errno));
  return 127;
}
