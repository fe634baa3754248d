#pragma once
// Byte builders for image files, written from the formats' own layouts and
// independent of the readers under test.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/texlib.h"

namespace image_test {

using Bytes = std::vector<uint8_t>;

inline void Put16LE(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void Put32LE(Bytes& b, uint32_t v) {
  Put16LE(b, v & 0xFFFF);
  Put16LE(b, v >> 16);
}
inline void Put16BE(Bytes& b, uint32_t v) {
  b.push_back((v >> 8) & 0xFF);
  b.push_back(v & 0xFF);
}
inline void Put32BE(Bytes& b, uint32_t v) {
  Put16BE(b, v >> 16);
  Put16BE(b, v & 0xFFFF);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Append(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

struct Rgb {
  uint8_t R, G, B;
  bool operator==(const Rgb&) const = default;
};

// A BMP file. Palettised images take one index per pixel; 24-bit images
// take R, G, B triples. Rows are given top first and stored bottom first.
struct BmpLayout {
  uint32_t HeaderSize = 40;  // 12, 40 or 64 (or anything, for refusals)
  uint16_t Bits = 8;
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Planes = 1;
  uint32_t Compression = 0;
  uint32_t ColourCount = 0;  // written into the info header
  std::vector<Rgb> Palette;  // table entries written
  uint32_t ExtraGap = 0;     // bytes between the table and the pixels
  std::vector<uint32_t> Pixels;  // indices, or 0xRRGGBB for 24-bit
};

inline uint32_t BmpRowBytes(uint32_t bits, uint32_t width) { return ((bits * width + 31) / 32) * 4; }

inline Bytes MakeBmp(const BmpLayout& s) {
  uint32_t entry = s.HeaderSize == 12 ? 3 : 4;
  uint32_t tableBytes = static_cast<uint32_t>(s.Palette.size()) * entry;
  uint32_t offset = 14 + s.HeaderSize + tableBytes + s.ExtraGap;
  uint32_t absHeight = s.Height < 0 ? -s.Height : s.Height;
  uint32_t rowBytes = BmpRowBytes(s.Bits, static_cast<uint32_t>(s.Width));
  Bytes b = {'B', 'M'};
  Put32LE(b, offset + rowBytes * absHeight);
  Put32LE(b, 0);
  Put32LE(b, offset);
  Put32LE(b, s.HeaderSize);
  if (s.HeaderSize == 12) {
    Put16LE(b, static_cast<uint32_t>(s.Width));
    Put16LE(b, static_cast<uint32_t>(s.Height));
    Put16LE(b, s.Planes);
    Put16LE(b, s.Bits);
  } else {
    Put32LE(b, static_cast<uint32_t>(s.Width));
    Put32LE(b, static_cast<uint32_t>(s.Height));
    Put16LE(b, s.Planes);
    Put16LE(b, s.Bits);
    Put32LE(b, s.Compression);
    Put32LE(b, rowBytes * absHeight);
    Put32LE(b, 2835);
    Put32LE(b, 2835);
    Put32LE(b, s.ColourCount);
    Put32LE(b, 0);
    for (uint32_t i = 40; i < s.HeaderSize; ++i) b.push_back(0);
  }
  for (const Rgb& c : s.Palette) {
    b.push_back(c.B);
    b.push_back(c.G);
    b.push_back(c.R);
    if (entry == 4) b.push_back(0);
  }
  for (uint32_t i = 0; i < s.ExtraGap; ++i) b.push_back(0xEE);
  for (uint32_t r = 0; r < absHeight; ++r) {
    uint32_t srcRow = s.Height < 0 ? r : absHeight - 1 - r;
    Bytes row(rowBytes, 0);
    for (int32_t x = 0; x < s.Width; ++x) {
      uint32_t v = s.Pixels.empty() ? 0 : s.Pixels[srcRow * s.Width + x];
      if (s.Bits == 24) {
        row[3 * x] = v & 0xFF;
        row[3 * x + 1] = (v >> 8) & 0xFF;
        row[3 * x + 2] = (v >> 16) & 0xFF;
      } else if (s.Bits <= 8) {
        uint32_t bit = x * s.Bits;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - s.Bits - bit % 8));
      }
    }
    Append(b, row);
  }
  return b;
}

// IFF: a chunk with its big-endian length and pad byte.
inline Bytes Chunk(const char* id, const Bytes& payload) {
  Bytes b(id, id + 4);
  Put32BE(b, static_cast<uint32_t>(payload.size()));
  Append(b, payload);
  if (payload.size() & 1) b.push_back(0);
  return b;
}

inline Bytes Container(const char* id, const char* type, const std::vector<Bytes>& children) {
  Bytes payload(type, type + 4);
  for (const Bytes& c : children) Append(payload, c);
  return Chunk(id, payload);
}

inline Bytes Bmhd(uint16_t w, uint16_t h, uint8_t planes, uint8_t masking = 0, uint8_t compression = 0,
                  uint16_t transparent = 0) {
  Bytes p;
  Put16BE(p, w);
  Put16BE(p, h);
  Put16BE(p, 0);
  Put16BE(p, 0);
  p.push_back(planes);
  p.push_back(masking);
  p.push_back(compression);
  p.push_back(0);
  Put16BE(p, transparent);
  p.push_back(1);
  p.push_back(1);
  Put16BE(p, w);
  Put16BE(p, h);
  return Chunk("BMHD", p);
}

inline Bytes Cmap(const std::vector<Rgb>& colours, size_t extraBytes = 0) {
  Bytes p;
  for (const Rgb& c : colours) {
    p.push_back(c.R);
    p.push_back(c.G);
    p.push_back(c.B);
  }
  for (size_t i = 0; i < extraBytes; ++i) p.push_back(0x55);
  return Chunk("CMAP", p);
}

// Interleaved bit planes of rows of indices (uncompressed), each plane row
// a whole number of 16-bit words.
inline Bytes PlanarRows(const std::vector<uint32_t>& indices, uint32_t width, uint32_t height, uint32_t planes) {
  Bytes out;
  uint32_t planeBytes = (width + 15) / 16 * 2;  // whole 16-bit words
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t p = 0; p < planes; ++p) {
      Bytes row(planeBytes, 0);
      for (uint32_t x = 0; x < width; ++x)
        if (indices[y * width + x] >> p & 1) row[x / 8] |= 0x80 >> (x % 8);
      Append(out, row);
    }
  return out;
}

// ByteRun1: runs of 3 or more equal bytes become repeats, the rest literals.
inline Bytes ByteRun1(const Bytes& in) {
  Bytes out;
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i, n = 0;
    while (i < in.size() && n < 128) {
      size_t r = 1;
      while (i + r < in.size() && r < 3 && in[i + r] == in[i]) ++r;
      if (r >= 3) break;
      ++i;
      ++n;
    }
    out.push_back(static_cast<uint8_t>(n - 1));
    out.insert(out.end(), in.begin() + start, in.begin() + start + n);
  }
  return out;
}

