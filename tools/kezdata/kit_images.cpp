// Images of the demo data: the textures in three formats, the image-dump
// inspector, and the seed corpora of the image loaders.
#include "kit_images.h"

#include <cstdio>
#include <cstring>

#include "image/texlib.h"
#include "kezdata.h"

using Bytes = std::vector<uint8_t>;

// Only the low 16 bits of v are kept, low byte first: 0x1234 becomes 34 12. Higher bits are
// dropped silently, so a picture's width must stay below 65536 wherever a 16-bit field holds it.
static void Le16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
static void Le32(Bytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
static void Be16(Bytes& b, uint32_t v) {
  b.push_back((v >> 8) & 0xFF);
  b.push_back(v & 0xFF);
}
static void Be32(Bytes& b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}
static void Text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// An index past the end of the palette yields black instead of reading out of bounds. The
// coordinates themselves are not checked, so callers must keep x below Width and y below Height.
static KitColour ColourOf(const KitPicture& p, uint32_t x, uint32_t y) {
  uint8_t i = p.Indices[y * p.Width + x];
  return i < p.Palette.size() ? p.Palette[i] : KitColour{0, 0, 0};
}

// The file is sized before anything is written, because the leading header needs the total size
// and the pixel offset. Then follow the info or core header, the colour table and the rows, bottom
// row first.
Bytes Kit_EncodeBmp(const KitPicture& p, int bits, bool core) {
  uint32_t headerSize = core ? 12 : 40;
  // The table has a slot for every value the bit depth can express, whatever the palette's size:
  // 200 colours at 8 bits still give 256 entries, the last 56 black. True colour has no table.
  uint32_t colours = bits == 24 ? 0 : 1u << bits;
  uint32_t entry = core ? 3 : 4;
  // BMP rows are padded to a multiple of four bytes. At 4 bits a row of 13 pixels is 52 bits: (52
  // + 31) / 32 * 4 gives 8 bytes, not 7.
  uint32_t rowBytes = (bits * p.Width + 31) / 32 * 4;
  uint32_t offset = 14 + headerSize + colours * entry;
  Bytes b = {'B', 'M'};
  Le32(b, offset + rowBytes * p.Height);
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, headerSize);
  if (core) {
    Le16(b, p.Width);
    Le16(b, p.Height);
    Le16(b, 1);
    Le16(b, bits);
  } else {
    Le32(b, p.Width);
    Le32(b, p.Height);
    Le16(b, 1);
    Le16(b, bits);
    Le32(b, 0);
    Le32(b, rowBytes * p.Height);
    Le32(b, 2835);
    Le32(b, 2835);
    Le32(b, colours);
    Le32(b, 0);
  }
  // BMP stores blue first. Core entries take three bytes and info entries a fourth zero byte,
  // which must agree with the entry size used for the pixel offset. Palette colours beyond the
  // table are left out.
  for (uint32_t i = 0; i < colours; ++i) {
    KitColour c = i < p.Palette.size() ? p.Palette[i] : KitColour{0, 0, 0};
    b.push_back(c.B);
    b.push_back(c.G);
    b.push_back(c.R);
    if (!core) b.push_back(0);
  }
  // A positive height means bottom-up rows in BMP. The test-then-decrement form runs r from Height
  // - 1 down to 0 without the unsigned counter wrapping, and does nothing for a height of 0.
  for (uint32_t r = p.Height; r-- > 0;) {
    Bytes row(rowBytes, 0);
    for (uint32_t x = 0; x < p.Width; ++x) {
      if (bits == 24) {
        KitColour c = ColourOf(p, x, r);
        row[3 * x] = c.B;
        row[3 * x + 1] = c.G;
        row[3 * x + 2] = c.R;
      } else {
        uint32_t bit = x * bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x 0 shifts by 4 and x 1 by 0.
        // Indices must fit the bit depth, since a larger one would spill into its neighbour's
        // bits.
        row[bit / 8] |= static_cast<uint8_t>(p.Indices[r * p.Width + x] << (8 - bits - bit % 8));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// Samples are written as single bytes, so maxValue has to lie within 1 to 255. The picture's name
// goes into a comment line of the header and must not contain a line break.
Bytes Kit_EncodePpm(const KitPicture& p, uint32_t maxValue) {
  Bytes b;
  Text(b, "P6\n# " + p.Name + "\n" + std::to_string(p.Width) + " " + std::to_string(p.Height) + "\n" +
              std::to_string(maxValue) + "\n");
  for (uint32_t y = 0; y < p.Height; ++y)
    for (uint32_t x = 0; x < p.Width; ++x) {
      KitColour c = ColourOf(p, x, y);
      // Scaling truncates: with a maximum of 127, 255 becomes 127 and 128 becomes 63. With a
      // maximum of 1 only a full 255 survives as 1.
      for (uint8_t v : {c.R, c.G, c.B}) b.push_back(static_cast<uint8_t>(v * maxValue / 255));
    }
  return b;
}

Bytes Kit_EncodePgm(const KitPicture& p) {
  Bytes b;
  // Kit_CorpusPnm cuts this header off by its length, 12 bytes for a 13 by 5 picture, so a change
  // of its text must be made there too.
  Text(b, "P5\n" + std::to_string(p.Width) + " " + std::to_string(p.Height) + "\n255\n");
  for (uint32_t y = 0; y < p.Height; ++y)
    for (uint32_t x = 0; x < p.Width; ++x) b.push_back(ColourOf(p, x, y).R);
  return b;
}

// In this format a set bit is black. Only index 0 sets one and the palette is never consulted, so
// a picture whose black is at another index comes out wrong.
Bytes Kit_EncodePbm(const KitPicture& p) {
  Bytes b;
  Text(b, "P4\n" + std::to_string(p.Width) + " " + std::to_string(p.Height) + "\n");
  for (uint32_t y = 0; y < p.Height; ++y) {
    // Each row starts on a fresh byte: 20 pixels take 3 bytes, with the last 4 bits left zero.
    Bytes row((p.Width + 7) / 8, 0);
    for (uint32_t x = 0; x < p.Width; ++x)
      if (p.Indices[y * p.Width + x] == 0) row[x / 8] |= 0x80 >> (x % 8);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// ByteRun1 of one row: runs of three or more equal bytes repeat, the rest
// are copied.
static Bytes PackRow(const Bytes& in) {
  // As an example, 7 7 7 7 1 2 packs to 253 7 for the run, then 1 1 2 for the two copied bytes.
  Bytes out;
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 3) {
      // A decoder repeats the next byte 257 minus this value times: 254 stands for 3 and 129 for
      // 128. The limit of 128 on a run keeps the value 128, a no-op in ByteRun1, from being
      // written.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i;
    // The copied stretch ends at 128 bytes or where three equal bytes begin; a mere pair stays
    // inside it. The first pass cannot break, as a run of three here was handled above, so the
    // outer loop always advances.
    while (i < in.size() && i - start < 128) {
      if (i + 2 < in.size() && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
      ++i;
    }
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), in.begin() + start, in.begin() + i);
  }
  return out;
}

// The size field counts the payload without the pad byte that keeps chunks at even offsets. A
// 15-byte palette is stored with size 15 but fills 24 bytes, header and pad included. The id must
// have at least four characters.
static Bytes IffChunk(const char* id, const Bytes& payload) {
  Bytes b(id, id + 4);
  Be32(b, static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() & 1) b.push_back(0);
  return b;
}

Bytes Kit_EncodeIlbm(const KitPicture& p, bool compress, uint8_t masking, uint16_t transparentColour) {
  // Finds the smallest number of bitplanes that can number the palette, with at least one: 2
  // colours need 1, 5 need 3 and 200 need 8.
  uint32_t planes = 1;
  while ((1u << planes) < p.Palette.size()) ++planes;
  // The header is a fixed 20 bytes, so the order and width of these writes matter. Masking and the
  // transparent colour are only recorded here; they change nothing in the body, which never gets a
  // mask plane.
  Bytes bmhd;
  Be16(bmhd, p.Width);
  Be16(bmhd, p.Height);
  Be32(bmhd, 0);  // x, y
  bmhd.push_back(static_cast<uint8_t>(planes));
  bmhd.push_back(masking);
  bmhd.push_back(compress ? 1 : 0);
  bmhd.push_back(0);
  Be16(bmhd, transparentColour);
  bmhd.push_back(1);
  bmhd.push_back(1);
  Be16(bmhd, p.Width);
  Be16(bmhd, p.Height);
  Bytes cmap;
  for (const KitColour& c : p.Palette) {
    cmap.push_back(c.R);
    cmap.push_back(c.G);
    cmap.push_back(c.B);
  }
  Bytes body;
  uint32_t planeBytes = (p.Width + 15) / 16 * 2;  // whole 16-bit words
  for (uint32_t y = 0; y < p.Height; ++y) {
    Bytes row;
    // Bit b of each index goes to plane b, lowest first, with the leftmost pixel in the top bit.
    // Index 5 sets its pixel in planes 0 and 2.
    for (uint32_t b = 0; b < planes; ++b) {
      Bytes plane(planeBytes, 0);
      for (uint32_t x = 0; x < p.Width; ++x)
        if (p.Indices[y * p.Width + x] >> b & 1) plane[x / 8] |= 0x80 >> (x % 8);
      row.insert(row.end(), plane.begin(), plane.end());
    }
    Bytes packed = compress ? PackRow(row) : row;
    body.insert(body.end(), packed.begin(), packed.end());
  }
  // The form type is part of the FORM's payload and so of its size. It puts the first inner chunk
  // at offset 12, where Kit_CorpusIlbm starts reading.
  Bytes form = {'I', 'L', 'B', 'M'};
  for (const Bytes& c : {IffChunk("BMHD", bmhd), IffChunk("CMAP", cmap), IffChunk("BODY", body)})
    form.insert(form.end(), c.begin(), c.end());
  return IffChunk("FORM", form);
}

// ---- the demo textures ---------------------------------------------------------

static KitPicture Picture(const std::string& name, uint32_t w, uint32_t h) {
  // All pixels start at index 0 and the palette starts empty, so the caller has to add the
  // colours.
  KitPicture p;
  p.Name = name;
  p.Width = w;
  p.Height = h;
  p.Indices.assign(static_cast<size_t>(w) * h, 0);
  return p;
}

// The names are more than labels: Kit_WriteTextures picks formats by "smoke", "mesh", "floor" and
// "crate", so renaming a picture changes how it is encoded.
std::vector<KitPicture> Kit_DemoPictures() {
  std::vector<KitPicture> all;

  // Bricks: 16 shades of red-brown, mortar lines in grey.
  KitPicture wall = Picture("wall", 64, 64);
  for (int i = 0; i < 15; ++i)
    wall.Palette.push_back({uint8_t(120 + i * 6), uint8_t(50 + i * 3), uint8_t(30 + i * 2)});
  wall.Palette.push_back({150, 150, 140});
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      // Every second course is shifted by 8 pixels, half a brick, so the upright joints alternate.
      uint32_t shift = (y / 8) % 2 ? 8 : 0;
      bool mortar = y % 8 == 7 || (x + shift) % 16 == 15;
      // The remainder by 15 keeps bricks off index 15, the mortar. At x 20, y 9 the shift is 8, so
      // 28 / 16 * 5 + 3 + 0 gives shade 8.
      wall.Indices[y * 64 + x] = mortar ? 15 : uint8_t(((x + shift) / 16 * 5 + y / 8 * 3 + (x * y) % 3) % 15);
    }
  all.push_back(wall);

  // Floor tiles: a checker of two blue-grey ramps, 32 colours.
  KitPicture floor = Picture("floor", 64, 64);
  for (int i = 0; i < 32; ++i) floor.Palette.push_back({uint8_t(40 + i * 4), uint8_t(50 + i * 4), uint8_t(70 + i * 5)});
  // Within a 16-pixel tile the diagonal ramp runs from 0 to 15; odd tiles add 16, so the index
  // stays within the 32 colours.
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      floor.Indices[y * 64 + x] = uint8_t(((x / 16 + y / 16) % 2 ? 16 : 0) + (x % 16 + y % 16) / 2);
  all.push_back(floor);

  // A crate: planks and a diagonal brace, 8 colours.
  KitPicture crate = Picture("crate", 32, 32);
  crate.Palette = {{60, 40, 20}, {90, 60, 30}, {110, 75, 40}, {130, 90, 50},
                   {150, 105, 60}, {170, 120, 70}, {200, 150, 90}, {30, 20, 10}};
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      bool frame = x < 3 || y < 3 || x > 28 || y > 28;
      // Comparing first keeps the unsigned difference from wrapping below zero, which would lose
      // half of the brace.
      bool brace = x > y ? x - y < 3 : y - x < 3;
      crate.Indices[y * 32 + x] = frame ? 7 : brace ? 6 : uint8_t(1 + (y / 6) % 5);
    }
  all.push_back(crate);

  // A grille: index 0 (black) is where the bars leave holes.
  KitPicture grille = Picture("grille", 32, 32);
  grille.Palette = {{0, 0, 0}, {90, 95, 100}, {140, 145, 150}, {200, 205, 210}};
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x)
      grille.Indices[y * 32 + x] = (x % 8 < 2 || y % 8 < 2) ? uint8_t(1 + (x + y) % 3) : 0;
  all.push_back(grille);

  // Smoke: a grey radial ramp.
  KitPicture smoke = Picture("smoke", 32, 32);
  // Each palette entry equals its own index, so the 8-bit indices below are grey levels directly.
  for (int i = 0; i < 256; ++i) smoke.Palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Signed coordinates are needed for the distances left of and above the centre. The centre
      // gets 255, the level falls with the squared distance, and from 256 on it is held at 0
      // instead of wrapping.
      int d2 = (x - 16) * (x - 16) + (y - 16) * (y - 16);
      smoke.Indices[y * 32 + x] = uint8_t(d2 >= 256 ? 0 : 255 - d2);
    }
  all.push_back(smoke);

  // A mesh: black and white.
  KitPicture mesh = Picture("mesh", 20, 12);
  mesh.Palette = {{0, 0, 0}, {255, 255, 255}};
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 20; ++x) mesh.Indices[y * 20 + x] = (x + y) % 3 == 0 ? 0 : 1;
  all.push_back(mesh);
  return all;
}

