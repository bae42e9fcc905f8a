// Positions of an expanded text mapped back onto the text the user wrote,
// and the reference names of repeated nested requests.
#include <gtest/gtest.h>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/source_map.h"

namespace tarnwick::orchestrator {
namespace {

TEST(SourceMap, PositionsLandOnTheUsersText) {
  struct Case {
    const char *expanded, *original;
    int64_t line, column, want_line, want_column;
  };
  const Case cases[] = {
      // Unchanged text.
      {"SELECT X := UPPER(1)", "SELECT X := UPPER(1)", 1, 18, 1, 18},
      // A CONST block removed from the start of the line, and lines of its own.
      {"SELECT L := UPPER(1)", "CONST A := 5 SELECT L := UPPER(1)", 1, 12, 1, 25},
      {"SELECT A := 1,\n  X := UPPER(2)", "CONST (\n  C := 1\n)\n\nSELECT A := 1,\n\n  X := UPPER(2)", 2, 13, 7, 13},
      // Before, inside and after a replaced token.
      {"SELECT L := 5 + 'X'", "SELECT L := @LITERAL(A) + 'X'", 1, 7, 1, 7},
      {"SELECT L := 5 + 'X'", "SELECT L := @LITERAL(A) + 'X'", 1, 12, 1, 12},
      {"SELECT L := 5 + 'X'", "SELECT L := @LITERAL(A) + 'X'", 1, 16, 1, 26},
      // Columns count code points.
      {"SELECT L := 'É' || UPPER(2)", "CONST A := 'É' SELECT L := 'É' || UPPER(2)", 1, 19, 1, 34},
      // Past the end of the line (an error at the end of input).
      {"SELECT L := (", "CONST A := 1 SELECT L := (", 1, 13, 1, 26},
      // A line that is not in the expanded text stays where it is.
      {"SELECT 1", "SELECT 1", 5, 3, 5, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.original) + " @ " + std::to_string(c.line) + ":" + std::to_string(c.column));
    const SourceMap map(c.expanded, c.original);
    EXPECT_EQ(map.to_original(c.line, c.column), std::make_pair(c.want_line, c.want_column));
  }
}

TEST(SourceMap, RepeatedNestedRequestsKeepTheirReferenceName) {
  const std::tuple<const char *, const char *, bool> cases[] = {
      {"default.meta_evaluation", "default.meta_evaluation", true},
      {"default.meta_evaluation_2", "default.meta_evaluation", true},
      {"default.x_12.y_3", "default.x.y", true},
      {"default.meta_evaluation_", "default.meta_evaluation", false},
      {"default.meta_evaluation_2a", "default.meta_evaluation", false},
      {"default.meta_evaluation.more", "default.meta_evaluation", false},
      {"default", "default.meta_evaluation", false},
      {"other.meta_evaluation", "default.meta_evaluation", false},
  };
  for (const auto &[actual, expected, same] : cases) EXPECT_EQ(same_reference(actual, expected), same) << actual;
}

}  // namespace
}  // namespace tarnwick::orchestrator
