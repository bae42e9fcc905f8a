// Key tests of the passes that read a parsed value's entries in one sweep,
// and the numbering of the texts they meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tarnwick::translator::antlr {

// `key` against a literal of the same length (the caller has matched the
// lengths, as its switch on the size does): a compare of known length,
// written inline, where the view's operator== may be left out of line.
template <size_t N>
inline bool key_is(std::string_view key, const char (&literal)[N]) {
  return std::memcmp(key.data(), literal, N - 1) == 0;
}

// A hash of a short text, its bytes read a word at a time (names and node
// ids are a dozen characters).
inline uint64_t text_hash(std::string_view text) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = (text.size() + 1) * kMul;
  const char *p = text.data();
  size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  if (left != 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, left);
    h = (h ^ w) * kMul;
  }
  return h ^ (h >> 32);
}

// An open table (linear probing) of texts that stay where they are while it
// lives: each text met gets a number, in order of first occurrence. A place
// keeps its text's hash beside its number: a text is compared only with
// those of the same hash (most searches miss).
class TextNumbers {
 public:
  explicit TextNumbers(size_t expected = 0) {
    size_t room = 16;
    while (room < 2 * expected) room *= 2;
    places_.assign(room, 0);
    texts_.reserve(expected);
  }
  // The number of `text`, given it when it is new.
  uint32_t number(std::string_view text) {
    if (2 * (texts_.size() + 1) > places_.size()) grow();
    const uint64_t hash = text_hash(text);
    uint64_t &place = place_of(text, hash);
    if (place == 0) {
      texts_.push_back(text);
      place = (hash & kHashBits) | texts_.size();
    }
    return static_cast<uint32_t>(place) - 1;
  }
  // The number of `text`, or npos when it has none.
  static constexpr uint32_t npos = ~uint32_t{0};
  uint32_t find(std::string_view text) const {
    if (texts_.empty()) return npos;
    return static_cast<uint32_t>(const_cast<TextNumbers *>(this)->place_of(text, text_hash(text))) - 1;
  }
  size_t size() const { return texts_.size(); }
  std::string_view text(uint32_t number) const { return texts_[number]; }

 private:
  static constexpr uint64_t kHashBits = ~uint64_t{0} << 32;
  // The place of `text`, or the empty place (0) where it would go.
  uint64_t &place_of(std::string_view text, uint64_t hash) {
    const size_t mask = places_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      uint64_t &place = places_[i];
      if (place == 0) return place;
      if ((place & kHashBits) == (hash & kHashBits)) {
        const std::string_view held = texts_[static_cast<uint32_t>(place) - 1];
        if (held.size() == text.size() && std::memcmp(held.data(), text.data(), text.size()) == 0) return place;
      }
    }
  }
  void grow() {
    places_.assign(places_.size() * 2, 0);
    for (size_t i = 0; i < texts_.size(); ++i) {
      const uint64_t hash = text_hash(texts_[i]);
      place_of(texts_[i], hash) = (hash & kHashBits) | (i + 1);
    }
  }
  std::vector<std::string_view> texts_;
  std::vector<uint64_t> places_;  // the hash's high half over number + 1, or 0: empty
};

}  // namespace tarnwick::translator::antlr
