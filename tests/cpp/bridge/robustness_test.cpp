// Token soup through the request parse entry: every text ends in an action
// list or a coded engine error, never a crash or a stray exception, through
// either front end.
#include <gtest/gtest.h>

#include <random>

#include "components/parser/selvane/parse_entry.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::selvane {
namespace {

TEST(Robustness, TokenSoupEndsInActionsOrCodedErrors) {
  const std::vector<std::string> words = {
      "SELECT", "FROM", "WHERE", "AS", "CREATE", "FEATURE", "FEATURES", "IN", "USE", "FOR", ":=", "BIND_VALUES",
      "ARRAY", "[", "]", "(", ")", ",", ";", "a", "b", "ns", "1", "'x'", "+", "-", "*", "CASE", "WHEN", "THEN",
      "END", "CAST", "INT", "TRANSFORM", "USING", "ORDER", "BY", "LIMIT", "WITH", "EXPLAIN", "FORMAT", "SHOW",
      "DROP", "ALTER", "SET", "=", "?", "TRACE", "*(", "--c\n", "/*x*/", "NULL", "id_x", "ID_ABCDEFGH", "::"};
  std::mt19937 rng(20261217);
  for (int i = 0; i < 400; ++i) {
    std::string text = i % 3 == 0 ? "SELECT " : "";
    const int n = 1 + static_cast<int>(rng() % 14);
    for (int k = 0; k < n; ++k) text += words[rng() % words.size()] + " ";
    for (FrontEnd fe : {FrontEnd::Direct, FrontEnd::Records}) {
      try {
        parse_actions(text, ParserOpts{}, fe);
      } catch (const shared::CodedException &) {
        // internal faults are reported, not hidden
      } catch (const std::exception &e) {
        ADD_FAILURE() << text << ": " << e.what();
      }
    }
  }
  shared::reset_context_vars();
}

}  // namespace
}  // namespace tarnwick::parser::selvane
