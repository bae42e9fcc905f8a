// Parse arenas (see parse_arena.h).
#include "native/ast/parse_arena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tarnwick::native {

constinit thread_local ParseArena *current_parse_arena = nullptr;

namespace {

// Blocks start small (a short statement fits the first) and double, so a
// long text takes few of them.
constexpr size_t kFirstBlock = 16 * 1024;
constexpr size_t kLargestBlock = 1024 * 1024;

// A thread's spare first block (at least kFirstBlock long): most parses need
// no more, and the next parse on the thread takes it instead of asking the
// allocator again. An arena that outlives its thread's spare frees its own.
struct SpareBlock {
  void *block = nullptr;
  bool gone = false;
  ~SpareBlock() {
    ::operator delete(block);
    block = nullptr;
    gone = true;
  }
};
thread_local SpareBlock spare_block;

}  // namespace

ParseArena::~ParseArena() {
  for (antlr4::ParserRuleContext **it = owned_end_; it != owned_;) (*--it)->~ParserRuleContext();
  std::free(owned_);
  while (last_ != nullptr) {
    Block *previous = last_->previous;
    if (previous == nullptr && spare_block.block == nullptr && !spare_block.gone) {
      spare_block.block = last_;
    } else {
      ::operator delete(last_);
    }
    last_ = previous;
  }
}

void ParseArena::grow(size_t bytes) {
  const size_t doubled = last_ == nullptr ? kFirstBlock : std::min(reserved_, kLargestBlock);
  const size_t size = std::max(doubled, bytes + sizeof(Block));
  void *room = nullptr;
  if (last_ == nullptr && size == kFirstBlock && spare_block.block != nullptr && !spare_block.gone) {
    room = spare_block.block;
    spare_block.block = nullptr;
  } else {
    room = ::operator new(size);
  }
  auto *block = static_cast<Block *>(room);
  block->previous = last_;
  last_ = block;
  reserved_ += size;
  next_ = reinterpret_cast<char *>(block) + sizeof(Block);
  end_ = reinterpret_cast<char *>(block) + size;
}

std::string ArenaToken::getText() const {
  if (text_ != nullptr) return *text_;
  if (input_ == nullptr) return "";
  const size_t n = input_->size();
  if (start() < n && stop() < n) return input_->getText(antlr4::misc::Interval(start(), stop()));
  return "<EOF>";
}

std::string ArenaToken::toString() const {
  // The runtime's common token writes itself; a copy of this one does it.
  return antlr4::CommonToken(const_cast<ArenaToken *>(this)).toString();
}

void ArenaToken::setText(const std::string &text) {
  if (text.empty()) {
    delete text_;
    text_ = nullptr;
  } else if (text_ != nullptr) {
    *text_ = text;
  } else {
    text_ = new std::string(text);
  }
}

void ParseArena::grow_owned() {
  const size_t count = owned(), room = count == 0 ? 1024 : count * 2;
  auto *grown = static_cast<antlr4::ParserRuleContext **>(std::realloc(owned_, room * sizeof(*owned_)));
  if (grown == nullptr) throw std::bad_alloc();
  owned_ = grown;
  owned_end_ = grown + count;
  owned_room_ = grown + room;
}

ScopedParseArena::ScopedParseArena(ParseArena *arena) : previous_(current_parse_arena) { current_parse_arena = arena; }
ScopedParseArena::~ScopedParseArena() { current_parse_arena = previous_; }

}  // namespace tarnwick::native
