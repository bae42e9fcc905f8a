// Records of syntax errors and prediction warnings (see error_listener.h).
#include "native/ast/error_listener.h"

#include "native/ast/prediction.h"

#include <limits>
#include <unordered_map>
#include <vector>

namespace tarnwick::native {
namespace {

// Narrowing keeps the low 32 bits and does not clamp, so 4294967296 would come out as 0.
int32_t to_int32(size_t value) {
  // Runtime "invalid index" values are all bits set and read as -1.
  return static_cast<int32_t>(static_cast<int64_t>(value));
}

// Names only the innermost rule being parsed. An index beyond the name table still yields readable
// text, such as "<rule:900>", instead of reading out of bounds.
std::string current_rule_name(antlr4::Parser *parser) {
  if (parser == nullptr) return "<unknown>";
  antlr4::ParserRuleContext *ctx = parser->getContext();
  if (ctx == nullptr) return "<unknown>";
  size_t index = ctx->getRuleIndex();
  const auto &names = parser->getRuleNames();
  if (index < names.size()) return names[index];
  return "<rule:" + std::to_string(index) + ">";
}

}  // namespace

std::string token_set_names(const antlr4::misc::IntervalSet &set,
                            const antlr4::dfa::Vocabulary &vocabulary) {
  std::string text;
  for (const antlr4::misc::Interval &interval : set.getIntervals()) {
    // Both ends of an interval belong to it, so 3..5 and 9..9 give four names. The counter is
    // signed because end of input is held as -1 in a set; the cast back to size_t turns it into
    // the EOF token type the vocabulary knows.
    for (ssize_t type = interval.a; type <= interval.b; ++type) {
      if (!text.empty()) text += ", ";
      text += vocabulary.getDisplayName(static_cast<size_t>(type));
    }
  }
  return text;
}

namespace {

// The expected set at a state is a function of the state and of the rule
// stack (the invoking states up to the root), so its names are kept per
// thread by those: a recovering parse reports at the same few places again
// and again, and the set walks the follow sets of the whole stack and names
// up to a few hundred tokens. Bounded: dropped whole past a count.
struct ExpectedNamesMemo {
  static constexpr size_t max_entries = 2048;
  // The grammar network the stored names were computed from, compared by address; state numbers
  // mean nothing in another network.
  const antlr4::atn::ATN *atn = nullptr;
  // Keyed by the parser state, followed by the invoking states from the innermost context out to
  // the root.
  std::unordered_map<std::vector<size_t>, std::string, StateStackHash> names;
};

std::string compute_expected_token_names(antlr4::Parser &parser) {
  // Only the runtime's own exceptions become an empty list; others, such as a failed allocation,
  // pass through to the caller.
  try {
    antlr4::dfa::Vocabulary vocabulary = parser.getVocabulary();
    return token_set_names(parser.getExpectedTokens(), vocabulary);
  } catch (const antlr4::RuntimeException &) {
    // A state without a follow set: nothing to list.
    return "";
  }
}

}  // namespace

std::string expected_token_names(antlr4::Parser &parser) {
  // With the thread's memo switched off, each call computes the names afresh and leaves the stored
  // ones untouched.
  if (!thread_prediction_memo()) return compute_expected_token_names(parser);
  thread_local ExpectedNamesMemo memo;
  // Kept between calls so that its capacity is reused; it must be cleared before each key is
  // built.
  thread_local std::vector<size_t> key;
  key.clear();
  key.push_back(parser.getState());
  for (antlr4::RuleContext *ctx = parser.getContext(); ctx != nullptr;
       ctx = static_cast<antlr4::RuleContext *>(ctx->parent))
    key.push_back(ctx->invokingState);
  const antlr4::atn::ATN *atn = &parser.getATN();
  // This check comes before the lookup, so once 2048 entries are stored the next call empties the
  // map, even if its own key was in it.
  if (memo.atn != atn || memo.names.size() >= ExpectedNamesMemo::max_entries) {
    memo.names.clear();
    memo.atn = atn;
  }
  if (auto it = memo.names.find(key); it != memo.names.end()) return it->second;
  std::string names = compute_expected_token_names(parser);
  // The key is copied into the map, since the buffer is overwritten by the next call. An empty
  // result is remembered too.
  memo.names.emplace(key, names);
  return names;
}

std::string rule_stack_text(antlr4::Parser &parser) {
  std::vector<std::string> stack = parser.getRuleInvocationStack();
  std::string text;
  // The runtime lists the innermost rule first; walking backwards puts the entry rule first, so
  // {c, b, a} reads "a > b > c".
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (!text.empty()) text += " > ";
    text += *it;
  }
  return text;
}

