// Metered simulators and per-thread prediction caches (see prediction.h).
#include "native/ast/prediction.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"
#include "native/ast/closure_simulator.h"
#include "native/ast/inline_parse.h"
#include "native/ast/parse_driver.h"
#include "native/ast/prediction_table.h"

namespace tarnwick::native {

// Whether the calling thread has a hook set (read at every prediction:
// without the hook's own construction guard).
constinit thread_local bool thread_hook_set = false;

namespace {

using antlr4::atn::ATN;
using antlr4::atn::ATNConfigSet;
using antlr4::atn::PredictionContextCache;

int32_t to_int32(size_t value) { return static_cast<int32_t>(static_cast<int64_t>(value)); }

std::vector<antlr4::dfa::DFA> fresh_dfas(const ATN &atn) {
  std::vector<antlr4::dfa::DFA> out;
  const size_t count = atn.getNumberOfDecisions();
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.emplace_back(atn.getDecisionState(i), i);
  return out;
}

size_t dfa_states(const std::vector<antlr4::dfa::DFA> &dfas) {
  size_t n = 0;
  for (const antlr4::dfa::DFA &dfa : dfas) n += dfa.states.size() + (dfa.s0 != nullptr ? 1 : 0);
  return n;
}

// Outcomes of full-context predictions. The simulation of one decision with
// full context is a function of the decision, the parser's rule stack (the
// invoking states up to the root), the precedence the parser is at (the
// grammar's only predicates are precedence predicates) and the types of the
// tokens it looked at, from the decision's first token to the one where it
// stopped. Nothing of it lands in the DFA, so without this every error
// re-run and every LL parse simulates the same decisions over and over.
// An entry keeps what the caller can observe: the alternative, where the
// input stood when it decided (the stop index of the report), which report
// was made (context sensitivity, or ambiguity with its alternatives), or the
// token at which no alternative was viable; and the work units the
// simulation counted, charged again on every replay.
struct FullContextOutcome {
  enum Kind : uint8_t { context_sensitivity, ambiguity, finished_entry_rule, no_viable_alt };
  Kind kind = finished_entry_rule;
  bool exact = false;
  size_t alt = 0;
  size_t units = 0;
  antlrcpp::BitSet ambiguous_alts;
  std::vector<size_t> lookahead;  // types of the tokens the parser sees, start to stop index
};

// The first token at or after `from` that the parser sees.
size_t next_on_channel(antlr4::TokenStream &input, size_t from, size_t size) {
  while (from < size && input.get(from)->getChannel() != antlr4::Token::DEFAULT_CHANNEL) ++from;
  return from;
}

struct FullContextKey {
  size_t decision = 0;
  int precedence = 0;
  std::vector<size_t> stack;  // invoking states, innermost first
  bool operator==(const FullContextKey &) const = default;
  size_t hash() const {
    size_t h = decision * 0x9E3779B97F4A7C15ull ^ static_cast<size_t>(static_cast<unsigned>(precedence));
    for (size_t s : stack) h = (h ^ s) * 0x100000001B3ull;
    return h;
  }
};

struct FullContextKeyHash {
  size_t operator()(const FullContextKey &k) const { return k.hash(); }
};

// Bounded like the DFAs: past a count of outcomes or of stored numbers
// (lookahead and stacks), the whole table is dropped and refilled.
class FullContextCache {
 public:
  static constexpr size_t max_outcomes = 8192;
  static constexpr size_t max_numbers = 1 << 20;

  // The outcome whose lookahead the input repeats from `start`, with the
  // index of the token where that lookahead ends. Only the tokens the
  // parser sees count (off-channel tokens in between may differ).
  const FullContextOutcome *find(const FullContextKey &key, antlr4::TokenStream &input, size_t start,
                                 size_t &stop) const {
    auto it = table_.find(key);
    if (it == table_.end()) return nullptr;
    const size_t size = input.size();
    for (const FullContextOutcome &outcome : it->second) {
      size_t at = start;
      bool same = true;
      for (size_t i = 0; same && i < outcome.lookahead.size(); ++i) {
        if (i > 0) at = next_on_channel(input, at + 1, size);
        same = at < size && input.get(at)->getType() == outcome.lookahead[i];
      }
      if (same && !outcome.lookahead.empty()) {
        stop = at;
        return &outcome;
      }
    }
    return nullptr;
  }

  void insert(FullContextKey key, FullContextOutcome outcome) {
    const size_t numbers = key.stack.size() + outcome.lookahead.size();
    if (numbers > max_numbers / 4) return;
    if (outcomes_ >= max_outcomes || numbers_ + numbers > max_numbers) {
      table_.clear();
      outcomes_ = numbers_ = 0;
    }
    table_[std::move(key)].push_back(std::move(outcome));
    ++outcomes_;
    numbers_ += numbers;
  }

  size_t size() const { return outcomes_; }

 private:
  std::unordered_map<FullContextKey, std::vector<FullContextOutcome>, FullContextKeyHash> table_;
  size_t outcomes_ = 0;
  size_t numbers_ = 0;
};

// The alternative that an SLL prediction falls back on where its DFA path
// ends in the error state (the one that finished the decision's rule, or
// none), by the last DFA state reached and the parser's precedence (the
// only predicates the grammar has). Computing it copies that state's
// configurations twice; a state's answer never changes while its DFA lives,
// and a DFA state has one entry per precedence level at most, so the table
// is bounded by the DFAs' own bound.
struct FinishedAltKey {
  const antlr4::dfa::DFAState *state;
  int precedence;
  bool operator==(const FinishedAltKey &) const = default;
};

struct FinishedAltKeyHash {
  size_t operator()(const FinishedAltKey &k) const {
    return std::hash<const void *>()(k.state) ^ static_cast<size_t>(static_cast<unsigned>(k.precedence)) * 0x9E3779B97F4A7C15ull;
  }
};

// One thread's caches for one grammar (lexer and parser ATNs).
struct ThreadCaches {
  ThreadCaches(const ATN &lexer_atn, const ATN &parser_atn)
      : lexer_atn(&lexer_atn), parser_atn(&parser_atn) {}
  // Likewise the parser's, at the first prediction the table does not
  // hold (`parser` reads its ATN first if not yet read).
  void need_parser_dfa(const antlr4::Parser &parser) {
    if (!parser_dfa.empty()) return;
    parser.getATN();
    parser_dfa = fresh_dfas(*parser_atn);
  }
  // The lexer's DFAs are made at the first match that needs them (the
  // lexer reads its ATN when first needed, and the lexer table may match
  // every token before).
  void need_lexer_dfa() {
    if (lexer_dfa.empty()) lexer_dfa = fresh_dfas(*lexer_atn);
  }
  const ATN *lexer_atn;
  const ATN *parser_atn;
  std::vector<antlr4::dfa::DFA> lexer_dfa;
  std::vector<antlr4::dfa::DFA> parser_dfa;
  PredictionContextCache lexer_contexts;
  PredictionContextCache parser_contexts;
  FullContextCache full_context;
  std::unordered_map<FinishedAltKey, size_t, FinishedAltKeyHash> finished_alts;

