// Statement dispatcher: the roads, their call order and their entries, with
// recording collaborators.
#include <gtest/gtest.h>

#include <thread>

#include "components/orchestrator/error_codes.h"
#include "components/orchestrator/transform_hooks.h"
#include "components/parser/selvane/parse_entry.h"
#include "datamodel/error_codes.h"
#include "recording_services.h"
#include "shared/tracing.h"

namespace tarnwick::orchestrator::testing {
namespace {

using shared::ApplicationException;
using shared::CorvexActionType;
using shared::UserException;
using Strings = std::vector<std::string>;

// What the base road adds to the output, in order. The call list in
// BaseRoadRunsTheChainInOrderThenTheActions has nine rewrites but only seven "after" entries here:
// the element-at-key, bind-value and bound-definition rewrites fall between eval_const and
// external_table and share "misc rewrites". The last name, without "after", is the finished base.
// A new rewrite may have to change both lists.
const std::vector<std::string> kBaseEntries = {
    "local_features_base after rewrite_transform_method", "local_features_base after rewrite_eval_const",
    "local_features_base after misc rewrites",            "local_features_base after rewrite_external_table",
    "local_features_base after rewrite_bind_columns",     "local_features_base after rewrite_function_external",
    "local_features_base after rewrite_related",          "local_features_base"};

// Two ways into exec_query: dispatch takes a text through the real parser, run takes arguments
// built by hand, for action records given directly. Either way the features, functions and
// formatted text come from the fixture's own fields, not from the text.
class Dispatcher : public RecordingServices {
 protected:
  // Parses `text` for real and dispatches it under `reference`.
  void dispatch(const std::string &text, const std::string &reference = "default",
                std::vector<std::string> options = {}) {
    auto parsed = parser::selvane::parse_actions(text, parser::ParserOpts{});
    ExecQueryArgs a;
    a.antlr_actions = std::make_shared<const parser::AntlrActions>(parsed.unwrap());
    a.query = text;
    // Sent text and current text start out equal here; MULTI-step cases that need them to differ
    // fill the arguments themselves and call run.
    a.original_query = text;
    a.reference = reference;
    a.options = std::move(options);
    run(a, reference);
  }
  // `reference` names the scope the request runs in and leaves a.reference as it is. The scope
  // decides where entries land: with "default" already open outside, a run under "x" writes to
  // "default.x", even though args_for put "default" in a.reference.
  void run(ExecQueryArgs a, const std::string &reference = "default") {
    shared::ReferenceScope scope(reference);
    exec_query(a);
  }
  // Leaves original_query unset, so a test about the text as sent must set it. The placeholder "q"
  // is no statement and is not parsed; it can be found again in the global properties.
  ExecQueryArgs args_for(std::vector<ValueMap> records) {
    ExecQueryArgs a;
    a.antlr_actions = action_list(records);
    a.query = "q";
    a.reference = "default";
    return a;
  }
  // Drops the lookups that come before the road's own work, so that a test can compare the rest
  // exactly. The details lookup is matched by its start because it is recorded with its arguments,
  // as in "get_feature_details_from_antlr_actions skip=1".
  static Strings without_lookups(const Strings &calls) {
    Strings out;
    for (const auto &c : calls)
      if (c != "use_global_properties" && !c.starts_with("get_feature_details")) out.push_back(c);
    return out;
  }
};

TEST_F(Dispatcher, EarlyErrorsAddNothing) {
  struct Case {
    std::string text;
    std::string code;  // empty: passes
  };
  // Several statements alone are not the error: two SELECTs pass unwrapped. CREATE FEATURES
  // followed by a SELECT is refused, and the same pair passes between START TRANSACTION and
  // COMMIT.
  const std::vector<Case> cases = {
      {"CREATE FEATURES AS SELECT a := 1; SELECT a FROM t", "MULTISTATEMENT-QUERY-NOT-WRAPPED"},
      {"START TRANSACTION; CREATE FEATURES AS SELECT a := 1; SELECT a FROM t; COMMIT;", ""},
      {"SELECT a FROM t; SELECT b FROM t", ""},
  };
  for (const Case &c : cases) {
    // Entries outlast a dispatch, so without this those of a passing case would still be there
    // when a refused one expects none.
    shared::reset_context_vars();
    if (c.code.empty()) {
      EXPECT_NO_THROW(dispatch(c.text)) << c.text;
      continue;
    }
    try {
      dispatch(c.text);
      ADD_FAILURE() << c.text;
    } catch (const UserException &e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.message(),
                "Multi-statement queries must be wrapped into \"START TRANSACTION;\" and \"COMMIT;\" commands.");
    }
    EXPECT_TRUE(entries("default").empty()) << c.text;
  }
  // The passing cases above have recorded calls; the last check wants none at all, which shows
  // that an empty action list is refused before even the global properties are looked up.
  rec.clear();
  try {
    run(args_for({}));
    ADD_FAILURE();
  } catch (const UserException &e) {
    EXPECT_EQ(e.code(), "NO-ACTION-FOUND");
    EXPECT_EQ(e.message(), "No actions found in the query.");
  }
  EXPECT_TRUE(rec.calls().empty());
}

TEST_F(Dispatcher, FormatRoadFormatsAndRunsNothingElse) {
  // The one road here on which neither the base chain nor the statement actions are called: after
  // the two lookups, formatting is the only call.
  dispatch("FORMAT SELECT a FROM t");
  EXPECT_EQ(rec.calls(), (Strings{"use_global_properties", "get_feature_details_from_antlr_actions skip=1",
                                  "format_features"}));
  EXPECT_EQ(entries("default"), Strings{"local_features_parsing"});
}

TEST_F(Dispatcher, BaseRoadRunsTheChainInOrderThenTheActions) {
  // Two features come back, but only t.a is marked to_select, so the name lookup below is expected
  // with t.a alone.
  antlr_features = Value::list({Value::map({{"to_select", true}, {"feature_absolute_name", "t.a"}}),
                                Value::map({{"feature_absolute_name", "t.b"}})});
  // Made before the dispatch, to hear its spans from the start.
  shared::trace::SpanRecorder spans;
  dispatch("SELECT a FROM t");
  EXPECT_EQ(without_lookups(rec.calls()),
            (Strings{"feature_expressions_to_feature_names t.a", "load_features", "rewrite_transform_method",
                     "rewrite_eval_const", "rewrite_element_at_key_or_keys", "rewrite_bind_value",
                     "rewrite_bound_feature_definitions strict_mode=True", "rewrite_external_table",
                     "rewrite_bind_columns", "rewrite_function_external", "rewrite_related",
                     "compute_local_features_base", "select_features", "wenvold", "show_entities",
                     "show_create_features", "describe"}));
  Strings expected = {"local_features_parsing"};
  expected.insert(expected.end(), kBaseEntries.begin(), kBaseEntries.end());
  EXPECT_EQ(entries("default"), expected);
  // The base is stored under the request's reference.
  {
    // dispatch closed its scope on return, and get_local_features_base answers for the current
    // reference, so the same reference is opened again to read it.
    shared::ReferenceScope again("default");
    EXPECT_EQ(shared::get_output_data().as_map().at("default").as_map().at("local_features_base"),
              shared::get_local_features_base());
  }
  // Keeps nothing until the first exec_query, then everything: spans recorded while the text was
  // being parsed are left out, and any unexpected span inside the dispatch fails the comparison.
  Strings span_names;
  for (const auto &s : spans.spans())
    if (s.name == "exec_query" || !span_names.empty()) span_names.push_back(s.name);
  EXPECT_EQ(span_names, (Strings{"exec_query", "get_feature_details_from_antlr", "setup_local_features_base",
                                 "load_features", "rewrite_operations", "compute_local_features_base",
                                 "select_features_action", "wenvold_action"}));
}

// The same five actions are called as on the base road, select_features included, though the text
// selects nothing. What is missing is everything before them: no features loaded, no rewrites, no
// base entries.
TEST_F(Dispatcher, ShowOnlyBuildsNoBase) {
  dispatch("SHOW FEATURES");
  EXPECT_EQ(without_lookups(rec.calls()),
            (Strings{"select_features", "wenvold", "show_entities", "show_create_features", "describe"}));
  EXPECT_EQ(entries("default"), Strings{"local_features_parsing"});
}

// The EXPLAIN record still leaves its mark: three entries come before local_features_parsing,
// which stands first in the tests without EXPLAIN. No base is built and no other action is called.
TEST_F(Dispatcher, PrepareRunsAloneEvenUnderExplain) {
  run(args_for({record(CorvexActionType::PREPARE_PREPARED_STATEMENT), record(CorvexActionType::EXPLAIN)}));
  EXPECT_EQ(without_lookups(rec.calls()), Strings{"prepare_prepared_statement"});
  EXPECT_EQ(entries("default"), (Strings{"antlr_actions", "used_global_properties",
                                          "feature_details_from_antlr_actions", "local_features_parsing"}));
}

// Output PARSING stops after the base: the full chain of base entries is there, but the actions
// that would follow it are not called.
TEST_F(Dispatcher, ExplainParsingRunsNoAction) {
  run(args_for({record(CorvexActionType::SELECT_FEATURES),
                record(CorvexActionType::EXPLAIN, ValueMap{{"output", Value::list({"PARSING"})}})}));
  for (const auto &c : rec.calls()) EXPECT_FALSE(c == "select_features" || c == "describe") << c;
  Strings expected = {"antlr_actions", "used_global_properties", "feature_details_from_antlr_actions",
                      "local_features_parsing"};
  expected.insert(expected.end(), kBaseEntries.begin(), kBaseEntries.end());
  EXPECT_EQ(entries("default"), expected);
  EXPECT_EQ(last_global_properties.as_map().at("query"), Value("q"));
}

TEST_F(Dispatcher, TransformUSelectsTheInputFeaturesInOrder) {
  local_features = std::make_shared<LocalFeatures>();
  // Of the three features only t.x and t.z have the function INPUT, so the star must become "t.x
  // t.z": t.y is left out and the order of the set is kept.
  for (const char *name : {"t.x", "t.y", "t.z"}) local_features->set(name, std::make_shared<datamodel::Feature>());
  functions = {{"t.x", "INPUT"}, {"t.z", "INPUT"}};
  // The star item's record as the parser makes it.
  antlr_features = Value::list({Value::map({{"function", "OTHER_LITERAL"}, {"value", "*"}, {"type", "QueryLiteral"}})});
  dispatch("SELECT *", "default", {"transform_u"});
  EXPECT_EQ(rec.count("feature_expressions_to_feature_names t.x t.z"), 1u);

  // Anywhere else a bare star is the user's fault.
  rec.clear();
  try {
    dispatch("SELECT *");
    ADD_FAILURE() << "SELECT * was not refused";
  } catch (const UserException &e) {
    EXPECT_EQ(e.code(), "SELECT-ALL-NOT-SUPPORTED");
  }
  // The refusal comes before the star is expanded: no feature's function has been looked up.
  EXPECT_EQ(rec.count("get_feature_function t.x"), 0u);
}

// Only the records of star items count: a value whose text starts with "*"
// (a string literal) is no star item.
TEST_F(Dispatcher, StarItemsAreRecognisedByTheirRecords) {
  // Both values start with "*(" and differ in function and type, so a check on the text alone
  // would take the string literal too. The expected name has NS in capitals while the dispatched
  // text has ns: it is taken from this record, not from the text.
  antlr_features = Value::list({Value::map({{"function", "FEATURE_LITERAL"}, {"value", "*(FUNCTIONS)"},
                                            {"type", "StringLiteral"}}),
                                Value::map({{"function", "OTHER_LITERAL"}, {"value", "*(FEATURES IN NS)"},
                                            {"type", "QueryLiteral"}})});
  dispatch("SELECT *(FEATURES IN ns)");
  EXPECT_EQ(rec.count("feature_expressions_to_feature_names *(FEATURES IN NS)"), 1u);
}

// The bindings that make a cross product, among the set's features and the
// unnamed dependencies they reach (each once): other functions, a single
// BIND_VALUE included, and names that only start like a binding count none.
TEST(CrossBindings, CountsTheFourBindingFunctionsWhereverTheSetReachesThem) {
  auto feature = [](const std::string &function) {
    auto f = std::make_shared<datamodel::Feature>();
    f->function = function;
    return f;
  };
  // Names must match whole: BIND_SQL counts but BIND_SQLX does not, and BIND_VALUES_OR does not
  // count although BIND_SQL_OR does. The empty function name counts as nothing.
  const std::pair<Strings, int64_t> cases[] = {
      {{"BIND_VALUES", "BIND_COLUMNS", "BIND_SQL", "BIND_SQL_OR"}, 4},
      {{"BIND_VALUE", "BIND_SQLX", "BIND_", "BIND_VALUES_OR", "INPUT", "BIND", ""}, 0},
  };
  for (const auto &[functions, expected] : cases) {
    datamodel::LocalFeatures set;
    for (size_t i = 0; i < functions.size(); ++i) set.set("F" + std::to_string(i), feature(functions[i]));
    EXPECT_EQ(count_bindings_for_cross(set), expected) << ::testing::PrintToString(functions);
  }
  // An unnamed binding reached from two features counts once; one the set
  // holds by name is not counted again.
  datamodel::LocalFeatures set;
  // A and B both reach shared_dep and held, and the set also holds held by name. Counting every
  // path would give 2 + 2 + 1 = 5; counting each feature once gives 2. The SUM features themselves
  // add nothing.
  auto shared_dep = feature("BIND_SQL");
  auto held = feature("BIND_COLUMNS");
  for (const char *name : {"A", "B"}) {
    auto f = feature("SUM");
    f->unnamed_dependencies.set("UNNAMED_1", shared_dep);
    f->unnamed_dependencies.set("UNNAMED_2", held);
    set.set(name, f);
  }
  set.set("UNNAMED_2", held);
  EXPECT_EQ(count_bindings_for_cross(set), 2);
}

TEST_F(Dispatcher, ConstantValuesReachTheBaseOnlyWhenThereAreAny) {
  for (Value consts : {Value::map(), Value::map({{"c", 1}})}) {
    Value seen;
    // Stands in for a step of the chain to look at the base while it is being built. It is
    // registered anew in each round because it writes to that round's `seen`.
    datamodel::register_local_features_operation("rewrite_eval_const", [&](LocalFeatures &b, const shared::CallArgs &) {
      seen = b.get_const_values();
      return Value();
    });
    ExecQueryArgs a = args_for({record(CorvexActionType::SELECT_FEATURES)});
    a.const_values = consts;
    run(a);
    // Compares the maps by identity, since two empty maps would be equal in content. An empty map
    // passed in is not the one the base holds; a filled one is that very map, not a copy.
    if (consts.as_map().empty()) EXPECT_NE(seen.map_ptr(), consts.map_ptr());
    else EXPECT_EQ(seen.map_ptr(), consts.map_ptr());
    shared::reset_context_vars();
  }
}

TEST_F(Dispatcher, ExplainResultReadsTheRequestsOwnNamespace) {
  // Plays a select that yields a text and its entities but sets neither query_outputs nor user, so
  // that the result has to show both as null.
  actions["select_features"] = [](const StatementActionArgs &) {
    shared::add_output_data("query_sql", "SELECT 'caf\xc3\xa9'");
    shared::add_output_data("entities", Value::list({"e"}));
  };
  // Opened around run's own scope "x", which makes the request's namespace "default.x".
  shared::ReferenceScope outer("default");
  run(args_for({record(CorvexActionType::SELECT_FEATURES), record(CorvexActionType::EXPLAIN)}), "x");
  EXPECT_EQ(explain_json,
            "{\"query_sql\": \"SELECT 'caf\\u00e9'\", \"query_outputs\": null, \"entities\": [\"e\"], \"user\": null}");
  const Strings names = entries("default.x");
  // Guards the index below: with fewer than two names, size() - 2 would wrap around or the access
  // would miss.
  ASSERT_GE(names.size(), 2u);
  EXPECT_TRUE(names[names.size() - 2].starts_with("query_sql_")) << names[names.size() - 2];
  // query_outputs is null in the result above yet is the last entry here, holding one OUTPUT
  // column.
  EXPECT_EQ(names.back(), "query_outputs");
  EXPECT_EQ(shared::py_repr(shared::get_output_data().as_map().at("default.x").as_map().at("query_outputs")),
            "[['OUTPUT', 'VARCHAR']]");
}

TEST_F(Dispatcher, MissingComponentsFailByName) {
  // Takes the action out of the table, so the dispatcher has to report it by name when its turn
  // comes.
  table().select_features.clear();
  try {
    dispatch("SHOW FEATURES");
    ADD_FAILURE();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "COMPONENT-NOT-REGISTERED");
    EXPECT_EQ(e.message(), "select_features is provided by the statement actions component, which is not registered");
  }
  shared::reset_context_vars();
  datamodel::unregister_local_features_operation("rewrite_eval_const");
  try {
    dispatch("SELECT a FROM t");
    ADD_FAILURE();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), datamodel::codes::kLocalFeaturesOperationNotRegistered);
  }
  // Entries added before the failure stay; nothing after it runs.
  const Strings names = entries("default");
  // The chain got through its first rewrite and stopped at the second, the one unregistered above;
  // the rewrite after that was not called.
  EXPECT_EQ(names.back(), "local_features_base after rewrite_transform_method");
  EXPECT_EQ(rec.count("rewrite_element_at_key_or_keys"), 0u);
}

