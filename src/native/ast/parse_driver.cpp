// The parse driver (see parse_driver.h).
#include "native/ast/parse_driver.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "native/ast/failure_text.h"
#include "native/ast/parse_limits.h"
#include "native/ast/prediction.h"
#include "shared/utf8.h"

namespace tarnwick::native {

namespace {

using generated::CorvexParser;

int32_t to_int32(size_t value) { return static_cast<int32_t>(static_cast<int64_t>(value)); }

struct EntryRuleRow {
  const char *name;
  EntryRule call;
};

const EntryRuleRow entry_rules[] = {
    {"singleStatement", [](CorvexParser &p) -> antlr4::ParserRuleContext * { return p.singleStatement(); }},
    {"multiStatement", [](CorvexParser &p) -> antlr4::ParserRuleContext * { return p.multiStatement(); }},
    {"expression", [](CorvexParser &p) -> antlr4::ParserRuleContext * { return p.expression(); }},
};

ParseError parse_exception(const std::string &description) {
  ParseError error;
  error.code = codes::parse_exception;
  error.message = "Exception during parsing: " + description;
  return error;
}

// The runtime's recovery, with the one costly step kept per thread: whether
// a missing token would let the parse go on asks for the tokens that can
// follow the state after it, given the whole rule stack (an LL(1) analysis
// through the follow states of every enclosing rule). That set depends only
// on the state and the stack's invoking states, and a recovering parse asks
// at the same few places again and again. Bounded: dropped whole past a count.
class RecoveryStrategy final : public antlr4::DefaultErrorStrategy {
 protected:
  bool singleTokenInsertion(antlr4::Parser *recognizer) override {
    const size_t current_type = recognizer->getInputStream()->LA(1);
    const antlr4::atn::ATN &atn = recognizer->getInterpreter<antlr4::atn::ATNSimulator>()->atn;
    antlr4::atn::ATNState *current = atn.states[recognizer->getState()];
    antlr4::atn::ATNState *next = current->transitions[0]->target;
    if (follow_set(atn, next, recognizer->getContext()).contains(current_type)) {
      reportMissingToken(recognizer);
      return true;
    }
    return false;
  }

 private:
  struct Memo {
    static constexpr size_t max_entries = 4096;
    const antlr4::atn::ATN *atn = nullptr;
    std::unordered_map<std::vector<size_t>, antlr4::misc::IntervalSet, StateStackHash> sets;
  };

  static const antlr4::misc::IntervalSet &follow_set(const antlr4::atn::ATN &atn, antlr4::atn::ATNState *state,
                                                     antlr4::RuleContext *ctx) {
    thread_local Memo memo;
    thread_local std::vector<size_t> key;
    key.clear();
    key.push_back(state->stateNumber);
    for (antlr4::RuleContext *c = ctx; c != nullptr; c = static_cast<antlr4::RuleContext *>(c->parent))
      key.push_back(c->invokingState);
    if (memo.atn != &atn || memo.sets.size() >= Memo::max_entries) {
      memo.sets.clear();
      memo.atn = &atn;
    }
    auto it = memo.sets.find(key);
    if (it == memo.sets.end()) it = memo.sets.emplace(key, atn.nextTokens(state, ctx)).first;
    return it->second;
  }
};

}  // namespace

Utf8InputStream::Utf8InputStream(const std::string &text) {
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  size_t i = n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF ? 3 : 0;
  _data.clear();
  _data.resize(n - i);
  char32_t *out = _data.data();
  while (i < n) {
    // Plain characters eight at a time, up to the next that is not.
    while (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, s + i, sizeof word);
      if ((word & 0x8080808080808080ull) != 0) break;
      for (size_t k = 0; k < 8; ++k) out[k] = s[i + k];
      out += 8;
      i += 8;
    }
    if (i == n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      *out++ = c;
      ++i;
      continue;
    }
    ascii_ = false;
    const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > n) {
      // A cut-off sequence cannot reach here from a checked text; it is
      // kept as its bytes rather than read past the end.
      *out++ = c;
      ++i;
      continue;
    }
    char32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (s[i + k] & 0x3F);
    *out++ = cp;
    i += len;
  }
  _data.resize(static_cast<size_t>(out - _data.data()));
  p = 0;
}

