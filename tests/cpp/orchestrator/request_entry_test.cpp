// Request entry and nested requests, through the real parser with recording
// collaborators.
#include <gtest/gtest.h>

#include <algorithm>

#include "components/orchestrator/error_codes.h"
#include "components/orchestrator/events.h"
#include "components/parser/selvane/parse_entry.h"
#include "datamodel/misc/models.h"
#include "recording_services.h"
#include "shared/pyrepr.h"
#include "shared/logging.h"
#include "shared/reference_depth.h"
#include "shared/tracing.h"

namespace tarnwick::orchestrator::testing {
namespace {

using shared::ApplicationException;
using shared::UserException;

// Returns a copy of the caught exception so that the test can check code and message outside the
// try block. Another exception type passes through and fails the test. If nothing is thrown, the
// failure is noted and a placeholder is returned, so the caller's checks still have an object to
// read. E must be constructible from a code and a message.
template <class E, class F>
E expect_throw(F &&f) {
  try {
    f();
  } catch (const E &e) {
    return e;
  }
  ADD_FAILURE() << "expected an exception";
  return E("NONE", "none");
}

using RequestEntry = RecordingServices;

// Runs a plain request from end to end and checks the response's keys, the order in which
// bookkeeping entries are filed in the namespace, and the types of their values.
TEST_F(RequestEntry, ResponseRecordAndBookkeepingEntries) {
  Value response = query_tw_helper(request("SELECT a FROM t"));
  std::vector<std::string> keys;
  for (const auto &e : response.as_map()) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"data", "errors", "debug_mode", "reference"}));
  EXPECT_TRUE(response.as_map().at("errors").is_null());
  EXPECT_EQ(response.as_map().at("reference"), Value("default"));
  EXPECT_EQ(response.as_map().at("debug_mode"), Value(false));

  const std::vector<std::string> names = entries("default");
  // Guards the iterator arithmetic below, which takes four names from the front and three from the
  // back. The names between the two groups are deliberately left open.
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"user", "metaprogramming_debug", "query_meta_transformation",
                                      "antlr_actions_native"}));
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"execution_id", "total_time_in_seconds", "step_index"}));
  const ValueMap &ns = response.as_map().at("data").as_map().at("default").as_map();
  EXPECT_EQ(ns.at("execution_id").kind(), Value::Kind::Uuid);
  EXPECT_TRUE(ns.at("total_time_in_seconds").is_float());
  // Zero is accepted because a short request may finish within the clock's resolution.
  EXPECT_GE(ns.at("total_time_in_seconds").as_float(), 0.0);
  EXPECT_EQ(ns.at("user").object_as<shared::Bravik>()->id(), "local");

  // The step index names every namespace but the reserved keys, without its own entry.
  const ValueMap &index = ns.at("step_index").as_map();
  EXPECT_FALSE(index.contains("metadata"));
  std::vector<std::string> own;
  for (const Value &v : index.at("default").as_list()) own.push_back(v.as_string());
  // The index is built before it is filed, so its list for this namespace ends one name early,
  // just before step_index.
  EXPECT_EQ(own, std::vector<std::string>(names.begin(), names.end() - 1));
  // A request that succeeds takes its reference off the stack again. Failed ones, tested further
  // down, leave it there.
  EXPECT_EQ(shared::get_current_reference(), "");
}

TEST_F(RequestEntry, StepIndexRefusesANamespaceThatIsNoDictionary) {
  // The action plants an integer where the output record should hold a dictionary per namespace.
  // The request itself runs normally, and the fault surfaces at its end, when the step index walks
  // the record.
  actions["select_features"] = [](const StatementActionArgs &) { shared::get_output_record()->set("bad", Value(1)); };
  try {
    query_tw_helper(request("SELECT a FROM t"));
    ADD_FAILURE();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "STEP-INDEX-INVALID-TYPE");
    EXPECT_EQ(e.message(), "Invalid type for bad: int");
  }
}

