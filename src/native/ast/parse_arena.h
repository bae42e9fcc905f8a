// Memory of one parse's tree and tokens. The recognizer makes a rule context
// per rule it enters and a token per token it reads, tens of thousands for a
// long text, and frees them one by one when the recognizer goes: most of a
// long parse's cost was the allocator. The contexts of the grammar's classes
// and the lexer's tokens are carved instead from the blocks of the arena of
// the parse under way on their thread (made by the recognizer, so it
// outlives them), and go with those blocks at once. An object made with no
// arena set comes from the heap as before: a token says which (tokens are
// deleted one by one), a context or a token leaf is deleted only when made
// on the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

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
    if (bytes == free_bytes_ && free_ != nullptr) {
      void *out = free_;
      free_ = *static_cast<char **>(out);
      return out;
    }
    if (static_cast<size_t>(end_ - next_) < bytes) grow(bytes);
    void *out = next_;
    next_ += bytes;
    return out;
  }
  // Bytes held in blocks.
  size_t reserved() const { return reserved_; }
  // Where the next object goes, counted as places are: bytes from the start
  // of the blocks laid end to end.
  size_t used() const { return block_base_ + static_cast<size_t>(next_ - block_begin_); }
  // The rooms given back so far are not handed out again: the objects made
  // from here on lie past `used()`, so a stretch of the arena let go later
  // (release) holds no room that an object made after it took.
  void forget_rooms() { free_ = nullptr; }
  // Bytes from the start of the blocks laid end to end to `object`, made
  // here.
  size_t offset_of(const void *object) const { return size_t{place_of(object)} << 3; }
  // The context owned last.
  const antlr4::ParserRuleContext *last_owned() const { return last_owned_; }
  // Part of a finished tree let go while the rest is still read: destroys
  // the contexts owned from the `first`th to before the `end`th (each
  // once: the arena passes them over when it goes), then frees every block
  // that lies wholly within the bytes `from` to `to`, whose objects must
  // all be gone by then. The last block stays. Released in the order owned,
  // after the parse or while it goes on (the blocks made after a release
  // are freed in their turn).
  void release(size_t first, size_t end, size_t from, size_t to);

  // The rule contexts made here, destroyed (not freed) when the arena goes:
  // what the runtime's tracker of contexts did for them, less the tracker.
  // Each is noted by its place in the arena, in 32 bits: its distance, in
  // 8-byte units, from the start of the arena's blocks laid end to end.
  [[gnu::always_inline]] void own(antlr4::ParserRuleContext *context) {
    if (owned_end_ == owned_room_) [[unlikely]] grow_owned();
    *owned_end_++ = place_of(context);
    before_last_owned_ = last_owned_;
    last_owned_ = context;
  }
  size_t owned() const { return static_cast<size_t>(owned_end_ - owned_); }
  // Lets go of `context` where it is the context owned before the last
  // (else keeps it): whether it was.
  bool disown_before_last(const antlr4::ParserRuleContext *context) {
    // Only ever asked right after the context's own (never twice in a
    // row), so the one before the last is known by its address.
    if (owned_end_ - owned_ < 2 || before_last_owned_ != context) return false;
    owned_end_[-2] = owned_end_[-1];
    --owned_end_;
    before_last_owned_ = nullptr;
    return true;
  }
  // The room of `object`, a rule context of `bytes` made here and holding
  // nothing that needs destroying, is free: an object of the same size
  // made later takes it. Rooms of one size are kept, that of the first
  // object given back (every rule context thrown away is of one size, the
  // most common size of a context); others stay unused.
  void recycle(void *object, size_t bytes) {
    const size_t room = (bytes + 7) & ~size_t{7};
    if (free_bytes_ == 0) free_bytes_ = room;
    if (room != free_bytes_) return;
    auto *at = static_cast<char *>(object);
    *reinterpret_cast<char **>(at) = free_;
    free_ = at;
  }

 private:
  struct Block {
    Block *previous;
    size_t base;  // the bytes of the blocks before it
    size_t size;  // its own bytes, this header included
  };
  void grow(size_t bytes);
  void grow_owned();
  // Destroys the contexts owned from the `first`th to before the `end`th,
  // last first.
  void destroy_owned(size_t first, size_t end);
  // The place of `object`, made here (most often in the last block), and
  // the object at a place.
  [[gnu::always_inline]] uint32_t place_of(const void *object) const {
    const char *at = static_cast<const char *>(object);
    const auto within = static_cast<size_t>(at - block_begin_);
    if (within < static_cast<size_t>(end_ - block_begin_)) [[likely]]
      return static_cast<uint32_t>((block_base_ + within) >> 3);
    return place_in_earlier_block(at);
  }
  uint32_t place_in_earlier_block(const char *at) const;
  // `hint`: the block of the place looked for before (or null).
  void *at_place(uint32_t place, const Block *&hint) const {
    const size_t offset = size_t{place} << 3;
    if (hint == nullptr || offset - hint->base >= hint->size) hint = block_at(offset, hint);
    return reinterpret_cast<char *>(const_cast<Block *>(hint)) + (offset - hint->base);
  }
  const Block *block_at(size_t offset, const Block *hint) const;
  Block *last_ = nullptr;
  char *next_ = nullptr;
  char *end_ = nullptr;
  size_t reserved_ = 0;
  char *block_begin_ = nullptr;  // the last block
  size_t block_base_ = 0;         // and the bytes of the blocks before it
  const antlr4::ParserRuleContext *last_owned_ = nullptr;
  const antlr4::ParserRuleContext *before_last_owned_ = nullptr;
  char *free_ = nullptr;  // the rooms given back, each holding the next
  size_t free_bytes_ = 0;
  // The blocks in the order made, and the first of them release has not
  // yet passed (made on the first release, and kept up as blocks are made).
  std::vector<Block *> in_order_;
  size_t next_to_free_ = 0;
  // A freed block of the largest size, for the next block made.
  Block *spare_ = nullptr;
  // The runs of owned contexts release destroyed, in order, each from its
  // first to before its end.
  std::vector<std::pair<size_t, size_t>> released_owned_;
  uint32_t *owned_ = nullptr;
  uint32_t *owned_end_ = nullptr;
  uint32_t *owned_room_ = nullptr;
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