std::string Utf8InputStream::getText(const antlr4::misc::Interval &interval) {
  // The runtime's reading of an interval: negative ends give nothing, the
  // end is clamped to the text, and the count wraps as the runtime's does.
  if (interval.a < 0 || interval.b < 0) return "";
  const size_t start = static_cast<size_t>(interval.a);
  size_t stop = static_cast<size_t>(interval.b);
  if (stop >= _data.size()) stop = _data.size() - 1;
  if (start >= _data.size()) return "";
  const size_t end = start + std::min(stop - start + 1, _data.size() - start);
  std::string out;
  out.reserve(end - start);
  for (size_t i = start; i < end; ++i) shared::append_utf8(out, _data[i]);
  return out;
}

EntryRule entry_rule(const std::string &name) {
  for (const EntryRuleRow &row : entry_rules)
    if (name == row.name) return row.call;
  return nullptr;
}

Recognition::Recognition(const std::string &text, WorkMeter &meter_)
    : input(text), lexer(&input), tokens(&lexer), parser(&tokens), meter(meter_) {
  use_thread_caches(lexer, parser, &meter);
  parser.reserve_stacks();
  // About one token per two characters in ordinary text (and the end);
  // a long text grows the list past this as it needs.
  tokens.reserve(std::min<size_t>(input.size() / 2 + 8, 4096));
}

Recognition::~Recognition() { tokens.release_arena_tokens(); }

void Recognition::release_statement(size_t k) {
  const std::vector<CorvexRecognizer::StatementBound> &bounds = parser.statement_bounds();
  const CorvexRecognizer::StatementBound &begin = bounds[k - 1], &end = bounds[k];
  parser.release_noted(begin.noted, end.noted);
  // A block is freed once the statements let go of cover it whole: a
  // statement kept breaks the run.
  if (released_to_ != begin.place) released_from_ = begin.place;
  released_to_ = end.place;
  arena.release(begin.owned, end.owned, size_t{released_from_} << 3, size_t{released_to_} << 3);
}

void TokenBuffer::release_arena_tokens() {
  for (std::unique_ptr<antlr4::Token> &token : _tokens) {
    antlr4::Token *t = token.get();
    if (t == nullptr || &typeid(*t) != &typeid(ArenaToken) || static_cast<ArenaToken *>(t)->has_own_text()) continue;
    if (static_cast<ArenaToken *>(t)->in_arena()) static_cast<void>(token.release());
  }
}

void TokenBuffer::release_token_list() {
  release_tables();
  release_arena_tokens();
  for (std::unique_ptr<antlr4::Token> &token : _tokens)
    if (token != nullptr) kept_tokens_.push_back(std::move(token));
  std::vector<std::unique_ptr<antlr4::Token>>().swap(_tokens);
  _p = 0;
}