TEST_F(RequestEntry, ReferenceRequiredChangesNothing) {
  RequestArgs args = request("SELECT a FROM t");
  args.reference.reset();
  // A non-empty stack is set up first, so that an unwanted push or pop by the refused request
  // would be noticed.
  shared::set_output_data_stack("outer");
  const auto record_before = shared::get_output_record();
  const auto stack_before = shared::get_output_data_stack();
  auto e = expect_throw<ApplicationException>([&] { query_tw_helper(args); });
  EXPECT_EQ(e.code(), "REFERENCE-REQUIRED");
  EXPECT_EQ(e.message(), "Reference is required");
  EXPECT_EQ(shared::get_output_record(), record_before);
  EXPECT_EQ(shared::get_output_data_stack(), stack_before);
  // Both an absent record and an empty one are accepted, as either shows that nothing was filed.
  EXPECT_TRUE(!record_before || record_before->empty());
}

// A statement handler issues a request of its own while the outer one is still running. The nested
// answer must land under the joined name, and its step index must be a snapshot of that moment.
TEST_F(RequestEntry, NestedRequestAnswersInItsOwnNamespace) {
  Value nested_response, nested_details;
  actions["select_features"] = [&](const StatementActionArgs &args) {
    // Only the outer request may nest. Without this check a select under another reference would
    // start yet another request.
    if (args.reference != "default") return;
    RequestArgs nested = request("SHOW FEATURES", "meta_evaluation");
    nested_response = services().safe_query_tw_helper(nested);
    nested_details = services().get_details_from_response(nested_response, std::nullopt);
  };
  query_tw_helper(request("SELECT a FROM t"));
  EXPECT_EQ(nested_response.as_map().at("reference"), Value("default.meta_evaluation"));
  Value data = shared::get_output_data();
  // Comparing the map pointers shows that the details are the very namespace in the output data
  // and not an equal copy.
  EXPECT_EQ(nested_details.map_ptr(), data.as_map().at("default.meta_evaluation").map_ptr());
  // The nested step index already lists the outer request's namespace.
  const ValueMap &index = nested_details.as_map().at("step_index").as_map();
  EXPECT_TRUE(index.contains("default"));
  EXPECT_TRUE(index.contains("default.meta_evaluation"));
  EXPECT_EQ(rec.count("show_entities"), 2u);
  // First read once the outer request has answered, the nested index lists
  // the outer namespace as it stood when the index was made: its first
  // names, none of those filed after the nested request.
  std::vector<std::string> listed;
  for (const Value &v : index.at("default").as_list()) listed.push_back(v.as_string());
  const std::vector<std::string> outer = entries("default");
  ASSERT_FALSE(listed.empty());
  // The nested list must be strictly shorter, because the outer request goes on to file more
  // entries. The check also keeps the iterator offset on the next line within range.
  ASSERT_LT(listed.size(), outer.size());
  EXPECT_EQ(listed, std::vector<std::string>(outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(listed.size())));
  // The outer execution_id is filed after the nested request returns, so its presence would mean
  // the index had been filled late instead of at the time it was made.
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "execution_id"), listed.end());
}

