// The host-side parse driver: success, syntax errors after the walk,
// bounded nesting, listener errors and the standard-output swap.
#include <gtest/gtest.h>

#include <iostream>

#include "components/parser/parser_host.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {
namespace {

std::string failure_code(const std::string &query) {
  try {
    parse_query(query);
  } catch (const shared::CodedException &e) {
    return e.code() + ": " + e.message().substr(0, 60);
  }
  return "";
}

TEST(HostDriver, ParsesAndReturnsTheActionsAndAnEmptyLog) {
  for (bool debug : {false, true}) {
    auto [actions, logs] = parse_query("select a + 1 as x from t where b > 2", debug);
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back().get_action_type(), shared::CorvexActionType::SELECT_FEATURES);
    EXPECT_EQ(logs, "");
  }
}

TEST(HostDriver, Failures) {
  EXPECT_EQ(failure_code("SELECT (1"),
            "ERROR-WHILE-PARSING-CORVEX: Error while parsing corvex errors=[{'code': 'SYNTAX-ERROR-IN");
  // Deep input is refused, never a stack overflow.
  std::string nested = "SELECT ";
  for (int i = 0; i < 5000; ++i) nested += "F(";
  nested += "1" + std::string(5000, ')');
  EXPECT_EQ(failure_code(nested).substr(0, 26), "ERROR-WHILE-PARSING-CORVEX");
  std::string chain = "SELECT 1";
  for (int i = 0; i < 3000; ++i) chain += " + 1";
  EXPECT_EQ(failure_code(chain).substr(0, 26), "ERROR-WHILE-PARSING-CORVEX");
  // A refusal of the listener leaves the driver as it is.
  EXPECT_EQ(failure_code("SELECT -a"), "UNARY-OPERATOR-NOT-SUPPORTED: Unary operator not supported for \"-A\" ");
}

TEST(HostDriver, StandardOutputIsPutBack) {
  std::streambuf *before = std::cout.rdbuf();
  parse_query("SELECT 1", true);
  EXPECT_EQ(std::cout.rdbuf(), before);
  EXPECT_THROW(parse_query("SELECT (", true), shared::ApplicationException);
  EXPECT_EQ(std::cout.rdbuf(), before);
}

}  // namespace
}  // namespace tarnwick::parser