DriveOutcome drive_parse(Recognition &r, const DriveOptions &o) {
  DriveOutcome out;
  CorvexRecognizer &parser = r.parser;
  const ScopedParseArena in_arena(&r.arena);
  if (o.lexer_listener != nullptr) {
    if (!o.keep_console_listeners) r.lexer.removeErrorListeners();
    r.lexer.addErrorListener(o.lexer_listener);
  }
  // Lexing everything first bounds bracket nesting before prediction can
  // look ahead across it.
  r.tokens.fill();
  std::optional<ParseError> refused;
  if (!r.tokens.indexed() || !r.tokens.brackets_within(max_bracket_depth)) refused = bracket_depth_error(r.tokens);
  // A token's text is a stretch of the input (or the end of input's own):
  // only an input holding a NUL character has a token that holds one.
  if (!refused && std::char_traits<char32_t>::find(r.input.code_points(), r.input.code_point_count(), U'\0') != nullptr)
    refused = nul_character_error(r.tokens);
  if (!o.keep_console_listeners) parser.removeErrorListeners();
  auto *simulator = parser.getInterpreter<antlr4::atn::ParserATNSimulator>();
  std::optional<NestingGuard> guard;
  auto listen_afresh = [&] {
    parser.removeParseListeners();
    guard.emplace(parser, max_nesting_depth, &r.meter);
    parser.addParseListener(&*guard);
    parser.guard_chains(max_nesting_depth);
    if (o.trace != nullptr) parser.addParseListener(o.trace);
  };
  auto recovering = [&] {
    if (o.error_recovery && thread_prediction_memo()) {
      parser.setErrorHandler(std::make_shared<RecoveryStrategy>());
    } else if (o.error_recovery) {
      parser.setErrorHandler(std::make_shared<antlr4::DefaultErrorStrategy>());
    } else {
      parser.setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
    }
  };
  antlr4::ParserRuleContext *root = nullptr;
  try {
    if (o.entry == nullptr) throw std::invalid_argument("Unknown parsing rule: " + o.entry_name);
    if (refused) {
      out.errors.push_back(std::move(*refused));
    } else {
      if (!o.prediction_warnings && o.trace == nullptr && !o.runtime_trace) {
        // First stage: SLL, stopping at the first error and reporting
        // nothing. A text it accepts gets the tree LL would build. Nobody
        // listens: the parser bounds its nesting itself.
        parser.removeParseListeners();
        parser.guard_nesting(max_nesting_depth, &r.meter);
        simulator->setPredictionMode(antlr4::atn::PredictionMode::SLL);
        parser.setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
        // The stage's reads of the (indexed) stream and its first-token
        // predictions are made inline, for as long as it runs.
        InlineParse reads;
        r.tokens.share_tables(reads);
        inline_prediction(parser, reads);
        struct InlineStage {
          CorvexRecognizer &parser;
          ~InlineStage() { parser.inline_reads = nullptr; }
        } inline_stage{parser};
        parser.inline_reads = &reads;
        try {
          root = o.entry(parser);
        } catch (const antlr4::ParseCancellationException &e) {
          parser.inline_reads = nullptr;
          root = nullptr;
          r.meter.rerun_after_sll_failure(bail_offending_token(e, parser));
        }
        parser.inline_reads = nullptr;
        parser.guard_nesting(0, nullptr);
        if (root == nullptr) {
          // Second stage: the text again, SLL up to the statement that
          // failed and LL from it on, within the re-run budget.
          r.tokens.seek(0);
          parser.reset();
        }
      }
      if (root == nullptr) {
        // LL prediction and error recovery read the grammar table directly.
        parser.load_grammar_table();
        listen_afresh();
        simulator->setPredictionMode(antlr4::atn::PredictionMode::LL);
        recovering();
        if (o.runtime_trace) parser.setTrace(true);
        if (o.parser_listener != nullptr) parser.addErrorListener(o.parser_listener);
        root = o.entry(parser);
      }
    }
  } catch (PredictionTooComplex &e) {
    out.errors.push_back(std::move(e.error));
    root = nullptr;
  } catch (NestingTooDeep &e) {
    out.errors.push_back(std::move(e.error));
    root = nullptr;
  } catch (const std::exception &e) {
    out.errors.push_back(parse_exception(failure_description(e, &parser)));
    root = nullptr;
  }
  parser.guard_nesting(0, nullptr);
  parser.removeParseListeners();
  parser.removeErrorListeners();
  if (o.lexer_listener != nullptr) r.lexer.removeErrorListeners();
  if (o.depth_checked_by_caller && !o.records && root != nullptr && out.errors.empty()) {
    out.counts = {parser.nodes_made(), parser.leaves_made()};
    out.depth_unchecked = true;
  } else if (std::optional<ParseError> error = tree_limit_error(root, o.records, &out.counts)) {
    out.errors.push_back(std::move(*error));
    root = nullptr;
  }
  out.root = root;
  return out;
}

