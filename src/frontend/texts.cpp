#include "frontend/texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/option_texts.h"
#include "win95/gamefiles.h"
#include "win95/huffman.h"
#include "win95/mem.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

namespace {

const char* const LanguageFileName = "language.txt";
const char EmptyText[] = "";

// Entry 0 is never set; unset entries are null and read as the empty text.
const char* TextTable[LanguageTextCount + 1];
// The language file's bytes, kept for the life of the program: the texts
// point into it. Unpacked buffers come from malloc, plain ones from
// LoadFileToMemory.
char* LanguageBuffer;
bool LanguageBufferMalloced;

void ReleaseBuffer() {
  if (!LanguageBuffer) return;
  if (LanguageBufferMalloced)
    std::free(LanguageBuffer);
  else
    FreeLoadedFile(LanguageFileName, LanguageBuffer);
  LanguageBuffer = nullptr;
}

// Cuts the texts out of the buffer in place. The scan never passes the
// buffer's end: an end met before an opening quote stops loading like the
// at sign, and a text left open at the end runs to the end.
void ScanTexts(char* data, size_t length) {
  StringTable_Add(EmptyText);
  size_t at = 0;
  for (int id = 1; id <= LanguageTextCount; id++) {
    while (at < length && data[at] != '"' && data[at] != '@') at++;
    if (at >= length || data[at] == '@') {
      Log_Printf("LANG: %s has only %d of %d strings; the rest show blank", LanguageFileName, id - 1,
                 LanguageTextCount);
      for (int rest = id; rest <= LanguageTextCount; rest++) TextTable[rest] = EmptyText;
      return;
    }
    char* text = data + ++at;
    while (at < length && data[at] != '"') at++;
    // The file block carries a zero past its data, so an open last text ends there.
    if (at < length) data[at++] = '\0';
    TextTable[id] = text;
    StringTable_Add(text);
  }
}

}  // namespace

// Takes over a buffer that carries a zero byte past its length (as
// LoadFileToMemory gives), unpacking it first when it is packed.
static int TakeLanguageBuffer(char* data, size_t length) {
  bool malloced = false;
  if (Huffman_IsPacked(data, length)) {
    size_t plain = 0;
    uint8_t* unpacked = HuffmanUnpackBuffer(data, length, &plain);
    FreeLoadedFile(LanguageFileName, data);
    // The unpacked buffer carries spare zero bytes past its length.
    if (!unpacked) return 0;
    data = reinterpret_cast<char*>(unpacked);
    length = plain;
    malloced = true;
  }
  Texts_Reset();
  LanguageBuffer = data;
  LanguageBufferMalloced = malloced;
  ScanTexts(data, length);
  return 1;
}

int Texts_LoadLanguageFile() {
  size_t length = 0;
  char* data = static_cast<char*>(LoadFileToMemory(LanguageFileName, &length));
  if (!data || length == 0) {
    FreeLoadedFile(LanguageFileName, data);
    return 0;
  }
  return TakeLanguageBuffer(data, length);
}

int Texts_LoadLanguageBytes(const void* bytes, size_t size) {
  if (!bytes || size == 0) return 0;
  // Laid out as a loaded file is: the bytes, then one zero.
  char* data = static_cast<char*>(AllocMem(size + 1));
  if (!data) return 0;
  std::memcpy(data, bytes, size);
  return TakeLanguageBuffer(data, size);
}

void InitTextStrings() {
  if (!Texts_LoadLanguageFile()) {
    std::fprintf(stderr, "ERROR: unable to load %s language text file\n", LanguageFileName);
    std::exit(1);
  }
}

void Texts_Reset() {
  for (const char*& t : TextTable) t = nullptr;
  ReleaseBuffer();
  StringTable_Reset();
}

const char* Text_Get(int id) {
  if (id >= 1356 && id <= 1635) return OptionText_Get(id);
  switch (id) {
    case 1347: return "Vintage 2000";
    case 547: return "Enter Game Code or IP Address";
    case 548: return "Join an internet game by its 5-character code, or any game by the host's IP address.";
    case 549: return "Code or IP Address";
    case 679:
      return "Type the 5-character code of an internet game (needs a Relay Server, set on the Multiplayer page), or "
             "the host's IP address.";
    default: break;
  }
  if (id >= 1 && id <= LanguageTextCount && TextTable[id]) return TextTable[id];
  return EmptyText;
}
