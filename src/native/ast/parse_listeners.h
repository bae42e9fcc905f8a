// Guards of one parse against inputs that would exhaust the stack, the time
// or the memory (bounds in parse_limits.h), and the trace writer that records
// rule entries, exits and consumed tokens into a text of the parse's own.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "antlr4-runtime.h"
#include "native/ast/parse_arena.h"
#include "native/ast/prediction.h"
#include "native/ast/prediction_table.h"
#include "native/ast/records.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::native {

// Thrown out of the entry rule when the parse nests deeper than allowed;
// carries the located SYNTAX_ERROR record built before unwinding began.
struct NestingTooDeep : std::exception {
  explicit NestingTooDeep(ParseError e) : error(std::move(e)) {}
  const char *what() const noexcept override { return "input nested too deeply"; }
  ParseError error;
};

class WorkMeter;

// The recognizer's characters: the runtime's input stream with its UTF-8
// conversions (a locale codec, an allocation per call) done by hand. The
// text must be valid UTF-8 (the parse roads check it first); a leading
// byte-order mark is skipped, as the runtime does.
class Utf8InputStream final : public antlr4::ANTLRInputStream {
 public:
  explicit Utf8InputStream(const std::string &text);
  std::string getText(const antlr4::misc::Interval &interval) override;
  // The code points and the read position, for a matcher that reads the
  // input as LA and consume read it and then moves the position once.
  const char32_t *code_points() const { return _data.data(); }
  size_t code_point_count() const { return _data.size(); }
  void set_index(size_t index) { p = index; }
  size_t position() const { return p; }
  // Whether every character is below 0x80 (the text is its code points,
  // one byte each).
  bool ascii() const { return ascii_; }

 private:
  bool ascii_ = true;
};

// The generated parser as every parse road builds it. Parse-time listeners
// (the nesting guard, the trace writer) hear the every-rule events only: the
// runtime also hands each event to the context's own enter/exit hook, which
// casts the listener to the generated listener interface and, for these
// listeners, fails, once per rule entered and left.
// Its grammar table is read at the first prediction the tables made ahead
// of time do not hold, or when the parse leaves the SLL stage
// (load_grammar_table), not when it is made.
class CorvexRecognizer final : public generated::CorvexParser {
 public:
  explicit CorvexRecognizer(antlr4::TokenStream *input) : generated::CorvexParser(deferred(input)) {
    defer_atn() = false;
    // The note's room, made once per thread (it goes back with the lists).
    if (with_room_.capacity() < kNotedChildLists) with_room_.reserve(kNotedChildLists);
  }
  // Hands the children lists' room back to the thread (see room_for_children).
  ~CorvexRecognizer() override;
  // The runtime's reset deletes the contexts made so far: their lists go
  // back first.
  void reset() override {
    give_back_children();
    generated::CorvexParser::reset();
    rule_depth = 0;
    chains_.clear();
    nodes_made_ = 0;
    leaves_made_ = 0;
    bounds_.clear();
    statement_open_ = false;
    bounds_refused_ = false;
  }
  // The nodes and token leaves the parse has put in its tree so far (error
  // leaves made in recovery aside): what a reader of the finished tree sizes
  // its tables by.
  size_t nodes_made() const { return nodes_made_; }
  size_t leaves_made() const { return leaves_made_; }
  // While `limit` is not zero, the parser bounds its nesting itself, as a
  // NestingGuard listening to it would (and starts the meter's statement
  // count at each statement), from the depth of the rule under way. Only for
  // a parse that stops at its first error and has no parse listener: a
  // listener hears every rule, and after an error recovered from, the
  // guard's count of rules heard is its own.
  void guard_nesting(size_t limit, WorkMeter *meter) {
    nesting_limit_ = limit;
    nesting_meter_ = meter;
    chain_limit_ = limit;
  }
  // Where the top-level statements of the tree lie in the parse's arena,
  // so that a reader of the finished tree can let each go once done with
  // it (Recognition::release_statement). Bound k is where statement k
  // ends and statement k + 1 begins (bound 0: where the first begins, past
  // the root's own context), from the token after it (a separator or the
  // end of input, whose leaf is the root's) on: the arena's place
  // (ParseArena::used in 8-byte units), the contexts it owned and the
  // contexts noted for giving their children lists back. Statement k's
  // contexts, leaves and noted contexts are all between bounds k - 1 and
  // k: the arena hands out no room given back before a bound after it.
  // Only the parse's first stage notes them (it bounds its nesting
  // itself, and so hears each statement begin), in an arena.
  struct StatementBound {
    uint32_t place = 0;
    uint32_t owned = 0;
    uint32_t noted = 0;
  };
  const std::vector<StatementBound> &statement_bounds() const { return bounds_; }
  // Hears each top-level statement k (from 1) as the first stage finishes
  // it, its bound just noted and the parse going on: the root context
  // holds it last among its children. The reader must not throw.
  class StatementReader {
   public:
    virtual void statement_done(size_t k, antlr4::ParserRuleContext *root) = 0;

