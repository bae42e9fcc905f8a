// The position index of an insertion-ordered string-keyed map: an open
// addressing table of (hash, position) pairs kept beside the map's entry
// vector. It holds no copy of the keys (a candidate slot is confirmed
// against the entry it points at), costs one allocation whatever the number
// of keys, and grows by re-placing the stored hashes, never re-hashing
// text. Maps of thousands of entries (feature sets, output records) are
// looked up many times per request, so this replaces a node-based hash map
// that allocated and copied a key per entry.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace tarnwick::shared {

// A fast hash of short text (names are mostly under 32 bytes): eight bytes
// at a time, multiplied and folded. Not for untrusted adversarial keys in a
// long-lived table; a request's maps are rebuilt every request.
inline uint64_t key_hash(std::string_view s) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char *p = s.data();
  const size_t size = s.size();
  size_t n = size;
  uint64_t h = 0xCBF29CE484222325ull ^ (n * kMul);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  if (n) {
    // The last 1-7 bytes as one little-endian word, zero-padded, read with
    // fixed-size loads (a copy of variable length is a library call).
    uint64_t w;
    if constexpr (std::endian::native == std::endian::little) {
      if (size >= 8) {
        std::memcpy(&w, p + n - 8, 8);
        w >>= 8 * (8 - n);
      } else if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = uint64_t{lo} | (uint64_t{hi} << (8 * (n - 4)));
      } else {
        const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
        w = byte(0) | byte(n / 2) | byte(n - 1);
      }
    } else {
      w = 0;
      std::memcpy(&w, p, n);
    }
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

class KeyIndex {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  KeyIndex() = default;
  KeyIndex(const KeyIndex &) = delete;
  KeyIndex &operator=(const KeyIndex &) = delete;
  KeyIndex(KeyIndex &&other) noexcept : slots_(std::move(other.slots_)), mask_(other.mask_), used_(other.used_) {
    other.reset();
  }
  KeyIndex &operator=(KeyIndex &&other) noexcept {
    if (this != &other) {
      slots_ = std::move(other.slots_);
      mask_ = other.mask_;
      used_ = other.used_;
      other.reset();
    }
    return *this;
  }

  bool built() const { return slots_ != nullptr; }
  // The same index for a copy of the entries (positions are unchanged).
  void copy_from(const KeyIndex &other) {
    if (!other.slots_) {
      reset();
      return;
    }
    slots_ = std::make_unique_for_overwrite<Slot[]>(other.mask_ + 1);
    std::memcpy(slots_.get(), other.slots_.get(), (other.mask_ + 1) * sizeof(Slot));
    mask_ = other.mask_;
    used_ = other.used_;
  }
  void reset() {
    slots_.reset();
    mask_ = 0;
    used_ = 0;
  }

  // Indexes every key of `entries` (anything with `.first` as text), in order.
  template <class Entries>
  void build(const Entries &entries) {
    size_t cap = 16;
    while (cap < entries.size() * 2 + 2) cap <<= 1;
    slots_ = std::make_unique<Slot[]>(cap);
    mask_ = static_cast<uint32_t>(cap - 1);
    used_ = 0;
    for (size_t i = 0; i < entries.size(); ++i) place(static_cast<uint32_t>(key_hash(entries[i].first)), i);
  }

  // The index's hash of `key`, for find_hashed and add_hashed.
  static uint32_t hash_of(std::string_view key) { return static_cast<uint32_t>(key_hash(key)); }

  // The position of `key` in `entries`, or npos.
  template <class Entries>
  size_t find(std::string_view key, const Entries &entries) const {
    return find_hashed(hash_of(key), key, entries);
  }
  // The same, with the key's hash_of already known.
  template <class Entries>
  size_t find_hashed(uint32_t h, std::string_view key, const Entries &entries) const {
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot &s = slots_[i];
      if (s.pos == 0) return npos;
      if (s.hash == h) {
        const auto &k = entries[s.pos - 1].first;
        if (k.size() == key.size() && std::memcmp(k.data(), key.data(), key.size()) == 0) return s.pos - 1;
      }
    }
  }

  // Records that `key` now sits at `position` (a key the index lacks).
  void add(std::string_view key, size_t position) { add_hashed(hash_of(key), position); }
  void add_hashed(uint32_t h, size_t position) {
    if ((size_t{used_} + 1) * 2 > size_t{mask_} + 1) grow();
    place(h, position);
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t pos = 0;  // position + 1; 0 marks a free slot
  };

  void place(uint32_t h, size_t position) {
    size_t i = h & mask_;
    while (slots_[i].pos != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{h, static_cast<uint32_t>(position + 1)};
    ++used_;
  }
  void grow() {
    const size_t old_cap = mask_ + 1;
    std::unique_ptr<Slot[]> old = std::move(slots_);
    slots_ = std::make_unique<Slot[]>(old_cap * 2);
    mask_ = static_cast<uint32_t>(old_cap * 2 - 1);
    used_ = 0;
    for (size_t i = 0; i < old_cap; ++i)
      if (old[i].pos != 0) place(old[i].hash, old[i].pos - 1);
  }

  // Positions are 32 bits (Slot), and so are the counts: a map's header
  // stays small, as maps are made by the hundred thousand.
  std::unique_ptr<Slot[]> slots_;
  uint32_t mask_ = 0;
  uint32_t used_ = 0;
};

}  // namespace tarnwick::shared
