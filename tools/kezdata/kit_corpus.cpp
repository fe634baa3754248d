#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "kezdata.h"
#include "kit_multiplayer.h"

bool Kit_CorpusBmp(const std::string& dir);
bool Kit_CorpusPnm(const std::string& dir);
bool Kit_CorpusIlbm(const std::string& dir);

bool Kit_WriteUnpackCorpus(const std::string& dir);
std::vector<KitFastFileEntry> Kit_DemoGraphicsFiles();

// Archives: the demo one, an empty one, one of empty members and a few broken ones.
static bool WriteFastFileCorpus(const std::string& dir) {
  std::string demo = Kit_BuildFastFile(Kit_DemoGraphicsFiles());
  std::string pastData = demo;
  pastData[20] = (char)0x7F;  // the first entry's offset now lies past the data block
  return Kit_WriteText(dir + "/demo.ffl", demo) && Kit_WriteText(dir + "/empty.ffl", Kit_BuildFastFile({})) &&
         Kit_WriteText(dir + "/one.ffl", Kit_BuildFastFile({{"abc", "xyz"}})) &&
         Kit_WriteText(dir + "/empty_members.ffl", Kit_BuildFastFile({{"a", ""}, {"graphics/b", ""}})) &&
         Kit_WriteText(dir + "/truncated.ffl", demo.substr(0, demo.size() - 5)) &&
         Kit_WriteText(dir + "/header.ffl", demo.substr(0, 13)) && Kit_WriteText(dir + "/past_data.ffl", pastData);
}

bool Kit_WriteLevelCorpus(const std::string& dir);
bool Kit_WriteOzrakModel(const std::string& dir);
bool Kit_WriteHudFiles(const std::string& dir);
bool Kit_WriteSaveGameCorpus(const std::string& dir);
bool Kit_CorpusWav(const std::string& dir);
bool Kit_CorpusPreload(const std::string& dir);
bool Kit_WriteMovieCorpus(const std::string& dir);
bool Kit_CorpusCdTracks(const std::string& dir);
bool Kit_CorpusVoiceBank(const std::string& dir);
bool Kit_WriteProfileCorpus(const std::string& dir);
bool Kit_WriteSaveHeaderCorpus(const std::string& dir);
bool Kit_CorpusSessionDatagram(const std::string& dir);
bool Kit_CorpusDiscovery(const std::string& dir);
bool Kit_CorpusRelayClient(const std::string& dir);
bool Kit_CorpusRelayServer(const std::string& dir);
bool Kit_CorpusMessageBlock(const std::string& dir);