TEST_F(RequestEntry, NestedFailureNamesReferenceErrorAndQuery) {
  const std::string bad = "SELECT a +* b FROM";
  // The text is parsed once directly to obtain the parser's own error, which the nested failure
  // must quote. The context is then reset so that this extra parse cannot influence the request.
  auto syntax = parser::selvane::parse_actions(bad, parser::ParserOpts{});
  ASSERT_FALSE(syntax.ok());
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  // Stands in for a running outer request. The message names the reference as it was passed,
  // 'nested', while the stack holds the joined form default.nested.
  shared::ReferenceScope outer("default");
  shared::log::CapturedLogs logs;
  auto e = expect_throw<UserException>([&] { safe_query_tw_helper(request(bad, "nested")); });
  EXPECT_EQ(e.code(), "INTERNAL-NESTED-QUERY-FAILED");
  EXPECT_EQ(e.message(), "An internal query operation failed for reference 'nested'. Error: " +
                             syntax.error().own_text() + ". Query: " + bad);
  auto logged = logs.find("Internal nested query failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, spdlog::level::err);
  EXPECT_EQ(logged[0].fields[0], (shared::log::Field{"reference", Value("nested")}));
  // The failed request leaves its name on the stack for the host's reset.
  EXPECT_EQ(shared::get_current_reference(), "default.nested");
}

TEST_F(RequestEntry, WrapperWithoutReferenceOrQuery) {
  auto e = expect_throw<UserException>([&] {
    // With neither value given, the message still has to be complete: a missing reference is
    // printed as 'None' and a missing query as <unknown>.
    with_query_error_handling_wrapper([]() -> Value { throw std::runtime_error("boom"); }, std::nullopt, std::nullopt);
  });
  EXPECT_EQ(e.message(), "An internal query operation failed for reference 'None'. Error: boom. Query: <unknown>");
}

// A failure many nested requests deep reaches the caller once, as it was
// raised: its text is not wrapped (and its quotes escaped) again per level.
TEST_F(RequestEntry, NestedFailureCarriesTheInnermostErrorOnce) {
  const Value where = Value::list({Value(std::make_shared<datamodel::Location>(int64_t{2}, int64_t{5}))});
  // The text mixes both kinds of quote and a backslash, characters whose escaping would grow
  // visibly if each level quoted the message again.
  const UserException inner("INNER-CODE", "it's \"quoted\" \\ once", where);
  // The recursion needs a named std::function because a lambda cannot refer to itself. Level 0
  // throws, and every level above wraps the one below it, so level(12) passes through twelve
  // wrappers.
  std::function<Value(int)> level = [&](int n) -> Value {
    if (n == 0) throw inner;
    return with_query_error_handling_wrapper([&] { return level(n - 1); }, "r" + std::to_string(n),
                                             "Q" + std::to_string(n));
  };
  auto e = expect_throw<UserException>([&] { level(12); });
  EXPECT_EQ(e.code(), "INTERNAL-NESTED-QUERY-FAILED");
  // Reference and query come from the outermost wrapper, r12 and Q12, while the error text comes
  // from the innermost failure and appears once.
  EXPECT_EQ(e.message(), "An internal query operation failed for reference 'r12'. Error: " + inner.own_text() +
                             ". Query: Q12");
  // The original error travels in the cause extension, which lets an outer wrapper quote it
  // directly instead of its neighbour's message.
  const ValueMap &cause = e.extensions().as_map().at("cause").as_map();
  EXPECT_EQ(cause.at("code"), Value("INNER-CODE"));
  EXPECT_EQ(cause.at("message"), Value(inner.message()));
  EXPECT_EQ(cause.at("text"), Value(inner.own_text()));
  // The location list holds an object by shared pointer, so the two sides are compared through
  // their printed form.
  EXPECT_EQ(shared::py_repr(cause.at("location")), shared::py_repr(where));
  // An uncoded failure is carried with its text as the message.
  auto plain = expect_throw<UserException>([&] {
    with_query_error_handling_wrapper(
        [&]() -> Value {
          return with_query_error_handling_wrapper([]() -> Value { throw std::runtime_error("boom"); }, "in", "q");
        },
        "out", "Q");
  });
  EXPECT_EQ(plain.message(), "An internal query operation failed for reference 'out'. Error: boom. Query: Q");
  // An exception without a code keeps the cause entry but has null for its code, so readers must
  // allow for that.
  EXPECT_TRUE(plain.extensions().as_map().at("cause").as_map().at("code").is_null());
}

// Each run of the action asks for one more nested request. The outer request is level 1, so the
// tenth run asks for level 11 and is refused, which leaves the counter at 10. The refusal reaches
// the caller inside the nested-failure wrapper, hence the search in the message text.
TEST_F(RequestEntry, EndlessNestingStopsAtTheEleventhLevel) {
  int depth = 0;
  actions["show_entities"] = [&](const StatementActionArgs &) {
    ++depth;
    services().safe_query_tw_helper(request("SHOW FEATURES", "n"));
  };
  auto e = expect_throw<UserException>([&] { query_tw_helper(request("SHOW FEATURES")); });
  EXPECT_EQ(depth, 10);
  EXPECT_EQ(e.code(), "INTERNAL-NESTED-QUERY-FAILED");
  EXPECT_NE(e.message().find("EXCEEDED-MAX-REFERENCE-RECURSION"), std::string::npos);
  EXPECT_NE(e.message().find("Reference cannot exceed 10 levels of recursion"), std::string::npos);
}

TEST(ReferenceDepth, DottedPartsCountAndRefusalChangesNothing) {
  shared::reset_context_vars();
  // Eight entries are on the stack. "b.c" adds two parts and reaches the limit of 10, which is
  // still allowed; "b.c.d" would make 11 and is refused.
  for (int i = 0; i < 8; ++i) shared::set_output_data_stack("a");
  EXPECT_NO_THROW(shared::check_reference_depth("b.c"));
  auto e = expect_throw<ApplicationException>([] { shared::check_reference_depth("b.c.d"); });
  EXPECT_EQ(e.code(), "EXCEEDED-MAX-REFERENCE-RECURSION");
  EXPECT_EQ(e.message(), "Reference cannot exceed 10 levels of recursion");
  EXPECT_EQ(shared::get_output_data_stack()->size(), 8u);
  // This test does not use the fixture, so it has to clear the stack itself, or the eight entries
  // would remain for the next test.
  shared::reset_context_vars();
}

// The details are the stored namespace itself, picked by the reference argument or, without one,
// by the reference in the response.
TEST_F(RequestEntry, GetDetailsFromResponse) {
  Value ns_a = Value::map({{"x", 1}});
  Value response = Value::map({{"data", Value::map({{"a", ns_a}, {"b", Value::map()}})}, {"reference", "b"}});
  EXPECT_EQ(get_details_from_response(response, std::string("a")).map_ptr(), ns_a.map_ptr());
  EXPECT_EQ(get_details_from_response(response).map_ptr(), response.as_map().at("data").as_map().at("b").map_ptr());

  struct Case {
    Value response;
    std::optional<std::string> reference;
    std::string code, message;
  };
  // The first row lacks both data and reference and still reports the data, so that check comes
  // first. The second asks for an unknown name and gets the known ones listed. The third has data
  // but no reference from either source.
  const std::vector<Case> cases = {
      {Value::map({{"x", 1}}), std::nullopt, "DATA-NOT-FOUND", "Data not found in response={'x': 1}"},
      {response, std::string("c"), "REFERENCE-NOT-FOUND", "Reference c not found in ['a', 'b']"},
      {Value::map({{"data", Value::map()}}), std::nullopt, "REFERENCE-NOT-FOUND",
       "Reference not found in response={'data': {}}"},
  };
  for (const Case &c : cases) {
    auto e = expect_throw<ApplicationException>([&] { get_details_from_response(c.response, c.reference); });
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
  }
}

TEST_F(RequestEntry, DebugLogsOnlyInDebugMode) {
  // Both rounds start from a fresh context, so the entry counted in the debug round cannot stem
  // from the other one.
  for (bool debug : {false, true}) {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    RequestArgs args = request("SELECT a FROM t");
    args.debug_mode = debug;
    query_tw_helper(args);
    const auto names = entries("default");
    EXPECT_EQ(std::count(names.begin(), names.end(), "debug_logs"), debug ? 1 : 0) << debug;
  }
}

// The identity is checked after pre-processing and before the statement is carried out: three
// entries are filed, the user among them as null, and no double has been called. The failed
// request leaves its reference on the stack.
TEST_F(RequestEntry, WithoutIdentityParsedThenUnauthorized) {
  shared::set_user_context(Value());
  auto e = expect_throw<ApplicationException>([&] { query_tw_helper(request("SELECT a FROM t")); });
  EXPECT_EQ(e.code(), "UNAUTHORIZED");
  EXPECT_EQ(entries("default"),
            (std::vector<std::string>{"user", "metaprogramming_debug", "query_meta_transformation"}));
  EXPECT_TRUE(shared::get_output_data().as_map().at("default").as_map().at("user").is_null());
  EXPECT_TRUE(rec.calls().empty());
  EXPECT_EQ(shared::get_current_reference(), "default");
}

TEST_F(RequestEntry, QueryParsedEventAndSpans) {
  shared::log::CapturedLogs logs;
  shared::trace::SpanRecorder spans;
  query_tw_helper(request("SELECT a FROM t"));
  auto parsed = logs.find("Query parsed");
  ASSERT_EQ(parsed.size(), 1u);

  const auto recorded = spans.spans();
  // Returns the position of the first span with this name, or -1. Parents are recorded as
  // positions in the same list, so the result can be compared with them directly.
  auto find = [&](const std::string &name) {
    for (size_t i = 0; i < recorded.size(); ++i)
      if (recorded[i].name == name) return static_cast<int>(i);
    return -1;
  };
  const int entry = find("query_tw_helper"), parse = find("parse_actions"), exec = find("exec_query");
  ASSERT_EQ(entry, 0);
  // Requiring a position above 0 rejects a missing span as well as one that took the place of the
  // root.
  ASSERT_GT(parse, 0);
  ASSERT_GT(exec, 0);
  EXPECT_EQ(recorded[parse].parent, entry);
  EXPECT_EQ(recorded[exec].parent, entry);
  // The attributes are copied into a map for lookup by name. A missing one yields a default value,
  // which then fails its comparison instead of throwing.
  std::map<std::string, Value> attrs(recorded[entry].attributes.begin(), recorded[entry].attributes.end());
  // The request helper sets no language, so this is the default that a request gets.
  EXPECT_EQ(attrs["corvex.language"], Value("DUCKDB"));
  EXPECT_EQ(attrs["corvex.debug_mode"], Value(false));
  EXPECT_EQ(attrs["corvex.query"], Value("SELECT a FROM t"));
}

// The query text is also attached to the tracing span, so it needs the same redaction as the log.
// The span is examined whether or not the request succeeds.
TEST_F(RequestEntry, SpanQueryHasCredentialsRedacted) {
  const std::string text = "CREATE FEATURES AS SELECT x := 1 WITH (PASSWORD = 'hunter2')";
  shared::trace::SpanRecorder spans;
  try {
    query_tw_helper(request(text));
  } catch (const std::exception &) {
    // Only the span matters here.
  }
  const auto recorded = spans.spans();
  ASSERT_FALSE(recorded.empty());
  ASSERT_EQ(recorded[0].name, "query_tw_helper");
  Value query;
  for (const auto &[k, v] : recorded[0].attributes)
    if (k == "corvex.query") query = v;
  // The value stays null if the attribute is absent, and this stops the test before it is read as
  // a string.
  ASSERT_TRUE(query.is_string());
  // The first check would hold for any text without the password, even a wrong one. The second
  // ties the span to the exact output of the log sanitizer.
  EXPECT_EQ(query.as_string().find("hunter2"), std::string::npos) << query.as_string();
  EXPECT_EQ(query.as_string(), sanitize_sql_for_logging(text));
}

TEST_F(RequestEntry, PreprocessorReceivesTheRequestLanguageAndItsTextIsParsed) {
  std::vector<std::string> seen;
  // Replaces the fixture's pre-processor with one that notes the text and language it was given
  // and answers with a different query.
  table().replace_metaprogramming_instructions.bind([&](std::string_view q, LanguageEnum language) {
    seen.push_back(std::string(q) + " " + std::string(shared::enum_name(language)));
    return std::pair<std::string, Value>("SELECT b FROM t", Value::map({{"c", 1}}));
  });
  RequestArgs args = request("SELECT @literal(1) FROM t");
  args.language = LanguageEnum::BIGQUERY;
  query_tw_helper(args);
  EXPECT_EQ(seen, std::vector<std::string>{"SELECT @literal(1) FROM t BIGQUERY"});

  // An empty slot is the coded error, never a pass-through.
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  // Clearing the slot simulates a component that was never registered. The request must then fail
  // with an error naming it, even for a text that needs no pre-processing.
  table().replace_metaprogramming_instructions.clear();
  auto e = expect_throw<ApplicationException>([&] { query_tw_helper(request("SELECT a FROM t")); });
  EXPECT_EQ(e.code(), "COMPONENT-NOT-REGISTERED");
  EXPECT_EQ(e.message(),
            "replace_metaprogramming_instructions is provided by the metaprogramming pre-processor component, which "
            "is not registered");
}

TEST(FormatKeywordAtTheStart, ReadAfterTheCleanUp) {
  // The clean-up drops empty parenthesis pairs and keeps leading blanks;
  // a text that is not UTF-8 throughout is no FORMAT statement.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"()FORMAT x", true},       {"(())format x", true},   {"( )FORMAT x", false}, {"\x1c\tFORMAT x", true},
      {"-- c\nFORMAT x", false}, {"\"FORMAT\" x", false}, {"SELECT 1", false},     {"FORMAT x \xff", false},
      {"SELECT \xff", false},    {"", false},               {"  ", false},
  };
  for (const auto &[q, expected] : cases) EXPECT_EQ(starts_with_format(q), expected) << q;
}

