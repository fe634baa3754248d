#include "image/iff.h"
#include "image/texlib.h"
#include "platform/mainloop.h"

int main(int argc, char** argv) {
  // Registries the libraries fill before anything is loaded.
  QelRegisterAll();
  int status = KezMain(argc, argv);
  QelTl::FreeLoaderTrie();
  IFF::FreeRegistry();
  return status;
}
