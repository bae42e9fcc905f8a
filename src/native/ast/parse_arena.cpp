// Parse arenas (see parse_arena.h).
#include "native/ast/parse_arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace tarnwick::native {

namespace {

thread_local ParseArena *current_arena = nullptr;

// Every object handed out is preceded by one word telling where it lives.
constexpr size_t kHeader = 8;
constexpr uint64_t kFromArena = 0xA1;
constexpr uint64_t kFromHeap = 0x4E;

// Blocks start small (a short statement fits the first) and double, so a
// long text takes few of them.
constexpr size_t kFirstBlock = 16 * 1024;
constexpr size_t kLargestBlock = 1024 * 1024;

}  // namespace

ParseArena::~ParseArena() {
  while (last_ != nullptr) {
    Block *previous = last_->previous;
    ::operator delete(last_);
    last_ = previous;
  }
}

void ParseArena::grow(size_t bytes) {
  const size_t doubled = last_ == nullptr ? kFirstBlock : std::min(reserved_, kLargestBlock);
  const size_t size = std::max(doubled, bytes + sizeof(Block));
  auto *block = static_cast<Block *>(::operator new(size));
  block->previous = last_;
  last_ = block;
  reserved_ += size;
  next_ = reinterpret_cast<char *>(block) + sizeof(Block);
  end_ = reinterpret_cast<char *>(block) + size;
}

ScopedParseArena::ScopedParseArena(ParseArena *arena) : previous_(current_arena) { current_arena = arena; }
ScopedParseArena::~ScopedParseArena() { current_arena = previous_; }

void *arena_allocate(size_t bytes) {
  char *room;
  uint64_t tag;
  if (ParseArena *arena = current_arena) {
    room = static_cast<char *>(arena->allocate(bytes + kHeader));
    tag = kFromArena;
  } else {
    room = static_cast<char *>(::operator new(bytes + kHeader));
    tag = kFromHeap;
  }
  *reinterpret_cast<uint64_t *>(room) = tag;
  return room + kHeader;
}

void arena_release(void *p) noexcept {
  if (p == nullptr) return;
  char *room = static_cast<char *>(p) - kHeader;
  if (*reinterpret_cast<const uint64_t *>(room) == kFromHeap) ::operator delete(room);
}

}  // namespace tarnwick::native