  PredictionCacheStats stats() const {
    PredictionCacheStats s;
    s.parser_dfa_states = dfa_states(parser_dfa);
    s.lexer_dfa_states = dfa_states(lexer_dfa);
    s.cached_contexts = lexer_contexts.size() + parser_contexts.size();
    s.full_context_outcomes = full_context.size();
    return s;
  }
};

struct ThreadState {
  std::shared_ptr<ThreadCaches> caches;
  size_t resets = 0;
  size_t limit = default_cache_limit;
  bool prediction_memo = true;
};

ThreadState &thread_state() {
  thread_local ThreadState state;
  return state;
}

std::function<void()> &thread_hook() {
  thread_local std::function<void()> hook;
  return hook;
}

size_t &thread_divisor() {
  thread_local size_t divisor = 1;
  return divisor;
}

WorkReport &thread_report() {
  thread_local WorkReport report;
  return report;
}

// The prediction table's states with more than one edge (the start states
// of the decisions that open an expression or a clause have one per
// keyword) as rows indexed by token code, so that the step out of them is
// one read instead of a search; a state with one edge keeps it. Made once
// per process from the checked-in table (a few hundred kilobytes).
class WideRows {
 public:
  static constexpr uint32_t min_edges = 2;

  explicit WideRows(const PredictionTable &table) : table_(&table) {
    uint32_t codes = 0;
    size_t wide = 0;
    for (size_t s = 0; s < table.states; ++s) {
      for (uint32_t i = table.state_edges[s]; i < table.state_edges[s + 1]; ++i)
        codes = std::max<uint32_t>(codes, table.edge_token[i] + 1u);
      if (table.state_edges[s + 1] - table.state_edges[s] >= min_edges) ++wide;
    }
    width_ = codes;
    single_start_.assign(table.decisions, PredictionTable::none);
    for (size_t d = 0; d < table.decisions; ++d) {
      const uint32_t first = table.decision_starts[d], last = table.decision_starts[d + 1];
      if (last - first > 1 || (last - first == 1 && table.start_precedence[first] != 0)) {
        single_start_[d] = several;
      } else if (last - first == 1) {
        single_start_[d] = table.start_state[first];
      }
    }
    row_of_.assign(table.states, -1);
    // A row's entry is the target plus one (0: no edge), so that the rows
    // start zeroed, as fresh pages come.
    if (table.states + 1 >= 0xFFFF || wide == 0) return;
    targets_.reset(static_cast<uint16_t *>(std::calloc(wide * width_, sizeof(uint16_t))));
    if (targets_ == nullptr) return;
    int32_t row = 0;
    for (size_t s = 0; s < table.states; ++s) {
      if (table.state_edges[s + 1] - table.state_edges[s] < min_edges) continue;
      row_of_[s] = row;
      uint16_t *targets = targets_.get() + static_cast<size_t>(row) * width_;
      for (uint32_t i = table.state_edges[s]; i < table.state_edges[s + 1]; ++i)
        if (table.edge_target[i] != PredictionTable::none)
          targets[table.edge_token[i]] = static_cast<uint16_t>(table.edge_target[i] + 1);
      ++row;
    }
  }

  // The table's start state of `decision` at `precedence` (0 outside a
  // precedence decision), as PredictionTable::start; a decision with one
  // start state at precedence 0 answers from a flat array.
  uint32_t start(size_t decision, int precedence) const {
    if (decision >= single_start_.size()) return PredictionTable::none;
    const uint32_t single = single_start_[decision];
    if (single != several && precedence == 0) return single;
    return table_->start(decision, precedence);
  }

  // As PredictionTable::next.
  uint32_t next(uint32_t state, size_t token) const {
    const int32_t row = row_of_[state];
    if (row < 0) return table_->next(state, token);
    size_t code;
    if (token == static_cast<size_t>(-1)) {
      code = PredictionTable::eof_token;
    } else if (token == 0 || token >= width_) {
      return PredictionTable::none;
    } else {
      code = token;
    }
    const uint16_t target = targets_.get()[static_cast<size_t>(row) * width_ + code];
    return target == 0 ? PredictionTable::none : target - 1u;
  }

 private:
  static constexpr uint32_t several = 0xFFFFFFFE;
  struct Free {
    void operator()(uint16_t *p) const { std::free(p); }
  };
  const PredictionTable *table_;
  size_t width_ = 0;
  // Per decision: its one start state at precedence 0, none, or several.
  std::vector<uint32_t> single_start_;
  std::vector<int32_t> row_of_;
  std::unique_ptr<uint16_t, Free> targets_;
};

// The rows of `table` (the process holds one table: the checked-in one).
const WideRows *wide_rows_for(const PredictionTable *table) {
  if (table == nullptr) return nullptr;
  static const WideRows rows(*table);
  return &rows;
}

// The runtime reads a DFA edge under a process-wide reader lock (a mutex
// pair per character lexed and per token predicted). The DFAs these
// simulators walk belong to one thread, which is also the only writer of
// their edges, so the edge is read without it.
class ThreadLexerSimulator : public antlr4::atn::LexerATNSimulator {
 public:
  ThreadLexerSimulator(antlr4::Lexer *lexer, std::shared_ptr<ThreadCaches> caches)
      : LexerATNSimulator(lexer, *caches->lexer_atn, caches->lexer_dfa, caches->lexer_contexts),
        caches_(std::move(caches)),
        table_(thread_prediction_table() ? lexer_table_for(*lexer) : nullptr) {}