namespace {

// The stretch of the recognizer's input a lexer token without a text of its
// own stands for, or nothing where the token has a text or another input.
std::optional<std::u32string_view> input_stretch(antlr4::Token &token) {
  if (typeid(token) != typeid(ArenaToken) || static_cast<ArenaToken &>(token).has_own_text()) return std::nullopt;
  antlr4::CharStream *input = token.getInputStream();
  if (input == nullptr || typeid(*input) != typeid(Utf8InputStream)) return std::nullopt;
  const auto *stream = static_cast<const Utf8InputStream *>(input);
  const size_t start = token.getStartIndex(), stop = token.getStopIndex(), n = stream->code_point_count();
  if (start >= n || stop >= n || stop + 1 < start) return std::nullopt;
  return std::u32string_view(stream->code_points() + start, stop + 1 - start);
}

// A token's text: a lexer token without a text of its own is its stretch of
// the recognizer's input, written directly from the code points.
std::string token_text(antlr4::Token &token) {
  if (const auto stretch = input_stretch(token)) {
    std::string out;
    out.reserve(stretch->size());
    for (const char32_t c : *stretch) shared::append_utf8(out, c);
    return out;
  }
  return token.getText();
}

// Whether a token's text opens a comment, read from the input's code points
// where the token is a stretch of them.
bool opens_comment(antlr4::Token &token) {
  if (const auto stretch = input_stretch(token))
    return stretch->starts_with(U"--") || stretch->starts_with(U"/*");
  const std::string text = token.getText();
  return text.starts_with("--") || text.starts_with("/*");
}

}  // namespace

void TokenBuffer::index_channels() {
  const size_t n = _tokens.size();
  indexed_ = false;
  next_.clear();
  previous_.clear();
  types_.clear();
  comment_tokens_.clear();
  if (n == 0 || !_fetchedEOF) return;
  next_.resize(n);
  previous_.resize(n);
  types_.resize(n);
  // The lexer's own tokens are read as their class (final) is read.
  thread_local std::vector<uint8_t> on_channel;
  on_channel.resize(n);
  // An off-channel token of the lexer that is a stretch of the parse's own
  // input is told a comment or not by its first characters, read there
  // (most are white space, told by the first).
  const antlr4::CharStream *checked_input = nullptr;
  const Utf8InputStream *direct = nullptr;
  for (size_t i = 0; i < n; ++i) {
    antlr4::Token *t = _tokens[i].get();
    size_t type, token_channel;
    const ArenaToken *own = nullptr;
    if (typeid(*t) == typeid(ArenaToken)) {
      own = static_cast<const ArenaToken *>(t);
      type = own->type();
      token_channel = own->channel();
    } else {
      type = t->getType();
      token_channel = t->getChannel();
    }
    types_[i] = static_cast<int32_t>(type);
    on_channel[i] = token_channel == channel || type == antlr4::Token::EOF;
    if (token_channel == antlr4::Token::DEFAULT_CHANNEL) continue;
    if (own != nullptr && !own->has_own_text()) {
      if (own->input() != checked_input) {
        checked_input = own->input();
        direct = checked_input != nullptr && typeid(*checked_input) == typeid(Utf8InputStream)
                     ? static_cast<const Utf8InputStream *>(checked_input)
                     : nullptr;
      }
      const size_t start = own->start(), stop = own->stop();
      if (direct != nullptr && start < direct->code_point_count() && stop < direct->code_point_count() &&
          stop + 1 >= start) {
        const char32_t *chars = direct->code_points() + start;
        const size_t length = stop + 1 - start;
        if (length >= 2 && ((chars[0] == U'-' && chars[1] == U'-') || (chars[0] == U'/' && chars[1] == U'*')))
          comment_tokens_.push_back(static_cast<uint32_t>(i));
        continue;
      }
    }
    if (opens_comment(*t)) comment_tokens_.push_back(static_cast<uint32_t>(i));
  }
  // The next token on the channel from i on, the end of input counting
  // as one wherever it is met.
  size_t next = n - 1;
  for (size_t i = n; i-- > 0;) {
    if (on_channel[i]) next = i;
    next_[i] = static_cast<uint32_t>(next);
  }
  // The previous one from i down; -1 where none is (the runtime's own
  // scan then answers).
  int32_t previous = -1;
  for (size_t i = 0; i < n; ++i) {
    if (on_channel[i]) previous = static_cast<int32_t>(i);
    previous_[i] = previous;
  }
  if (on_channel.capacity() > (size_t{1} << 20)) std::vector<uint8_t>().swap(on_channel);
  indexed_ = true;
}

