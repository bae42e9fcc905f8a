// Prediction of the generated recognizer: bounded work per parse, and
// prediction caches owned by each thread.
//
// Work budget. Adaptive prediction can look ahead to the end of the input
// at every decision, and full-context (LL) prediction is never cached, so a
// text with deeply nested brackets and an error near the end costs time
// quadratic (or worse) in its nesting. Every parse therefore carries a
// WorkMeter that counts the work prediction does, in units that do not
// depend on the machine, its load, or what the caches hold:
//   - one unit per token that a prediction looks ahead over, whichever
//     mode (a cached DFA path scans the same tokens as the simulation that
//     built it);
//   - one unit per ATN configuration that a full-context step starts from
//     or arrives at (full-context steps are never cached).
// The count restarts at each statement and is also summed over the text.
// Past either budget the parse stops with a located PARSE_TOO_COMPLEX
// record. The same text always takes the same work, so it always gets the
// same result.
//
// Thread caches. The generated lexer and parser share process-wide DFA and
// prediction-context caches by default; the runtime's own locks around them
// do not cover every path (the start state of a precedence DFA, the context
// cache, the merge cache), so parses on two threads could corrupt them. Each
// thread instead gets its own DFA vectors and context caches (the ATNs
// themselves are read-only once built and stay shared), installed into every
// lexer and parser it creates. Parses on different threads then share
// nothing mutable and need no lock. Each thread's caches are dropped and
// rebuilt empty, between parses, once they hold more than a bound of DFA
// states and cached contexts, so memory stays flat however many differently
// shaped texts a thread parses.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "native/ast/records.h"

namespace antlr4 {
class Lexer;
class Parser;
class Token;
}  // namespace antlr4

namespace tarnwick::native {

// Work allowed per statement and per text (units above). A parse that
// asked for the full-context prediction reports runs LL throughout: its
// budget lets a valid statement nested to the bracket limit through (about
// 9 million units, some seconds). The request roads parse with SLL, which
// costs about one unit per token, and re-run only the statement that SLL
// refused with LL, to report its syntax error as LL does: that re-run gets
// the smaller budget (about a second and a half on a current machine), and
// past it the error names the token where SLL stopped.
struct WorkBudget {
  size_t statement;
  size_t text;
};
inline constexpr WorkBudget full_context_budget{12'000'000, 48'000'000};
inline constexpr WorkBudget error_rerun_budget{2'000'000, 8'000'000};

inline constexpr const char *too_complex_message =
    "the text is too complex to analyse at this point: simplify the nesting";

// Thrown out of prediction when a budget is spent; carries the located
// record. Deriving from std::exception only, it passes through the
// recognizer's error recovery to the parse entry.
struct PredictionTooComplex : std::exception {
  explicit PredictionTooComplex(ParseError e) : error(std::move(e)) {}
  const char *what() const noexcept override { return too_complex_message; }
  ParseError error;
};

// What the last finished parse of the calling thread spent.
struct WorkReport {
  size_t text_used = 0;
  size_t statement_peak = 0;
};
WorkReport last_work_report();

// Divides the budgets of every parse the calling thread starts while it
// lives: lets a test drive texts past the budgets at a fraction of the cost.
class ScopedBudgetDivisor {
 public:
  explicit ScopedBudgetDivisor(size_t divisor);
  ~ScopedBudgetDivisor();
  ScopedBudgetDivisor(const ScopedBudgetDivisor &) = delete;
  ScopedBudgetDivisor &operator=(const ScopedBudgetDivisor &) = delete;

 private:
  size_t previous_;
};
// The budget with the calling thread's divisor applied.
WorkBudget thread_budget(WorkBudget budget);

// Counts the work of one parse (the parse entry owns it; the simulator and
// the nesting guard report to it).
class WorkMeter {
 public:
  explicit WorkMeter(WorkBudget budget = full_context_budget) : budget_(thread_budget(budget)) {}
  ~WorkMeter();
  WorkMeter(const WorkMeter &) = delete;
  WorkMeter &operator=(const WorkMeter &) = delete;

  // A statement starts at token `start_index`. In a re-run after an SLL
  // failure, statements before the one that failed are predicted with SLL
  // again and the rest with LL.
  void begin_statement(size_t start_index);
  // Prepares the re-run of a text that the SLL stage refused at `refused_at`
  // (the offending token): a new budget, full-context prediction from the
  // statement that failed, and the location for a PARSE_TOO_COMPLEX.
  void rerun_after_sll_failure(antlr4::Token *refused_at, WorkBudget budget = error_rerun_budget);

