// The one parse driver behind every parse road (node records, the direct
// walk, the host-side driver): lexing, the bounds on input and nesting, the
// prediction budget, SLL first where nobody reads the full-context
// prediction reports, and the LL re-run with error recovery and the error
// listener for a text SLL refused. The roads differ only in what they do
// with the tree and in how they report the records.
#pragma once

#include <typeinfo>

#include <memory>
#include <string>
#include <vector>

#include "antlr4-runtime.h"
#include "native/ast/inline_parse.h"
#include "native/ast/parse_arena.h"
#include "native/ast/parse_listeners.h"
#include "native/ast/prediction.h"
#include "native/ast/records.h"
#include "native/generated/CorvexLexer.h"

namespace tarnwick::native {

using EntryRule = antlr4::ParserRuleContext *(*)(generated::CorvexParser &);

// The entry rule named `name` ("singleStatement", "multiStatement",
// "expression"), or null.
EntryRule entry_rule(const std::string &name);

// The runtime's token stream, with room for a text's tokens made once.
// Once the whole text is read (fill), the stream knows for every position
// the next and the previous token on its channel, so that the parser's
// lookahead, consume and seek, tens of calls per token, step there
// directly instead of scanning past the hidden tokens each time; they answer
// exactly as the runtime's own scans, which still serve every other case.
class TokenBuffer final : public antlr4::CommonTokenStream {
 public:
  using antlr4::CommonTokenStream::CommonTokenStream;
  void reserve(size_t tokens) { _tokens.reserve(tokens); }

  void fill() override {
    antlr4::CommonTokenStream::fill();
    if (!indexed() && !released_) index_channels();
  }
  // Lets go of the tables once the parse is over and its hidden tokens are
  // read (the stream then answers by the runtime's own scans): a long text
  // holds them for as long as its tree is walked otherwise.
  void release_tables() {
    indexed_ = false;
    released_ = true;
    std::vector<uint32_t>().swap(next_);
    std::vector<int32_t>().swap(previous_);
    std::vector<int32_t>().swap(types_);
    std::vector<uint32_t>().swap(comment_tokens_);
  }
  void seek(size_t i) override {
    if (!indexed()) return antlr4::CommonTokenStream::seek(i);
    _p = i < next_.size() ? next_[i] : next_.size() - 1;
  }
  void consume() override {
    // The last token (the end of input) is the runtime's to refuse.
    if (!indexed() || _p + 1 >= next_.size()) return antlr4::CommonTokenStream::consume();
    _p = next_[_p + 1];
  }
  antlr4::Token *LT(ssize_t k) override {
    if (k == 1 && indexed()) return _tokens[_p].get();
    if (k == -1 && indexed() && _p > 0 && previous_[_p - 1] >= 0) return _tokens[previous_[_p - 1]].get();
    return antlr4::CommonTokenStream::LT(k);
  }
  size_t LA(ssize_t i) override {
    if (i == 1 && indexed()) return static_cast<size_t>(types_[_p]);
    return antlr4::CommonTokenStream::LA(i);
  }

  // For a reader that looks ahead without moving the stream (prediction):
  // whether the tables hold, the position, the type of the token at a
  // position and the position the stream's consume would move to from it
  // (not from the last token).
  bool indexed() const { return indexed_ && _fetchedEOF; }
  void setTokenSource(antlr4::TokenSource *source) override {
    indexed_ = false;
    released_ = false;
    antlr4::CommonTokenStream::setTokenSource(source);
  }
  size_t position() const { return _p; }
  size_t type_at(size_t position) const { return static_cast<size_t>(types_[position]); }
  size_t after(size_t position) const { return next_[position + 1]; }
  // Points the parser's inline reads at the tables, which hold while the
  // stream stays indexed (nothing fetched, no new source), and at the
  // position, which its consume moves as the stream's own does.
  void share_tables(InlineParse &into) {
    into.types = types_.data();
    into.next = next_.data();
    into.previous = previous_.data();
    into.tokens = _tokens.data();
    into.position = &_p;
    into.count = next_.size();
  }

  // The off-channel tokens of the stream as it is (hidden_tokens below
  // fills it first); with `comments_only`, only those whose text opens a
  // comment ("--" or "/*"), the others (white space) left unread.
  std::vector<HiddenToken> hidden_tokens(bool comments_only = false) const;
  // Lets go of the tokens made in a parse's arena that hold no text of
  // their own (all there is to destroy of them), without destroying them:
  // their room goes with the arena. For the recognizer's last moments.
  void release_arena_tokens();
  // Lets go of the list of tokens once the parse is over and the stream is
  // read no more (the tree's leaves hold their tokens, and a long text's
  // list is a word a token): the tokens that need destroying are kept apart
  // until the stream goes, the others go with the arena. The stream is then
  // empty; only a new source fills it again.
  void release_token_list();
  // Whether no bracket of the (read) text is nested deeper than `limit`
  // (else bracket_depth_error locates the first that is).
  bool brackets_within(size_t limit) const;