TEST_F(RequestEntry, FormatWithMetaprogrammingIsParsedAsWritten) {
  table().query_has_metaprogramming.bind(
      [](std::string_view q) { return q.find("@literal") != std::string_view::npos; });
  table().query_contains_echo.bind([](std::string_view q) { return q.find("@echo (") != std::string_view::npos; });
  table().replace_metaprogramming_instructions.bind([this](std::string_view q, LanguageEnum) {
    rec.add("replace_metaprogramming_instructions");
    return std::pair<std::string, Value>(std::string(q), Value::map({{"c", 1}}));
  });
  EXPECT_TRUE(starts_with_format("  format SELECT a FROM t"));
  // The keyword must be a whole word, so a longer word that begins with it is not a FORMAT
  // statement.
  EXPECT_FALSE(starts_with_format("FORMATTED"));

  query_tw_helper(request("  format SELECT a FROM t WHERE x = @literal(1)"));
  // Expansion is skipped so that the formatter sees the instructions as the user typed them. The
  // statement still reaches format_features exactly once.
  EXPECT_EQ(rec.count("replace_metaprogramming_instructions"), 0u);
  EXPECT_EQ(rec.count("format_features"), 1u);

  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  // An echo can produce any text, so its query cannot be kept as written and formatted. It is
  // refused instead of being expanded.
  auto e = expect_throw<UserException>(
      [&] { query_tw_helper(request("format SELECT @echo (1), @literal(2) FROM t")); });
  EXPECT_EQ(e.code(), "FORMAT-ECHO-NOT-SUPPORTED");
  EXPECT_EQ(e.message(), "Queries containing @echo() cannot be formatted because @echo() injects arbitrary text.");

  // Without metaprogramming a FORMAT text is expanded like any other.
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  query_tw_helper(request("FORMAT SELECT a FROM t"));
  // The call log is not cleared between the three requests, so the count of 1 also confirms that
  // the two earlier ones did not expand their text.
  EXPECT_EQ(rec.count("replace_metaprogramming_instructions"), 1u);
}

}  // namespace
}  // namespace tarnwick::orchestrator::testing