  // A token of the default mode whose walk the lexer table holds is
  // matched from it, as the runtime's DFA walk matches it: the longest
  // match up to the character that ends the token, the input, line and
  // column left after it, its actions run. Any other match is the
  // runtime's, from the token's start.
  TableMatching matching() {
    if (table_ == nullptr) return {};
    return TableMatching{table_, &_line, &_charPositionInLine, &_startIndex, &_mode};
  }

  size_t match(antlr4::CharStream *input, size_t mode) override {
    if (table_ != nullptr && mode == antlr4::Lexer::DEFAULT_MODE) {
      const size_t type = match_from_table(input);
      if (type != 0) return type;
    }
    _recog->getATN();  // read now if not yet
    caches_->need_lexer_dfa();
    return LexerATNSimulator::match(input, mode);
  }

 protected:
  antlr4::dfa::DFAState *getExistingTargetState(antlr4::dfa::DFAState *s, size_t t) override {
    if (t > MAX_DFA_EDGE) return nullptr;
    auto it = s->edges.find(t - MIN_DFA_EDGE);
    return it == s->edges.end() ? nullptr : it->second;
  }

 private:
  // The token type matched from the table, or 0 with the input, line and
  // column as they were. The parse's own input is read here directly, as
  // its LA and consume would read it: its position is moved once the match
  // is over.
  size_t match_from_table(antlr4::CharStream *input) {
    if (typeid(*input) == typeid(Utf8InputStream)) {
      auto *direct = static_cast<Utf8InputStream *>(input);
      return match_walk(input, DirectChars{direct->code_points(), direct->code_point_count(), direct->position()});
    }
    return match_walk(input, StreamChars{input});
  }

  // The characters of the parse's own input, read from its code points.
  struct DirectChars {
    const char32_t *chars;
    size_t size;
    size_t at;
    size_t next() const { return at < size ? static_cast<size_t>(chars[at]) : static_cast<size_t>(antlr4::Token::EOF); }
    bool newline() const { return chars[at] == U'\n'; }
    void take() { ++at; }
    size_t index() const { return at; }
  };
  // Those of any other stream, through its LA and consume.
  struct StreamChars {
    antlr4::CharStream *input;
    size_t next() const { return input->LA(1); }
    size_t index() const { return input->index(); }
  };

  void take_char(DirectChars &chars) {
    if (chars.newline()) {
      ++_line;
      _charPositionInLine = 0;
    } else {
      ++_charPositionInLine;
    }
    chars.take();
  }
  void take_char(StreamChars &chars) { consume(chars.input); }

  template <class Chars>
  size_t match_walk(antlr4::CharStream *input, Chars chars) {
    constexpr bool direct = std::is_same_v<Chars, DirectChars>;
    const LexerTable &table = *table_->table;
    const size_t start = chars.index();
    const size_t line = _line;
    const size_t column = _charPositionInLine;
    // The parse's own input holds all of its text: its marks do nothing.
    const ssize_t mark = direct ? 0 : input->mark();
    uint32_t accepted = LexerTable::none;
    size_t accepted_index = 0, accepted_line = 0, accepted_column = 0;
    uint32_t state = 0;
    if (table.state_token[state] != 0) {
      accepted = state;
      accepted_index = start;
      accepted_line = line;
      accepted_column = column;
    }
    for (;;) {
      const size_t c = chars.next();
      if (c == antlr4::Token::EOF && table.eof_ends_tokens) {
        if (accepted != LexerTable::none) break;
        if (chars.index() != start) break;  // the runtime reports that
        // Nothing matched before the end of input: the end-of-input token.
        if constexpr (!direct) input->release(mark);
        _mode = antlr4::Lexer::DEFAULT_MODE;
        _startIndex = start;
        return antlr4::Token::EOF;
      }
      const uint32_t target = table_->next(state, c);
      if (target == LexerTable::ends) break;
      if (target == LexerTable::none) {
        accepted = LexerTable::none;
        break;
      }
      take_char(chars);
      if (table.state_token[target] != 0) {
        accepted = target;
        accepted_index = chars.index();
        accepted_line = _line;
        accepted_column = _charPositionInLine;
      }
      state = target;
    }
    if (accepted == LexerTable::none) {
      // No token, or one the table cannot finish: the runtime matches it
      // (and reports what it cannot match).
      input->seek(start);
      _line = line;
      _charPositionInLine = column;
      if constexpr (!direct) input->release(mark);
      return 0;
    }
    _mode = antlr4::Lexer::DEFAULT_MODE;
    _startIndex = start;
    // The runtime's accept: the input after the token, its line and column,
    // then the state's actions in order. A table's actions (channel, type,
    // skip, more) depend on no position, so they are run as the executor
    // would run them, without it.
    if constexpr (direct) {
      static_cast<Utf8InputStream *>(input)->set_index(accepted_index);
    } else {
      input->seek(accepted_index);
    }
    _line = accepted_line;
    _charPositionInLine = accepted_column;
    if (_recog != nullptr) {
      for (uint32_t i = table.state_actions[accepted]; i < table.state_actions[accepted + 1]; ++i) {
        const int32_t value = table.action_value[i];
        switch (static_cast<antlr4::atn::LexerActionType>(table.action_kind[i])) {
          case antlr4::atn::LexerActionType::CHANNEL:
            _recog->setChannel(static_cast<size_t>(value));
            break;
          case antlr4::atn::LexerActionType::TYPE:
            _recog->setType(static_cast<size_t>(value));
            break;
          case antlr4::atn::LexerActionType::SKIP:
            _recog->skip();
            break;
          case antlr4::atn::LexerActionType::MORE:
            _recog->more();
            break;
          default:
            // lexer_table_for takes no table with any other action.
            break;
        }
      }
    }
    if constexpr (!direct) input->release(mark);
    return table.state_token[accepted];
  }