// ByteRun1 per row (all planes of a row), as the decoder restarts each row.
inline Bytes ByteRun1Rows(const Bytes& planar, uint32_t width, uint32_t planes) {
  size_t rowBytes = size_t((width + 15) / 16 * 2) * planes;
  Bytes out;
  for (size_t at = 0; at < planar.size(); at += rowBytes)
    Append(out, ByteRun1(Bytes(planar.begin() + at, planar.begin() + std::min(planar.size(), at + rowBytes))));
  return out;
}

// Decoded pixels of a surface: R, G, B, A bytes, rows top first.
struct Image {
  uint32_t Width = 0, Height = 0;
  Bytes Pixels;
  uint32_t Texel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &Pixels[(y * Width + x) * 4];
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
};

// Loads bytes as a surface with "pxf"; false (and the error) on failure.
inline bool LoadSurface(const Bytes& file, Image& out, int32_t flags = 0) {
  RenderTexture* t = QelCreateSurface("pxf", file.data(), static_cast<int32_t>(file.size()), flags);
  if (!t) return false;
  out.Width = static_cast<uint32_t>(t->Width);
  out.Height = static_cast<uint32_t>(t->Height);
  out.Pixels.assign(t->Pixels, t->Pixels + static_cast<size_t>(t->Width) * t->Height * 4);
  RenderTexture_FreeInMemory(t);
  return true;
}

inline uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) { return r | g << 8 | b << 16 | 0xFF000000u; }

}  // namespace image_test
