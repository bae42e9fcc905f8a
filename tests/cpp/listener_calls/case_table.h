// One row of a table test: a Corvex text and what it must give.
#pragma once

#include <gtest/gtest.h>

#include "calls_fixture.h"

namespace tarnwick::parser::testing {

struct Case {
  const char *text;
  const char *expected;
};

// Each row: the entry of the last call registered by "SELECT <text>".
inline void expect_calls(std::initializer_list<Case> cases) {
  for (const Case &c : cases) EXPECT_EQ(call_of(c.text), c.expected) << c.text;
}

// Each row: the user error "CODE|message|start-stop" of "SELECT <text>".
inline void expect_errors(std::initializer_list<Case> cases) {
  for (const Case &c : cases) EXPECT_EQ(user_error(std::string("SELECT ") + c.text), c.expected) << c.text;
}

}  // namespace tarnwick::parser::testing
