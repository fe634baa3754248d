/*
 * Handles containers that can be locked and sent on only when changed. A container with updated
 * set is sized, then written, and the write clears the flag. The lock state and owner live in a
 * header child looked up by identifier, so each operation on them copes with a missing header.
 */
#include "chunkfile/lockable.h"

#include <cstring>

#include "chunkfile/chunk_registry.h"

int64_t Lockable_Chunk_With_Children::ComputeProcessSize() {
  if (updated) return ComputeSize();
  // The stored size must agree with the 0 returned for an unchanged container.
  chunk_size = 0;
  return 0;
}

void Lockable_Chunk_With_Children::FillProcessBuffer(char* out) {
  if (!updated) return;
  FillBuffer(out);
  // Cleared only after the write, so the size has to be asked for first: afterwards
  // ComputeProcessSize answers 0.
  updated = 0;
}

Lockable_Header_Chunk::Lockable_Header_Chunk(Chunk_With_Children* parent, const char* id)
    : Payload_Chunk(parent, id) {}

void Lockable_Header_Chunk::ReadPayload(PayloadReader& r) {
  flags = r.Int32();
  r.FixedText(lock_owner, 16);
  version = r.Int32();
}

void Lockable_Header_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(flags);
  w.FixedText(lock_owner, 16);
  w.Int32(version);
}

Headed_Lockable_Chunk::Headed_Lockable_Chunk(Chunk_With_Children* parent, const char* id, const char* headerId)
    : Lockable_Chunk_With_Children(parent, id) {
  CopyChunkId(header_id, headerId);
}

Lockable_Header_Chunk* Headed_Lockable_Chunk::GetHeader() const {
  // Null both when no child has the identifier and when it is of another type.
  return dynamic_cast<Lockable_Header_Chunk*>(FindChild(header_id));
}

void Headed_Lockable_Chunk::PostInputProcessing() {
  Lockable_Header_Chunk* h = GetHeader();
  // Only sets the lock; a clear bit 0 leaves external_lock as it was.
  if (h && (h->flags & 1)) external_lock = 1;
  Chunk_With_Children::PostInputProcessing();
}

const char* Headed_Lockable_Chunk::GetHeaderId() {
  Lockable_Header_Chunk* h = GetHeader();
  return h ? h->Identifier() : nullptr;
}

const char* Headed_Lockable_Chunk::SetLockOwner(const char* owner) {
  Lockable_Header_Chunk* h = GetHeader();
  if (!h) return nullptr;
  // Zeroing all 17 bytes keeps the text terminated: a 20-character owner is cut to 16, and a null
  // owner leaves it empty.
  std::memset(h->lock_owner, 0, sizeof h->lock_owner);
  if (owner) std::strncpy(h->lock_owner, owner, 16);
  return h->lock_owner;
}

void RegisterLockableChunkCreators() {
  RegisterChunkCreator("ULVENUMS", nullptr, CreateContainerFromData<Enum_Chunk>);
  RegisterChunkCreator("ENUMHEAD", nullptr, CreateFromPayload<Enum_Header_Chunk>);
  RegisterChunkCreator("RSPRITES", nullptr, CreateContainerFromData<AllSprites_Chunk>);
  RegisterChunkCreator("ASPRHEAD", nullptr, CreateFromPayload<AllSprites_Header_Chunk>);
  RegisterChunkCreator("ENDTHEAD", nullptr, CreateFromPayload<Environment_Data_Header_Chunk>);
}