   protected:
    ~StatementReader() = default;
  };
  StatementReader *statement_reader = nullptr;
  // The contexts noted from the `from`th to before the `to`th are about to
  // be let go of before the recognizer goes: their lists are given back
  // now, and the note no longer names them (those noted last leave it, and
  // the last bound then ends where they began, so that the contexts of a
  // parse still under way take their place).
  void release_noted(size_t from, size_t to);
  // The bound of left-recursive chains alone (see pushNewRecursionContext),
  // for a parse whose listener guards the rest of the nesting.
  void guard_chains(size_t limit) { chain_limit_ = limit; }
  // The runtime's rule entries; with the inline reads set, their reads and
  // the context's place in its parent's children made here.
  void enterRule(antlr4::ParserRuleContext *localctx, size_t state, size_t ruleIndex) override {
    ++nodes_made_;
    ++rule_depth;
    if (inline_reads != nullptr) {
      setState(state);
      _ctx = localctx;
      _ctx->start = inline_reads->lt1();
      if (_buildParseTrees) add_to_parent();
      if (!_parseListeners.empty()) triggerEnterRuleEvent();
    } else {
      generated::CorvexParser::enterRule(localctx, state, ruleIndex);
    }
    if (nesting_limit_ != 0) check_nesting(localctx, ruleIndex);
  }
  void enterRecursionRule(antlr4::ParserRuleContext *localctx, size_t state, size_t ruleIndex,
                          int precedence) override {
    ++nodes_made_;
    ++rule_depth;
    chains_.push_back(0);
    if (inline_reads != nullptr) {
      setState(state);
      _precedenceStack.push_back(precedence);
      _ctx = localctx;
      _ctx->start = inline_reads->lt1();
      if (!_parseListeners.empty()) triggerEnterRuleEvent();
    } else {
      generated::CorvexParser::enterRecursionRule(localctx, state, ruleIndex, precedence);
    }
    if (nesting_limit_ != 0) check_nesting(localctx, ruleIndex);
  }
  using generated::CorvexParser::enterRecursionRule;

  // Reads the grammar table if not yet read (before anything of the
  // runtime's that reads it directly: error recovery, LL prediction).
  void load_grammar_table() const { getATN(); }
  // Room for the precedence levels of an ordinary expression up front.
  void reserve_stacks() {
    _precedenceStack.reserve(32);
    chains_.reserve(32);
  }
  // The runtime's getPrecedence, inline.
  int precedence() const { return _precedenceStack.empty() ? -1 : _precedenceStack.back(); }
  void triggerEnterRuleEvent() override {
    for (antlr4::tree::ParseTreeListener *listener : _parseListeners) listener->enterEveryRule(_ctx);
  }
  void triggerExitRuleEvent() override {
    for (auto it = _parseListeners.rbegin(); it != _parseListeners.rend(); ++it) (*it)->exitEveryRule(_ctx);
  }