TEST_F(Dispatcher, LocalFeaturesHookReplacesTheExtractedSet) {
  auto replacement = std::make_shared<LocalFeatures>();
  ExecQueryArgs a = args_for({record(CorvexActionType::SHOW_ENTITIES)});
  // The hook's key is the name of the entry it follows. The set it returns is what the actions
  // then receive, and a second entry, with "_after_transform", records the change.
  a.transform_funcs = Value::map(
      {{"local_features_parsing", local_features_hook([&](datamodel::LocalFeaturesPtr) { return replacement; })}});
  FeatureDetailsPtr seen;
  actions["show_entities"] = [&](const StatementActionArgs &args) { seen = args.feature_details; };
  run(a);
  EXPECT_EQ(seen->local_features, replacement);
  EXPECT_EQ(entries("default"), (Strings{"local_features_parsing", "local_features_parsing_after_transform"}));

  shared::reset_context_vars();
  // A hook that gives back something other than a feature set, here the number 1, is refused, and
  // the message names the hook's key.
  a.transform_funcs = Value::map({{"local_features_parsing", Value::callable("h", [](const shared::CallArgs &) {
                                     return Value(1);
                                   })}});
  try {
    run(a);
    ADD_FAILURE();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "TRANSFORM-FUNC-INVALID");
    EXPECT_NE(e.message().find("local_features_parsing"), std::string::npos);
  }
}

