/*
 * Dispatches the kezdata tool's subcommands. The first argument is looked up in a table that pairs
 * each command word with its help text and handler, and the handler's return value becomes the
 * process's exit status. The same table feeds the usage listing, so a command added there is both
 * runnable and documented. A missing or unknown command prints the usage and exits with 2.
 */
#include <cstdio>
#include <cstring>

#include "kezdata.h"

// The handlers share one signature so that the table can hold them as plain function pointers.
int Kit_MakeCommand(int argc, char** argv);
int Kit_CorpusCommand(int argc, char** argv);
int Kit_ImageDumpCommand(int argc, char** argv);
int Kit_PackCommand(int argc, char** argv);
int Kit_UnpackCommand(int argc, char** argv);
int Kit_Md5Command(int argc, char** argv);
int Kit_FastFilePackCommand(int argc, char** argv);
int Kit_FastFileListCommand(int argc, char** argv);
int Kit_LofDumpCommand(int argc, char** argv);
int Kit_LofResaveCommand(int argc, char** argv);
int Kit_MovieCommand(int argc, char** argv);
int Kit_LevelInfoCommand(int argc, char** argv);
int Kit_TrackCommand(int argc, char** argv);
int Kit_ProfileCommand(int argc, char** argv);
int Kit_HiveCommand(int argc, char** argv);

// The first string is what the user must type; the second is only printed, so a renamed command
// needs both changed. Table order is the order of the usage listing.
static const KezdataCommand Commands[] = {
    {"make", "make DIR             write the demo game-data directory", Kit_MakeCommand},
    {"corpus", "corpus NAME DIR      write the seed corpus of a fuzz target", Kit_CorpusCommand},
    {"image-dump", "image-dump FILE OUT.pam  load an image and write its RGBA pixels", Kit_ImageDumpCommand},
    {"pack", "pack IN OUT          write the packed (ULVCLOF1) image of a file", Kit_PackCommand},
    {"unpack", "unpack IN OUT        write the unpacked bytes of a packed file", Kit_UnpackCommand},
    {"md5", "md5 FILE             print the MD5 digest of a file, as md5sum does", Kit_Md5Command},
    {"ff-pack", "ff-pack OUT FILE...  pack files into a fast-file archive (names as given)", Kit_FastFilePackCommand},
    {"ff-list", "ff-list ARCHIVE      list a fast-file archive: offset length name", Kit_FastFileListCommand},
    {"lof-dump", "lof-dump FILE        print the chunk tree of a LOF file", Kit_LofDumpCommand},
    {"lof-resave", "lof-resave IN OUT    read a LOF file and save it packed", Kit_LofResaveCommand},
    {"level-info", "level-info DIR NAME  copy a level without a window and print its counts and image paths",
     Kit_LevelInfoCommand},
    {"movie", "movie OUT WxH FRAMES [ffv1] [plain] [pcm|pcm64|vorbis|none]  encode a test movie", Kit_MovieCommand},
    {"track", "track OUT CHANNELS SECONDS  encode a music track of sound alone (Ogg Vorbis)", Kit_TrackCommand},
    {"profile", "profile DIR NAME [field=value ...]  write user_profiles/NAME.prf in a game-data directory",
     Kit_ProfileCommand},
    {"hive", "hive DIR [ozraks] [mekrax] [generators] [clutchers] [humans] [vorraks] [vaultvorrak] [missions]  write the hive with only the creatures named",
     Kit_HiveCommand},
};

static void Usage() {
  std::fprintf(stderr, "usage: kezdata COMMAND ...\n");
  for (const KezdataCommand& c : Commands) std::fprintf(stderr, "  kezdata %s\n", c.Usage);
}

int main(int argc, char** argv) {
  // Must come before the lookup: without a command argv[1] is null, which strcmp cannot take.
  if (argc < 2) {
    Usage();
    return 2;
  }
  // The match is exact and case-sensitive. The handler sees its own name as argv[0]: "kezdata md5
  // a.bin" has argc 3, and the handler gets argc 2 with "a.bin" at argv[1].
  for (const KezdataCommand& c : Commands)
    if (!std::strcmp(argv[1], c.Name)) return c.Run(argc - 1, argv + 1);
  std::fprintf(stderr, "kezdata: unknown command '%s'\n", argv[1]);
  Usage();
  return 2;
}