namespace tarnwick::orchestrator::testing {
namespace {

// Checks how the SQL texts of a finished response are gathered: the namespace's query_sql first,
// then the repeats that the metadata's numbering list assigns to this namespace.
TEST(ResponseSqlTexts, OwnEntryAndNumberedRepeatsInOrder) {
  auto response = [](ValueList actions) {
    // The entries are built to mislead a search by name. query_sql_outputs shares the prefix but
    // is not numbered, and query_sql_m2m2m2m2 is numbered under default.default, so neither may be
    // returned. Only query_sql_k3j9x0aa has a matching entry in the numbering list.
    Value ns = Value::map({{"antlr_actions_native", Value(std::move(actions))},
                           {"query_sql", "SELECT 1"},
                           {"query_sql_outputs", "not a repeat"},
                           {"query_sql_k3j9x0aa", "SELECT 2"},
                           {"query_sql_m2m2m2m2", "numbered in another namespace"}});
    Value data = Value::map({{"default", ns},
                             {"metadata", Value::map({{"numbering", Value::list({"default.query_sql",
                                                                                 "default.default.query_sql_m2m2m2m2",
                                                                                 "default.query_sql_k3j9x0aa"})}})}});
    return Value::map({{"data", data}, {"errors", Value()}, {"debug_mode", false}, {"reference", "default"}});
  };
  const Value select = Value::map({{"action_type", shared::enum_value(shared::CorvexActionType::SELECT_FEATURES)}});
  const Value explain = Value::map({{"action_type", shared::enum_value(shared::CorvexActionType::EXPLAIN)}});
  EXPECT_EQ(response_sql_texts(response({select})), (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
  // With an EXPLAIN as the last action the namespace's own query_sql is left out, while the
  // numbered repeat is still returned.
  EXPECT_EQ(response_sql_texts(response({select, explain})), std::vector<std::string>{"SELECT 2"});
  // A response without data gives an empty list rather than an error.
  EXPECT_TRUE(response_sql_texts(Value::map()).empty());
}

}  // namespace
}  // namespace tarnwick::orchestrator::testing

namespace tarnwick::orchestrator::testing {
namespace {

// What the fuzz target checks, over generated texts: with the collaborators
// doing nothing, every text answers or is refused with a coded error, and an
// answer leaves the reference stack empty.
TEST_F(RequestEntry, AnyTextAnswersOrRaisesACodedError) {
  // The fragments mix valid statement parts with unclosed quotes and brackets, a two-byte
  // character and a byte that is not valid UTF-8, so random joins reach both the parser and the
  // checks before it.
  static const std::vector<std::string> pieces = {
      "SELECT ", "a", ", ", "FROM t", "; ", "SHOW FEATURES", "EXPLAIN ", "FORMAT ", "CREATE FEATURES AS ",
      ":= 1", "START TRANSACTION; ", "COMMIT;", "@x(", "*(", "CONST ", "'", "`", "\"", "(", ")", " +* ", "\n",
      "\xC3\xA9", "\xFF", "WITH (PASSWORD = 'p')"};
  // The seed is fixed, so every run produces the same texts and a failing one can be reproduced.
  uint64_t state = 12345;
  auto next = [&] {
    // Unsigned arithmetic wraps around by definition, so the overflow is intended. The shift keeps
    // the upper 31 bits, because the low bits of such a generator repeat in short cycles.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>(state >> 33);
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Joins between 0 and 11 fragments, so the empty text is among the possible inputs.
    for (size_t k = next() % 12; k > 0; --k) text += pieces[next() % pieces.size()];
    // A refused request leaves its reference on the stack. Without this reset the names would pile
    // up over the rounds until the depth limit refused every text.
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    try {
      query_tw_helper(request(text));
      // Reached only when the request has answered. A coded exception is an accepted outcome and
      // skips it, while any other exception is reported together with its text.
      EXPECT_EQ(shared::get_current_reference(), "") << text;
    } catch (const shared::CodedException &) {
    } catch (const std::exception &e) {
      ADD_FAILURE() << text << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tarnwick::orchestrator::testing
