// The display of user errors: the caret under the user's own text whatever
// the clean-up changed (quoted slash names, dropped brackets, tabs, leading
// blank lines, non-ASCII letters, several lines, long lines), one code per
// message, a readable expected set. The records keep their own locations.
#include <gtest/gtest.h>

#include "components/parser/error_display.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/parser/utils.h"
#include "datamodel/misc/models.h"
#include "shared/context_vars.h"

namespace tarnwick::parser {
namespace {

// Context variables are reset once the result is held and before it is returned, so a case does
// not start from what an earlier parse left in them.
selvane::ParseActionsResult parse(const std::string &text) {
  selvane::ParseActionsResult r = selvane::parse_actions(text, ParserOpts{});
  shared::reset_context_vars();
  return r;
}

// The renderer gets the user's original text, not the cleaned one, because the caret must fall
// under what was typed. A parse that unexpectedly succeeds gives "(no error)", so the case fails
// as a plain text mismatch and r.error() is not called on a good result.
std::string rendered(const std::string &text) {
  selvane::ParseActionsResult r = parse(text);
  return r.ok() ? "(no error)" : render_user_error(r.error(), text);
}

// Holds the first line of the display with its newline, so a case only appends its own position
// block.
const std::string kPlusTimes = "error SYNTAX-ERROR: Syntax error: extraneous input '*' expecting an expression\n";

// Columns shown are 1-based and count characters, a tab or 'é' being one each. In "SELECT NS/FEAT
// +* 2" the '*' is column 17, so its caret follows 18 spaces: 16 characters before it plus the two
// of the indent. Tabs are repeated in the caret line to keep it aligned, and a token of several
// letters such as FROM gets one caret per letter.
TEST(ErrorDisplay, CaretUnderTheUsersText) {
  // Here '*' is at column 310: 7 characters of "SELECT ", 300 letters, a space and '+' come before
  // it. The line is cut on the left behind "...", yet the column still counts from the real start.
  // The caret follows 102 spaces: 2 of indent, 3 dots, 95 letters, a space and '+'.
  const std::string long_line = "SELECT " + std::string(300, 'a') + " +* 2";
  const struct {
    std::string text, block;
  } cases[] = {
      {"SELECT NS/FEAT +* 2", kPlusTimes + "  at line 1, column 17\n  SELECT NS/FEAT +* 2\n                  ^\n"},
      {"SELECT (((a))) +* 2", kPlusTimes + "  at line 1, column 17\n  SELECT (((a))) +* 2\n                  ^\n"},
      {"SELECT\ta\t+* 2", kPlusTimes + "  at line 1, column 11\n  SELECT\ta\t+* 2\n        \t \t ^\n"},
      {"\n\n  SELECT a +* 2", kPlusTimes + "  at line 3, column 13\n    SELECT a +* 2\n              ^\n"},
      {"SELECT a,\n  b +* 2\nFROM t", kPlusTimes + "  at line 2, column 6\n    b +* 2\n       ^\n"},
      {"SELECT café +* 2",
       "error SYNTAX-ERROR: Syntax error: mismatched input 'É' expecting end of input or ';'\n"
       "  at line 1, column 11\n  SELECT café +* 2\n            ^\n"},
      {"SELECT FROM t",
       "error SYNTAX-ERROR: Syntax error: extraneous input 'FROM' expecting an expression\n"
       "  at line 1, column 8\n  SELECT FROM t\n         ^^^^\n"},
      {"SELECT a\nFROM t AS b",
       "error INVALID-ALIAS-NAME: Alias name 'B' is not valid: it must start with underscore.\n"
       "  at line 2, column 11\n  FROM t AS b\n            ^\n"},
      {long_line, kPlusTimes + "  at line 1, column 310\n  ..." + std::string(95, 'a') + " +* 2\n" +
                      std::string(102, ' ') + "^\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(rendered(c.text), c.block) << c.text;
}

TEST(ErrorDisplay, RecordsKeepTheirCleanedLocations) {
  // The record still points into the cleaned text ("SELECT \"NS/FEAT\" +* 2").
  selvane::ParseActionsResult r = parse("SELECT NS/FEAT +* 2");
  // Stops the test here if the parse succeeded, as the lines below read the error.
  ASSERT_FALSE(r.ok());
  // The record keeps the full two-part code; only the display shortens it.
  EXPECT_EQ(r.error().code(), "SYNTAX-ERROR/SYNTAX_ERROR");
  const auto &loc = r.error().location().as_list().front();
  // This column is 0-based and counts the two added quotes: 7 characters, 9 for the quoted name, a
  // space and '+' make 18. The display of the same text says 17, 1-based and without the quotes.
  EXPECT_EQ(loc.as_object()->get_attr("column")->as_int(), 18);
}

TEST(ErrorDisplay, OffsetMapFollowsTheCleanUp) {
  const std::string original = "\n select ns/feat, (((b))), 'x'  ";
  const CleanedQuery cleaned = clean_query_mapped(original);
  // The extra entry maps the position just past the cleaned text, so an error at end of input has
  // an offset too.
  ASSERT_EQ(cleaned.to_original.size(), cleaned.text.size() + 1);
  // Each piece must map back to where it begins in the original. The name is looked up without the
  // quotes the clean-up adds, and 'x' keeps its case because it is a literal. For "B" the expected
  // offset is 21, past the line break and the three brackets.
  for (const auto &[cleaned_piece, original_piece] :
       std::vector<std::pair<std::string, std::string>>{{"SELECT", "select"}, {"NS/FEAT", "ns/feat"},
                                                        {"B", "b"}, {"'x'", "'x'"}}) {
    const size_t at = cleaned.text.find(cleaned_piece);
    ASSERT_NE(at, std::string::npos) << cleaned.text;
    EXPECT_EQ(cleaned.original_offset(at), original.find(original_piece)) << cleaned_piece;
  }
}

// A code whose second half only repeats the first is shown as the first half; a more specific
// second half is shown instead, with hyphens for underscores. A code without a slash stays as it
// is.
TEST(ErrorDisplay, CodesAndExpectedSets) {
  EXPECT_EQ(display_code("SYNTAX-ERROR/SYNTAX_ERROR"), "SYNTAX-ERROR");
  EXPECT_EQ(display_code("SYNTAX-ERROR/PARSE_TOO_COMPLEX"), "PARSE-TOO-COMPLEX");
  EXPECT_EQ(display_code("INVALID-ALIAS-NAME"), "INVALID-ALIAS-NAME");
  EXPECT_EQ(display_expected("';', EOF"), "';' or end of input");
  EXPECT_EQ(display_expected("',', ')'"), "',' or ')'");
  // At most six entries are listed, so eight become six "or 2 more".
  EXPECT_EQ(display_expected("'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'"), "'A', 'B', 'C', 'D', 'E', 'F' or 2 more");
  // The recognizer's own token classes are not shown.
  EXPECT_EQ(display_expected("'(', AT_LITERAL, BACKTICK_STRING"), "'('");
  // A set of the tokens that can start an expression is replaced by words, not cut to six entries.
  EXPECT_EQ(display_expected("'(', 'CASE', 'CAST', 'NOT', '+', '-', STRING, INTEGER_VALUE, IDENTIFIER"),
            "an expression");
  // The whole message as the parse writes it, shown with its set cut.
  shared::UserException e("SYNTAX-ERROR/SYNTAX_ERROR",
                          "Syntax error at line 1:2 - missing ')' at 'X' (offending symbol: 'X')", {},
                          shared::Value(shared::ValueMap{{"offending_symbol", shared::Value("X")}}));
  EXPECT_EQ(render_user_error(e, "a X"), "error SYNTAX-ERROR: Syntax error: missing ')' at 'X'\n");
}

}  // namespace
}  // namespace tarnwick::parser
