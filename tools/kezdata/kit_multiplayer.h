#pragma once
// What network games need of the kit: start positions, the custom temple
// and the heads-up font's weapon and species glyphs.
#include <string>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "chunkfile/shapechunks.h"

struct KitCoverage;

// One network start: where a player appears and the point it faces.
struct KitNetworkStart {
  ChunkVector Position;
  ChunkVector FacingPoint;
  std::string Name;
};
// A start (kind-0 generator with the network flag) for every species at
// each place.
void Kit_AddNetworkStarts(Chunk_With_Children* specialObjects, const std::vector<KitNetworkStart>& starts);
// kez_lofs/custom/temple.lof: the temple, offered as a custom level.
bool Kit_WriteCustomTemple(const std::string& dir);
// The weapon glyphs 137..158 and the species glyphs 176 (Ozrak), 177
// (marine) and 178 (Vorrak) into the heads-up font's cells.
void Kit_DrawMultiplayerGlyphs(KitCoverage& c);
// Seeds of the configuration and address readers, written by the
// program's own writers.
bool Kit_CorpusMPConfig(const std::string& dir);
bool Kit_CorpusAddress(const std::string& dir);
// mpconfig/capstone.cfg: the kit's network deathmatch settings.
bool Kit_WriteNetworkConfigs(const std::string& dir);