  std::shared_ptr<ThreadCaches> caches_;  // kept alive while this lexer lives
  const LexerTableUse *table_;
};

class MeteredParserSimulator : public ClosureSimulator {
 public:
  MeteredParserSimulator(antlr4::Parser *parser, std::shared_ptr<ThreadCaches> caches, WorkMeter *meter)
      : ClosureSimulator(parser, *caches->parser_atn, caches->parser_dfa, caches->parser_contexts),
        caches_(std::move(caches)),
        meter_(meter),
        table_(thread_prediction_table() ? parser_prediction_table() : nullptr),
        rows_(wide_rows_for(table_)),
        recognizer_(typeid(*parser) == typeid(CorvexRecognizer) ? static_cast<CorvexRecognizer *>(parser) : nullptr) {}

  // A decision whose DFA already has its start state, predicted as the
  // runtime does it, without what the runtime spends per call around it: a
  // heap-held exit action (mark released, input rewound, merge cache
  // emptied) and a reader lock around the start state, which belongs to
  // this thread's DFA like the edges read below. A decision without a start
  // state yet is the runtime's own.
  // Sets `into`'s first-token decisions and meter where this simulator
  // predicts from the table (see inline_prediction).
  bool first_token_reads(InlineParse &into) {
    if (table_ == nullptr || rows_ == nullptr || getPredictionMode() != antlr4::atn::PredictionMode::SLL) return false;
    const FirstTokenDecisions *decisions = first_token_decisions(table_);
    if (decisions == nullptr) return false;
    into.decisions = *decisions;
    into.meter = meter_;
    return true;
  }

  size_t adaptivePredict(antlr4::TokenStream *input, size_t decision,
                         antlr4::ParserRuleContext *outerContext) override {
    if (table_ != nullptr && getPredictionMode() == antlr4::atn::PredictionMode::SLL && decision < table_->decisions) {
      const size_t alt = predict_from_table(input, decision, table_->precedence_decision[decision] != 0);
      if (alt != antlr4::atn::ATN::INVALID_ALT_NUMBER) return alt;
    }
    caches_->need_parser_dfa(*parser);
    antlr4::dfa::DFA &dfa = decisionToDFA[decision];
    antlr4::dfa::DFAState *s0 =
        dfa.isPrecedenceDfa() ? dfa.getPrecedenceStartState(parser->getPrecedence()) : dfa.s0;
    if (s0 == nullptr) return ParserATNSimulator::adaptivePredict(input, decision, outerContext);
    _input = input;
    _startIndex = input->index();
    _outerContext = outerContext;
    _dfa = &dfa;
    struct OnExit {
      MeteredParserSimulator &self;
      antlr4::TokenStream *input;
      size_t index;
      ssize_t mark;
      ~OnExit() {
        self.mergeCache.clear();
        self._dfa = nullptr;
        input->seek(index);
        input->release(mark);
      }
    } on_exit{*this, input, _startIndex, input->mark()};
    return execATN(dfa, s0, input, on_exit.index, outerContext);
  }

 protected:
  antlr4::dfa::DFAState *getExistingTargetState(antlr4::dfa::DFAState *previous, size_t t) override {
    auto it = previous->edges.find(t);
    return it == previous->edges.end() ? nullptr : it->second;
  }

  size_t execATN(antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *s0, antlr4::TokenStream *input,
                 size_t startIndex, antlr4::ParserRuleContext *outerContext) override {
    run_hook();
    input_ = input;
    start_index_ = startIndex;
    replay_ = nullptr;
    recording_ = false;
    memo_ = thread_state().prediction_memo;
    // The caller empties the merge cache after every decision, and emptying
    // a hash map keeps its buckets: once one decision has merged many
    // contexts, every later decision of the parse cleared that whole bucket
    // array again (a tenth of a long list's parse). A fresh cache costs
    // nothing to empty.
    struct FreshMergeCache {
      antlr4::atn::PredictionContextMergeCache &cache;
      ~FreshMergeCache() { cache = antlr4::atn::PredictionContextMergeCache(); }
    } fresh_merge_cache{mergeCache};
    if (meter_ == nullptr) return walk_dfa(dfa, s0, input, startIndex, outerContext);
    size_t alt;
    try {
      alt = walk_dfa(dfa, s0, input, startIndex, outerContext);
    } catch (const antlr4::RecognitionException &) {
      meter_->add(input->index() - startIndex + 1);
      throw;
    }
    // The simulation leaves the input where the decision was made; the
    // caller rewinds it.
    meter_->add(input->index() - startIndex + 1);
    if (meter_->exhausted()) throw PredictionTooComplex(too_complex_error(meter_->report_at(input->get(startIndex))));
    return alt;
  }

  // The start of a full-context prediction: a decision already simulated
  // from the same stack, at the same precedence, over the same lookahead
  // is replayed by execATNWithFullContext instead (its start set is then
  // not needed); any other is simulated and its outcome kept.
  std::unique_ptr<ATNConfigSet> computeStartState(antlr4::atn::ATNState *p, antlr4::RuleContext *ctx,
                                                  bool fullCtx) override {
    replay_ = nullptr;
    recording_ = false;
    if (!fullCtx || input_ == nullptr || getPredictionMode() != antlr4::atn::PredictionMode::LL || !memo_)
      return ParserATNSimulator::computeStartState(p, ctx, fullCtx);
    key_.decision = static_cast<antlr4::atn::DecisionState *>(p)->decision;
    key_.precedence = parser->getPrecedence();
    key_.stack.clear();
    for (antlr4::RuleContext *c = ctx; c != nullptr; c = static_cast<antlr4::RuleContext *>(c->parent))
      key_.stack.push_back(c->invokingState);
    size_t stop = 0;
    const FullContextOutcome *hit = caches_->full_context.find(key_, *input_, start_index_, stop);
    // A replay that would spend the budget is simulated instead, so that
    // it stops exactly where the simulation stops.
    if (hit != nullptr && (meter_ == nullptr || meter_->fits(hit->units))) {
      replay_ = hit;
      replay_stop_ = stop;
      return std::make_unique<ATNConfigSet>(true);
    }
    recording_ = true;
    record_ = FullContextOutcome{};
    record_stop_ = npos;
    record_reported_ = false;
    return ParserATNSimulator::computeStartState(p, ctx, fullCtx);
  }

