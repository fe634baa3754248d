#pragma once
// A language file of the given texts (ids 1..1353, "" for the rest) written
// into a game-data folder and loaded, for tests that show texts.
#include <map>
#include <string>

#include "frontend/texts.h"
#include "test_support.h"

namespace kez_test {

inline std::string LanguageFileBytes(const std::map<int, std::string>& texts, int count = LanguageTextCount) {
  std::string file;
  for (int id = 1; id <= count; id++) {
    const auto it = texts.find(id);
    file += std::to_string(id) + " \"" + (it == texts.end() ? "" : it->second) + "\"\n";
  }
  return file;
}

// Writes dir/language.txt and loads it; false when the load failed.
inline bool LoadLanguageTexts(const TempDir& dir, const std::map<int, std::string>& texts) {
  WriteFile(dir / "language.txt", LanguageFileBytes(texts));
  return Texts_LoadLanguageFile() != 0;
}

}  // namespace kez_test
