// Memory of one parse's tree and tokens. The recognizer makes a rule context
// per rule it enters and a token per token it reads, tens of thousands for a
// long text, and frees them one by one when the recognizer goes: most of a
// long parse's cost was the allocator. The contexts of the grammar's classes
// and the lexer's tokens are carved instead from the blocks of the arena of
// the parse under way on their thread (made by the recognizer, so it
// outlives them), and go with those blocks at once. An object made with no
// arena set comes from the heap as before: every object says which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "antlr4-runtime.h"

namespace tarnwick::native {

class ParseArena {
 public:
  ParseArena() = default;
  ~ParseArena();
  ParseArena(const ParseArena &) = delete;
  ParseArena &operator=(const ParseArena &) = delete;

  // `bytes` of room aligned for any object of the recognizer (8 bytes).
  void *allocate(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    if (static_cast<size_t>(end_ - next_) < bytes) grow(bytes);
    void *out = next_;
    next_ += bytes;
    return out;
  }
  // Bytes held in blocks.
  size_t reserved() const { return reserved_; }

 private:
  struct Block {
    Block *previous;
  };
  void grow(size_t bytes);
  Block *last_ = nullptr;
  char *next_ = nullptr;
  char *end_ = nullptr;
  size_t reserved_ = 0;
};

// Sets the calling thread's arena while it lives (the previous one after).
class ScopedParseArena {
 public:
  explicit ScopedParseArena(ParseArena *arena);
  ~ScopedParseArena();
  ScopedParseArena(const ScopedParseArena &) = delete;
  ScopedParseArena &operator=(const ScopedParseArena &) = delete;

 private:
  ParseArena *previous_;
};

// The calling thread's arena (null: none).
extern constinit thread_local ParseArena *current_parse_arena;

// Every object handed out is preceded by one word telling where it lives.
inline constexpr size_t kArenaHeader = 8;
inline constexpr uint64_t kFromArena = 0xA1;
inline constexpr uint64_t kFromHeap = 0x4E;

// Room for an object of `bytes`, from the calling thread's arena if one is
// set, else from the heap; given back by arena_release, which frees only
// heap room (arena room goes with its arena).
inline void *arena_allocate(size_t bytes) {
  char *room;
  uint64_t tag;
  if (ParseArena *arena = current_parse_arena) {
    room = static_cast<char *>(arena->allocate(bytes + kArenaHeader));
    tag = kFromArena;
  } else {
    room = static_cast<char *>(::operator new(bytes + kArenaHeader));
    tag = kFromHeap;
  }
  *reinterpret_cast<uint64_t *>(room) = tag;
  return room + kArenaHeader;
}
// Whether `p`, an object handed out by arena_allocate, lives in an arena.
inline bool arena_made(const void *p) noexcept {
  return *reinterpret_cast<const uint64_t *>(static_cast<const char *>(p) - kArenaHeader) == kFromArena;
}
inline void arena_release(void *p) noexcept {
  if (p == nullptr) return;
  char *room = static_cast<char *>(p) - kArenaHeader;
  if (*reinterpret_cast<const uint64_t *>(room) == kFromHeap) ::operator delete(room);
}

// The base of the grammar's rule contexts (the generated classes derive
// from it in place of the runtime's rule context). Each knows its depth:
// the number of rule contexts from the root down to it, itself included,
// while it is being parsed (a context is made with the current one as its
// parent, and an alternative's context takes the depth of the rule's
// context it replaces, in copyFrom).
class ArenaContext : public antlr4::ParserRuleContext {
 public:
  ArenaContext() = default;
  // Every context the generated parser makes has a grammar context (or
  // nothing) as its parent.
  ArenaContext(antlr4::ParserRuleContext *parent, size_t invokingState)
      : antlr4::ParserRuleContext(parent, invokingState),
        depth_(parent != nullptr ? static_cast<const ArenaContext *>(parent)->depth_ + 1 : 1) {}
  void copyFrom(ArenaContext *ctx) {
    if (ctx->children.empty()) {
      // The runtime's copy of a context with no children yet (so no error
      // leaf to move over), the usual case: the rule's context is replaced
      // as soon as its alternative is known.
      parent = ctx->parent;
      invokingState = ctx->invokingState;
      start = ctx->start;
      stop = ctx->stop;
    } else {
      antlr4::ParserRuleContext::copyFrom(ctx);
    }
    depth_ = ctx->depth_;
  }
  uint32_t depth() const { return depth_; }
  static void *operator new(size_t bytes) { return arena_allocate(bytes); }
  static void operator delete(void *p) noexcept { arena_release(p); }

 private:
  uint32_t depth_ = 0;
};

// The parser's token leaves. One made in an arena owns nothing else (no
// child, no text): it is never deleted, its room goes with the arena.
class ArenaTerminal final : public antlr4::tree::TerminalNodeImpl {
 public:
  explicit ArenaTerminal(antlr4::Token *symbol) : antlr4::tree::TerminalNodeImpl(symbol) {}
  static void *operator new(size_t bytes) { return arena_allocate(bytes); }
  static void operator delete(void *p) noexcept { arena_release(p); }
};

// The lexer's tokens.
class ArenaToken final : public antlr4::CommonToken {
 public:
  using antlr4::CommonToken::CommonToken;
  // A lexer's token of `type` on `channel` over the characters start..stop,
  // at `line` and `column`: the runtime's token as its lexer makes it,
  // without asking the lexer for a position it is then given.
  ArenaToken(antlr4::TokenSource *source, antlr4::CharStream *input, size_t type, size_t channel, size_t start,
             size_t stop, size_t line, size_t column)
      : antlr4::CommonToken(type) {
    _source = {source, input};
    _channel = channel;
    _start = start;
    _stop = stop;
    _line = line;
    _charPositionInLine = column;
  }
  // The fields, read and set without a call.
  size_t type() const { return _type; }
  size_t channel() const { return _channel; }
  size_t line() const { return _line; }
  size_t column() const { return _charPositionInLine; }
  size_t start() const { return _start; }
  size_t stop() const { return _stop; }
  const antlr4::CharStream *input() const { return _source.second; }
  void set_index(size_t index) { _index = index; }
  // Whether the token holds a text of its own (else its text is its stretch
  // of the input).
  bool has_own_text() const { return !_text.empty(); }
  static void *operator new(size_t bytes) { return arena_allocate(bytes); }
  static void operator delete(void *p) noexcept { arena_release(p); }
};

}  // namespace tarnwick::native