// Writes graphics/demo/NAME.bmp, .ppm (.pgm, .pbm for grey and black-and-
// white pictures) and .lbm: each picture in every format.
bool Kit_WriteTextures(const std::string& dir) {
  for (const KitPicture& p : Kit_DemoPictures()) {
    std::string base = dir + "/graphics/demo/" + p.Name;
    Bytes bmp, pnm, lbm;
    std::string pnmExt;
    if (p.Name == "smoke") {
      bmp = Kit_EncodeBmp(p, 8);
      pnm = Kit_EncodePgm(p);
      pnmExt = ".pgm";
    } else if (p.Name == "mesh") {
      bmp = Kit_EncodeBmp(p, 1, true);
      pnm = Kit_EncodePbm(p);
      pnmExt = ".pbm";
    } else {
      // Of the pictures that get here, floor is written in true colour and the others, with at
      // most 16 colours, at 4 bits.
      bmp = Kit_EncodeBmp(p, p.Name == "floor" ? 24 : p.Palette.size() <= 16 ? 4 : 8);
      pnm = Kit_EncodePpm(p);
      pnmExt = ".ppm";
    }
    // The crate alone is stored uncompressed, so the set covers both kinds of ILBM body.
    lbm = Kit_EncodeIlbm(p, p.Name != "crate");
    if (!Kit_WriteFile(base + ".bmp", bmp.data(), bmp.size()) ||
        !Kit_WriteFile(base + pnmExt, pnm.data(), pnm.size()) || !Kit_WriteFile(base + ".lbm", lbm.data(), lbm.size()))
      return false;
  }
  return true;
}