  size_t execATNWithFullContext(antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *D, ATNConfigSet *s0,
                                antlr4::TokenStream *input, size_t startIndex,
                                antlr4::ParserRuleContext *outerContext) override {
    if (replay_ != nullptr) {
      const FullContextOutcome &outcome = *replay_;
      replay_ = nullptr;
      return replay(outcome, replay_stop_, dfa, D, input, startIndex, outerContext);
    }
    if (recording_) record_.units += s0->size();
    if (meter_ != nullptr) {
      meter_->add(s0->size());
      if (meter_->exhausted()) throw PredictionTooComplex(too_complex_error(meter_->report_at(input->get(startIndex))));
    }
    full_start_ = s0;
    if (!recording_) return ParserATNSimulator::execATNWithFullContext(dfa, D, s0, input, startIndex, outerContext);
    size_t alt;
    try {
      alt = ParserATNSimulator::execATNWithFullContext(dfa, D, s0, input, startIndex, outerContext);
    } catch (const antlr4::NoViableAltException &) {
      if (recording_ && record_stop_ != npos) {
        record_.kind = FullContextOutcome::no_viable_alt;
        keep_outcome(*input, startIndex);
      }
      recording_ = false;
      throw;
    } catch (...) {
      recording_ = false;
      throw;
    }
    if (recording_ && record_stop_ != npos) {
      if (!record_reported_) record_.kind = FullContextOutcome::finished_entry_rule;
      record_.alt = alt;
      keep_outcome(*input, startIndex);
    }
    recording_ = false;
    return alt;
  }

  std::unique_ptr<ATNConfigSet> computeReachSet(ATNConfigSet *closure, size_t t, bool fullCtx) override {
    std::unique_ptr<ATNConfigSet> reach = ParserATNSimulator::computeReachSet(closure, t, fullCtx);
    if (!fullCtx) return reach;
    const size_t units = closure->size() + (reach != nullptr ? reach->size() : 0) + 1;
    if (recording_) record_.units += units;
    if (meter_ == nullptr) return reach;
    meter_->add(units);
    if (!meter_->exhausted()) return reach;
    // Full-context steps hand each step's set over as a plain pointer that
    // the caller deletes after the next step; leaving by a throw, that set
    // is ours to delete (the start set belongs to the caller's caller).
    if (closure != full_start_) delete closure;
    antlr4::Token *at = input_ != nullptr ? input_->get(start_index_) : nullptr;
    throw PredictionTooComplex(too_complex_error(meter_->report_at(at)));
  }

  antlr4::NoViableAltException noViableAlt(antlr4::TokenStream *input, antlr4::ParserRuleContext *outerContext,
                                           ATNConfigSet *configs, size_t startIndex, bool deleteConfigs) override {
    if (recording_) record_stop_ = input->index();
    return ParserATNSimulator::noViableAlt(input, outerContext, configs, startIndex, deleteConfigs);
  }

  void reportContextSensitivity(antlr4::dfa::DFA &dfa, size_t prediction, ATNConfigSet *configs, size_t startIndex,
                                size_t stopIndex) override {
    if (recording_) {
      record_.kind = FullContextOutcome::context_sensitivity;
      record_stop_ = stopIndex;
      record_reported_ = true;
    }
    ParserATNSimulator::reportContextSensitivity(dfa, prediction, configs, startIndex, stopIndex);
  }

  void reportAmbiguity(antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *D, size_t startIndex, size_t stopIndex,
                       bool exact, const antlrcpp::BitSet &ambigAlts, ATNConfigSet *configs) override {
    if (recording_) {
      record_.kind = FullContextOutcome::ambiguity;
      record_.exact = exact;
      record_.ambiguous_alts = ambigAlts;
      record_stop_ = stopIndex;
      record_reported_ = true;
    }
    ParserATNSimulator::reportAmbiguity(dfa, D, startIndex, stopIndex, exact, ambigAlts, configs);
  }

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // The parser's precedence, read inline from the recognizer of every parse
  // road (any other parser is asked).
  int precedence() const { return recognizer_ != nullptr ? recognizer_->precedence() : parser->getPrecedence(); }

  static void run_hook() {
    if (!thread_hook_set) return;
    thread_hook_set = false;
    if (std::function<void()> &hook = thread_hook(); hook) {
      std::function<void()> run = std::move(hook);
      hook = nullptr;
      run();
    }
  }

  // The table's path from `start`, whose first token has type `t`:
  // `advance()` moves one token on and gives its type, `rewind()` goes back
  // to the first token (the runtime does so before it evaluates the
  // precedence predicates, so that prediction counts one unit). The
  // alternative, or INVALID_ALT_NUMBER where the path leaves the table.
  template <class Advance, class Rewind>
  size_t walk_table(uint32_t start, size_t t, Advance advance, Rewind rewind) {
    uint32_t state = start;
    while (true) {
      state = rows_->next(state, t);
      if (state == PredictionTable::none) return antlr4::atn::ATN::INVALID_ALT_NUMBER;
      const uint16_t found = table_->state_alt[state];
      if (found == PredictionTable::by_precedence) {
        const size_t alt = table_->by_precedence_alt(state, precedence());
        rewind();
        return alt == 0 ? antlr4::atn::ATN::INVALID_ALT_NUMBER : alt;
      }
      if (found != PredictionTable::walk_on) return found;
      if (t != antlr4::Token::EOF) t = advance();
    }
  }

  // The work of a prediction that found `alt` over `units` tokens, counted
  // as the DFA walk would count it; `first()` gives the decision's first
  // token, where an exhausted budget is reported.
  template <class First>
  size_t charge(size_t alt, size_t units, First first) {
    if (alt == antlr4::atn::ATN::INVALID_ALT_NUMBER || meter_ == nullptr) return alt;
    meter_->add(units);
    if (meter_->exhausted()) throw PredictionTooComplex(too_complex_error(meter_->report_at(first())));
    return alt;
  }

