// Strict-syntax collector, debugger sinks, error-listener records and
// comment tokens.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "components/parser/antlr/error_listener.h"
#include "components/parser/comment_tokens.h"
#include "components/parser/debugger.h"
#include "components/parser/strict_syntax.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {
namespace {

using shared::Value;
using shared::ValueMap;

// A null argument leaves its key out instead of storing a null, so loc(Value(4), Value()) gives a
// map with just "line". The message cases below depend on that difference.
Value loc(Value line, Value column) {
  ValueMap m;
  if (!line.is_null()) m.set("line", line);
  if (!column.is_null()) m.set("column", column);
  return Value(std::move(m));
}

TEST(StrictSyntax, MessageFormat) {
  StrictSyntaxCollector empty;
  // The expected text is lines joined by newlines: heading, blank, entries, blank, hint. With no
  // entries the two blanks meet, which gives the three newlines in a row.
  EXPECT_EQ(empty.format_error_message(),
            "Strict syntax: 0 issues found.\n\n\nTo disable strict mode, add /* NON-STRICT */ to your query.");

  StrictSyntaxCollector c;
  c.add({"X", "Y", {loc(Value(3), Value(7)), loc(Value(9), Value(9))}});
  c.add({"Z", "W", {}});
  EXPECT_EQ(c.format_error_message(),
            "Strict syntax: 2 issues found.\n\n  1. [X] Y (line 3, col 7)\n  2. [Z] W\n\n"
            "To disable strict mode, add /* NON-STRICT */ to your query.");

  StrictSyntaxCollector one;
  one.add({"A", "B", {loc(Value(4), Value())}});
  one.add({"C", "D", {loc(Value(), Value(2))}});
  const std::string msg = one.format_error_message();
  EXPECT_EQ(msg.substr(0, 31), "Strict syntax: 2 issues found.\n");
  EXPECT_NE(msg.find("  1. [A] B (line 4)\n"), std::string::npos);
  EXPECT_NE(msg.find("  2. [C] D\n"), std::string::npos);

  StrictSyntaxCollector single;
  single.add({"A", "B", {}});
  EXPECT_EQ(single.format_error_message().substr(0, 30), "Strict syntax: 1 issue found.\n");

  // An infringement without locations has no "location" key, rather than an empty list under it.
  EXPECT_EQ(Value(StrictSyntaxInfringement{"A", "B", {}}.to_dict()),
            Value(ValueMap{{"code", Value("A")}, {"message", Value("B")}}));
  EXPECT_EQ(c.to_dict_list().as_list().at(0).as_map().at("location").as_list().size(), 2u);
}

TEST(StrictSyntax, RequestScopedCollector) {
  reset_strict_syntax_collector();
  EXPECT_EQ(get_strict_syntax_collector(), nullptr);
  add_strict_infringement({"A", "B", {}});  // dropped silently
  auto c = init_strict_syntax_collector();
  add_strict_infringement({"A", "B", {}});
  EXPECT_TRUE(c->has_infringements());
  // Another thread (another request) sees no collector.
  std::thread([] { EXPECT_EQ(get_strict_syntax_collector(), nullptr); }).join();
  // c still refers to the first collector after the second init, so the one infringement recorded
  // earlier can be counted through it.
  auto fresh = init_strict_syntax_collector();
  EXPECT_NE(fresh, c);
  EXPECT_EQ(c->infringements.size(), 1u);  // replaced, not cleared
  reset_strict_syntax_collector();
  EXPECT_EQ(get_strict_syntax_collector(), nullptr);
  // The reset of a request's context drops the collector too.
  init_strict_syntax_collector();
  shared::reset_context_vars();
  EXPECT_EQ(get_strict_syntax_collector(), nullptr);
}

TEST(StrictSyntax, NonStrictDirective) {
  // A line comment counts only when it opens the query, after optional whitespace, and a prefix
  // match is enough: --NON-STRICTLY passes. A block comment may also stand at the end, but must
  // hold nothing besides the directive, so the one with "please" fails. Case is ignored in both.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"  \n-- non-strict\nSELECT 1", true},
      {"--NON-STRICTLY\nSELECT 1", true},
      {"/*NON-STRICT*/SELECT 1", true},
      {"SELECT 1 /* non-strict */", true},
      {"SELECT 1 -- NON-STRICT", false},
      {"-- other\n-- NON-STRICT\nSELECT 1", false},
      {"/* NON-STRICT please */ SELECT 1", false},
  };
  for (const auto &[q, expected] : cases) EXPECT_EQ(is_non_strict_mode(q), expected) << q;
}