bool TokenBuffer::brackets_within(size_t limit) const {
  using generated::CorvexLexer;
  size_t depth = 0;
  for (const int32_t type_read : types_) {
    const auto type = static_cast<size_t>(type_read);
    if (type == CorvexLexer::LEFT_PAREN || type == CorvexLexer::LEFT_BRACKET) {
      if (++depth > limit) return false;
    } else if ((type == CorvexLexer::RIGHT_PAREN || type == CorvexLexer::RIGHT_BRACKET) && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::vector<HiddenToken> TokenBuffer::hidden_tokens(bool comments_only) const {
  // The lexer's own tokens are read as their class (final) is read, the
  // others through the runtime's interface.
  auto channel_of = [](const antlr4::Token *t) {
    return typeid(*t) == typeid(ArenaToken) ? static_cast<const ArenaToken *>(t)->ArenaToken::getChannel() : t->getChannel();
  };
  auto taken = [&](antlr4::Token *t) {
    return channel_of(t) != antlr4::Token::DEFAULT_CHANNEL && (!comments_only || opens_comment(*t));
  };
  auto record = [&](antlr4::Token &token) -> HiddenToken {
    return {to_int32(token.getType()), token_text(token), to_int32(token.getLine()),
            to_int32(token.getCharPositionInLine()), to_int32(token.getStartIndex()),
            to_int32(token.getStopIndex()), to_int32(channel_of(&token))};
  };
  std::vector<HiddenToken> out;
  if (comments_only && indexed()) {
    // Read while the stream was indexed.
    out.reserve(comment_tokens_.size());
    for (const uint32_t i : comment_tokens_) out.push_back(record(*_tokens[i]));
    return out;
  }
  size_t hidden = 0;
  for (const std::unique_ptr<antlr4::Token> &token : _tokens)
    if (token != nullptr && taken(token.get())) ++hidden;
  out.reserve(hidden);
  for (const std::unique_ptr<antlr4::Token> &token : _tokens) {
    if (token == nullptr || !taken(token.get())) continue;
    out.push_back({to_int32(token->getType()), token_text(*token), to_int32(token->getLine()),
                   to_int32(token->getCharPositionInLine()), to_int32(token->getStartIndex()),
                   to_int32(token->getStopIndex()), to_int32(channel_of(token.get()))});
  }
  return out;
}

std::vector<HiddenToken> hidden_comment_tokens(TokenBuffer &tokens) {
  tokens.fill();
  return tokens.hidden_tokens(true);
}

std::vector<HiddenToken> hidden_tokens(antlr4::CommonTokenStream &tokens) {
  tokens.fill();  // after an early stop too: the hidden tokens of the whole input
  if (typeid(tokens) == typeid(TokenBuffer)) return static_cast<TokenBuffer &>(tokens).hidden_tokens();
  std::vector<HiddenToken> out;
  const std::vector<antlr4::Token *> all = tokens.getTokens();
  size_t hidden = 0;
  for (antlr4::Token *token : all)
    if (token != nullptr && token->getChannel() != antlr4::Token::DEFAULT_CHANNEL) ++hidden;
  out.reserve(hidden);
  for (antlr4::Token *token : all) {
    if (token == nullptr || token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) continue;
    out.push_back({to_int32(token->getType()), token_text(*token), to_int32(token->getLine()),
                   to_int32(token->getCharPositionInLine()), to_int32(token->getStartIndex()),
                   to_int32(token->getStopIndex()), to_int32(token->getChannel())});
  }
  return out;
}

}  // namespace tarnwick::native
