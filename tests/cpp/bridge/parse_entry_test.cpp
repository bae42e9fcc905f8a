// The request parse entry: syntax errors as one located user error with the
// native records in the output record, comment tokens, debug output, spans.
#include <gtest/gtest.h>

#include "components/parser/selvane/parse_entry.h"
#include "datamodel/misc/models.h"
#include "shared/context_vars.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"
#include "shared/json_writer.h"
#include "shared/tracing.h"

namespace tarnwick::parser::selvane {
namespace {

using shared::Value;

// Checks what parse_actions and parse_query return or throw, and what a parse leaves in the output
// record, the spans and the log. Tests on this fixture run once per front end through GetParam,
// and the context variables are reset around each so that one test's output record is not read by
// the next. The debug tests below do not use the fixture, so they call the same reset themselves.
// Most error checks compare the start of a message, with rfind(prefix, 0) as the test for a
// prefix.
class ParseEntryTest : public ::testing::TestWithParam<FrontEnd> {
 protected:
  void SetUp() override { shared::reset_context_vars(); }
  void TearDown() override { shared::reset_context_vars(); }
  // The entries the parse wrote into the output record (namespace "unknown").
  Value output() const {
    // The record stays in a local because find returns a pointer into it. When the parse wrote
    // nothing, the result is an empty map and not null.
    Value record = shared::get_output_data();
    const Value *ns = record.as_map().find("unknown");
    return ns ? *ns : Value::map();
  }
};

TEST_P(ParseEntryTest, SyntaxErrorIsOneLocatedUserErrorWithNativeRecords) {
  // The text is 13 characters long and columns count from 0, so the end of input, where FROM lacks
  // its operand, is reported at 1:13.
  ParseActionsResult r = parse_actions("SELECT a FROM", ParserOpts{}, GetParam());
  ASSERT_FALSE(r.ok());
  const shared::UserException &e = r.error();
  EXPECT_EQ(e.code(), "SYNTAX-ERROR/SYNTAX_ERROR");
  EXPECT_EQ(e.message().rfind("Syntax error at line 1:13 - ", 0), 0u) << e.message();
  EXPECT_NE(e.message().find("(offending symbol: '<EOF>')"), std::string::npos) << e.message();
  ASSERT_TRUE(e.location().is_list());
  ASSERT_EQ(e.location().as_list().size(), 1u);
  auto *loc = dynamic_cast<const datamodel::Location *>(e.location().as_list()[0].as_object().get());
  // The cast gives null for an object of another type, so this has to stop the test before loc is
  // used.
  ASSERT_NE(loc, nullptr);
  EXPECT_EQ(loc->line, 1);
  EXPECT_EQ(loc->column, 13);
  ASSERT_TRUE(e.extensions().is_map());
  std::vector<std::string> keys;
  for (const auto &[k, v] : e.extensions().as_map()) keys.push_back(k);
  // The vector comparison fixes the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"expected_tokens", "rule_stack", "offending_symbol"}));
  EXPECT_EQ(e.extensions().as_map().find("offending_symbol")->as_string(), "<EOF>");

  Value out = output();
  ASSERT_TRUE(out.as_map().contains("native_errors"));
  EXPECT_EQ(out.as_map().find("native_errors")->as_list().size(), 1u);
  EXPECT_TRUE(out.as_map().find("native_warnings")->is_list());
  EXPECT_EQ(*out.as_map().find("native_trace"), Value(""));
  // Node records belong to debug parses; the debug test below expects them under this key.
  EXPECT_FALSE(out.as_map().contains("native_nodes"));
  // The same failed result can be inspected through error() or turned into an exception by
  // unwrap().
  EXPECT_THROW(r.unwrap(), shared::UserException);
}

TEST_P(ParseEntryTest, SeveralErrorsDescribeTheFirstAndRecordAll) {
  ParseActionsResult r = parse_actions("SELECT (a; SELECT (b", ParserOpts{}, GetParam());
  ASSERT_FALSE(r.ok());
  // The list is copied out of the temporary that output() returns; a reference to it would dangle
  // after this statement.
  Value errors = *output().as_map().find("native_errors");
  ASSERT_GE(errors.as_list().size(), 2u);
  const Value &first = errors.as_list()[0];
  // The expected prefix is built from the first native record, so the test holds wherever the
  // parser places that error.
  EXPECT_EQ(r.error().message().rfind("Syntax error at line " + std::to_string(first.as_map().find("line")->as_int()) +
                                          ":" + std::to_string(first.as_map().find("column")->as_int()),
                                      0),
            0u);
}

TEST_P(ParseEntryTest, ErrorWithoutPositionHasNoLocation) {
  // Text that is not UTF-8 is refused before lexing, without a position.
  ParseActionsResult r = parse_actions(std::string("SELECT '\xff'"), ParserOpts{}, GetParam());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code(), "SYNTAX-ERROR/PARSE_EXCEPTION");
  EXPECT_EQ(r.error().message().rfind("Syntax error at line 0:0 - Exception during parsing: ", 0), 0u)
      << r.error().message();
  // The message still says 0:0, but that is no real position, so no location is attached.
  EXPECT_TRUE(r.error().location().is_null());
  EXPECT_TRUE(r.error().extensions().is_null());
}

TEST_P(ParseEntryTest, DeepNestingFailsCleanly) {
  // The parentheses balance, so nothing but the depth of 100000 levels and the size of the text,
  // about 400 KB, is unusual here.
  std::string deep = "SELECT ";
  for (int i = 0; i < 100000; ++i) deep += "(1+";
  deep += "1" + std::string(100000, ')');
  ParseActionsResult r = parse_actions(deep, ParserOpts{}, GetParam());
  ASSERT_FALSE(r.ok());
  // Only the family of the code is checked, which leaves open which limit refuses the text.
  EXPECT_EQ(r.error().code().rfind("SYNTAX-ERROR/", 0), 0u);
}

TEST_P(ParseEntryTest, UserCommentsTravelWithTheActionsAndDirectivesDoNot) {
  ParseActionsResult r =
      parse_actions("-- SQL\nSELECT 1 AS a -- keep me\n/* note */", ParserOpts{}, GetParam());
  ASSERT_TRUE(r.ok()) << r.error().message();
  const Value &comments = r.value().comment_tokens;
  ASSERT_TRUE(comments.is_list());
  // Three comments are written and two arrive: the leading -- SQL is a directive and is left out.
  ASSERT_EQ(comments.as_list().size(), 2u);
  const auto &line = comments.as_list()[0].as_map();
  EXPECT_EQ(*line.find("type"), Value("line"));
  EXPECT_EQ(*line.find("text"), Value("-- KEEP ME"));  // the clean-up upper-cases comments too
  EXPECT_EQ(*line.find("line"), Value(int64_t{2}));
  EXPECT_EQ(*line.find("column"), Value(int64_t{14}));
  EXPECT_EQ(*comments.as_list()[1].as_map().find("type"), Value("block"));
  EXPECT_FALSE(r.value().debug_logs.has_value());
}

TEST_P(ParseEntryTest, NoCommentsGiveNullCommentTokens) {
  ParseActionsResult r = parse_actions("SELECT 1 AS a", ParserOpts{}, GetParam());
  ASSERT_TRUE(r.ok());
  // Without comments the value is null, not an empty list, so callers have to check before reading
  // it as a list.
  EXPECT_TRUE(r.value().comment_tokens.is_null());
  EXPECT_TRUE(output().as_map().empty());  // nothing written without debug
}

// The generator ends the test names in direct or records, so a failure shows which front end it
// came from.
INSTANTIATE_TEST_SUITE_P(FrontEnds, ParseEntryTest, ::testing::Values(FrontEnd::Direct, FrontEnd::Records),
                         [](const auto &info) { return info.param == FrontEnd::Direct ? "direct" : "records"; });

TEST(ParseEntryDebug, DebugParseWritesNodeRecordsAndKeepsTheTrace) {
  shared::reset_context_vars();
  // No front end is passed here, so the debug tests run on the default one.
  ParseActionsResult r = parse_actions("SELECT 1 AS a -- c", ParserOpts{true});
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.value().debug_logs.has_value());
  EXPECT_FALSE(r.value().debug_logs->empty());  // the trace listener's walk
  Value record = shared::get_output_data();
  // ns refers into record, which therefore has to outlive it.
  const auto &ns = record.as_map().find("unknown")->as_map();
  std::vector<std::string> keys;
  for (const auto &[k, v] : ns) keys.push_back(k);
  // A successful debug parse writes exactly these keys in this order, with no native_errors among
  // them.
  EXPECT_EQ(keys, (std::vector<std::string>{"native_nodes", "native_warnings", "native_trace", "native_hidden_tokens"}));
  EXPECT_NE(ns.find("native_trace")->as_string().find("Timing breakdown (microseconds):"), std::string::npos);
  const Value &first_node = ns.find("native_nodes")->as_list().at(0);
  EXPECT_EQ(*first_node.as_map().find("class_name"), Value("MultiStatement"));
  shared::reset_context_vars();
}