// ---- format before execute ----

class FormatBeforeExec : public Dispatcher {
 protected:
  void SetUp() override {
    Dispatcher::SetUp();
    format_before_exec().set_enabled(true);
    // Differs from the SELECT dispatched in the next test, so the recorded calls tell which of the
    // two texts was executed.
    formatted = "SHOW FEATURES";
  }
};

TEST_F(FormatBeforeExec, ReRunsOnceInsideTheFirstDispatch) {
  shared::trace::SpanRecorder spans;
  dispatch("SELECT a FROM t");
  std::vector<shared::trace::SpanRecord> exec;
  for (const auto &s : spans.spans())
    if (s.name == "exec_query") exec.push_back(s);
  ASSERT_EQ(exec.size(), 2u);
  // One level deeper: the second run is nested in the first, not started after it. The setting is
  // still on during the re-run, yet the query is formatted once, so the re-run does not start
  // another.
  EXPECT_EQ(exec[1].depth, exec[0].depth + 1);
  EXPECT_EQ(rec.count("get_formatted_query"), 1u);
  EXPECT_EQ(rec.count("show_entities"), 1u);
  EXPECT_EQ(rec.count("load_features"), 0u);  // the first text (a SELECT) was not executed
  const Strings names = entries("default");
  EXPECT_EQ(names[1], "format_before_exec_original");
  EXPECT_EQ(names[2], "format_before_exec_formatted");
  EXPECT_TRUE(format_before_exec().enabled());
}