std::string token_interval_text(antlr4::Parser *parser, size_t start, size_t stop) {
  if (parser == nullptr || parser->getTokenStream() == nullptr) return "<unknown>";
  antlr4::TokenStream *tokens = parser->getTokenStream();
  size_t size = tokens->size();
  // Tested before the order of the bounds: with 10 tokens, start 12 and stop 3 give "<end of
  // input>", not "<unknown>". An empty stream ends here for any start.
  if (start >= size) return "<end of input>";
  if (start > stop) return "<unknown>";
  std::string text;
  // `stop` is inclusive and may lie past the last token; the size bound ends the loop then, even
  // for an all-bits-set index.
  for (size_t i = start; i <= stop && i < size; ++i) {
    if (i > start) text += ' ';
    text += tokens->get(i)->getText();
  }
  return text.empty() ? "<unknown>" : text;
}

namespace {

// A prediction report: "<what> rule '<rule>' with input '<tokens>'".
ParseError warning(const char *code, const char *what, antlr4::Parser *parser, size_t start, size_t stop) {
  ParseError w;
  w.code = code;
  // These are positions in the token stream, whereas a syntax error's record holds character
  // offsets in the same two fields.
  w.start_index = to_int32(start);
  w.stop_index = to_int32(stop);
  // Holds just the current rule's name here, not the full " > " chain that syntax errors carry.
  w.rule_stack = current_rule_name(parser);
  w.message = std::string(what) + " rule '" + w.rule_stack + "' with input '" +
              token_interval_text(parser, start, stop) + "'";
  return w;
}

}  // namespace

void CustomCorvexErrorListener::syntaxError(antlr4::Recognizer *recognizer,
                                            antlr4::Token *offending_symbol, size_t line,
                                            size_t column, const std::string &message,
                                            std::exception_ptr) {
  ParseError error;
  error.code = codes::syntax_error;
  error.message = message;
  error.line = to_int32(line);
  error.column = to_int32(column);
  // Without an offending token, as when the lexer reports, the symbol text and both indices keep
  // the record's defaults.
  if (offending_symbol != nullptr) {
    error.offending_symbol = offending_symbol->getText();
    error.start_index = to_int32(offending_symbol->getStartIndex());
    error.stop_index = to_int32(offending_symbol->getStopIndex());
  }
  // Lexer reports fail this cast and so carry neither expected tokens nor a rule stack. Both are
  // read now because they depend on the parser's current state and context, which change as
  // parsing goes on.
  if (auto *parser = dynamic_cast<antlr4::Parser *>(recognizer)) {
    error.expected_tokens = expected_token_names(*parser);
    error.rule_stack = rule_stack_text(*parser);
  }
  errors.push_back(std::move(error));
}

void CustomCorvexErrorListener::reportAmbiguity(antlr4::Parser *recognizer,
                                                const antlr4::dfa::DFA &, size_t start_index,
                                                size_t stop_index, bool,
                                                const antlrcpp::BitSet &,
                                                antlr4::atn::ATNConfigSet *) {
  // The exactness flag, the set of ambiguous alternatives and the configurations are not recorded.
  warnings.push_back(
      warning(codes::ambiguity, "Grammar ambiguity detected for", recognizer, start_index, stop_index));
}

void CustomCorvexErrorListener::reportAttemptingFullContext(antlr4::Parser *recognizer,
                                                            const antlr4::dfa::DFA &,
                                                            size_t start_index, size_t stop_index,
                                                            const antlrcpp::BitSet &,
                                                            antlr4::atn::ATNConfigSet *) {
  warnings.push_back(
      warning(codes::full_context, "Full context attempt for", recognizer, start_index, stop_index));
}

void CustomCorvexErrorListener::reportContextSensitivity(antlr4::Parser *recognizer,
                                                         const antlr4::dfa::DFA &,
                                                         size_t start_index, size_t stop_index,
                                                         size_t prediction,
                                                         antlr4::atn::ATNConfigSet *) {
  ParseError w =
      warning(codes::context_sensitivity, "Context sensitivity detected in", recognizer, start_index, stop_index);
  // Appended after the closing quote of the input, as in "... with input 'a b', prediction: 2";
  // the number is the alternative chosen.
  w.message += ", prediction: " + std::to_string(prediction);
  warnings.push_back(std::move(w));
}

}  // namespace tarnwick::native
