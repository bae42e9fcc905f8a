// Output record: namespaces, the three modes, numbering, debug copies, the
// entry count and the entries a request read only for its SQL leaves out.
#include "shared/output_data.h"

#include <gtest/gtest.h>

#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/logging.h"

namespace tarnwick::shared {
namespace {

class OutputDataTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_context_vars(); }
  void TearDown() override { reset_context_vars(); }
  static Value numbering() { return get_output_data().as_map().at("metadata").as_map().at("numbering"); }
};

TEST_F(OutputDataTest, NamespaceFromTheStack) {
  add_output_data("n", 1);
  EXPECT_EQ(to_json(get_output_data(), JsonStyle::Compact),
            "{\"unknown\": {\"n\": 1}, \"metadata\": {\"numbering\": [\"unknown.n\"]}}");
  ReferenceScope a("a"), b("b");
  add_output_data("n", 2);
  EXPECT_EQ(get_output_data().as_map().at("a.b").as_map().at("n"), Value(2));
  EXPECT_EQ(numbering(), Value::list({"unknown.n", "a.b.n"}));
}

// The namespace follows every push and pop, and a new stack of the same
// names, however the stacks before it were made and dropped.
TEST_F(OutputDataTest, NamespaceFollowsEveryChangeOfTheStack) {
  {
    ReferenceScope a("a");
    add_output_data("x", 1);
    {
      ReferenceScope b("b");
      add_output_data("x", 2);
    }
    add_output_data("y", 3);
    // Siblings one after another, the outer namespace between them.
    for (const char *inner : {"c", "d"}) {
      ReferenceScope c(inner);
      add_output_data("x", 6);
      add_output_data("y", 7);
    }
    add_output_data("w", 8);
  }
  add_output_data("z", 4);
  EXPECT_EQ(numbering(),
            Value::list({"a.x", "a.b.x", "a.y", "a.c.x", "a.c.y", "a.d.x", "a.d.y", "a.w", "unknown.z"}));
  reset_context_vars();
  ReferenceScope a("a");
  add_output_data("w", 5);
  EXPECT_EQ(to_json(get_output_data(), JsonStyle::Compact),
            "{\"a\": {\"w\": 5}, \"metadata\": {\"numbering\": [\"a.w\"]}}");
}

TEST_F(OutputDataTest, CreateMakesTakenNamesUnique) {
  ReferenceScope a("a");
  add_output_data("n", "first");
  add_output_data("n", "second");
  const ValueMap &entries = get_output_data().as_map().at("a").as_map();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("n"), Value("first"));
  const std::string &second = entries.entries()[1].first;
  ASSERT_EQ(second.size(), 10u);
  EXPECT_EQ(second.substr(0, 2), "n_");
  EXPECT_EQ(second.find_first_not_of("123456789abcdefghjkmnpqrstuvwxyz", 2), std::string::npos);
  EXPECT_EQ(numbering(), Value::list({"a.n", "a." + second}));
}

TEST_F(OutputDataTest, CreateNeverOverwritesAnEntry) {
  // Many adds under one name: every value must survive under its own name.
  for (int i = 0; i < 3000; ++i) add_output_data("n", i);
  EXPECT_EQ(get_computations_tokens(), 3000);
}

TEST_F(OutputDataTest, OverwriteLogsAndNumbersAgain) {
  ReferenceScope a("a");
  log::CapturedLogs logs;
  add_output_data("n", 1, AddOutputMode::OVERWRITE);
  add_output_data("n", 2, AddOutputMode::OVERWRITE);
  EXPECT_EQ(get_output_data().as_map().at("a").as_map().at("n"), Value(2));
  auto events = logs.find("duplicate_output_name overwrites");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].fields, (log::Fields{{"output_name", "n"}, {"namespace", "a"}}));
  EXPECT_EQ(numbering(), Value::list({"a.n", "a.n"}));
}

TEST_F(OutputDataTest, AppendBuildsAListAndRefusesNonLists) {
  ReferenceScope a("a");
  add_output_data("w", "x", AddOutputMode::APPEND);
  add_output_data("w", "y", AddOutputMode::APPEND);
  EXPECT_EQ(get_output_data().as_map().at("a").as_map().at("w"), Value::list({"x", "y"}));
  EXPECT_EQ(numbering(), Value::list({"a.w"}));
  add_output_data("t", "text");
  try {
    add_output_data("t", "z", AddOutputMode::APPEND);
    FAIL();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "OUTPUT-NOT-A-LIST");
    EXPECT_EQ(e.message(), "Output t in namespace a is not a list");
  }
  add_output_warning(Value::map({{"k", 1}}));
  add_output_warning(Value::map({{"k", 2}}));
  EXPECT_EQ(get_output_data().as_map().at("a").as_map().at("warnings").as_list().size(), 2u);
}