  // The same walk over a token stream read whole, from its tables: the
  // stream itself is not moved.
  size_t predict_from_table(const TokenBuffer &input, uint32_t start) {
    const size_t start_index = input.position();
    size_t at = start_index;
    const size_t alt = walk_table(
        start, input.type_at(at),
        [&] {
          at = input.after(at);
          return input.type_at(at);
        },
        [&] { at = start_index; });
    return charge(alt, at - start_index + 1, [&] { return input.get(start_index); });
  }

  // The SLL prediction of `decision` along the table's path, with the work
  // the DFA walk would count; INVALID_ALT_NUMBER where the path leaves the
  // table (the simulator predicts then, from the start again). The stream
  // is left where it began.
  size_t predict_from_table(antlr4::TokenStream *input, size_t decision, bool precedence_dfa) {
    const uint32_t start = rows_->start(decision, precedence_dfa ? precedence() : 0);
    if (start == PredictionTable::none) return antlr4::atn::ATN::INVALID_ALT_NUMBER;
    run_hook();
    if (input != checked_input_) {
      checked_input_ = input;
      buffer_ = typeid(*input) == typeid(TokenBuffer) ? static_cast<const TokenBuffer *>(input) : nullptr;
    }
    if (buffer_ != nullptr && buffer_->indexed()) return predict_from_table(*buffer_, start);
    const size_t start_index = input->index();
    const ssize_t mark = input->mark();
    const size_t alt = walk_table(
        start, input->LA(1),
        [&] {
          input->consume();
          return input->LA(1);
        },
        [&] { input->seek(start_index); });
    const size_t stop_index = input->index();
    input->seek(start_index);
    input->release(mark);
    return charge(alt, stop_index - start_index + 1, [&] { return input->get(start_index); });
  }

  size_t walk_dfa(antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *s0, antlr4::TokenStream *input, size_t startIndex,
                  antlr4::ParserRuleContext *outerContext) {
    if (!memo_) return ParserATNSimulator::execATN(dfa, s0, input, startIndex, outerContext);
    // The runtime's walk of the DFA, step for step, except that the
    // fallback alternative at an error state is looked up (FinishedAltKey).
    antlr4::dfa::DFAState *previousD = s0;
    size_t t = input->LA(1);
    while (true) {
      antlr4::dfa::DFAState *D = getExistingTargetState(previousD, t);
      if (D == nullptr) D = computeTargetState(dfa, previousD, t);
      if (D == ERROR.get()) {
        antlr4::NoViableAltException e = noViableAlt(input, outerContext, previousD->configs.get(), startIndex, false);
        input->seek(startIndex);
        const size_t alt = finished_alt(previousD, outerContext);
        if (alt != antlr4::atn::ATN::INVALID_ALT_NUMBER) return alt;
        throw e;
      }
      if (D->requiresFullContext && getPredictionMode() != antlr4::atn::PredictionMode::SLL) {
        antlrcpp::BitSet conflictingAlts;
        if (!D->predicates.empty()) {
          const size_t conflictIndex = input->index();
          if (conflictIndex != startIndex) input->seek(startIndex);
          conflictingAlts = evalSemanticContext(D->predicates, outerContext, true);
          if (conflictingAlts.count() == 1) return conflictingAlts.nextSetBit(0);
          if (conflictIndex != startIndex) input->seek(conflictIndex);
        }
        Ref<ATNConfigSet> s0_closure = computeStartState(dfa.atnStartState, outerContext, true);
        reportAttemptingFullContext(dfa, conflictingAlts, D->configs.get(), startIndex, input->index());
        return execATNWithFullContext(dfa, D, s0_closure.get(), input, startIndex, outerContext);
      }
      if (D->isAcceptState) {
        if (D->predicates.empty()) return D->prediction;
        const size_t stopIndex = input->index();
        input->seek(startIndex);
        antlrcpp::BitSet alts = evalSemanticContext(D->predicates, outerContext, true);
        switch (alts.count()) {
          case 0:
            throw noViableAlt(input, outerContext, D->configs.get(), startIndex, false);
          case 1:
            return alts.nextSetBit(0);
          default:
            reportAmbiguity(dfa, D, startIndex, stopIndex, false, alts, D->configs.get());
            return alts.nextSetBit(0);
        }
      }
      previousD = D;
      if (t != antlr4::Token::EOF) {
        input->consume();
        t = input->LA(1);
      }
    }
  }

  size_t finished_alt(antlr4::dfa::DFAState *state, antlr4::ParserRuleContext *outerContext) {
    const FinishedAltKey key{state, parser->getPrecedence()};
    auto &table = caches_->finished_alts;
    if (auto it = table.find(key); it != table.end()) return it->second;
    const size_t alt = getSynValidOrSemInvalidAltThatFinishedDecisionEntryRule(state->configs.get(), outerContext);
    table.emplace(key, alt);
    return alt;
  }

  // What the simulation did, once more: the same work charged, the input
  // left where it was left, the same report made or the same error thrown.
  // The reports carry no configurations (the listeners do not read them).
  size_t replay(const FullContextOutcome &outcome, size_t stop, antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *D,
                antlr4::TokenStream *input, size_t startIndex, antlr4::ParserRuleContext *outerContext) {
    if (meter_ != nullptr) meter_->add(outcome.units);
    ATNConfigSet none(true);
    switch (outcome.kind) {
      case FullContextOutcome::context_sensitivity:
        input->seek(stop);
        reportContextSensitivity(dfa, outcome.alt, &none, startIndex, stop);
        return outcome.alt;
      case FullContextOutcome::ambiguity:
        input->seek(stop);
        reportAmbiguity(dfa, D, startIndex, stop, outcome.exact, outcome.ambiguous_alts, &none);
        return outcome.alt;
      case FullContextOutcome::finished_entry_rule:
        input->seek(startIndex);
        return outcome.alt;
      case FullContextOutcome::no_viable_alt:
        break;
    }
    antlr4::NoViableAltException e(parser, input, input->get(startIndex), input->get(stop), nullptr, outerContext,
                                   false);
    input->seek(startIndex);
    throw e;
  }