// Room for a rule context, a token leaf or a lexer's token: from the
// calling thread's arena if one is set, else from the heap. Those made in
// an arena are never freed alone: the arena destroys its contexts, a leaf
// holds nothing of its own, and a token knows where it lives.
inline void *node_allocate(size_t bytes) {
  if (ParseArena *arena = current_parse_arena) return arena->allocate(bytes);
  return ::operator new(bytes);
}

// The base of the grammar's rule contexts (the generated classes derive
// from it in place of the runtime's rule context): the runtime's context,
// made in the parse's arena, and nothing more (the recognizer counts the
// depth of the rule under way itself, so a context holds no field the
// runtime's does not).
class ArenaContext : public antlr4::ParserRuleContext {
 public:
  ArenaContext() = default;
  // Every context the generated parser makes has a grammar context (or
  // nothing) as its parent.
  ArenaContext(antlr4::ParserRuleContext *parent, size_t invokingState)
      : antlr4::ParserRuleContext(parent, invokingState) {}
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
  }
  static void *operator new(size_t bytes) { return node_allocate(bytes); }
  // Only a context made on the heap is deleted.
  static void operator delete(void *p) noexcept { ::operator delete(p); }
};
static_assert(sizeof(ArenaContext) == sizeof(antlr4::ParserRuleContext));

// How the generated parser makes its rule contexts. In a parse's arena the
// arena owns them; with none set, the runtime's tracker does, as before.
template <class Context, class... Args>
Context *arena_context(antlr4::tree::ParseTreeTracker &tracker, Args &&...args) {
  if (ParseArena *arena = current_parse_arena) {
    auto *made = new Context(std::forward<Args>(args)...);
    arena->own(made);
    return made;
  }
  return tracker.createInstance<Context>(std::forward<Args>(args)...);
}