TEST(ParseEntryDebug, DebugRecordsMaskCredentialsOfSourceProperties) {
  shared::reset_context_vars();
  // The password is an expression of two literals joined by ||, so both halves have to be masked,
  // not just a single string.
  ParseActionsResult r = parse_actions(
      "SELECT SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'hun' || 'ter2')) AS s", ParserOpts{true});
  ASSERT_TRUE(r.ok());
  // The output record and the debug log are joined so that one search covers both places.
  const std::string written = shared::to_json(shared::get_output_data(), shared::JsonStyle::Compact) +
                              r.value().debug_logs.value_or("");
  // Both cases are searched because the clean-up may upper-case the text. ME keeps its quotes,
  // since the bare letters also occur in USERNAME.
  for (const char *secret : {"HUN", "hun", "TER2", "ter2", "'ME'", "'me'"})
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  // Without this the searches above would also succeed if nothing had been written.
  EXPECT_NE(written.find(kRedactedSecret), std::string::npos);
  EXPECT_NE(written.find("redis://h"), std::string::npos);  // the rest stays readable
  shared::reset_context_vars();
}

TEST(ParseEntryDebug, DebugRecordsMaskTheUserInfoOfConnectionTexts) {
  shared::reset_context_vars();
  ParseActionsResult r = parse_actions("SELECT SOURCE_JDBC('postgres://ann:pw9@db:5432/x') AS s", ParserOpts{true});
  ASSERT_TRUE(r.ok());
  const std::string written = shared::to_json(shared::get_output_data(), shared::JsonStyle::Compact) +
                              r.value().debug_logs.value_or("");
  EXPECT_EQ(written.find("ann:pw9"), std::string::npos);
  // Only the part between :// and @ is replaced; host, port and database stay as they were.
  EXPECT_NE(written.find(std::string("postgres://") + kRedactedSecret + "@db:5432/x"), std::string::npos);
  shared::reset_context_vars();
}