  // The runtime's consume, the token's leaf made in the parse's arena (an
  // error leaf, made in recovery, is the runtime's own).
  // With the inline reads set, the error strategy is the bail-out one,
  // never in recovery.
  antlr4::Token *consume() override {
    if (!_buildParseTrees || (inline_reads == nullptr && _errHandler->inErrorRecoveryMode(this)))
      return generated::CorvexParser::consume();
    antlr4::Token *o;
    if (inline_reads != nullptr) {
      o = inline_reads->lt1();
      if (inline_reads->la1() != antlr4::Token::EOF && !inline_reads->consume()) _input->consume();
    } else {
      o = getCurrentToken();
      if (o->getType() != antlr4::Token::EOF) _input->consume();
    }
    // A leaf in the parse's arena holds nothing but its room there, which
    // goes with the arena: it is not handed to the runtime to delete.
    if (rule_depth == 1 && statement_open_) note_statement_end();
    ArenaTerminal *node =
        current_parse_arena != nullptr ? new ArenaTerminal(o) : _tracker.createInstance<ArenaTerminal>(o);
    ++nodes_made_;
    ++leaves_made_;
    room_for_children(_ctx);
    // The runtime's addChild of a leaf, without its virtual call.
    node->ArenaTerminal::setParent(_ctx);
    _ctx->children.push_back(node);
    for (antlr4::tree::ParseTreeListener *listener : _parseListeners) listener->visitTerminal(node);
    return o;
  }

  // The runtime's own tree building, less its casts of a context's parent:
  // every context of this parser is made with a rule context (or nothing)
  // as its parent, so the parent is one without asking. A rule context's
  // addChild is the push onto its children, made here in place.
 protected:
  void addContextToParseTree() override { add_to_parent(); }
  void add_to_parent() {
    if (_ctx->parent != nullptr) {
      auto *parent = static_cast<antlr4::ParserRuleContext *>(_ctx->parent);
      room_for_children(parent);
      parent->children.push_back(_ctx);
    }
  }

 public:
  // A left-recursive rule's new context takes the previous one as its
  // first child, and an operator and an operand after it.
  // The nesting bound counts the chain: the contexts before sink one
  // level per operator, so a chain that makes the tree too deep fails
  // here, at its operator, instead of after the whole tree of the chain is
  // built (which the finished tree's check would then refuse).
  void pushNewRecursionContext(antlr4::ParserRuleContext *localctx, size_t state, size_t ruleIndex) override {
    if (_buildParseTrees) room_for_children(localctx);
    ++nodes_made_;
    // The new context stands where the previous one stood: the depth stays.
    const size_t chain = ++chains_.back();
    generated::CorvexParser::pushNewRecursionContext(localctx, state, ruleIndex);
    if (chain_limit_ != 0 && rule_depth + chain > chain_limit_) chain_too_deep();
  }

 public:
  // The grammar's contexts keep no alternative number (the runtime's
  // setAltNumber of a rule context does nothing), nor replace the
  // runtime's removal of the last child.
  void enterOuterAlt(antlr4::ParserRuleContext *localctx, size_t altNum) override {
    // A labelled alternative's context replaces the rule's own as the last
    // child of the parent. The rule's context may already be gone (its room
    // given to a later context), so only its address is compared: the
    // parent is the alternative's, copied from the rule's.
    if (_buildParseTrees && _ctx != localctx && localctx->parent != nullptr) {
      auto *parent = static_cast<antlr4::ParserRuleContext *>(localctx->parent);
      if (parent->children.empty()) {
        parent->children.push_back(localctx);
      } else {
        parent->children.back() = localctx;
      }
    }
    _ctx = localctx;
  }