  void add(size_t units) {
    statement_used_ += units;
    text_used_ += units;
    if (statement_used_ > statement_peak_) statement_peak_ = statement_used_;
  }
  bool exhausted() const { return statement_used_ > budget_.statement || text_used_ > budget_.text; }
  // Whether `units` more leave both budgets unspent.
  bool fits(size_t units) const {
    return statement_used_ + units <= budget_.statement && text_used_ + units <= budget_.text;
  }
  // Where a spent budget is reported: the token SLL refused, if any, else
  // the token where the exhausting prediction began.
  antlr4::Token *report_at(antlr4::Token *prediction_start) const {
    return refused_at_ != nullptr ? refused_at_ : prediction_start;
  }

  size_t text_used() const { return text_used_; }
  size_t statement_peak() const { return statement_peak_; }
  const WorkBudget &budget() const { return budget_; }

 private:
  friend void use_thread_caches(antlr4::Lexer &, antlr4::Parser &, WorkMeter *);
  WorkBudget budget_;
  size_t statement_used_ = 0;
  size_t statement_peak_ = 0;
  size_t text_used_ = 0;
  size_t statement_start_ = 0;
  bool rerun_ = false;
  size_t full_context_from_ = 0;
  antlr4::Token *refused_at_ = nullptr;
  antlr4::Parser *parser_ = nullptr;
};

// The token a bail-out parse (BailErrorStrategy) stopped at: the offending
// token of the recognition error it wraps, else the parser's current token.
antlr4::Token *bail_offending_token(const std::exception &cancellation, antlr4::Parser &parser);

// The PARSE_TOO_COMPLEX record located at `token` (unlocated without one).
ParseError too_complex_error(antlr4::Token *token);

// What a tokenizer reads to match a token the lexer table holds without
// asking its simulator: the table and the simulator's own line, column,
// match start and mode, which a match from the table sets as the
// simulator's match would. The table is null where the lexer's simulator
// is not one that use_thread_caches installed with a table (the pointers
// then too).
struct LexerTableUse;
struct TableMatching {
  const LexerTableUse *table = nullptr;
  size_t *line = nullptr;
  size_t *column = nullptr;
  size_t *start_index = nullptr;
  size_t *mode = nullptr;
};
TableMatching table_matching(antlr4::Lexer &lexer);

// Replaces the simulators of a freshly built lexer and parser by ones that
// use the calling thread's caches and count prediction work into `meter`
// (which must outlive the parse; null counts nothing). Call before the
// first token is read. The caches stay alive as long as a recognizer uses
// them, even past a reset of the thread's caches.
void use_thread_caches(antlr4::Lexer &lexer, antlr4::Parser &parser, WorkMeter *meter);

// Hash of a key of state numbers (a state and the invoking states of its
// rule stack): the per-thread memos of error reporting and recovery key by
// these.
struct StateStackHash {
  size_t operator()(const std::vector<size_t> &key) const {
    size_t h = 0xcbf29ce484222325ull;
    for (size_t v : key) h = (h ^ v) * 0x100000001b3ull;
    return h;
  }
};

// Counters of the calling thread's caches.
struct PredictionCacheStats {
  size_t parser_dfa_states = 0;
  size_t lexer_dfa_states = 0;
  size_t cached_contexts = 0;
  size_t full_context_outcomes = 0;  // bounded on their own (a table of at most 8,192)
  size_t resets = 0;  // times this thread's caches were dropped for size
  size_t size() const { return parser_dfa_states + lexer_dfa_states + cached_contexts; }
};
PredictionCacheStats thread_cache_stats();

// Memos of prediction work the DFAs do not keep. Full-context predictions
// are the costliest part of an LL parse: each thread keeps their outcomes
// (the alternative, the report made or the error thrown, the work counted)
// by decision, rule stack, precedence and the tokens looked at, and replays
// an outcome when the same prediction comes again, with the same records
// and the same work counted. And the alternative an SLL prediction falls
// back on at a DFA error state is kept per DFA state. On by default; a test
// turns them off to compare with the runtime's own simulation.
// The expected-token sets that error reports and recovery compute are kept
// the same way (error_listener.h, parse_driver.h).
void set_thread_prediction_memo(bool enabled);
bool thread_prediction_memo();

// Runs `hook` once, on the calling thread, at the first prediction of its
// next parse (then forgets it): lets a test meet another thread while both
// are inside a parse.
void set_thread_prediction_hook(std::function<void()> hook);
// Whether the calling thread has such a hook waiting.
extern constinit thread_local bool thread_hook_set;
inline bool prediction_hook_pending() { return thread_hook_set; }

// Bound on PredictionCacheStats::size() of one thread's caches, checked
// before each parse. An entry costs about 1.7 KB, so the default keeps a
// thread's caches near 50 MB at most; a reset costs the next few parses
// their warm-up (a cold parse takes several times a warm one). Tests lower it.
inline constexpr size_t default_cache_limit = 30'000;
void set_thread_cache_limit(size_t entries);

}  // namespace tarnwick::native
