// Any text either parses or fails with a coded engine error: recovered
// trees with missing children reach the handlers too, since syntax errors
// are raised only after the walk.
#include <gtest/gtest.h>

#include <random>

#include "components/parser/parser_host.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {
namespace {

TEST(Robustness, TokenSoupEndsInACodedErrorOrActions) {
  const std::vector<std::string> pieces = {
      "SELECT", "a", "1", "+", "-", "(", ")", "[", "]", "<", ">", ",", "CASE", "WHEN", "THEN", "ELSE", "END",
      "ARRAY", "LIST", "ROW", "STRUCT", "AS", "IS", "NOT", "NULL", "::", "BIGINT", "TIMESTAMP", "DECIMAL", "IN",
      "BETWEEN", "AND", "OR", "LIKE", "ESCAPE", "'x'", ".", "->", "f", "$2", "?", "INT64", "#", "WHERE", "FROM",
      "DISTINCT", "~", "<=.2", "BETWEEN.3", "INTERVAL", "@LITERAL", "X'0A'", "TRUE", "2.5", "1E3", "|>", "STRING"};
  std::mt19937 random(20261217);
  for (int round = 0; round < 1500; ++round) {
    std::string text = "SELECT ";
    const int n = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()] + " ";
    try {
      parse_query(text);
    } catch (const shared::CodedException &) {
    } catch (const std::exception &e) {
      ADD_FAILURE() << text << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tarnwick::parser