// ---- kezdata image-dump FILE OUT.pam -------------------------------------------------

int Kit_ImageDumpCommand(int argc, char** argv) {
  // The count includes the command word itself, with the two paths in argv[1] and argv[2]. Wrong
  // usage returns 2, a failed open, load or write returns 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: kezdata image-dump FILE OUT.pam\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "kezdata: cannot open %s\n", argv[1]);
    return 1;
  }
  QelRegisterAll();
  RenderTexture* t = QelCreateSurface("hf", in, 0);
  std::fclose(in);
  if (!t) {
    std::printf("error %d\n", QelLastError);
    return 1;
  }
  std::string pam = "P7\nWIDTH " + std::to_string(t->Width) + "\nHEIGHT " + std::to_string(t->Height) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  Bytes out(pam.begin(), pam.end());
  // The surface holds four bytes per pixel. They are copied out before the texture is freed, and
  // the cast widens the product before it can overflow an int.
  out.insert(out.end(), t->Pixels, t->Pixels + static_cast<size_t>(t->Width) * t->Height * 4);
  std::printf("%dx%d\n", t->Width, t->Height);
  RenderTexture_FreeInMemory(t);
  return Kit_WriteFile(argv[2], out.data(), out.size()) ? 0 : 1;
}

// ---- seed corpora --------------------------------------------------------------------