TEST_F(OutputDataTest, DebugModeStoresCopies) {
  Value shared = Value::list({1});
  add_output_data("plain", shared);
  {
    DebugModeScope debug(true);
    add_output_data("copied", shared);
  }
  shared.as_list().push_back(2);
  const ValueMap &entries = get_output_data().as_map().at("unknown").as_map();
  EXPECT_EQ(entries.at("plain").as_list().size(), 2u);
  EXPECT_EQ(entries.at("copied").as_list().size(), 1u);
}

TEST_F(OutputDataTest, CountsAndEmptyRecord) {
  EXPECT_EQ(get_computations_tokens(), 0);
  Value empty = get_output_data();
  empty.as_map().set("x", 1);
  EXPECT_TRUE(get_output_data().as_map().empty());  // not the stored record
  ReferenceScope a("a");
  add_output_data("one", 1);
  add_output_data("two", 2);
  {
    ReferenceScope n("n");
    add_output_data("three", 3);
  }
  EXPECT_EQ(get_computations_tokens(), 3);
  EXPECT_EQ(get_output_data().as_map().at("a").as_map().size(), 2u);
}

// Nested scopes are all obeyed, each on its own namespace only: the outer
// one leaves out the host-only entries of "a", the inner one all but the
// SQL and the warnings of "a.s"; a namespace below "a.s" files everything.
TEST_F(OutputDataTest, SqlOnlyScopesLeaveOutTheirNamespacesEntries) {
  ReferenceScope a("a");
  SqlOnlyNamespaceScope own("a");
  EXPECT_EQ(*sql_only_namespace(), "a");
  {
    SqlOnlyNamespaceScope statement("a.s", SqlOnlyKeep::kSqlAndWarnings);
    EXPECT_EQ(*sql_only_namespace(), "a.s");
    for (const char *name : {"antlr_actions", "query_sql", "query_outputs"}) add_output_data(name, 1);
    ReferenceScope s("s");
    for (const char *name : {"query_sql", "query_plan", "local_features_base", "query_sql"}) add_output_data(name, 2);
    add_output_warning(Value("w"));
    ReferenceScope nested("n");
    add_output_data("query_plan", 3);
  }
  EXPECT_EQ(*sql_only_namespace(), "a");
  const ValueMap &record = get_output_data().as_map();
  auto names = [&](const char *ns) {
    std::vector<std::string> out;
    for (const auto &[name, _] : record.at(ns).as_map()) out.push_back(name.substr(0, name.find('_', 6)));
    return out;
  };
  EXPECT_EQ(names("a"), (std::vector<std::string>{"query_sql", "query_outputs"}));
  EXPECT_EQ(names("a.s"), (std::vector<std::string>{"query_sql", "query_sql", "warnings"}));
  EXPECT_EQ(names("a.s.n"), (std::vector<std::string>{"query_plan"}));
  EXPECT_EQ(numbering().as_list().size(), 6u);
}

// What each mode keeps of its own namespace, on the entries a request of
// SELECT statements files: a namespace below it files everything. Asked
// beforehand, output_filed answers for each entry as the filing does.
TEST_F(OutputDataTest, SqlOnlyModesKeepTheirOwnEntries) {
  const char *const entries[] = {"user", "antlr_actions_native", "local_features_base after rewrite_related",
                                 "query_attributes", "query_sql", "query_inputs", "query_outputs", "warnings",
                                 "execution_id"};
  using Names = std::vector<std::string>;
  const std::pair<SqlOnlyKeep, Names> cases[] = {
      {SqlOnlyKeep::kAllButHostOnly,
       {"user", "query_attributes", "query_sql", "query_inputs", "query_outputs", "warnings", "execution_id"}},
      {SqlOnlyKeep::kAllButHostOnlyAndStatementReports, {"user", "query_sql", "warnings", "execution_id"}},
      {SqlOnlyKeep::kSqlAndWarnings, {"query_sql", "warnings"}},
  };
  for (const auto &[keep, kept] : cases) {
    reset_context_vars();
    ReferenceScope a("a");
    SqlOnlyNamespaceScope own("a", keep);
    Names asked;
    for (const char *name : entries)
      if (output_filed(name)) asked.push_back(name);
    EXPECT_EQ(asked, kept);
    for (const char *name : entries) add_output_data(name, 1);
    ReferenceScope nested("n");
    EXPECT_TRUE(output_filed("query_outputs"));
    add_output_data("query_outputs", 2);
    Names names;
    for (const auto &[name, _] : get_output_data().as_map().at("a").as_map()) names.push_back(name);
    EXPECT_EQ(names, kept);
    EXPECT_EQ(get_output_data().as_map().at("a.n").as_map().size(), 1u);
    EXPECT_EQ(numbering().as_list().size(), kept.size() + 1);
  }
}

}  // namespace
}  // namespace tarnwick::shared