 protected:
  antlr4::Token *LB(size_t k) override {
    if (k == 1 && indexed() && _p > 0 && previous_[_p - 1] >= 0) return _tokens[previous_[_p - 1]].get();
    return antlr4::CommonTokenStream::LB(k);
  }
  // The runtime's fetch, less its checked cast per token: the lexer's
  // tokens are plain tokens of the runtime, which take their index
  // directly; a token of any other class is tested as the runtime tests it.
  // The parse's own tokenizer is asked directly, and its tokens read as
  // their class is read.
  size_t fetch(size_t n) override {
    if (_fetchedEOF) return 0;
    size_t i = 0;
    auto *tokenizer =
        typeid(*_tokenSource) == typeid(CorvexTokenizer) ? static_cast<CorvexTokenizer *>(_tokenSource) : nullptr;
    while (i < n) {
      std::unique_ptr<antlr4::Token> t(tokenizer != nullptr ? tokenizer->CorvexTokenizer::nextToken()
                                                              : _tokenSource->nextToken());
      antlr4::Token *token = t.get();
      if (typeid(*token) == typeid(ArenaToken)) {
        auto *own = static_cast<ArenaToken *>(token);
        own->set_index(_tokens.size());
        _tokens.push_back(std::move(t));
        ++i;
        if (own->type() == antlr4::Token::EOF) {
          _fetchedEOF = true;
          break;
        }
        continue;
      }
      if (typeid(*token) == typeid(antlr4::CommonToken)) {
        static_cast<antlr4::CommonToken *>(token)->setTokenIndex(_tokens.size());
      } else if (auto *writable = dynamic_cast<antlr4::WritableToken *>(token)) {
        writable->setTokenIndex(_tokens.size());
      }
      _tokens.push_back(std::move(t));
      ++i;
      if (_tokens.back()->getType() == antlr4::Token::EOF) {
        _fetchedEOF = true;
        break;
      }
    }
    return i;
  }

 private:
  // The tables describe the tokens as they are (indexed) while the whole
  // text is read and no token was added or taken since: per token its
  // type, the next and the previous token on the channel, whether it is
  // off the channel, and the off-channel tokens whose text opens a comment.
  void index_channels();
  std::vector<uint32_t> next_;
  // Positions and types in 32 bits (a text has fewer tokens, the grammar
  // fewer types); the end of input's type, -1, reads back as itself.
  std::vector<int32_t> previous_;
  std::vector<int32_t> types_;
  std::vector<uint32_t> comment_tokens_;
  // Set once the tables describe every token of the text, which no longer
  // changes (the runtime takes tokens away only with a new source, which
  // also unsets `_fetchedEOF`).
  bool indexed_ = false;
  bool released_ = false;  // by release_tables, until a new source
  // The tokens release_token_list took out of the list that still need
  // destroying (a text of their own, or made on the heap).
  std::vector<std::unique_ptr<antlr4::Token>> kept_tokens_;
};

// One text's recognizer: input, lexer, token stream and parser, wired
// together and set to the calling thread's prediction caches, counting
// prediction work into `meter` (which must outlive the parse, not the
// recognizer: nothing predicts once the parse is over).
struct Recognition {
  Recognition(const std::string &text, WorkMeter &meter);
  // The lexer's tokens that hold nothing of their own go with the arena,
  // without a destructor each.
  ~Recognition();
  Recognition(const Recognition &) = delete;
  Recognition &operator=(const Recognition &) = delete;

  // The number of top-level statements of the finished tree whose place
  // in the arena the parser noted (CorvexRecognizer::statement_bounds).
  size_t statements_noted() const {
    const size_t bounds = parser.statement_bounds().size();
    return bounds == 0 ? 0 : bounds - 1;
  }
  // Lets go of the contexts and leaves of statement `k` (from 1) of the
  // finished tree, and of the blocks of the arena that only the statements
  // let go of so far filled, for a reader done with them and never to read
  // them again (nor the root's list of children, which names them); the
  // tokens stay. Each statement at most once.
  void release_statement(size_t k);

  // First, so that it goes last: the tree and the tokens live in it.
  ParseArena arena;
  Utf8InputStream input;
  CorvexTokenizer lexer;
  TokenBuffer tokens;
  CorvexRecognizer parser;
  WorkMeter &meter;

 private:
  // The places where the last run of statements let go of, one after the
  // other, begins and ends.
  uint32_t released_from_ = 0;
  uint32_t released_to_ = 0;
};

struct DriveOptions {
  EntryRule entry = nullptr;          // null: refused as an unknown rule
  std::string entry_name;             // named in that refusal
  bool prediction_warnings = false;   // LL throughout, so that they are reported
  bool error_recovery = true;         // else the parse stops at its first error
  bool keep_console_listeners = false;  // leave the runtime's console listeners on
  // Hears the lexer's errors (null: the lexer's listeners stay as they are).
  antlr4::ANTLRErrorListener *lexer_listener = nullptr;
  // Hears the parser's errors and prediction reports in the stage that
  // reports them.
  antlr4::ANTLRErrorListener *parser_listener = nullptr;
  antlr4::tree::ParseTreeListener *trace = nullptr;  // rule and token events
  bool runtime_trace = false;         // the runtime's own trace to standard output
  bool records = false;               // the tree is to become node records (size budget)
  // The caller walks the finished tree anyway and checks its depth there
  // (tree_too_deep_error): the driver does not walk it for that. Of a
  // parse that reported errors the driver still checks it, as the records
  // then come in its order. Not with `records`.
  bool depth_checked_by_caller = false;
};

struct DriveOutcome {
  antlr4::ParserRuleContext *root = nullptr;  // null when refused or failed
  // What the driver itself refused or caught, in order (bounds, budget,
  // exceptions); the listeners hold what they heard.
  std::vector<ParseError> errors;
  // The finished tree's size, counted by the driver's last check of it
  // (or, where the caller checks the tree, as the parser made it: error
  // leaves of a recovered parse aside).
  TreeCounts counts;
  // Whether the depth of the tree in `root` is left to the caller.
  bool depth_unchecked = false;
};

DriveOutcome drive_parse(Recognition &r, const DriveOptions &options);

// The off-channel tokens of the whole input.
std::vector<HiddenToken> hidden_tokens(antlr4::CommonTokenStream &tokens);
// Those of them whose text opens a comment ("--" or "/*").
std::vector<HiddenToken> hidden_comment_tokens(TokenBuffer &tokens);

}  // namespace tarnwick::native
