// A prediction table made ahead of time: the SLL DFA paths that parsing a
// corpus of ordinary texts builds, compiled into the library, so that a
// fresh process predicts those paths without simulating the ATN.
//
// Each thread's DFAs start empty in every process, and filling them (the
// closure of every new DFA state) is most of the work of a short text's
// first parse. The table holds, per decision (and per precedence level of a
// precedence decision), the start state of the DFA that the simulation
// builds, and per state its edges (token type to state) and, for an accept
// state, the alternative it predicts. SLL prediction walks the table first;
// an accept state answers as the DFA would (the same alternative, the input
// looked at over the same tokens, so the same work counted); any miss (no
// edge, an edge the simulation ends in error) leaves the prediction to the
// simulator, which fills the thread's DFA as usual. Nothing else predicts
// from it: full-context prediction and LL parses never read it.
//
// A DFA state is the same whichever prediction mode built it unless its
// configurations carry predicates: then SLL may end a prediction on a
// conflict that LL looks past, and the thread's DFA keeps whichever came
// first. The table holds only states that both modes build alike (and the
// paths through them), so that its answer is the DFA's answer in any
// thread, whatever that thread parsed before. An accept state whose
// answer depends on precedence predicates (the grammar's only predicates)
// keeps them, and answers as the runtime evaluates them when one
// alternative holds.
//
// The table is a generated source (prediction_table_data.cpp, written by
// scripts/gen_prediction_table from the texts it lists), checked in, and
// carries a fingerprint of the grammar it was made from (of everything the
// serialized ATN holds, read from the parser's ATN; of the serialized ATN
// itself for the lexer, which reads its ATN only when first needed): if
// the grammar differs at run time, the table is ignored and every
// prediction is simulated.
#pragma once

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace antlr4 {
class Lexer;
namespace atn {
class ATN;
class LexerActionExecutor;
}  // namespace atn
namespace dfa {
class DFA;
}
}  // namespace antlr4

namespace tarnwick::native {

struct PredictionTable {
  // Marks in `state_alt` (else the alternative of an accept state): a
  // state to walk on from, and an accept state whose answer is the
  // alternative of its precedence predicates that hold (state_preds).
  static constexpr uint16_t walk_on = 0;
  static constexpr uint16_t by_precedence = 0xFFFF;
  // A predicate that always holds, in `pred_precedence`.
  static constexpr uint16_t always = 0xFFFF;
  // The edge token that stands for the end of input.
  static constexpr uint16_t eof_token = 0;
  static constexpr uint32_t none = 0xFFFFFFFF;

  uint64_t fingerprint;
  size_t decisions;
  // Start states of decision d: entries decision_starts[d] up to
  // decision_starts[d + 1] of start_precedence/start_state (one entry with
  // precedence 0 for an ordinary decision).
  const uint32_t *decision_starts;
  const uint16_t *start_precedence;
  const uint32_t *start_state;
  // Edges of state s: state_edges[s] up to state_edges[s + 1] of
  // edge_token/edge_target, in ascending token order.
  const uint32_t *state_edges;
  const uint16_t *state_alt;
  const uint16_t *edge_token;
  const uint32_t *edge_target;
  // Predicates of a by_precedence state s, in the DFA state's order:
  // state_preds[s] up to state_preds[s + 1] of pred_alt/pred_precedence
  // (the alternative predicted when the parser's precedence is at most
  // pred_precedence, or always).
  const uint32_t *state_preds;
  const uint16_t *pred_alt;
  const uint16_t *pred_precedence;
  size_t states;
  // Whether each decision is a precedence decision (its DFA a precedence
  // DFA), and the fingerprint of the serialized ATN the table was made
  // from: a parser whose table matches predicts from it without reading
  // its ATN.
  const uint8_t *precedence_decision;
  uint64_t serialized_fingerprint;

  // The alternative of a by_precedence state at `precedence`, as the
  // runtime evaluates the predicates of a DFA accept state, or 0 where
  // none or several hold (the simulator then decides, and reports).
  size_t by_precedence_alt(uint32_t state, int precedence) const {
    size_t alt = 0;
    for (uint32_t i = state_preds[state]; i < state_preds[state + 1]; ++i) {
      if (pred_precedence[i] != always && static_cast<int>(pred_precedence[i]) < precedence) continue;
      if (alt != 0 && alt != pred_alt[i]) return 0;
      alt = pred_alt[i];
    }
    return alt;
  }

  uint32_t start(size_t decision, int precedence) const {
    if (decision >= decisions) return none;
    for (uint32_t i = decision_starts[decision]; i < decision_starts[decision + 1]; ++i)
      if (static_cast<int>(start_precedence[i]) == precedence) return start_state[i];
    return none;
  }