TEST(ParseEntrySpans, PhasesAreTracedInsideTheParseSpan) {
  std::vector<std::vector<std::pair<std::string, Value>>> internal_attributes;
  for (FrontEnd fe : {FrontEnd::Records, FrontEnd::Direct}) {
    shared::trace::SpanRecorder recorder;
    parse_query("SELECT a + 1 AS b FROM t", false, fe);
    std::vector<std::string> names;
    for (const auto &s : recorder.spans()) {
      names.push_back(s.name);
      // parent is an index into the same span list. Of the spans at depth 1, those other than
      // clean_query must hang directly under the outer parse span.
      if (s.name != "parse_query_native" && s.name != "clean_query" && s.depth == 1) {
        EXPECT_EQ(recorder.spans()[s.parent].name, "parse_query_native");
      }
    }
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "parse_query_native");
    EXPECT_NE(std::find(names.begin(), names.end(), "parse_query_native_internal"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "build_actions"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "build_tree"), names.end());
    for (const auto &s : recorder.spans())
      if (s.name == "parse_query_native_internal") internal_attributes.push_back(s.attributes);
  }
  // Both front ends count the same nodes.
  ASSERT_EQ(internal_attributes.size(), 2u);
  // Holds because both parses use the same text; the recorder is new in each round, so their spans
  // do not mix.
  EXPECT_EQ(internal_attributes[0], internal_attributes[1]);
  ASSERT_FALSE(internal_attributes[0].empty());
  EXPECT_EQ(internal_attributes[0].front().first, "num_nodes");
}

TEST(ParseEntrySpans, AFailedParseEndsItsSpan) {
  shared::trace::SpanRecorder recorder;
  // parse_query throws where parse_actions would hand the error back in its result, so the span
  // has to end while the exception passes through.
  EXPECT_THROW(parse_query("SELECT FROM FROM"), shared::UserException);
  auto spans = recorder.spans();
  ASSERT_FALSE(spans.empty());
  EXPECT_TRUE(spans.front().ended);
  EXPECT_TRUE(spans.front().failed);
  shared::reset_context_vars();
}

TEST(ParseEntryLoad, LoadMessageIsLoggedOnce) {
  EXPECT_EQ(module_load_message().rfind("Loading native antlr parser module compiled at ", 0), 0u);
  EXPECT_TRUE(module_load_message().ends_with(" UTC"));
  shared::log::CapturedLogs logs;
  // Three occasions to log follow: two direct calls and the parse between them.
  log_module_load();
  parse_query("SELECT 1");
  log_module_load();
  // An earlier parse of this process may have logged it already; never twice.
  EXPECT_LE(logs.find(module_load_message()).size(), 1u);
}

}  // namespace
}  // namespace tarnwick::parser::selvane