static bool WriteSeeds(const std::string& dir, const std::vector<std::pair<std::string, Bytes>>& seeds) {
  for (const auto& s : seeds)
    if (!Kit_WriteFile(dir + "/" + s.first, s.second.data(), s.second.size())) return false;
  return true;
}

// Thirteen pixels fill neither whole bytes at 1 or 4 bits nor a whole 16-bit word, so every row
// needs padding. The colour count must be 1 to 256: zero would divide by zero, and more cannot be
// indexed by a byte.
static KitPicture SmallPicture(size_t colours) {
  KitPicture p = Picture("seed", 13, 5);
  for (size_t i = 0; i < colours; ++i) p.Palette.push_back({uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i)});
  for (size_t i = 0; i < p.Indices.size(); ++i) p.Indices[i] = uint8_t((i * 7 + i / 13) % colours);
  return p;
}

// Pictures of the widths that decide row padding and bit packing.
static std::vector<KitPicture> SeedSizes(size_t colours) {
  std::vector<KitPicture> all;
  // At 1 bit, 9 pixels need a second byte and 17 a third, which ILBM rounds up to 4 bytes per
  // plane.
  for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {9u, 3u}, {17u, 2u}}) {
    KitPicture p = Picture("seed", w, h);
    for (size_t i = 0; i < colours; ++i) p.Palette.push_back({uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i)});
    for (size_t i = 0; i < p.Indices.size(); ++i) p.Indices[i] = uint8_t((i * 5 + 1) % colours);
    all.push_back(p);
  }
  return all;
}

