// English texts of the level statistics page.
#include "kezdata.h"

// Fills the caller's table with the statistics page's words under fixed ids, in blocks that abut:
// labels at 1230 to 1251, kind names at 1252 to 1271 and vision modes at 1272 to 1277. The lone
// restart prompt sits at 688. Whatever text an id already holds is overwritten.
void Kit_StatsTexts(std::map<int, std::string>& texts) {
  static const char* const page[] = {
      "LEVEL COMPLETE",        // 1230
      "YOU DIED",              // 1231
      "THIS RUN",              // 1232
      "BEST",                  // 1233
      "TARGET",                // 1234
      "TIME",                  // 1235
      "TIME CLOAKED",          // 1236
      "KILLED",                // 1237
      "HEADS TAKEN",           // 1238
      "BITTEN",                // 1239
      "CORPSES BITTEN",        // 1240
      "AVERAGE SPEED",         // 1241
      "FAVOURITE VISION",      // 1242
      "HEALTH LOST",           // 1243
      "ARMOUR LOST",           // 1244
      "HEAD SHOTS",            // 1245
      "FAVOURITE WEAPON",      // 1246
      "ROUNDS FIRED",          // 1247
      "ACCURACY",              // 1248
      "TIMES SPOTTED",         // 1249
      "FIELD CHARGE USED",     // 1250
      "BONUS MODE UNLOCKED!",  // 1251
  };
  // The index is the id less 1230, so a label inserted mid-list shifts those after it and the
  // bound 22 must grow too.
  for (int i = 0; i < 22; ++i) texts[1230 + i] = page[i];
  static const char* const kinds[10] = {"CLUTCHER", "OZRAK",   "WARDEN",   "QUEEN",    "MEKRAX",
                                        "VORROZRAK", "VORRAK", "MARINE",   "CIVILIAN", "ANDROID"};
  // Kind names before heads, bites and corpse bites (1252..), and before kills (1262..).
  for (int k = 0; k < 10; ++k) {
    texts[1252 + k] = kinds[k];
    // Plurals just add an S: k = 3 puts QUEEN at 1255 and QUEENS at 1265.
    texts[1262 + k] = std::string(kinds[k]) + "S";
  }
  static const char* const modes[6] = {"NORMAL", "OZRAK SENSE", "IMAGE INTENSIFIER", "THERMAL", "ELECTRICAL", "PREY"};
  for (int m = 0; m < 6; ++m) texts[1272 + m] = modes[m];
  texts[688] = "PRESS A KEY TO RESTART";
}
