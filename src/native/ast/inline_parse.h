// What the generated parser reads inline while a parse is at its first
// stage (SLL prediction, stopping at the first error): the token stream's
// tables and the decisions its first token settles.
//
// At that stage the token stream is read whole and indexed (every token's
// type, and the previous token on the channel), the error strategy is the
// bail-out one (whose sync does nothing) and prediction walks the table
// made ahead of time first. The rule functions are then spared a virtual
// call into the runtime for each lookahead, each sync and each prediction
// one token settles; they read the same answers the runtime would give.
// At any other stage (and in a parser no parse road drives) nothing is set
// and every call is the runtime's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "antlr4-runtime.h"
#include "native/ast/prediction.h"
#include "native/ast/prediction_table.h"

namespace tarnwick::native {

// The prediction table's step out of each decision's start state, one row
// per start state indexed by token code (0 for the end of input), each
// entry: 0 where the table has no edge for the first token, the
// alternative of an accept state, by_precedence with the state whose
// precedence predicates answer, or walk_on with the state to walk on from
// over the next tokens. Made once per process from the checked-in table.
struct FirstTokenDecisions {
  static constexpr uint16_t by_precedence = 0x8000;
  static constexpr uint16_t walk_on = 0x4000;
  static constexpr uint16_t state_bits = 0x3FFF;

  const PredictionTable *table = nullptr;
  size_t decisions = 0;
  size_t width = 0;        // token codes per row
  size_t precedences = 0;  // start slots per decision: one per precedence level
  const uint8_t *precedence_decision = nullptr;
  const int32_t *row_of = nullptr;  // per decision and slot: the row, or -1
  const uint16_t *rows = nullptr;

  // The entry for `decision` at `precedence` (the parser's) on a first
  // token of type `token`, or 0.
  uint16_t entry(size_t decision, int precedence, size_t token) const {
    if (decision >= decisions) return 0;
    size_t slot = decision * precedences;
    if (precedence_decision[decision] != 0) {
      if (precedence < 0 || static_cast<size_t>(precedence) >= precedences) return 0;
      slot += static_cast<size_t>(precedence);
    }
    const int32_t row = row_of[slot];
    if (row < 0) return 0;
    size_t code;
    if (token == static_cast<size_t>(-1)) {
      code = 0;
    } else if (token == 0 || token >= width) {
      return 0;
    } else {
      code = token;
    }
    return rows[static_cast<size_t>(row) * width + code];
  }
};

// The first steps of the process's table (the checked-in one), or null
// without a table (prediction.cpp).
const FirstTokenDecisions *first_token_decisions(const PredictionTable *table);

struct InlineParse;
// Sets `into`'s decisions and meter from `parser`'s simulator where it is
// the metered one of use_thread_caches, walking the table in SLL mode
// (else leaves them empty): whether it did.
bool inline_prediction(antlr4::Parser &parser, InlineParse &into);
// The rest of a table walk whose first step reached `state`, a state to
// walk on from, as InlineParse::predict answers.
size_t inline_walk_on(const InlineParse &reads, uint32_t state, int precedence);

struct InlineParse {
  // The token stream's tables and its position (TokenBuffer).
  const int32_t *types = nullptr;
  const uint32_t *next = nullptr;
  const int32_t *previous = nullptr;
  const std::unique_ptr<antlr4::Token> *tokens = nullptr;
  size_t *position = nullptr;
  size_t count = 0;
  // The decisions the first token settles (none: every prediction is the
  // simulator's), and the meter their work is counted into (null: none
  // counted).
  FirstTokenDecisions decisions;
  WorkMeter *meter = nullptr;

  size_t la1() const { return static_cast<size_t>(types[*position]); }
  antlr4::Token *lt1() const { return tokens[*position].get(); }
  // The stream's consume, from its tables (false at the last token, which
  // is the runtime's to refuse).
  bool consume() const {
    const size_t p = *position;
    if (p + 1 >= count) return false;
    *position = next[p + 1];
    return true;
  }
  // The previous token on the channel, or null where the runtime's own
  // scan answers.
  antlr4::Token *lt_back() const {
    const size_t p = *position;
    if (p == 0 || previous[p - 1] < 0) return nullptr;
    return tokens[previous[p - 1]].get();
  }

  // The alternative of `decision` along the table's path, with the work
  // the simulator's walk of it counts (one unit per token looked at, one
  // where the first token settles it), or 0: the simulator predicts (as it
  // does where the path leaves the table, the budget would be spent there,
  // or a test's hook waits for the first prediction).
  size_t predict(size_t decision, int precedence) const {
    const uint16_t entry = decisions.entry(decision, precedence, la1());
    if (entry == 0) return 0;
    if ((entry & FirstTokenDecisions::by_precedence) == 0 && (entry & FirstTokenDecisions::walk_on) != 0)
      return inline_walk_on(*this, entry & FirstTokenDecisions::state_bits, precedence);
    const size_t alt = (entry & FirstTokenDecisions::by_precedence) != 0
                           ? decisions.table->by_precedence_alt(entry & FirstTokenDecisions::state_bits, precedence)
                           : entry;
    if (alt == 0 || prediction_hook_pending()) return 0;
    if (meter != nullptr) {
      if (!meter->fits(1)) return 0;
      meter->add(1);
    }
    return alt;
  }
};

}  // namespace tarnwick::native