  uint32_t next(uint32_t state, size_t token) const {
    uint16_t code;
    if (token == static_cast<size_t>(-1)) {
      code = eof_token;
    } else if (token == 0 || token >= 0xFFFF) {
      return none;
    } else {
      code = static_cast<uint16_t>(token);
    }
    uint32_t lo = state_edges[state], hi = state_edges[state + 1];
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (edge_token[mid] < code) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo < state_edges[state + 1] && edge_token[lo] == code ? edge_target[lo] : none;
  }
};

// The lexer's DFA of its default mode, made the same way: per state, its
// edges by character (ASCII only, as the lexer's DFA holds them), an edge
// the lexer knows to end the token included, and for an accept state the
// token type and the lexer actions run on it. A token is matched from the
// table when its whole walk, up to the character that ends it, stays in
// the table; any other match is the lexer simulator's, from the token's
// start.
struct LexerTable {
  static constexpr uint32_t none = 0xFFFFFFFF;
  static constexpr uint32_t ends = 0xFFFFFFFE;  // the edge that ends the token

  uint64_t fingerprint;
  // Edges of state s (state 0 is the start): state_edges[s] up to
  // state_edges[s + 1] of edge_char/edge_target, in ascending order.
  const uint32_t *state_edges;
  const uint8_t *edge_char;
  const uint32_t *edge_target;
  // The token type of an accept state (0 for the others), and the lexer
  // actions it runs: state_actions[s] up to state_actions[s + 1] of
  // action_kind/action_value (a channel, type, skip or more action, by
  // its type code, and its channel or type).
  const uint32_t *state_token;
  const uint32_t *state_actions;
  const uint8_t *action_kind;
  const int32_t *action_value;
  size_t states;
  // Whether the end of input ends every token as a character without an
  // edge does (no lexer rule matches the end of input).
  bool eof_ends_tokens;

  uint32_t next(uint32_t state, size_t c) const {
    if (c > 127) return none;
    // The edges are in ascending order of character: a state inside a
    // word has one per letter and digit, so the edge is searched for.
    const uint8_t *first = edge_char + state_edges[state];
    const uint8_t *last = edge_char + state_edges[state + 1];
    const uint8_t *at = std::lower_bound(first, last, static_cast<uint8_t>(c));
    return at != last && *at == c ? edge_target[at - edge_char] : none;
  }
};

// The checked-in tables (prediction_table_data.cpp).
extern const PredictionTable corvex_prediction_table;
extern const LexerTable corvex_lexer_table;

// Hash of everything the ATN's serialized form holds, read from the ATN.
uint64_t atn_fingerprint(const antlr4::atn::ATN &atn);
// Hash of a serialized ATN as the generated recognizer holds it (the lexer
// table's guard: the lexer reads its ATN only when first needed).
uint64_t serialized_fingerprint(const std::vector<uint16_t> &serialized);

// The checked-in table if it was made from `atn`, else null (the
// comparison is made once per process for the grammar's ATN).
const PredictionTable *prediction_table_for(const antlr4::atn::ATN &atn);
// The same check made from the parser's serialized ATN (the ATN itself may
// not be read yet); made once per process.
const PredictionTable *parser_prediction_table();

// Whether the parsers and lexers the calling thread creates from now on
// read the tables (on by default; the generator and the tests turn them
// off to see the simulators alone).
void set_thread_prediction_table(bool enabled);
bool thread_prediction_table();

// The checked-in lexer table if it was made from `lexer`'s grammar (else
// null), with the lexer action executor of each of its accept states (null
// for none), made once per process.
struct LexerTableUse {
  const LexerTable *table;
  std::vector<std::shared_ptr<antlr4::atn::LexerActionExecutor>> executors;
  // The table's edges laid out as one row of 128 characters per state,
  // read one step per character: the target state plus one, row_none where
  // a state has no edge for a character and row_ends for the edge that
  // ends the token (the rows start zeroed, as fresh pages come); null when
  // the table has too many states for the row's entries.
  static constexpr uint16_t row_none = 0;
  static constexpr uint16_t row_ends = 0xFFFF;
  struct FreeRows {
    void operator()(uint16_t *p) const { std::free(p); }
  };
  std::unique_ptr<uint16_t, FreeRows> rows;
  uint32_t next(uint32_t state, size_t c) const {
    if (rows == nullptr) return table->next(state, c);
    if (c > 127) return LexerTable::none;
    const uint16_t target = rows.get()[state * 128 + c];
    return target == row_none ? LexerTable::none : target == row_ends ? LexerTable::ends : target - 1u;
  }
};
const LexerTableUse *lexer_table_for(const antlr4::Lexer &lexer);

// The calling thread's parser and lexer DFAs (null before its first parse).
const std::vector<antlr4::dfa::DFA> *thread_parser_dfas();
const std::vector<antlr4::dfa::DFA> *thread_lexer_dfas();

// The source of prediction_table_data.cpp holding every SLL path of
// `parser_dfas` (the DFAs of `parser_atn`'s decisions) and the default
// mode's DFA of `lexer_dfas` (the DFAs of `lexer`'s grammar).
std::string prediction_table_source(const antlr4::atn::ATN &parser_atn,
                                    const std::vector<antlr4::dfa::DFA> &parser_dfas,
                                    antlr4::Lexer &lexer, const std::vector<antlr4::dfa::DFA> &lexer_dfas);

}  // namespace tarnwick::native