  void unrollRecursionContexts(antlr4::ParserRuleContext *parentctx) override {
    _precedenceStack.pop_back();
    chains_.pop_back();
    --rule_depth;
    _ctx->stop = inline_lt_back();
    antlr4::ParserRuleContext *retctx = _ctx;
    if (!_parseListeners.empty()) {
      while (_ctx != parentctx) {
        triggerExitRuleEvent();
        _ctx = static_cast<antlr4::ParserRuleContext *>(_ctx->parent);
      }
    } else {
      _ctx = parentctx;
    }
    retctx->parent = parentctx;
    if (_buildParseTrees && parentctx != nullptr) {
      room_for_children(parentctx);
      parentctx->children.push_back(retctx);
    }
  }

 private:
  void check_nesting(antlr4::ParserRuleContext *ctx, size_t rule) {
    if (nesting_meter_ != nullptr && rule == RuleStatement) begin_statement(ctx);
    if (rule_depth > nesting_limit_) nesting_too_deep();
  }
  // Of each left-recursive rule under way, innermost last: how many
  // contexts of the same rule call its current context holds below it, each
  // the first child of the next (a + b + c holds one below the context of
  // its last operator). The rules entered below them so far are that many
  // levels deeper than rule_depth says.
  std::vector<uint32_t> chains_;
  void begin_statement(antlr4::ParserRuleContext *ctx);
  [[noreturn]] void nesting_too_deep();
  [[noreturn]] void chain_too_deep();
  size_t nesting_limit_ = 0;
  size_t chain_limit_ = 0;
  WorkMeter *nesting_meter_ = nullptr;
  size_t nodes_made_ = 0;
  size_t leaves_made_ = 0;
  std::vector<StatementBound> bounds_;
  bool statement_open_ = false;  // a top-level statement entered since the last bound
  bool bounds_refused_ = false;  // the first statement's context was not where bound 0 needs it
  // A statement's entry below the root opens the statement, which the next
  // token the root reads closes. The first one's notes bound 0 at its own
  // context, made just now and last in the arena (nothing was given back
  // before it in the parse's first stage): else none is noted.
  void note_statement_entry(antlr4::ParserRuleContext *ctx) {
    ParseArena *arena = current_parse_arena;
    if (arena == nullptr || bounds_refused_) return;
    if (bounds_.empty()) {
      const size_t at = arena->offset_of(ctx);
      if (arena->last_owned() != ctx || at + ((sizeof(StatementContext) + 7) & ~size_t{7}) != arena->used()) {
        bounds_refused_ = true;
        return;
      }
      arena->forget_rooms();
      bounds_.push_back({static_cast<uint32_t>(at >> 3), static_cast<uint32_t>(arena->owned() - 1),
                         static_cast<uint32_t>(with_room_.size())});
    }
    statement_open_ = true;
  }
  void note_statement_end() {
    statement_open_ = false;
    if (ParseArena *arena = current_parse_arena) {
      arena->forget_rooms();
      note_bound(*arena);
      if (statement_reader != nullptr) statement_reader->statement_done(bounds_.size() - 1, _ctx);
    }
  }
  void note_bound(const ParseArena &arena) {
    bounds_.push_back({static_cast<uint32_t>(arena.used() >> 3), static_cast<uint32_t>(arena.owned()),
                       static_cast<uint32_t>(with_room_.size())});
  }

  static antlr4::TokenStream *deferred(antlr4::TokenStream *input) {
    defer_atn() = true;
    return input;
  }