// The context of a labelled alternative, made from the rule's context
// `rule` that it replaces. That one is thrown away: where it has no child
// and no error yet (it is made just before its alternative is predicted,
// so most often), its room goes to a context made later (about a third of
// a long text's contexts are such rule contexts). `rule` is of the class
// Rule itself, which holds no member of its own.
template <class Alternative, class Rule>
Alternative *alternative_context(antlr4::tree::ParseTreeTracker &tracker, Rule *rule) {
  ParseArena *arena = current_parse_arena;
  if (arena == nullptr) return tracker.createInstance<Alternative>(rule);
  auto *made = new Alternative(rule);
  arena->own(made);
  if (rule->children.capacity() == 0 && rule->exception == nullptr && arena->disown_before_last(rule))
    arena->recycle(rule, sizeof(Rule));
  return made;
}

// The context of a left-recursive rule's alternative that takes the
// previous context as its first child, made from a new rule context that
// is never used again: in an arena, that one's room goes to a context made
// later.
template <class Alternative, class Rule>
Alternative *recursion_context(antlr4::tree::ParseTreeTracker &tracker, antlr4::ParserRuleContext *parent,
                               size_t invoking_state) {
  ParseArena *arena = current_parse_arena;
  if (arena == nullptr) return tracker.createInstance<Alternative>(tracker.createInstance<Rule>(parent, invoking_state));
  auto *rule = new Rule(parent, invoking_state);
  auto *made = new Alternative(rule);
  arena->own(made);
  arena->recycle(rule, sizeof(Rule));
  return made;
}

// The parser's token leaves. One made in an arena owns nothing else (no
// child, no text): it is never deleted, its room goes with the arena.
class ArenaTerminal final : public antlr4::tree::TerminalNodeImpl {
 public:
  explicit ArenaTerminal(antlr4::Token *symbol) : antlr4::tree::TerminalNodeImpl(symbol) {}
  static void *operator new(size_t bytes) { return node_allocate(bytes); }
  // Only a leaf made on the heap is deleted.
  static void operator delete(void *p) noexcept { ::operator delete(p); }
};

// Where a lexer's tokens come from: the lexer and its input, the same for
// every token it makes over that input, so each token points here instead
// of holding both. The lexer keeps its origins for as long as it lives,
// which its tokens must not outlive.
struct TokenOrigin {
  antlr4::TokenSource *source = nullptr;
  antlr4::CharStream *input = nullptr;
};

// The lexer's tokens: the runtime's common token in 40 bytes rather than
// 112 (a long text makes one per word, space and sign). Positions are kept
// in 32 bits (the parse roads refuse longer inputs), type in 16 and channel
// in 8, the largest value of each standing for the runtime's "none" (-1);
// the lexer and input are one pointer to their origin, and a text of the
// token's own, which only a lexer action sets, is held apart. The token
// itself says whether it lives in an arena or on the heap.
class ArenaToken final : public antlr4::WritableToken {
 public:
  // The runtime's token of `type` made with nothing else known.
  explicit ArenaToken(size_t type) : type_(narrow16(type)), flags_(made_where()) {}
  // A lexer's token of `type` on `channel` over the characters start..stop,
  // at `line` and `column`: the runtime's token as its lexer makes it,
  // without asking the lexer for a position it is then given. `origin`
  // (or null: none) outlives the token.
  ArenaToken(const TokenOrigin *origin, size_t type, size_t channel, size_t start, size_t stop, size_t line,
             size_t column)
      : origin_(origin),
        type_(narrow16(type)),
        channel_(narrow8(channel)),
        flags_(made_where()),
        line_(narrow32(line)),
        column_(narrow32(column)),
        start_(narrow32(start)),
        stop_(narrow32(stop)) {}
  ~ArenaToken() override {
    if (has_own_text()) drop_own_text();
  }
  ArenaToken(const ArenaToken &) = delete;
  ArenaToken &operator=(const ArenaToken &) = delete;