bool Kit_CorpusBmp(const std::string& dir) {
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (int bits : {1, 4, 8, 24})
    for (bool core : {false, true}) {
      KitPicture p = SmallPicture(bits == 1 ? 2 : bits == 4 ? 16 : 200);
      seeds.push_back({"bmp" + std::to_string(bits) + (core ? "core" : "info"), Kit_EncodeBmp(p, bits, core)});
      int n = 0;
      for (const KitPicture& q : SeedSizes(bits == 1 ? 2 : bits == 4 ? 11 : 40))
        seeds.push_back({"bmp" + std::to_string(bits) + (core ? "core" : "info") + "-size" + std::to_string(n++),
                         Kit_EncodeBmp(q, bits, core)});
    }
  for (const KitPicture& p : Kit_DemoPictures()) seeds.push_back({"demo-" + p.Name, Kit_EncodeBmp(p, 8)});
  // This is the 3 by 2 picture at 1 bit with an info header, 70 bytes long. Half of it, 35 bytes,
  // ends inside that header. Adding seeds earlier in the loop would change which file is cut.
  Bytes cut = seeds[2].second;
  cut.resize(cut.size() / 2);
  seeds.push_back({"truncated", cut});
  // A 64-byte info header: the 40-byte one with 24 zero bytes more, the
  // offsets moved to match.
  Bytes wide = Kit_EncodeBmp(SmallPicture(16), 4);
  // Offset 54 is the end of the 14-byte file header plus the 40-byte info header, just before the
  // colour table.
  wide.insert(wide.begin() + 54, 24, 0);
  // Changing the low byte is enough: the offset goes from 118 to 142 with no carry.
  wide[10] = uint8_t(wide[10] + 24);
  wide[14] = 64;
  seeds.push_back({"info64", wide});
  return WriteSeeds(dir, seeds);
}