  // A context's children list is made with room for three at its first
  // child: most contexts get one to three (a rule's single alternative, an
  // operator between its operands), and the allocator hands out no smaller
  // block than that for one, so the list grows without a copy until a
  // fourth, where it would otherwise be moved at the second and third.
  // The room is taken from the lists a finished parse on the thread gave
  // back, emptied, where there are any: a long text makes tens of thousands
  // of lists, and the allocator's own path for each, and for each release,
  // was a large part of the parse. The contexts that took room are noted so
  // that their lists go back when the recognizer goes.
  void room_for_children(antlr4::ParserRuleContext *ctx) {
    if (ctx->children.capacity() != 0) return;
    std::vector<std::vector<antlr4::tree::ParseTree *>> *spare = spare_lists_;
    if (spare != nullptr && !spare->empty()) {
      ctx->children.swap(spare->back());
      spare->pop_back();
    } else {
      ctx->children.reserve(3);
    }
    // No more lists go back to the thread than it keeps: the others are
    // not noted (a long text makes hundreds of thousands), and the note
    // never grows past its room.
    if (with_room_.size() != with_room_.capacity()) with_room_.push_back(ctx);
  }

 public:
  // The calling thread's spare lists (null once the thread's are gone),
  // and the note of contexts with room, kept with them between parses.
  struct SpareChildren {
    std::vector<std::vector<antlr4::tree::ParseTree *>> lists;
    std::vector<antlr4::ParserRuleContext *> noted;
  };
  static SpareChildren *spare_children();
  // The most lists noted for giving back (the most a thread keeps).
  static constexpr size_t kNotedChildLists = size_t{1} << 16;

 private:
  // Empties the lists of the contexts noted (still alive) into the
  // thread's spares, and the note; or of the `from`th to before the `to`th
  // alone, the note kept.
  void give_back_children();
  void give_back_children(size_t from, size_t to);
  SpareChildren *spare_children_ = spare_children();
  std::vector<std::vector<antlr4::tree::ParseTree *>> *spare_lists_ =
      spare_children_ != nullptr ? &spare_children_->lists : nullptr;
  std::vector<antlr4::ParserRuleContext *> with_room_ =
      spare_children_ != nullptr ? std::move(spare_children_->noted) : std::vector<antlr4::ParserRuleContext *>();
};

// The generated lexer as every parse road builds it: the line and column
// that each token is stamped with are read from its simulator without the
// runtime's cast of the simulator to its own class (the simulator of a
// lexer is always a lexer simulator).
// The token loop is the runtime's own, with its simulator read the same way
// (three casts per token otherwise).
//
// Inline data (the block of CSV(...) or JSON(...)) is data: no comment
// starts inside it. The tokenizer follows the parentheses of such a block on
// the tokens it gives the parser, as the parser counts them (quoted texts
// are single tokens, so their parentheses do not count). A comment that the
// grammar finds inside the block is given back as its first character alone
// (MINUS or SLASH), and lexing goes on from the character after it; so a
// "--" on the block's closing line no longer hides the closing parenthesis.
// Everywhere else the tokens are the generated lexer's.
class CorvexTokenizer final : public generated::CorvexLexer {
 public:
  using generated::CorvexLexer::CorvexLexer;

  std::unique_ptr<antlr4::Token> nextToken() override {
    if (matching_of_ != _interpreter || matching_input_ != _input) find_table_matching();
    std::unique_ptr<antlr4::Token> t;
    if (matching_direct_ == nullptr || hitEOF || mode != DEFAULT_MODE || !table_token(*matching_direct_)) {
      t = next_grammar_token();
    } else {
      t = std::move(token);
    }
    if (typeid(*t) == typeid(ArenaToken)) {
      const auto *own = static_cast<const ArenaToken *>(t.get());
      if (own->channel() == antlr4::Token::DEFAULT_CHANNEL) {
        follow_inline_data(own->type());
        return t;
      }
      if (inline_data_depth_ == 0) return t;
    }
    if (t->getChannel() == antlr4::Token::DEFAULT_CHANNEL) {
      follow_inline_data(t->getType());
    } else if (inline_data_depth_ > 0 && (t->getType() == SIMPLE_COMMENT || t->getType() == BRACKETED_COMMENT)) {
      t = first_character_of(*t);
    }
    return t;
  }

