/*
 * Reads indexed ILBM pictures and turns their palette indices into 32-bit texels. ParseHeader
 * gathers the usable bodies, and CheckPaletteSize then settles on one, fills Palette and the
 * picture size, and starts the decode; AllocateBuffers reaches it with no limit. GetRow and
 * ConvertRow work from that choice, so they come after it. Decoding records whether the chosen
 * body is open, and StopDecoding closes it at the end of the load or on destruction.
 */
#include "image/ilbm_loader.h"

#include <algorithm>

QelTl::TexFileLoader* QelIffLoader::Create() { return new QelIffLoader; }

QelIffLoader::~QelIffLoader() { StopDecoding(); }

// Clearing Decoding lets this be called repeatedly: EndDecode runs once for each decode that
// began.
void QelIffLoader::StopDecoding() {
  if (Decoding && Chosen.Body) Chosen.Body->EndDecode();
  Decoding = false;
}

void QelIffLoader::ParseHeader(MediaMedium& medium) {
  Bodies.clear();
  auto* top = File.Load(medium) ? dynamic_cast<IFF::Composite*>(File.Top) : nullptr;
  if (!top) {
    QelLastError = QelErrorBadData;
    return;
  }
  // Opposite extremes, so the first palette counted replaces both.
  Largest = 0;
  Smallest = 0xFFFFFFFFu;
  top->EnumChildren(IFF::ID_ILBM, IFF::ID_BODY, CollectBody, this);
}

bool QelIffLoader::CollectBody(IFF::Chunk* chunk, void* user) {
  auto* self = static_cast<QelIffLoader*>(user);
  auto* body = dynamic_cast<IFF::IlbmBodyChunk*>(chunk);
  auto* cmap = body ? dynamic_cast<IFF::IlbmCmapChunk*>(body->GetProperty(IFF::ID_CMAP)) : nullptr;
  auto* bmhd = body ? dynamic_cast<IFF::IlbmBmhdChunk*>(body->GetProperty(IFF::ID_BMHD)) : nullptr;
  if (cmap && bmhd) {
    self->Bodies.push_back({body, bmhd, cmap});
    uint32_t n = cmap->ColourCount();
    if (n > self->Largest) self->Largest = n;
    if (n < self->Smallest) self->Smallest = n;
  }
  return true;
}

// The file decides through the first candidate's masking; the requested flag counts only when
// there is no candidate.
bool QelIffLoader::ChooseTransparency(bool requested) {
  if (Bodies.empty()) return requested;
  return Bodies.front().Bmhd->Masking == 2;
}

// A maximum of 0 means no limit. With palettes of 16, 64 and 256 colours and a maximum of 100, the
// 64 is kept. On a tie the first body wins, and an empty palette is never picked.
void QelIffLoader::CheckPaletteSize(uint32_t maximum) {
  if (Bodies.empty()) {
    QelLastError = QelErrorBadData;
    return;
  }
  // Must precede the change of Chosen, since EndDecode goes to the body that was opened.
  StopDecoding();
  const Candidate* kept = nullptr;
  uint32_t best = 0;
  for (const Candidate& c : Bodies) {
    uint32_t n = c.Cmap->ColourCount();
    if ((maximum == 0 || n <= maximum) && n > best) {
      best = n;
      kept = &c;
    }
  }
  if (!kept) {
    QelLastError = QelErrorPaletteTooLarge;
    return;
  }
  Chosen = *kept;
  // 20 colours give 32 entries, and 16 also give 32; the entries past the real colours stay black.
  uint32_t entries = 2;
  while (entries <= best) entries <<= 1;  // 2 shl floor(log2 n)
  Palette.assign(static_cast<size_t>(entries) * 3, 0);
  std::copy(Chosen.Cmap->Colours.begin(), Chosen.Cmap->Colours.begin() + best * 3, Palette.begin());
  PaletteSize = best;
  Width = Chosen.Bmhd->Width;
  Height = Chosen.Bmhd->Height;
  if (!QelTl::CheckImageSize(Width, Height)) return;
  // Indices are 1 to 8 bits wide, and the body must be able to hold every
  // row before the picture is made (compressed data can only be bounded).
  if (Chosen.Bmhd->Planes == 0 || Chosen.Bmhd->Planes > 8 || !Chosen.Body->MayHoldRows(Height)) {
    QelLastError = QelErrorBadData;
    return;
  }
  BlankRow.assign(Width, 0);
  Decoding = Chosen.Body->BeginDecode();
  if (!Decoding) {
    QelLastError = QelErrorBadData;
    return;
  }
  switch (Chosen.Bmhd->Masking) {
    case 0:
      break;
    case 2: {
      TransparentIndex = Chosen.Bmhd->TransparentColour;
      // A transparent colour beyond the palette has no colour of its own:
      // it stays transparent and black.
      if (TransparentIndex < entries) {
        // Keeps the entry's colour but clears its alpha. It is packed in the current output
        // format, so PrepareConversion has to run first.
        const uint8_t* e = &Palette[TransparentIndex * 3];
        TransparentTexel = QelTl::PackColour(e[0], e[1], e[2]) & ~QelOutputFormat.AlphaMask;
      } else {
        TransparentTexel = 0;
      }
      break;
    }
    default:
      QelLastError = QelErrorBadData;
      break;
  }
}

// The row number is not used: each call decodes the next row, so rows must be asked for once each,
// in stored order.
void* QelIffLoader::GetRow(uint32_t n) {
  const uint32_t* row = Decoding ? Chosen.Body->DecodeNextRow() : nullptr;
  // A body that ends before the last row fails the load.
  if (!row) {
    PixelDataShort = true;
    // A null here would make CreateTexture skip the row before it looks at PixelDataShort.
    return BlankRow.data();
  }
  return const_cast<uint32_t*>(row);
}

void QelIffLoader::ConvertRow(uint8_t* destination, uint32_t destinationWidth, const void* row, uint32_t first,
                              uint32_t count, const uint8_t* palette) {
  if (count > destinationWidth) count = destinationWidth;
  uint8_t masking = Chosen.Bmhd ? Chosen.Bmhd->Masking : 0;
  if (masking != 0 && masking != 2) {
    QelLastError = QelErrorBadData;
    return;
  }
  const uint32_t* indices = static_cast<const uint32_t*>(row) + first;
  uint32_t entries = static_cast<uint32_t>(Palette.size() / 3);
  for (uint32_t i = 0; i < count; ++i, destination += 4) {
    uint32_t index = indices[i];
    uint32_t texel;
    // Tested before the range, so a transparent index beyond the palette still gets its own texel.
    if (masking == 2 && index == TransparentIndex) {
      texel = TransparentTexel;
    } else if (index < entries) {
      const uint8_t* e = &Palette[index * 3];
      texel = QelTl::PackColour(e[0], e[1], e[2]);
    } else {
      texel = QelTl::PackColour(0, 0, 0);
    }
    QelTl::StoreTexel(destination, texel);
  }
}

QelBackupTexture* QelIffLoader::CreateBackupTexture() {
  // The loader serves as its own backup, so the new holder needs a reference of its own to
  // release.
  AddRef();
  return this;
}