bool Kit_CorpusPnm(const std::string& dir) {
  KitPicture grey = SmallPicture(256);
  for (KitColour& c : grey.Palette) c.G = c.B = c.R;
  KitPicture bw = SmallPicture(2);
  KitPicture colour = SmallPicture(40);
  Bytes commented;
  std::string header = "P5\n# comment\n13 5\n# another\n255\n";
  commented.assign(header.begin(), header.end());
  Bytes pgm = Kit_EncodePgm(grey);
  // Skips the 12-byte header of the plain PGM so that its pixels follow the commented header.
  commented.insert(commented.end(), pgm.begin() + 12, pgm.end());
  // In the last seed only the blue of colour 0 is 255, so its pixels become 0 0 1 and those of
  // colour 1, with blue 254, all zero.
  std::vector<std::pair<std::string, Bytes>> seeds = {{"pbm", Kit_EncodePbm(bw)},
                                                      {"pgm", pgm},
                                                      {"pgm-comments", commented},
                                                      {"ppm", Kit_EncodePpm(colour)},
                                                      {"ppm-max127", Kit_EncodePpm(colour, 127)},
                                                      {"ppm-max1", Kit_EncodePpm(SmallPicture(2), 1)}};
  int n = 0;
  for (const KitPicture& p : SeedSizes(2)) {
    KitPicture grey = p;
    for (KitColour& c : grey.Palette) c.G = c.B = c.R;
    std::string size = std::to_string(n++);
    seeds.push_back({"pbm-size" + size, Kit_EncodePbm(p)});
    seeds.push_back({"pgm-size" + size, Kit_EncodePgm(grey)});
    seeds.push_back({"ppm-size" + size, Kit_EncodePpm(p)});
  }
  for (const KitPicture& p : Kit_DemoPictures()) seeds.push_back({"demo-" + p.Name, Kit_EncodePpm(p)});
  return WriteSeeds(dir, seeds);
}

bool Kit_CorpusIlbm(const std::string& dir) {
  KitPicture p = SmallPicture(16);
  Bytes plain = Kit_EncodeIlbm(p, false);
  Bytes packed = Kit_EncodeIlbm(p, true);
  // Masking 2 selects a transparent colour, here index 5 of 16. The seed "ilbm-masked-beyond"
  // names index 200 instead, outside the palette.
  Bytes masked = Kit_EncodeIlbm(p, true, 2, 5);
  // A LIST whose PROP holds the header and palette for a FORM of one BODY.
  Bytes prop = {'I', 'L', 'B', 'M'};
  Bytes form = {'I', 'L', 'B', 'M'};
  // Reuse the chunks of the plain file: BMHD and CMAP into the PROP, BODY into the FORM.
  size_t at = 12;
  // Walks BMHD, CMAP and BODY in the order Kit_EncodeIlbm writes them, at offsets 12, 40 and 96.
  // Reordering the encoder's chunks would put the wrong ones into the PROP.
  for (int i = 0; i < 3; ++i) {
    uint32_t len = uint32_t(plain[at + 4]) << 24 | plain[at + 5] << 16 | plain[at + 6] << 8 | plain[at + 7];
    // The step must add the pad byte that the stored length leaves out, or the next header would
    // be read one byte early.
    size_t total = 8 + len + (len & 1);
    Bytes& target = i < 2 ? prop : form;
    target.insert(target.end(), plain.begin() + at, plain.begin() + at + total);
    at += total;
  }
  Bytes list = {'I', 'L', 'B', 'M'};
  for (const Bytes& c : {IffChunk("PROP", prop), IffChunk("FORM", form)}) list.insert(list.end(), c.begin(), c.end());
  Bytes cat = {'I', 'L', 'B', 'M'};
  // The two pictures differ in palette size, plane count and compression, so nothing of the first
  // header fits the second.
  for (const Bytes& c : {plain, Kit_EncodeIlbm(SmallPicture(200), true)}) cat.insert(cat.end(), c.begin(), c.end());
  std::vector<std::pair<std::string, Bytes>> seeds = {{"ilbm", plain},
                                                      {"ilbm-byterun1", packed},
                                                      {"ilbm-masked", masked},
                                                      {"ilbm-masked-beyond", Kit_EncodeIlbm(p, false, 2, 200)},
                                                      {"list-prop", IffChunk("LIST", list)},
                                                      {"cat", IffChunk("CAT ", cat)}};
  // Three palette sizes, four picture sizes and both compressions number the files 0 to 23.
  int n = 0;
  for (size_t colours : {2, 5, 256})
    for (const KitPicture& q : SeedSizes(colours))
      for (bool compress : {false, true})
        seeds.push_back({"ilbm-" + std::to_string(n++), Kit_EncodeIlbm(q, compress)});
  for (const KitPicture& q : Kit_DemoPictures()) seeds.push_back({"demo-" + q.Name, Kit_EncodeIlbm(q, true)});
  return WriteSeeds(dir, seeds);
}