  // The runtime's emit through its default token factory (which keeps no
  // text of its own), the token made in the parse's arena.
  using generated::CorvexLexer::emit;
  antlr4::Token *emit() override {
    const size_t stop = (direct_input() != nullptr ? direct_input()->position() : _input->index()) - 1;
    std::unique_ptr<ArenaToken> made(
        new ArenaToken(origin(), type, channel, tokenStartCharIndex, stop, tokenStartLine, tokenStartCharPositionInLine));
    if (!_text.empty()) made->setText(_text);
    antlr4::Token *out = made.get();
    // The runtime's emit of a made token (this class does not override it).
    token = std::move(made);
    return out;
  }

  void reset() override {
    generated::CorvexLexer::reset();
    inline_data_depth_ = 0;
    inline_data_opening_ = false;
  }

  size_t getLine() const override { return static_cast<antlr4::atn::LexerATNSimulator *>(_interpreter)->getLine(); }
  size_t getCharPositionInLine() override {
    return static_cast<antlr4::atn::LexerATNSimulator *>(_interpreter)->getCharPositionInLine();
  }

 private:
  // The origin of the tokens made now: this lexer over its input (a new
  // one when the input changed; the earlier ones stay for their tokens).
  const TokenOrigin *origin() {
    if (origins_.empty() || origins_.back().input != _input) origins_.push_back(TokenOrigin{this, _input});
    return &origins_.back();
  }
  std::deque<TokenOrigin> origins_;

  // The parse's own input, read without a call (null for any other).
  Utf8InputStream *direct_input() const {
    return typeid(*_input) == typeid(Utf8InputStream) ? static_cast<Utf8InputStream *>(_input) : nullptr;
  }

  std::unique_ptr<antlr4::Token> next_grammar_token() {
    auto *simulator = static_cast<antlr4::atn::LexerATNSimulator *>(_interpreter);
    Utf8InputStream *direct = direct_input();
    // The mark keeps the text of the current token buffered; released
    // however the match ends. The parse's own input holds all of its text
    // (its marks do nothing).
    struct Marker {
      antlr4::CharStream *input;
      ssize_t mark;
      ~Marker() {
        if (input != nullptr) input->release(mark);
      }
    } marker{direct != nullptr ? nullptr : _input, direct != nullptr ? 0 : _input->mark()};
    while (true) {
      if (hitEOF) {
        emitEOF();
        return std::move(token);
      }
      token.reset();
      channel = antlr4::Token::DEFAULT_CHANNEL;
      tokenStartCharIndex = direct != nullptr ? direct->position() : _input->index();
      tokenStartCharPositionInLine = simulator->getCharPositionInLine();
      tokenStartLine = simulator->getLine();
      _text.clear();
      bool skipped = false;
      do {
        type = antlr4::Token::INVALID_TYPE;
        size_t ttype;
        try {
          ttype = simulator->match(_input, mode);
        } catch (antlr4::LexerNoViableAltException &e) {
          notifyListeners(e);
          recover(e);
          ttype = SKIP;
        }
        if (direct != nullptr ? direct->position() >= direct->code_point_count() : _input->LA(1) == antlr4::Token::EOF)
          hitEOF = true;
        if (type == antlr4::Token::INVALID_TYPE) type = ttype;
        if (type == SKIP) {
          skipped = true;
          break;
        }
      } while (type == MORE);
      if (skipped) continue;
      if (token == nullptr) emit();
      return std::move(token);
    }
  }