TEST_F(FormatBeforeExec, TakenOnlyWhereItApplies) {
  struct Case {
    std::string text, reference;
    bool rerun;
  };
  // Each refused case changes one thing from the first: another reference, or EXPLAIN in front.
  // The word const inside a string literal is no metaprogramming and does not stop the re-run.
  const std::vector<Case> cases = {
      {"SHOW FEATURES", "default", true},
      {"SHOW FEATURES", "other", false},
      {"SHOW FEATURES WHERE x = 'const'", "default", true},
      {"EXPLAIN SHOW FEATURES", "default", false},
  };
  for (const Case &c : cases) {
    rec.clear();
    shared::reset_context_vars();
    dispatch(c.text, c.reference);
    EXPECT_EQ(rec.count("get_formatted_query"), c.rerun ? 1u : 0u) << c.text << " " << c.reference;
  }
  // Metaprogramming in the text as sent keeps the request as it is.
  rec.clear();
  // The current text is the plain "q" and CONST stands only in original_query, so it is the text
  // as sent that decides.
  ExecQueryArgs a = args_for({record(CorvexActionType::SHOW_ENTITIES)});
  a.original_query = "CONST x = 1; SHOW FEATURES";
  run(a);
  EXPECT_EQ(rec.count("get_formatted_query"), 0u);

  // No formatted text: the request runs once, without the re-run entries.
  rec.clear();
  shared::reset_context_vars();
  formatted.reset();
  dispatch("SHOW FEATURES");
  EXPECT_EQ(rec.count("show_entities"), 1u);
  EXPECT_EQ(entries("default"), Strings{"local_features_parsing"});
}

