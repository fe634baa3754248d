#pragma once
// A chunk's text field in 16 bytes: the characters and their NUL in a
// MeshArray, so that a text read from a file takes the file's arena (and
// must not outlive the file) where a std::string takes 32 bytes and the
// heap past 15 characters. An empty text holds no storage.
#include <cstring>
#include <string>
#include <string_view>

#include "chunkfile/mesh_array.h"

class ChunkText {
 public:
  ChunkText() = default;
  ChunkText(const char* text) { assign(text); }
  ChunkText(const std::string& text) { assign(text.data(), text.size()); }
  ChunkText(std::string_view text) { assign(text.data(), text.size()); }

  ChunkText& operator=(const char* text) {
    assign(text);
    return *this;
  }
  ChunkText& operator=(const std::string& text) {
    assign(text.data(), text.size());
    return *this;
  }
  ChunkText& operator=(std::string_view text) {
    assign(text.data(), text.size());
    return *this;
  }

  // Throws std::bad_alloc, keeping the old text, when there is no room.
  void assign(const char* text) { assign(text, text ? std::strlen(text) : 0); }
  void assign(const char* text, size_t n) {
    if (n == 0) {
      chars_.clear();
      return;
    }
    if (chars_.capacity() == 0) {
      // No storage yet, as for every text read from a file: sized once and
      // copied once (a failure leaves the text empty, as it was).
      chars_.resize_for_overwrite(n + 1);
      std::memcpy(chars_.data(), text, n);
      chars_[n] = '\0';
      return;
    }
    if (n + 1 <= chars_.capacity()) {
      // Sized first: text may lie in this text's own storage, which stays put.
      chars_.resize(n + 1);
      std::memmove(chars_.data(), text, n);
      chars_[n] = '\0';
      return;
    }
    MeshArray<char> fresh;  // made apart, so that a failure keeps the old text
    fresh.resize(n + 1);
    std::memcpy(fresh.data(), text, n);
    fresh[n] = '\0';
    chars_ = std::move(fresh);
  }

  const char* c_str() const { return chars_.empty() ? "" : chars_.data(); }
  size_t size() const { return chars_.empty() ? 0 : chars_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {c_str(), size()}; }
  operator std::string_view() const { return view(); }

  friend bool operator==(const ChunkText& a, const ChunkText& b) { return a.view() == b.view(); }
  friend bool operator==(const ChunkText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ChunkText& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  MeshArray<char> chars_;
};
