// Metered simulators and per-thread prediction caches (see prediction.h).
#include "native/ast/prediction.h"

#include <memory>
#include <vector>

#include "antlr4-runtime.h"

namespace tarnwick::native {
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

// One thread's caches for one grammar (lexer and parser ATNs).
struct ThreadCaches {
  ThreadCaches(const ATN &lexer_atn, const ATN &parser_atn)
      : lexer_atn(&lexer_atn), parser_atn(&parser_atn), lexer_dfa(fresh_dfas(lexer_atn)),
        parser_dfa(fresh_dfas(parser_atn)) {}
  const ATN *lexer_atn;
  const ATN *parser_atn;
  std::vector<antlr4::dfa::DFA> lexer_dfa;
  std::vector<antlr4::dfa::DFA> parser_dfa;
  PredictionContextCache lexer_contexts;
  PredictionContextCache parser_contexts;

  PredictionCacheStats stats() const {
    PredictionCacheStats s;
    s.parser_dfa_states = dfa_states(parser_dfa);
    s.lexer_dfa_states = dfa_states(lexer_dfa);
    s.cached_contexts = lexer_contexts.size() + parser_contexts.size();
    return s;
  }
};

struct ThreadState {
  std::shared_ptr<ThreadCaches> caches;
  size_t resets = 0;
  size_t limit = default_cache_limit;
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

// The runtime reads a DFA edge under a process-wide reader lock (a mutex
// pair per character lexed and per token predicted). The DFAs these
// simulators walk belong to one thread, which is also the only writer of
// their edges, so the edge is read without it.
class ThreadLexerSimulator : public antlr4::atn::LexerATNSimulator {
 public:
  ThreadLexerSimulator(antlr4::Lexer *lexer, std::shared_ptr<ThreadCaches> caches)
      : LexerATNSimulator(lexer, *caches->lexer_atn, caches->lexer_dfa, caches->lexer_contexts),
        caches_(std::move(caches)) {}

 protected:
  antlr4::dfa::DFAState *getExistingTargetState(antlr4::dfa::DFAState *s, size_t t) override {
    if (t > MAX_DFA_EDGE) return nullptr;
    auto it = s->edges.find(t - MIN_DFA_EDGE);
    return it == s->edges.end() ? nullptr : it->second;
  }

 private:
  std::shared_ptr<ThreadCaches> caches_;  // kept alive while this lexer lives
};

class MeteredParserSimulator : public antlr4::atn::ParserATNSimulator {
 public:
  MeteredParserSimulator(antlr4::Parser *parser, std::shared_ptr<ThreadCaches> caches, WorkMeter *meter)
      : ParserATNSimulator(parser, *caches->parser_atn, caches->parser_dfa, caches->parser_contexts),
        caches_(std::move(caches)),
        meter_(meter) {}

 protected:
  antlr4::dfa::DFAState *getExistingTargetState(antlr4::dfa::DFAState *previous, size_t t) override {
    auto it = previous->edges.find(t);
    return it == previous->edges.end() ? nullptr : it->second;
  }

  size_t execATN(antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *s0, antlr4::TokenStream *input,
                 size_t startIndex, antlr4::ParserRuleContext *outerContext) override {
    if (std::function<void()> &hook = thread_hook(); hook) {
      std::function<void()> run = std::move(hook);
      hook = nullptr;
      run();
    }
    if (meter_ == nullptr) return ParserATNSimulator::execATN(dfa, s0, input, startIndex, outerContext);
    input_ = input;
    start_index_ = startIndex;
    size_t alt;
    try {
      alt = ParserATNSimulator::execATN(dfa, s0, input, startIndex, outerContext);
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

  size_t execATNWithFullContext(antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *D, ATNConfigSet *s0,
                                antlr4::TokenStream *input, size_t startIndex,
                                antlr4::ParserRuleContext *outerContext) override {
    if (meter_ != nullptr) {
      meter_->add(s0->size());
      if (meter_->exhausted()) throw PredictionTooComplex(too_complex_error(meter_->report_at(input->get(startIndex))));
    }
    full_start_ = s0;
    return ParserATNSimulator::execATNWithFullContext(dfa, D, s0, input, startIndex, outerContext);
  }

  std::unique_ptr<ATNConfigSet> computeReachSet(ATNConfigSet *closure, size_t t, bool fullCtx) override {
    std::unique_ptr<ATNConfigSet> reach = ParserATNSimulator::computeReachSet(closure, t, fullCtx);
    if (!fullCtx || meter_ == nullptr) return reach;
    meter_->add(closure->size() + (reach != nullptr ? reach->size() : 0) + 1);
    if (!meter_->exhausted()) return reach;
    // Full-context steps hand each step's set over as a plain pointer that
    // the caller deletes after the next step; leaving by a throw, that set
    // is ours to delete (the start set belongs to the caller's caller).
    if (closure != full_start_) delete closure;
    antlr4::Token *at = input_ != nullptr ? input_->get(start_index_) : nullptr;
    throw PredictionTooComplex(too_complex_error(meter_->report_at(at)));
  }

 private:
  std::shared_ptr<ThreadCaches> caches_;  // kept alive while this parser lives
  WorkMeter *meter_;
  antlr4::TokenStream *input_ = nullptr;
  size_t start_index_ = 0;
  const ATNConfigSet *full_start_ = nullptr;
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

void use_thread_caches(antlr4::Lexer &lexer, antlr4::Parser &parser, WorkMeter *meter) {
  std::shared_ptr<ThreadCaches> caches = caches_for(lexer.getATN(), parser.getATN());
  // setInterpreter deletes the simulator it replaces; the generated
  // recognizers delete the one they hold when they go.
  lexer.setInterpreter(new ThreadLexerSimulator(&lexer, caches));
  parser.setInterpreter(new MeteredParserSimulator(&parser, std::move(caches), meter));
  if (meter != nullptr) meter->parser_ = &parser;
}

PredictionCacheStats thread_cache_stats() {
  ThreadState &state = thread_state();
  PredictionCacheStats s = state.caches != nullptr ? state.caches->stats() : PredictionCacheStats{};
  s.resets = state.resets;
  return s;
}

void set_thread_prediction_hook(std::function<void()> hook) { thread_hook() = std::move(hook); }

void set_thread_cache_limit(size_t entries) { thread_state().limit = entries; }

}  // namespace tarnwick::native