  // The next token of the parse's own input where the lexer table matches
  // all of it and its actions only set the channel (white space, comments,
  // words and signs), made in one pass: the token, position, line and
  // column, and the simulator's and the lexer's state after it, as the
  // runtime's token loop leaves them from the simulator's match from the
  // table (the same walk). False with nothing changed for any other token,
  // which the loop then matches as before; the token made is in `token`.
  bool table_token(Utf8InputStream &input) {
    const LexerTableUse &use = *matching_.table;
    const LexerTable &table = *use.table;
    const uint16_t *rows = use.rows.get();
    const char32_t *chars = input.code_points();
    const size_t size = input.code_point_count();
    const size_t start = input.position();
    // The end of input is the loop's; so is a table without its rows.
    if (start >= size || rows == nullptr) return false;
    const uint32_t *state_token = table.state_token;
    uint32_t state = 0, accepted = state_token[0] != 0 ? 0 : LexerTable::none;
    size_t at = start, accepted_at = start;
    for (;;) {
      if (at == size) {
        // The end of input ends the token where no rule matches it, else
        // the simulator walks on.
        if (!table.eof_ends_tokens) return false;
        break;
      }
      const char32_t c = chars[at];
      if (c > 127) return false;
      const uint16_t entry = rows[state * 128 + c];
      if (entry == LexerTableUse::row_ends) break;
      if (entry == LexerTableUse::row_none) return false;
      state = entry - 1u;
      ++at;
      if (state_token[state] != 0) {
        accepted = state;
        accepted_at = at;
      }
    }
    if (accepted == LexerTable::none) return false;
    size_t token_channel = antlr4::Token::DEFAULT_CHANNEL;
    for (uint32_t i = table.state_actions[accepted]; i < table.state_actions[accepted + 1]; ++i) {
      if (static_cast<antlr4::atn::LexerActionType>(table.action_kind[i]) != antlr4::atn::LexerActionType::CHANNEL)
        return false;
      token_channel = static_cast<size_t>(table.action_value[i]);
    }
    // The line and column after the token: one line per line feed in it,
    // the column counted from the last one (else from the token's).
    const size_t start_line = *matching_.line, start_column = *matching_.column;
    size_t line = start_line, column = start_column + (accepted_at - start);
    for (size_t p = start; p < accepted_at; ++p) {
      if (chars[p] == U'\n') {
        ++line;
        column = accepted_at - p - 1;
      }
    }
    input.set_index(accepted_at);
    *matching_.line = line;
    *matching_.column = column;
    *matching_.start_index = start;
    *matching_.mode = DEFAULT_MODE;
    _text.clear();
    tokenStartCharIndex = start;
    tokenStartLine = start_line;
    tokenStartCharPositionInLine = start_column;
    channel = token_channel;
    type = state_token[accepted];
    if (accepted_at >= size) hitEOF = true;
    token.reset(new ArenaToken(origin(), type, channel, start, accepted_at - 1, start_line, start_column));
    return true;
  }

  // Reads what matches from the lexer table for the simulator and the
  // input the lexer has now (nothing unless its input is the parse's own).
  void find_table_matching() {
    matching_of_ = _interpreter;
    matching_input_ = _input;
    matching_ = table_matching(*this);
    matching_direct_ = matching_.table != nullptr ? direct_input() : nullptr;
  }

  // Inside a block every parenthesis counts; outside, a "(" right after CSV
  // or JSON opens one.
  void follow_inline_data(size_t token_type) {
    if (inline_data_depth_ > 0) {
      if (token_type == LEFT_PAREN) ++inline_data_depth_;
      else if (token_type == RIGHT_PAREN) --inline_data_depth_;
      return;
    }
    if (inline_data_opening_ && token_type == LEFT_PAREN) inline_data_depth_ = 1;
    inline_data_opening_ = token_type == CSV || token_type == JSON;
  }

  // The one-character token at the start of `comment` ("-" or "/", on the
  // default channel), with the input and the simulator's position set back
  // to the character after it. A comment never holds a parenthesis of the
  // block's tokens in its first character, so the depth stays as it is.
  std::unique_ptr<antlr4::Token> first_character_of(const antlr4::Token &comment) {
    auto *simulator = static_cast<antlr4::atn::LexerATNSimulator *>(_interpreter);
    _input->seek(comment.getStartIndex() + 1);
    simulator->setLine(comment.getLine());
    simulator->setCharPositionInLine(comment.getCharPositionInLine() + 1);
    hitEOF = false;
    token.reset();
    type = comment.getType() == SIMPLE_COMMENT ? MINUS : SLASH;
    channel = antlr4::Token::DEFAULT_CHANNEL;
    tokenStartCharIndex = comment.getStartIndex();
    tokenStartLine = comment.getLine();
    tokenStartCharPositionInLine = comment.getCharPositionInLine();
    _text.clear();
    emit();
    return std::move(token);
  }