  // The fields, read and set without a call.
  size_t type() const { return widen16(type_); }
  size_t channel() const { return static_cast<size_t>(static_cast<ptrdiff_t>(channel_)); }
  size_t line() const { return widen32(line_); }
  size_t column() const { return widen32(column_); }
  size_t start() const { return widen32(start_); }
  size_t stop() const { return widen32(stop_); }
  const antlr4::CharStream *input() const { return origin_ != nullptr ? origin_->input : nullptr; }
  void set_index(size_t index) { index_ = narrow32(index); }
  // Whether the token holds a text of its own (else its text is its stretch
  // of the input).
  bool has_own_text() const { return (flags_ & kOwnText) != 0; }
  // Whether the token lives in an arena (it is then never freed alone).
  bool in_arena() const { return (flags_ & kOnHeap) == 0; }

  // The runtime's token interface, answering as its common token does.
  std::string getText() const override;
  size_t getType() const override { return type(); }
  size_t getLine() const override { return line(); }
  size_t getCharPositionInLine() const override { return column(); }
  size_t getChannel() const override { return channel(); }
  size_t getTokenIndex() const override { return widen32(index_); }
  size_t getStartIndex() const override { return start(); }
  size_t getStopIndex() const override { return stop(); }
  antlr4::TokenSource *getTokenSource() const override { return origin_ != nullptr ? origin_->source : nullptr; }
  antlr4::CharStream *getInputStream() const override { return origin_ != nullptr ? origin_->input : nullptr; }
  std::string toString() const override;
  void setText(const std::string &text) override;
  void setType(size_t type) override { type_ = narrow16(type); }
  void setLine(size_t line) override { line_ = narrow32(line); }
  void setCharPositionInLine(size_t column) override { column_ = narrow32(column); }
  void setChannel(size_t channel) override { channel_ = narrow8(channel); }
  void setTokenIndex(size_t index) override { index_ = narrow32(index); }

  // From the calling thread's arena if one is set, else from the heap.
  static void *operator new(size_t bytes) { return node_allocate(bytes); }
  // Only for a token whose making failed (none does): arena room stays.
  static void operator delete(void *p) noexcept {
    if (current_parse_arena == nullptr) ::operator delete(p);
  }
  // A delete destroys the token and frees its room if it is the heap's.
  static void operator delete(ArenaToken *p, std::destroying_delete_t) noexcept {
    const bool on_heap = !p->in_arena();
    p->~ArenaToken();
    if (on_heap) ::operator delete(p);
  }

 private:
  static constexpr uint8_t kOnHeap = 1;
  static constexpr uint8_t kOwnText = 2;
  static uint8_t made_where() { return current_parse_arena != nullptr ? 0 : kOnHeap; }
  void drop_own_text();

  // Signed, so that the runtime's -1 reads back by sign extension alone.
  static constexpr int8_t narrow8(size_t v) { return static_cast<int8_t>(v); }
  static constexpr int16_t narrow16(size_t v) { return static_cast<int16_t>(v); }
  static constexpr int32_t narrow32(size_t v) { return static_cast<int32_t>(v); }
  static constexpr size_t widen16(int16_t v) { return static_cast<size_t>(static_cast<ptrdiff_t>(v)); }
  static constexpr size_t widen32(int32_t v) { return static_cast<size_t>(static_cast<ptrdiff_t>(v)); }

  const TokenOrigin *origin_ = nullptr;
  int16_t type_ = 0;
  int8_t channel_ = antlr4::Token::DEFAULT_CHANNEL;
  uint8_t flags_ = 0;
  int32_t line_ = 0;
  int32_t column_ = -1;
  int32_t index_ = -1;
  int32_t start_ = 0;
  int32_t stop_ = 0;
};
static_assert(sizeof(ArenaToken) == 40);

}  // namespace tarnwick::native