TEST_F(FormatBeforeExec, HostSettingIsNeverWritten) {
  // The host turns the feature off during a re-run: it stays off.
  actions["show_entities"] = [](const StatementActionArgs &) { format_before_exec().set_enabled(false); };
  dispatch("SHOW FEATURES");
  EXPECT_FALSE(format_before_exec().enabled());

  // A failing re-run leaves the setting as the host had it.
  format_before_exec().set_enabled(true);
  actions["show_entities"] = [](const StatementActionArgs &) { throw UserException("BOOM", "boom"); };
  shared::reset_context_vars();
  EXPECT_THROW(dispatch("SHOW FEATURES"), UserException);
  EXPECT_TRUE(format_before_exec().enabled());
  // The mark of a running re-run must go on the exception's way out too; left set, it would keep
  // later requests on this thread from being formatted.
  EXPECT_FALSE(in_format_rerun());
}

TEST_F(FormatBeforeExec, OtherThreadsKeepTheRoadDuringAReRun) {
  bool other_thread_rerun = false;
  actions["show_entities"] = [&](const StatementActionArgs &) {
    // The thread is started from within the re-run, while this thread's mark is set; a call from
    // outside one proves nothing.
    if (!in_format_rerun()) return;
    std::thread other([&] {
      shared::set_user_context(Value(shared::Bravik::local()));
      // The outer dispatch has already formatted once, so the other thread's call is measured as a
      // difference.
      const size_t formatted_before = rec.count("get_formatted_query");
      actions.erase("show_entities");  // the other thread's own re-run nests no further
      dispatch("SHOW FEATURES");
      other_thread_rerun = rec.count("get_formatted_query") == formatted_before + 1;
      shared::reset_context_vars();
    });
    // Joined before the action returns: the thread uses this frame's variables by reference, and
    // the recorder is then not used by both threads at once.
    other.join();
  };
  dispatch("SHOW FEATURES");
  // Also false if the action was never called inside a re-run, so the test cannot pass without
  // having started the thread.
  EXPECT_TRUE(other_thread_rerun);
}

}  // namespace
}  // namespace tarnwick::orchestrator::testing