  size_t inline_data_depth_ = 0;
  bool inline_data_opening_ = false;
  // What matches from the lexer table, read from the simulator it was
  // read from.
  TableMatching matching_;
  const void *matching_of_ = nullptr;
  const void *matching_input_ = nullptr;
  Utf8InputStream *matching_direct_ = nullptr;  // the input, where the table matches
};

// Counts the rule contexts the parser is inside and throws NestingTooDeep
// past the limit. (Left-recursive loops do not enter rules; the finished
// tree is checked for them by tree_limit_error.) With a work meter, it also
// starts the meter's statement count at each statement.
class NestingGuard : public antlr4::tree::ParseTreeListener {
 public:
  NestingGuard(antlr4::Parser &parser, size_t limit, WorkMeter *meter = nullptr)
      : parser_(parser), limit_(limit), meter_(meter) {}
  void enterEveryRule(antlr4::ParserRuleContext *ctx) override;
  void exitEveryRule(antlr4::ParserRuleContext *) override {
    if (depth_ > 0) --depth_;
  }
  void visitTerminal(antlr4::tree::TerminalNode *) override {}
  void visitErrorNode(antlr4::tree::ErrorNode *) override {}

 private:
  antlr4::Parser &parser_;
  size_t limit_;
  WorkMeter *meter_;
  size_t depth_ = 0;
};

// A SYNTAX_ERROR at the first bracket nested deeper than max_bracket_depth
// in the (filled) token stream, or nothing.
std::optional<ParseError> bracket_depth_error(antlr4::BufferedTokenStream &tokens);
// A token holding a NUL character: the SQL written from the text would end
// there for the database's client, so no text holding one is parsed.
std::optional<ParseError> nul_character_error(antlr4::BufferedTokenStream &tokens);

// An error when the finished tree is deeper than max_nesting_depth (located
// SYNTAX_ERROR) or, when it is to be converted into node records
// (`records`), would convert into more than the record budget
// (PARSE_EXCEPTION), or nothing. Parses walked in place hold each node and
// each leaf text once and are bounded by the input size alone.
// It visits every node, so it also counts them for a caller that sizes
// tables by the tree (`counts`, when given: nodes, and nodes without
// children), sparing that caller a walk of its own.
struct TreeCounts {
  size_t nodes = 0;
  size_t leaves = 0;
};
std::optional<ParseError> tree_limit_error(antlr4::tree::ParseTree *root, bool records = true,
                                           TreeCounts *counts = nullptr);
// The error of a tree with `node` deeper than max_nesting_depth, located at
// its first token. Of a tree with several, tree_limit_error reports the
// last one at depth max_nesting_depth + 1 in pre-order: a reader that walks
// the tree anyway checks the depth in that walk and reports that one.
ParseError tree_too_deep_error(antlr4::tree::ParseTree *node);

class TraceWriter : public antlr4::tree::ParseTreeListener {
 public:
  explicit TraceWriter(antlr4::Parser &parser) : parser_(parser) {}
  void enterEveryRule(antlr4::ParserRuleContext *ctx) override;
  void exitEveryRule(antlr4::ParserRuleContext *ctx) override;
  void visitTerminal(antlr4::tree::TerminalNode *node) override;
  void visitErrorNode(antlr4::tree::ErrorNode *) override {}

  std::string text;

 private:
  std::string rule_name(antlr4::ParserRuleContext *ctx) const;
  std::string lookahead_text();
  antlr4::Parser &parser_;
};

}  // namespace tarnwick::native