static void PutWord(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

static std::string RawChunk(const std::string& id8, const std::string& payload) {
  std::string s = id8;
  PutWord(s, uint32_t(12 + payload.size()));
  return s + payload;
}

// One small file for every registered chunk class, so that each reader has
// a seed of its own: the chunk (inside its required parent) with a payload
// of zeros and one of small numbers.
static bool WriteRegistrySeeds(const std::string& dir) {
  RegisterAllChunkCreators();
  int n = 0;
  for (uint32_t b = 0; b < ChunkRegistry->BucketCount(); ++b)
    for (auto* node = ChunkRegistry->Chain(b); node; node = node->next) {
      const LofRegEntry& e = node->value;
      std::string id, parent;
      PutWord(id, e.id_lo);
      PutWord(id, e.id_hi);
      PutWord(parent, e.parent_lo);
      PutWord(parent, e.parent_hi);
      std::string small;
      for (uint32_t v : {1u, 2u, 1u, 0u, 4u, 1u, 0u, 2u, 1u, 1u, 0u, 3u, 1u, 0u, 0u, 1u}) PutWord(small, v);
      for (const std::string& payload : {std::string(64, '\0'), small}) {
        std::string chunk = RawChunk(id, payload);
        if (e.parent_lo || e.parent_hi) chunk = RawChunk(parent, chunk);
        std::string file = "ULVINFF2";
        PutWord(file, uint32_t(12 + chunk.size()));
        if (!Kit_WriteText(dir + "/chunk_" + std::to_string(n++) + ".lof", file + chunk)) return false;
      }
    }
  return true;
}

// The plain image of a packed LOF file (mutations of a plain image reach
// the chunk readers; most of a packed one's only reach the unpacker).
static bool WritePlainCopy(const std::string& packed, const std::string& plain) {
  KitInputFile in;
  if (!in.Open(packed)) return false;
  File_Chunk file(in.Data(), in.Size());
  char* image = file.error_code == 0 ? file.MakeBuffer() : nullptr;
  bool ok = image && Kit_WriteFile(plain, image, size_t(file.chunk_size));
  delete[] image;
  return ok;
}

// The sample tree, the demo level, the model and display files the kit
// makes, and a seed for every chunk class.
static bool WriteLofCorpus(const std::string& dir) {
  return Kit_WriteLofCorpus(dir) && Kit_WriteLevelCorpus(dir) && Kit_WriteOzrakModel(dir) &&
         WritePlainCopy(dir + "/kez_huds/ozrak.lof", dir + "/ozrak_plain.lof") && Kit_WriteHudFiles(dir) &&
         WriteRegistrySeeds(dir);
}

// Module maps for the visibility fuzz target, in its byte layout (see
// fuzz/vislist_fuzz.cpp): the temple with its door shut and open, a list
// that branches back on itself, an empty map, two maps, and the temple of a
// network game with players and creatures in it.
static bool WriteVislistCorpus(const std::string& dir) {
  auto temple = [](uint8_t doorFlags) {
    return std::string{0, 5, 0, char(doorFlags), 0x40, 0x40, 0,
                       // entrance: hall, door (branch to the yard), shrine, yard
                       4, 0, 2, 0, 0, 1, 1, 1, 3, 0, 3, 2, 0, 0, 4, 3, 0,
                       char(255), 1, 0, 0, 5, 0, char(255), 0,
                       0, 0, 0, 0, 0, 2};
  };
  const std::string cyclic{0, 2, 0, 0, 2, 0, 1, 0, 0, 1, 1, 1, 0, char(255), 0, 0};
  // A network game with creatures: remote players, creatures, other ghosts
  // and an object keeping its room active.
  const std::string players{3, 8, 0, 3, 1, 2, 2, 1, 3, 0, 4, 0, 0, 9, 1, 4, 0, 1};
  const std::string twoMaps{1, 2, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return Kit_WriteText(dir + "/temple_shut.bin", temple(0)) &&
         Kit_WriteText(dir + "/temple_open.bin", temple(4)) && Kit_WriteText(dir + "/cyclic.bin", cyclic) &&
         Kit_WriteText(dir + "/empty.bin", std::string(2, '\0')) && Kit_WriteText(dir + "/two_maps.bin", twoMaps) &&
         Kit_WriteText(dir + "/temple_players.bin", temple(0) + players);
}

// Light-element save blocks (type 16): two records, a full table's worth
// and a bit, a size one short, a count of 0 and a count whose 32-bit size
// wraps round to the bytes present.
static bool WriteLightElementsCorpus(const std::string& dir) {
  auto block = [](int32_t count, int32_t sizeWord, int records) {
    std::string b;
    auto word = [&b](int32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(char((uint32_t)v >> (8 * i)));
    };
    word(16), word(sizeWord), word(count);
    for (int r = 0; r < records; ++r) {
      word(r % 9 + 1);  // kind
      for (int w = 0; w < 15; ++w) word(r * 100 + w);
      word(65536 - r);
    }
    return b;
  };
  auto size = [](int64_t records) { return int32_t(12 + 68 * records); };
  return Kit_WriteText(dir + "/two.bin", block(2, size(2), 2)) &&
         Kit_WriteText(dir + "/many.bin", block(501, size(501), 501)) &&
         Kit_WriteText(dir + "/short.bin", block(2, size(2) - 1, 2)) &&
         Kit_WriteText(dir + "/none.bin", block(0, 12, 0)) &&
         Kit_WriteText(dir + "/wrapping.bin", block(0x40000001, size(1), 1)) &&
         Kit_WriteText(dir + "/pair.bin", block(1, size(1), 1) + block(1, size(1), 1));
}

// Effect save blocks 12 (particles), 14 (trail segments) and 15 (explosion
// slots), good and spoilt, alone and in runs.
static bool WriteDecalRingCorpus(const std::string& dir);

static bool WriteEffectBlocksCorpus(const std::string& dir) {
  auto word = [](std::string& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char((uint32_t)v >> (8 * i)));
  };
  auto particles = [&](int32_t count, int32_t sizeWord, int records, int32_t kind) {
    std::string b;
    word(b, 12), word(b, sizeWord), word(b, count), word(b, 0);
    for (int r = 0; r < records; ++r) {
      word(b, 1), word(b, kind < 0 ? r % 39 : kind), word(b, 65536 - r);
      for (int w = 0; w < 9; ++w) word(b, r * 10 + w - 40);
      word(b, int32_t(0x80FF8040)), word(b, 50 + r);
    }
    return b;
  };
  auto trails = [&](int32_t count, int32_t sizeWord, int records) {
    std::string b;
    word(b, 14), word(b, sizeWord), word(b, count);
    for (int r = 0; r < records; ++r) {
      for (int w = 0; w < 12; ++w) word(b, (w % 3 == 0 ? 65536 : r * 7 + w));
      word(b, 127 << 16), word(b, (100 - r) << 16);
    }
    return b;
  };
  auto explosions = [&](int32_t count, int32_t sizeWord, int records, int32_t timer, int32_t moving) {
    std::string b;
    word(b, 15), word(b, sizeWord), word(b, count);
    for (int r = 0; r < records; ++r) {
      for (int w = 0; w < 146 * 3; ++w) word(b, w * 3 - 500);
      for (int w = 0; w < 146 * 3; ++w) word(b, (w % 3 == 1) ? -65536 : 0);
      for (int w = 0; w < 146; ++w) word(b, (w * 37) & 4095);
      for (int w = 0; w < 146; ++w) word(b, w & 1);
      word(b, 1), word(b, moving), word(b, timer), word(b, r & 1);
    }
    return b;
  };
  auto p = [](int64_t n) { return int32_t(16 + 56 * n); };
  auto t = [](int64_t n) { return int32_t(12 + 56 * n); };
  auto e = [](int64_t n) { return int32_t(12 + 4688 * n); };
  return Kit_WriteText(dir + "/particles.bin", particles(39, p(39), 39, -1)) &&
         Kit_WriteText(dir + "/particles_kind39.bin", particles(2, p(2), 2, 39)) &&
         Kit_WriteText(dir + "/particles_short.bin", particles(2, p(2) - 1, 2, 5)) &&
         Kit_WriteText(dir + "/particles_wrapping.bin", particles(0x7FFFFFFF, p(0x7FFFFFFF), 1, 0)) &&
         Kit_WriteText(dir + "/trails.bin", trails(3, t(3), 3)) &&
         Kit_WriteText(dir + "/trails_none.bin", trails(0, t(0), 0)) &&
         Kit_WriteText(dir + "/explosions.bin", explosions(2, e(2), 2, 0x8000, 146)) &&
         Kit_WriteText(dir + "/explosions_timer.bin", explosions(1, e(1), 1, 0x10000, 146)) &&
         Kit_WriteText(dir + "/explosions_moving.bin", explosions(1, e(1), 1, 0x4000, 147)) &&
         Kit_WriteText(dir + "/run.bin", particles(3, p(3), 3, 9) + trails(1, t(1), 1) +
                                              explosions(1, e(1), 1, 0xFFFF, 100)) &&
         WriteDecalRingCorpus(dir);
}

// Little-endian words of the save blocks.
static void Word(std::string& b, int32_t v) { PutWord(b, (uint32_t)v); }

static std::string SaveBlock(int32_t type, const std::string& body) {
  std::string b;
  Word(b, type);
  Word(b, int32_t(8 + body.size()));
  return b + body;
}

// Model blocks for the in-memory model of fuzz/model_blocks_fuzz.cpp (file
// "fuzz", hierarchy "model", sections 0..3): a whole model with a delta,
// decals and a tween; a severed piece; gaps and extra sections; and the
// malformed forms the loaders refuse.
static bool WriteModelBlocksCorpus(const std::string& dir) {
  auto controller = [](int32_t fixed, int32_t id, const std::string& names) {
    std::string b;
    Word(b, fixed);
    for (int32_t v : {65536, 65536, 5, 0, 1000, 3, 1, 2, 3, 0, -1, -1, 65536, 0, 0x5}) Word(b, v);
    Word(b, id);
    return SaveBlock(5, b + names);
  };
  const std::string names = std::string("model") + '\0' + "fuzz" + '\0';
  auto delta = [](const std::string& name) {
    std::string b;
    for (int32_t v : {300, 200, 5, 0, 65536, 65536, 0x7}) Word(b, v);
    return SaveBlock(9, b + name);
  };
  auto section = [](int32_t id, int32_t flags) {
    std::string b;
    Word(b, id);
    for (int i = 0; i < 27; ++i) Word(b, i * 7 - 50);
    for (int32_t v : {10 << 16, 5 << 16, 0, 1, 0, -1, 0, 0, flags, 5, 32768, 0}) Word(b, v);
    return SaveBlock(6, b);
  };
  auto decals = [](int32_t count, int32_t next, int32_t kind) {
    std::string b;
    Word(b, count);
    Word(b, next);
    for (int32_t d = 0; d < count; ++d) {
      Word(b, kind);
      for (int i = 0; i < 15; ++i) Word(b, d * 15 + i);
    }
    return SaveBlock(7, b);
  };
  auto tween = [](int32_t size) {
    std::string b;
    for (int i = 0; i < (size - 8) / 4; ++i) Word(b, i == 9 ? 65536 : i);
    return SaveBlock(8, b);
  };
  const std::string whole = controller(76, 0, names) + delta(std::string("aim") + '\0') + section(0, 1) +
                            section(1, 0) + decals(2, 2, 3) + section(2, 0) + tween(92) + section(3, 0);
  return Kit_WriteText(dir + "/whole.bin", whole) &&
         Kit_WriteText(dir + "/piece.bin", controller(76, 1, names) + section(1, 2) + section(2, 0)) &&
         Kit_WriteText(dir + "/gaps.bin", controller(76, 0, names) + section(0, 1) + section(2, 0) + section(9, 0)) &&
         Kit_WriteText(dir + "/cut_off.bin", controller(76, 0, names) + section(0, 1) + section(1, 0xC) + section(3, 0)) &&
         Kit_WriteText(dir + "/fixed_75.bin", controller(75, 0, names) + section(0, 1)) &&
         Kit_WriteText(dir + "/unterminated.bin", controller(76, 0, "model")) &&
         Kit_WriteText(dir + "/bad_decals.bin", controller(76, 0, names) + section(0, 1) + decals(17, 0, 3) +
                                                    section(1, 0) + decals(1, 16, 3) + section(2, 0) + decals(1, 0, 10)) &&
         Kit_WriteText(dir + "/bad_tween.bin", controller(76, 0, names) + section(0, 1) + tween(88)) &&
         Kit_WriteText(dir + "/short_delta.bin", controller(76, 0, names) + delta("aim") + section(0, 1));
}

// Decal ring blocks (type 13): two records, one of kind 10 and one in a
// room the level lacks, a size one short and a count whose 32-bit size
// wraps round to the bytes present.
static bool WriteDecalRingCorpus(const std::string& dir) {
  auto ring = [](int32_t count, int32_t sizeWord, const std::vector<std::pair<int32_t, int32_t>>& records) {
    std::string b;
    Word(b, count);
    for (const auto& [kind, module] : records) {
      Word(b, kind);
      for (int i = 0; i < 27; ++i) Word(b, i * 100);
      Word(b, module);
      for (int32_t v : {20, 200, 0}) Word(b, v);
    }
    std::string block;
    Word(block, 13);
    Word(block, sizeWord);
    return block + b;
  };
  auto size = [](int64_t n) { return int32_t(12 + 128 * n); };
  return Kit_WriteText(dir + "/decals.bin", ring(2, size(2), {{1, 0}, {5, 3}})) &&
         Kit_WriteText(dir + "/bad_records.bin", ring(2, size(2), {{10, 0}, {2, 99}})) &&
         Kit_WriteText(dir + "/short.bin", ring(2, size(2) - 1, {{1, 0}, {2, 1}})) &&
         Kit_WriteText(dir + "/wrapping.bin", ring(0x2000001, size(1), {{1, 0}}));
}

// The player's save block (fuzz/player_block_fuzz.cpp), built field by field:
// the marine's slots, the grenade store and a box-shaped body, followed by
// its four empty sound blocks; the same with a value out of range, a size
// one short, a model block after it, and a block cut short.
static bool WritePlayerBlockCorpus(const std::string& dir) {
  auto block = [](int32_t size, int32_t shape, int32_t current) {
    std::string b;
    for (int32_t v : {2, size, 1}) Word(b, v);
    b += std::string("PLAYER0\0", 8);
    Word(b, 0);
    const int32_t weapons[11] = {0, 2, 3, 5, 6, 7, 23, 22, 24, -1, 21};
    for (int32_t id : weapons) {
      std::string slot;
      for (int32_t v : {id, id == 0 ? 7 : 0, 0, 99 << 16, 5 << 16}) Word(slot, v);
      slot += std::string("\x04\0\0\0", 4);
      slot.resize(152, '\0');
      Word(slot, id == 0 || id == 21 ? 1 : 0);
      slot.resize(160, '\0');
      b += slot;
    }
    for (int32_t v : {current, 12, 0, 100 << 16, 100 << 16, 20 << 16, 0, 0, 0, 0, 0, 0, 0x201, 0, 0, 30 << 16, 0, 0, 0,
                      65536, 65536, 65536, 3, 0, 0, 0, 0})
      Word(b, v);
    b.append(12 + 12 + 36, '\0');  // the HUD weapon's place
    for (int32_t v : {2, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}) Word(b, v);
    std::string body;
    for (int32_t v : {0, 1024, 0}) Word(body, v);
    for (int32_t v : {65536, 0, 0, 0, 65536, 0, 0, 0, 65536}) Word(body, v);
    body.append(12 + 36, '\0');
    for (int32_t v : {100, -200, 300}) Word(body, v);
    body.append(168 - body.size(), '\0');
    body.append(8, '\0');  // the contact list
    for (int32_t v : {0, 65536, 0, 0, 0, 0, 160, shape, 0, 0x1B, 450, 0}) Word(body, v);
    body.resize(336, '\0');
    b += body;
    for (int32_t v : {100, 100 << 16, 20 << 16, 0, 0x20, 0}) Word(b, v);
    return b;
  };
  std::string sounds;
  for (int i = 0; i < 4; ++i) sounds += SaveBlock(19, "");
  std::string model;
  Word(model, 76);
  for (int32_t v : {65536, 65536, 5, 0, 1000, 3, 1, 2, 3, 0, -1, -1, 65536, 0, 0x5, 0}) Word(model, v);
  model = SaveBlock(5, model + "hud" + '\0' + "hud" + '\0');
  const std::string good = block(2360, 3, 0);
  return Kit_WriteText(dir + "/player.bin", good + sounds) &&
         Kit_WriteText(dir + "/model_after.bin", good + model + sounds) &&
         Kit_WriteText(dir + "/shape_5.bin", block(2360, 5, 0) + sounds) &&
         Kit_WriteText(dir + "/slot_11.bin", block(2360, 3, 11) + sounds) &&
         Kit_WriteText(dir + "/size_2359.bin", block(2359, 3, 0) + sounds) &&
         Kit_WriteText(dir + "/cut.bin", good.substr(0, 2100));
}

// Batch files (fuzz/batch_file_fuzz.cpp): binding lines of every form, a
// comment, a long line, carriage returns and no final newline; variable
// lines with huge, signed, dotted and malformed numbers; a line for every
// game command and variable; expansions defined, listed and removed; and
// typed lines with the control bytes the target reads as editing keys.
static bool WriteBatchFileCorpus(const std::string& dir) {
  return Kit_WriteText(dir + "/config.cfg", "#This file generated by KEZ\nBIND F2 UNBIND F3\nbind f3 unbind-all\n") &&
         Kit_WriteText(dir + "/mixed.cfg", "bind F10 x\r\nBIND F1X Y\r\n# no\nLISTBIND\nunbind f1\nGOD\nbind w") &&
         Kit_WriteText(dir + "/long.cfg", "BIND SPACE " + std::string(400, 'z') + "\n\n\nUNBIND-ALL") &&
         Kit_WriteText(dir + "/numbers.cfg",
                       "TIMESCALE 40000\nTIMESCALE -99999999999999999999\nTIMESCALE 1.0E30\nTIMESCALE -.5\n"
                       "TIMESCALE 0X1.8\nTIMESCALE 1.5E-45\nTIMESCALE 3.4028236E38\nTIMESCALE 1.E99999999999\n"
                       "SKY_RED 99999999999\nSKY_RED -2147483649\nSKY_RED 12.9\nSKY_RED +-7\nSKY_RED ..5\n"
                       "SKY_RED 1E5\nSKY_RED  \nTIME 2\nEXPV 1\nEXPV\nLISTVAR\nLISTCMD\nNOSUCHWORD 5\n") &&
         Kit_WriteText(dir + "/variables.cfg",
                       "TIMESCALE 0.5\nLEANSCALE 11\nWIREFRAMEMODE 2\nDOPPLERSHIFT 0\nSKY_RED 10\nSKY_GREEN 300\n"
                       "SKY_BLUE -4\nMOTIONTRACKERSPEED 2.5\nMOTIONTRACKERVOLUME 0.25\nEXTRAPOLATE_MOVEMENT 0\n"
                       "CROUCHMODE 1\nAUTOWEAPONCHANGE 0\nDOPPLERSHIFT\nEXTRAPOLATE\nMOTION 3\n") &&
         Kit_WriteText(dir + "/commands.cfg",
                       "GIVEALLWEAPONS\nSHOWFPS\nSHOWPOLYCOUNT\nLIGHT\nGIMME_CHARGE\nOZRAKBOT\nMARINEBOT 3\n"
                       "VORROBOT -2\nVORROZRAKBOT\nWARDENBOT\nMEKRAX\nVERSION\nSAY  HELLO THERE\nSAY_SPECIES X\n"
                       "CDSTOP\nCDPLAY 99999\nCDPLAYLOOP -1\nCDVOLUME 128\nCDVOLUME 0\nID_PLAYER\nSHOW_SCORE\n"
                       "DETAIL_LEVEL_MAX\nDETAIL_LEVEL_MIN\nSCREENSHOT\nQUICKSAVE\nQUICKLOAD\nSAVE 8\nSAVE 9\nLOAD\n"
                       "LOAD 1\nSAVESLEFT\nSAY\n") &&
         Kit_WriteText(dir + "/expansions.cfg",
                       "EXP+ GG GIVEALLWEAPONS\nexp+ A B C\nEXP+ A\nEXP+   SB   SAY_SPECIES  \nLISTEXP\n"
                       "EXP- GIVEALLWEAPONS\nEXP- GG GG SB\nEXP- \nEXP+ X Y\n") &&
         Kit_WriteText(dir + "/typed.cfg", std::string("EXP+ GG SAY\nEXPV 1\nGG HI\rLIS\t\t\x07\x08\x01\x03\x02\x0b") +
                                               std::string(300, 'q') + "\x05\x05Z\x04\x06\r");
}

// Seed corpora of the fuzz targets, by target name.
static const KitCorpus Corpora[] = {
    {"ffarchive", WriteFastFileCorpus},
    {"bmp", Kit_CorpusBmp},
    {"pnm", Kit_CorpusPnm},
    {"ilbm", Kit_CorpusIlbm},
    {"unpack", Kit_WriteUnpackCorpus},
    {"lof", WriteLofCorpus},
    {"vislist", WriteVislistCorpus},
    {"savegame", Kit_WriteSaveGameCorpus},
    {"wav", Kit_CorpusWav},
    {"preload", Kit_CorpusPreload},
    {"movie", Kit_WriteMovieCorpus},
    {"cdtracks", Kit_CorpusCdTracks},
    {"voicebank", Kit_CorpusVoiceBank},
    {"lightelements", WriteLightElementsCorpus},
    {"effect_blocks", WriteEffectBlocksCorpus},
    {"levelcopy", Kit_WriteLevelCorpus},
    {"model_blocks", WriteModelBlocksCorpus},
    {"player_block", WritePlayerBlockCorpus},
    {"batch_file", WriteBatchFileCorpus},
    {"profile", Kit_WriteProfileCorpus},
    {"saveheader", Kit_WriteSaveHeaderCorpus},
    {"language", Kit_WriteLanguageCorpus},
    {"credits", Kit_WriteCreditsCorpus},
    {"session_datagram", Kit_CorpusSessionDatagram},
    {"discovery", Kit_CorpusDiscovery},
    {"relay_client", Kit_CorpusRelayClient},
    {"relay_server", Kit_CorpusRelayServer},
    {"message_block", Kit_CorpusMessageBlock},
    {"mpconfig", Kit_CorpusMPConfig},
    {"address", Kit_CorpusAddress},
};

int Kit_CorpusCommand(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kezdata corpus NAME DIR\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[2], ec);
  for (const KitCorpus& c : Corpora)
    if (c.Name && !std::strcmp(c.Name, argv[1])) return c.Write(argv[2]) ? 0 : 1;
  std::fprintf(stderr, "kezdata: no corpus named '%s'\n", argv[1]);
  return 1;
}