  void keep_outcome(antlr4::TokenStream &input, size_t start) {
    const size_t size = input.size();
    if (record_stop_ < start || record_stop_ >= size) return;
    size_t at = start;
    for (;;) {
      record_.lookahead.push_back(input.get(at)->getType());
      if (at >= record_stop_) break;
      at = next_on_channel(input, at + 1, size);
      if (at >= size) break;
    }
    // The lookahead must end on the stop token for a replay to find it.
    if (at != record_stop_) return;
    caches_->full_context.insert(key_, std::move(record_));
  }

  std::shared_ptr<ThreadCaches> caches_;  // kept alive while this parser lives
  WorkMeter *meter_;
  antlr4::TokenStream *input_ = nullptr;
  size_t start_index_ = 0;
  const ATNConfigSet *full_start_ = nullptr;
  // Full-context outcomes: the key of the prediction under way, the
  // outcome being recorded or the one being replayed.
  FullContextKey key_;
  bool recording_ = false;
  bool record_reported_ = false;
  size_t record_stop_ = npos;
  FullContextOutcome record_;
  const FullContextOutcome *replay_ = nullptr;
  size_t replay_stop_ = 0;
  bool memo_ = true;
  const PredictionTable *table_;
  const WideRows *rows_;
  const CorvexRecognizer *recognizer_;
  // The last token stream predicted over, and it as the parse's own token
  // buffer (null for any other stream).
  const antlr4::TokenStream *checked_input_ = nullptr;
  const TokenBuffer *buffer_ = nullptr;
};

// The first steps of `table`'s decisions (see FirstTokenDecisions). Only the
// start states' edges are read: the rows start zeroed, as fresh pages come.
class FirstTokenRows {
 public:
  explicit FirstTokenRows(const PredictionTable &table) {
    size_t precedences = 1, width = 1;
    const uint32_t starts = table.decision_starts[table.decisions];
    for (uint32_t i = 0; i < starts; ++i) {
      precedences = std::max<size_t>(precedences, table.start_precedence[i] + 1u);
      const uint32_t s = table.start_state[i];
      for (uint32_t e = table.state_edges[s]; e < table.state_edges[s + 1]; ++e)
        width = std::max<size_t>(width, table.edge_token[e] + 1u);
    }
    // Entries name states in their low bits.
    if (table.states > FirstTokenDecisions::state_bits) return;
    row_of_.assign(table.decisions * precedences, -1);
    rows_.reset(static_cast<uint16_t *>(std::calloc(std::max<size_t>(starts, 1) * width, sizeof(uint16_t))));
    if (rows_ == nullptr) return;
    for (size_t d = 0; d < table.decisions; ++d) {
      for (uint32_t i = table.decision_starts[d]; i < table.decision_starts[d + 1]; ++i) {
        // The start of a precedence decision is the one of the parser's
        // precedence, of any other the one at precedence 0; the first of
        // them where several are (as PredictionTable::start finds it).
        const uint16_t precedence = table.start_precedence[i];
        if (table.precedence_decision[d] == 0 && precedence != 0) continue;
        int32_t &row = row_of_[d * precedences + (table.precedence_decision[d] != 0 ? precedence : 0)];
        if (row >= 0) continue;
        row = static_cast<int32_t>(i);
        uint16_t *entries = rows_.get() + static_cast<size_t>(i) * width;
        const uint32_t s = table.start_state[i];
        for (uint32_t e = table.state_edges[s]; e < table.state_edges[s + 1]; ++e) {
          const uint32_t target = table.edge_target[e];
          if (target == PredictionTable::none) continue;
          const uint16_t alt = table.state_alt[target];
          uint16_t &entry = entries[table.edge_token[e]];
          if (alt == PredictionTable::walk_on) {
            entry = static_cast<uint16_t>(FirstTokenDecisions::walk_on | target);
          } else if (alt == PredictionTable::by_precedence && table.precedence_decision[d] != 0) {
            // The parser's precedence is the start's: the predicates
            // answer now.
            const size_t settled = table.by_precedence_alt(target, precedence);
            if (settled != 0 && settled < FirstTokenDecisions::walk_on) entry = static_cast<uint16_t>(settled);
          } else if (alt == PredictionTable::by_precedence) {
            entry = static_cast<uint16_t>(FirstTokenDecisions::by_precedence | target);
          } else if (alt < FirstTokenDecisions::walk_on) {
            entry = alt;
          }
        }
      }
    }
    decisions_.table = &table;
    decisions_.decisions = table.decisions;
    decisions_.width = width;
    decisions_.precedences = precedences;
    decisions_.precedence_decision = table.precedence_decision;
    decisions_.row_of = row_of_.data();
    decisions_.rows = rows_.get();
  }

  const FirstTokenDecisions *decisions() const { return decisions_.rows != nullptr ? &decisions_ : nullptr; }