TEST(DebuggerSinks, KindsAndContents) {
  auto noop = get_antlr_debugger(std::nullopt);
  noop->write_log("a");
  EXPECT_EQ(noop->get_logs(), "");
  auto var = get_antlr_debugger(std::string("VAR"));
  // This second VAR sink is never written to and has to stay empty, which proves that the two
  // calls do not share a buffer.
  auto other = get_antlr_debugger(std::string("VAR"));
  var->write_log("a");
  var->write_log("b");
  EXPECT_EQ(var->get_logs(), "ab");
  EXPECT_EQ(var->get_logs(), "ab");
  var->write_log("c");
  EXPECT_EQ(var->get_logs(), "abc");
  EXPECT_EQ(other->get_logs(), "");

  struct Refusal {
    std::string kind, code, message;
  };
  for (const auto &r : std::vector<Refusal>{{"FILE", "FILE-SINK-NOT-SUPPORTED", "FILE sink is not supported anymore"},
                                            {"var", "UNKNOWN-SINK", "Unknown sink: var"},
                                            {"", "UNKNOWN-SINK", "Unknown sink: "}}) {
    try {
      get_antlr_debugger(r.kind);
      FAIL() << r.kind;
    } catch (const shared::ApplicationException &e) {
      EXPECT_EQ(e.code(), r.code);
      EXPECT_EQ(e.message(), r.message);
    }
  }

  // The file is filled beforehand so that the final "xy" also proves the sink replaces old content
  // instead of appending to it.
  const auto path = std::filesystem::temp_directory_path() / "tw_debug_sink_test.txt";
  { std::ofstream(path) << "old content"; }
  {
    // The sink lives only in this block, so it is destroyed before the file is read back and the
    // check does not depend on when its writes reach the disk.
    FileDebuggerSink sink(path.string());
    sink.write_log("x");
    sink.write_log("y");
    EXPECT_EQ(sink.get_logs(), "");
  }
  std::stringstream content;
  content << std::ifstream(path).rdbuf();
  EXPECT_EQ(content.str(), "xy");
  std::filesystem::remove(path);
}

TEST(ErrorListener, Records) {
  CustomCorvexErrorListener l;
  // Taken while the list is empty, yet it has to show the two errors added afterwards, so
  // get_errors must share its list rather than return a snapshot.
  const Value errors = l.get_errors();
  EXPECT_TRUE(errors.as_list().empty());
  EXPECT_TRUE(l.get_warnings().as_list().empty());
  l.syntax_error(Value(), 1, 4, "token recognition error");
  l.syntax_error(Value("FROM"), 2, 0, "mismatched input");
  ASSERT_EQ(errors.as_list().size(), 2u);  // the earlier result grows
  EXPECT_EQ(errors.as_list()[0], Value(ValueMap{
                                     {"code", Value("SYNTAX-ERROR-IN-PARSING")},
                                     {"message", Value("token recognition error")},
                                     {"location", Value(ValueMap{{"line", Value(1)}, {"column", Value(4)}})},
                                     {"extensions", Value(ValueMap{{"offendingSymbol", Value()}})},
                                 }));
  EXPECT_TRUE(l.get_warnings().as_list().empty());

  // The two numbers are used twice: 3 and 7 form the range 3-7 in the message and also fill line
  // and column of the location.
  l.report_ambiguity(3, 7, Value("{1, 2}"));
  l.report_context_sensitivity(3, 7, Value(2));
  const auto &w = l.get_warnings().as_list();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].as_map().at("message"), Value("reportAmbiguity at 3-7: {1, 2}"));
  EXPECT_EQ(w[0].as_map().at("location"), Value(ValueMap{{"line", Value(3)}, {"column", Value(7)}}));
  EXPECT_EQ(w[1].as_map().at("code"), Value("CONTEXT-SENSITIVITY"));
  EXPECT_EQ(w[1].as_map().at("message"), Value("reportContextSensitivity at 3-7: 2"));
  EXPECT_EQ(w[1].as_map().at("extensions"), Value(ValueMap{{"prediction", Value(2)}}));
}

// extract_comment_tokens takes a vector of this test type, so it must be generic over the token
// and need no more than these three members.
struct Token {
  std::string text;
  int64_t line;
  int64_t column;
};

TEST(CommentTokens, DirectivesAreDropped) {
  // Opening dashes, block markers and spaces are skipped, then the text must begin with a known
  // word, regardless of case. That is a prefix test, so "SQLite notes" counts as a directive while
  // "uses SQL" does not.
  const std::vector<std::pair<std::string, bool>> directives = {
      {"-- SQL", true},         {"--sql", true},          {"--- corvex", true},   {"/* NON-STRICT */", true},
      {"/*sql*/", true},        {"-- /* SQL */", true},   {"-- SQLite notes", true}, {"-- non strict", false},
      {"-- uses SQL", false},   {"--", false},            {"/**/", false},
  };
  for (const auto &[text, expected] : directives) EXPECT_EQ(is_directive_comment(text), expected) << text;

  const std::vector<Token> tokens = {
      {" \n ", 1, 0},        {"-- keep me\n", 1, 5},       {"-- SQL\n", 2, 0},     {"-- crlf\r\n", 3, 0},
      {"/* a\n b */", 4, 2}, {"/* not closed", 5, 0},      {"--", 6, 0},           {"/**/", 6, 3},
  };
  // Five of the eight tokens survive: the whitespace, the SQL directive and the unclosed block are
  // dropped. A line comment loses its final newline but keeps a carriage return, and positions are
  // copied from the token.
  const Value records = extract_comment_tokens(tokens);
  const auto rec = [](const char *type, const char *text, int64_t line, int64_t column) {
    return Value(ValueMap{{"type", Value(type)}, {"text", Value(text)}, {"line", Value(line)}, {"column", Value(column)}});
  };
  EXPECT_EQ(records, Value::list({rec("line", "-- keep me", 1, 5), rec("line", "-- crlf\r", 3, 0),
                                  rec("block", "/* a\n b */", 4, 2), rec("line", "--", 6, 0),
                                  rec("block", "/**/", 6, 3)}));
  EXPECT_EQ(extract_comment_tokens(std::vector<Token>{}), Value::list());
}

}  // namespace
}  // namespace tarnwick::parser
