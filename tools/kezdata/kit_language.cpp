// language.txt: the game's texts by id, English of our own.
#include <cstdio>

#include "frontend/texts.h"
#include "kez/bindings.h"
#include "kez/savegame.h"
#include "kezdata.h"
#include "kit_key_names.h"
#include "kit_levelobjects.h"

namespace {

// The texts the game shows, by id; ids without one are left empty.
const std::pair<int, const char*> GameTexts[] = {
    {1015, "Message"},
    {1017, "Health restored"},
    {1019, "Assault Rifle"},
    {1020, "Auto Gun"},
    {1021, "Flamethrower"},
    {1022, "Rocket Launcher"},
    {1023, "Grenade Launcher"},
    {1024, "Minigun"},
    {1025, "Pistol"},
    {1026, "Silent Launcher"},
    {1027, "Twin Pistols"},
    {1028, "Claws"},
    {1029, "Bite"},
    {1030, "Wrist Blade"},
    {1031, "Field Pistol"},
    {1032, "Speargun"},
    {1033, "Ion Cannon"},
    {1034, "Throwing Disc"},
    {1035, "Medikit"},
    {1036, "Image Intensifier ON"},
    {1037, "Image Intensifier OFF"},
    {1038, "HEALTH"},
    {1039, "ARMOUR"},
    {1040, "Auto Gun: tracking"},
    {1041, "Auto Gun: free fire"},
    {1203, "AMMUNITION"},
    {1204, "RIFLE ROUNDS"},
    {1205, "SHOTGUN SHELLS"},
    {1206, "AUTO GUN ROUNDS"},
    {1207, "FLAME FUEL"},
    {1208, "ROCKETS"},
    {1209, "FRAGMENT GRENADES"},
    {1210, "MINIGUN ROUNDS"},
    {1211, "RIFLE GRENADES"},
    {1212, "PISTOL ROUNDS"},
    {1213, "SILENT ROCKETS"},
    {1214, "PROXIMITY MINES"},
    {1215, "SMOKE GRENADES"},
    {1216, "STUN GRENADES"},
    {1221, "ROUNDS"},
    {1222, "MAGAZINES"},
    {1321, "Press any key to continue, Escape to play again"},
    {SaveText_BadFile, "The saved game could not be loaded"},
    {SaveText_NoSavesLeft, "No saves left"},
    {SaveText_Saved, "Game saved"},
    {SaveText_Loaded, "Game loaded"},
    {SaveText_Refused, "Saving is not possible here"},
    {SaveText_SavesLeftLabel, "Saves left"},
};

}  // namespace

// Writes one line for each id from 1 to LanguageTextCount, with empty quotes where the map has no
// text, so no id is skipped. Map entries outside that range are left out silently. Texts are
// copied as they stand, without escaping.
std::string Kit_LanguageFile(const std::map<int, std::string>& texts) {
  std::string file = "; Nightspire game texts: id, then the text between double quotes.\n";
  // Room for any 32-bit number, the space after it and the terminator.
  char id[16];
  for (int i = 1; i <= LanguageTextCount; i++) {
    const auto it = texts.find(i);
    std::snprintf(id, sizeof id, "%d ", i);
    file += id;
    file += '"';
    if (it != texts.end()) file += it->second;
    file += "\"\n";
  }
  return file;
}

// Collects the texts in a map first, so that ids may come from several sources in any order and
// still be written in sequence.
bool Kit_WriteLanguage(const std::string& dir) {
  std::map<int, std::string> texts;
  // Assigning through the index lets a later entry with the same id replace an earlier one;
  // inserting would keep the first.
  for (const auto& [id, text] : GameTexts) texts[id] = text;
  // The count follows the size of the table. Names that are "" are stored too, clearing any game
  // text under the same id; in the file they look like missing texts.
  for (int k = 0; k < (int)(sizeof kit::KeyNames / sizeof kit::KeyNames[0]); k++)
    texts[KeyBinding::NameTextId(kit::FirstNamedKey + k)] = kit::KeyNames[k];
  Kit_StatsTexts(texts);
  Kit_TempleMissionTexts(texts);
  return Kit_WriteText(dir + "/language.txt", Kit_LanguageFile(texts));
}