 private:
  struct Free {
    void operator()(uint16_t *p) const { std::free(p); }
  };
  std::vector<int32_t> row_of_;
  std::unique_ptr<uint16_t, Free> rows_;
  FirstTokenDecisions decisions_;
};

std::shared_ptr<ThreadCaches> caches_for(const ATN &lexer_atn, const ATN &parser_atn) {
  ThreadState &state = thread_state();
  if (state.caches != nullptr) {
    const bool same_grammar = state.caches->lexer_atn == &lexer_atn && state.caches->parser_atn == &parser_atn;
    if (!same_grammar || state.caches->stats().size() > state.limit) {
      // Recognizers still holding the old caches keep them alive until they go.
      state.caches.reset();
      if (same_grammar) ++state.resets;
    }
  }
  if (state.caches == nullptr) state.caches = std::make_shared<ThreadCaches>(lexer_atn, parser_atn);
  return state.caches;
}

}  // namespace

const FirstTokenDecisions *first_token_decisions(const PredictionTable *table) {
  if (table == nullptr) return nullptr;
  static const FirstTokenRows rows(*table);
  return rows.decisions();
}

size_t inline_walk_on(const InlineParse &reads, uint32_t state, int precedence) {
  // MeteredParserSimulator::walk_table over the stream's tables, from the
  // state its first step reaches.
  const PredictionTable &table = *reads.decisions.table;
  const WideRows &rows = *wide_rows_for(&table);
  const size_t start_index = *reads.position;
  size_t at = start_index;
  size_t t = static_cast<size_t>(reads.types[at]);
  size_t alt;
  while (true) {
    if (t != antlr4::Token::EOF) {
      at = reads.next[at + 1];
      t = static_cast<size_t>(reads.types[at]);
    }
    state = rows.next(state, t);
    if (state == PredictionTable::none) return 0;
    const uint16_t found = table.state_alt[state];
    if (found == PredictionTable::by_precedence) {
      alt = table.by_precedence_alt(state, precedence);
      at = start_index;
      break;
    }
    if (found != PredictionTable::walk_on) {
      alt = found;
      break;
    }
  }
  const size_t units = at - start_index + 1;
  if (alt == 0 || prediction_hook_pending()) return 0;
  if (reads.meter != nullptr) {
    if (!reads.meter->fits(units)) return 0;
    reads.meter->add(units);
  }
  return alt;
}

bool inline_prediction(antlr4::Parser &parser, InlineParse &into) {
  into.decisions = FirstTokenDecisions();
  into.meter = nullptr;
  antlr4::atn::ATNSimulator *simulator = parser.getInterpreter<antlr4::atn::ATNSimulator>();
  if (simulator == nullptr || typeid(*simulator) != typeid(MeteredParserSimulator)) return false;
  return static_cast<MeteredParserSimulator *>(simulator)->first_token_reads(into);
}

ScopedBudgetDivisor::ScopedBudgetDivisor(size_t divisor) : previous_(thread_divisor()) {
  thread_divisor() = divisor == 0 ? 1 : divisor;
}

ScopedBudgetDivisor::~ScopedBudgetDivisor() { thread_divisor() = previous_; }

WorkBudget thread_budget(WorkBudget budget) {
  const size_t d = thread_divisor();
  return {budget.statement / d, budget.text / d};
}

WorkMeter::~WorkMeter() { thread_report() = {text_used_, statement_peak_}; }

void WorkMeter::begin_statement(size_t start_index) {
  statement_used_ = 0;
  statement_start_ = start_index;
  if (!rerun_ || parser_ == nullptr) return;
  auto *simulator = parser_->getInterpreter<antlr4::atn::ParserATNSimulator>();
  if (simulator == nullptr) return;
  simulator->setPredictionMode(start_index >= full_context_from_ ? antlr4::atn::PredictionMode::LL
                                                                 : antlr4::atn::PredictionMode::SLL);
}

void WorkMeter::rerun_after_sll_failure(antlr4::Token *refused_at, WorkBudget budget) {
  rerun_ = true;
  // The last statement the SLL stage entered is the one it failed in.
  full_context_from_ = statement_start_;
  refused_at_ = refused_at;
  budget_ = thread_budget(budget);
  statement_used_ = 0;
  text_used_ = 0;
  statement_peak_ = 0;
}

antlr4::Token *bail_offending_token(const std::exception &cancellation, antlr4::Parser &parser) {
  try {
    std::rethrow_if_nested(cancellation);
  } catch (const antlr4::RecognitionException &e) {
    if (e.getOffendingToken() != nullptr) return e.getOffendingToken();
  } catch (...) {
  }
  return parser.getCurrentToken();
}

WorkReport last_work_report() { return thread_report(); }

ParseError too_complex_error(antlr4::Token *token) {
  ParseError error;
  error.code = codes::parse_too_complex;
  error.message = too_complex_message;
  if (token != nullptr) {
    error.line = to_int32(token->getLine());
    error.column = to_int32(token->getCharPositionInLine());
    error.offending_symbol = token->getText();
    error.start_index = to_int32(token->getStartIndex());
    error.stop_index = to_int32(token->getStopIndex());
  }
  return error;
}

TableMatching table_matching(antlr4::Lexer &lexer) {
  auto *simulator = dynamic_cast<ThreadLexerSimulator *>(lexer.getInterpreter<antlr4::atn::LexerATNSimulator>());
  return simulator != nullptr ? simulator->matching() : TableMatching{};
}

void use_thread_caches(antlr4::Lexer &lexer, antlr4::Parser &parser, WorkMeter *meter) {
  // The lexer's ATN as its simulator holds it: the lexer reads it only
  // when first needed.
  const ATN &lexer_atn = lexer.getInterpreter<antlr4::atn::LexerATNSimulator>()->atn;
  // Likewise the parser's (read at its first prediction the table does not
  // hold).
  const ATN &parser_atn = parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->atn;
  std::shared_ptr<ThreadCaches> caches = caches_for(lexer_atn, parser_atn);
  // setInterpreter deletes the simulator it replaces; the generated
  // recognizers delete the one they hold when they go.
  lexer.setInterpreter(new ThreadLexerSimulator(&lexer, caches));
  parser.setInterpreter(new MeteredParserSimulator(&parser, std::move(caches), meter));
  if (meter != nullptr) meter->parser_ = &parser;
}

const std::vector<antlr4::dfa::DFA> *thread_lexer_dfas() {
  ThreadState &state = thread_state();
  return state.caches != nullptr ? &state.caches->lexer_dfa : nullptr;
}

const std::vector<antlr4::dfa::DFA> *thread_parser_dfas() {
  ThreadState &state = thread_state();
  return state.caches != nullptr ? &state.caches->parser_dfa : nullptr;
}

PredictionCacheStats thread_cache_stats() {
  ThreadState &state = thread_state();
  PredictionCacheStats s = state.caches != nullptr ? state.caches->stats() : PredictionCacheStats{};
  s.resets = state.resets;
  return s;
}

void set_thread_prediction_hook(std::function<void()> hook) {
  thread_hook_set = static_cast<bool>(hook);
  thread_hook() = std::move(hook);
}

void set_thread_cache_limit(size_t entries) { thread_state().limit = entries; }

void set_thread_prediction_memo(bool enabled) { thread_state().prediction_memo = enabled; }

bool thread_prediction_memo() { return thread_state().prediction_memo; }

}  // namespace tarnwick::native
