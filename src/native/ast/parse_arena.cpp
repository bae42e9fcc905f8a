// Parse arenas (see parse_arena.h).
#include "native/ast/parse_arena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace tarnwick::native {

constinit thread_local ParseArena *current_parse_arena = nullptr;

namespace {

// Blocks start small (a short statement fits the first) and double, so a
// long text takes few of them.
constexpr size_t kFirstBlock = 16 * 1024;
constexpr size_t kLargestBlock = 1024 * 1024;
constexpr size_t kMostBytes = size_t{8} << 32;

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
  // The contexts release destroyed already are passed over.
  size_t end = owned();
  for (auto it = released_owned_.rbegin(); it != released_owned_.rend(); ++it) {
    destroy_owned(it->second, end);
    end = it->first;
  }
  destroy_owned(0, end);
  std::free(owned_);
  ::operator delete(spare_);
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
  // Places are counted in 32 bits of 8-byte units.
  if (reserved_ + size > kMostBytes) throw std::bad_alloc();
  void *room = nullptr;
  if (last_ == nullptr && size == kFirstBlock && spare_block.block != nullptr && !spare_block.gone) {
    room = spare_block.block;
    spare_block.block = nullptr;
  } else if (spare_ != nullptr && size == kLargestBlock) {
    room = spare_;
    spare_ = nullptr;
  } else {
    room = ::operator new(size);
  }
  auto *block = static_cast<Block *>(room);
  block->previous = last_;
  block->base = reserved_;
  block->size = size;
  block_begin_ = reinterpret_cast<char *>(block);
  block_base_ = reserved_;
  last_ = block;
  reserved_ += size;
  next_ = reinterpret_cast<char *>(block) + sizeof(Block);
  end_ = reinterpret_cast<char *>(block) + size;
  // A block made after a release (the parse still under way) takes its
  // turn to be freed after the others.
  if (!in_order_.empty()) in_order_.push_back(block);
}

namespace {

// The texts of the tokens that hold one of their own (only a lexer action
// sets one, so few tokens ever do), by token.
struct OwnTexts {
  std::mutex mutex;
  std::unordered_map<const ArenaToken *, std::string> texts;
};
OwnTexts &own_texts() {
  static OwnTexts *texts = new OwnTexts();  // never destroyed: tokens may go at exit
  return *texts;
}

}  // namespace

std::string ArenaToken::getText() const {
  if (has_own_text()) {
    OwnTexts &own = own_texts();
    const std::lock_guard<std::mutex> lock(own.mutex);
    return own.texts.at(this);
  }
  antlr4::CharStream *stream = getInputStream();
  if (stream == nullptr) return "";
  const size_t n = stream->size();
  if (start() < n && stop() < n) return stream->getText(antlr4::misc::Interval(start(), stop()));
  return "<EOF>";
}

std::string ArenaToken::toString() const {
  // The runtime's common token writes itself; a copy of this one does it.
  return antlr4::CommonToken(const_cast<ArenaToken *>(this)).toString();
}

void ArenaToken::setText(const std::string &text) {
  if (text.empty()) {
    if (has_own_text()) drop_own_text();
    return;
  }
  OwnTexts &own = own_texts();
  const std::lock_guard<std::mutex> lock(own.mutex);
  own.texts[this] = text;
  flags_ |= kOwnText;
}

void ArenaToken::drop_own_text() {
  OwnTexts &own = own_texts();
  const std::lock_guard<std::mutex> lock(own.mutex);
  own.texts.erase(this);
  flags_ &= static_cast<uint8_t>(~kOwnText);
}

void ParseArena::grow_owned() {
  const size_t count = owned(), room = count == 0 ? 1024 : count * 2;
  auto *grown = static_cast<uint32_t *>(std::realloc(owned_, room * sizeof(*owned_)));
  if (grown == nullptr) throw std::bad_alloc();
  owned_ = grown;
  owned_end_ = grown + count;
  owned_room_ = grown + room;
}

void ParseArena::destroy_owned(size_t first, size_t end) {
  const Block *hint = last_;
  for (uint32_t *it = owned_ + end; it != owned_ + first;)
    static_cast<antlr4::ParserRuleContext *>(at_place(*--it, hint))->~ParserRuleContext();
}

void ParseArena::release(size_t first, size_t end, size_t from, size_t to) {
  destroy_owned(first, end);
  if (!released_owned_.empty() && released_owned_.back().second == first) {
    released_owned_.back().second = end;
  } else {
    released_owned_.emplace_back(first, end);
  }
  if (in_order_.empty()) {
    for (Block *block = last_; block != nullptr; block = block->previous) in_order_.push_back(block);
    std::reverse(in_order_.begin(), in_order_.end());
  }
  // The blocks are passed in order: one that reaches past `to` waits for a
  // later release, one that starts before `from` (or is the last) stays.
  while (next_to_free_ < in_order_.size()) {
    Block *block = in_order_[next_to_free_];
    if (block == last_ || block->base + block->size > to) break;
    ++next_to_free_;
    if (block->base < from) continue;
    // The block after it (still held: blocks go in order) now follows the
    // one before it.
    in_order_[next_to_free_]->previous = block->previous;
    // One block of the largest size is kept for the parse's next block,
    // when the parse goes on (its pages are in use already).
    if (spare_ == nullptr && block->size == kLargestBlock) {
      spare_ = block;
    } else {
      ::operator delete(block);
    }
  }
}

uint32_t ParseArena::place_in_earlier_block(const char *at) const {
  for (const Block *block = last_; block != nullptr; block = block->previous) {
    const char *start = reinterpret_cast<const char *>(block);
    if (at >= start && at < start + block->size)
      return static_cast<uint32_t>((block->base + static_cast<size_t>(at - start)) >> 3);
  }
  std::abort();  // not made here
}

const ParseArena::Block *ParseArena::block_at(size_t offset, const Block *hint) const {
  // The contexts are destroyed last made first, so mostly block by block
  // backwards from the last; a context in an earlier block's room given
  // back is looked for from the last block again.
  if (hint != nullptr && offset < hint->base && hint->previous != nullptr && offset >= hint->previous->base)
    return hint->previous;
  const Block *block = last_;
  while (offset < block->base) block = block->previous;
  return block;
}

ScopedParseArena::ScopedParseArena(ParseArena *arena) : previous_(current_parse_arena) { current_parse_arena = arena; }
ScopedParseArena::~ScopedParseArena() { current_parse_arena = previous_; }

}  // namespace tarnwick::native
