// Every documented example of the function library, and the test-only cases
// of functions without any, through the request entry on DuckDB; the marks
// of tests/function_examples/marks.tsv are asserted. Writes the per-function
// report to function_examples_report.txt in the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/parser/utils.h"
#include "components/translator/functions/library.h"
#include "components/translator/functions/testing/example_runner.h"
#include "datamodel/functions/registry.h"
#include "db/duckdb_connection.h"
#include "native/ast/ast_builder.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"

namespace tarnwick::translator::functions::testing {
namespace {

namespace fs = std::filesystem;
using shared::Value;

const fs::path kRoot = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "..";

class FunctionRunner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
};

std::vector<RunnerExample> all_examples() {
  auto out = documented_examples();
  for (auto &c : read_function_cases((kRoot / "tests" / "function_cases").string())) out.push_back(std::move(c));
  return out;
}

TEST_F(FunctionRunner, EveryExampleRunsUnderItsMark) {
  const auto examples = all_examples();
  // No declared example goes unrun.
  std::set<std::pair<std::string, std::string>> listed;
  for (const auto &e : examples) listed.insert({e.function, e.call});
  for (const auto &e : registered_examples())
    EXPECT_TRUE(listed.contains({e.function, e.call})) << e.function << " " << e.call << " is not run";
  for (const auto &e : examples)
    if (e.origin == RunnerExample::Origin::TestCase)
      EXPECT_NE(datamodel::get_global_function_registry().get_function(e.function), nullptr)
          << "the test case " << e.call << " names " << e.function << ", which is not registered";

  const RunnerResult result = run_examples(examples, read_marks((kRoot / "tests" / "function_examples" / "marks.tsv").string()));
  std::ofstream(fs::path(TW_BUILD_DIR) / "function_examples_report.txt") << result.per_function_report();
  std::cout << "function examples: " << result.summary() << "\n";
  for (const auto &p : result.problems) ADD_FAILURE() << "marks.tsv " << p;
  for (const auto &entry : result.entries)
    if (entry.failure) ADD_FAILURE() << entry.example->function << " " << entry.example->call << ": " << *entry.failure;
  EXPECT_EQ(result.failed, 0) << result.summary();
}

// Seeds of the native parse fuzz target: per declaration, its first example
// call as one statement, cleaned as a request's text is before the parser
// sees it (upper-cased, names quoted): each must parse without error, not
// stop the parser at its first lower-case name. One short
// statement per seed keeps each of the fuzzer's executions cheap; the
// mutations reach the other calls' shapes. TW_UPDATE_GOLDEN=1 rewrites them.
TEST_F(FunctionRunner, ExampleCallsAreParseFuzzSeeds) {
  const fs::path dir = kRoot / "tests" / "fuzz" / "corpus" / "native_parse";
  std::map<std::string, std::string> seeds;
  for (const auto &e : documented_examples())
    seeds.try_emplace("example_" + e.function + ".cvx", tarnwick::parser::clean_query("SELECT " + e.call + " AS result"));
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with("example_") && !seeds.contains(entry.path().filename().string())) {
      if (update) fs::remove(entry.path());
      else ADD_FAILURE() << entry.path() << " names no declaration with examples";
    }
  for (const auto &[name, text] : seeds) {
    if (update) std::ofstream(dir / name, std::ios::binary) << text;
    std::ifstream in(dir / name, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, text) << name << " is stale (TW_UPDATE_GOLDEN=1 rewrites it)";
    const tarnwick::native::ParseResult parsed = tarnwick::native::ASTBuilder().parse_sll_first(text);
    EXPECT_TRUE(parsed.errors.empty()) << name << ": " << parsed.errors.front().message;
  }
}

// A mark holds only for the outcome it names; a pending example that passes
// fails the run, so that no mark goes stale.
TEST_F(FunctionRunner, MarksAreAsserted) {
  using K = ExampleOutcome::Kind;
  auto outcome = [](K kind, std::string code, std::string detail, Value value = Value()) {
    ExampleOutcome o;
    o.kind = kind;
    o.code = std::move(code);
    o.detail = std::move(detail);
    o.value = std::move(value);
    return o;
  };
  const ExampleOutcome pass = outcome(K::Pass, "", "", Value(int64_t{2026}));
  const ExampleOutcome refused = outcome(K::Refused, "SPLIT-LIMIT-NOT-SUPPORTED", "no limit");
  const ExampleOutcome db_error = outcome(K::DbError, "", "Catalog Error: Scalar Function with name x does not exist");
  const ExampleOutcome mismatch = outcome(K::Mismatch, "", "1 against 2", Value(int64_t{1}));
  struct Row {
    const ExampleOutcome *outcome;
    const char *mark;
    bool holds;
  };
  const std::vector<Row> rows = {
      {&pass, "", true},
      {&mismatch, "", false},
      {&pass, "pending", false},
      {&mismatch, "pending", true},
      {&refused, "refused:SPLIT-LIMIT-NOT-SUPPORTED", true},
      {&refused, "refused:OTHER", false},
      {&pass, "refused:SPLIT-LIMIT-NOT-SUPPORTED", false},
      {&db_error, "db_error:Catalog Error: Scalar Function", true},
      {&db_error, "db_error:Binder Error", false},
      {&refused, "db_error:Catalog Error", false},
      {&pass, "current_year", true},
      {&mismatch, "current_year", false},
      {&refused, "current_year", false},
      {&pass, "docs_vs_duckdb:1", true},
      {&mismatch, "docs_vs_duckdb:1", false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(!check_mark(*r.outcome, r.mark, 2026).has_value(), r.holds)
        << "mark '" << r.mark << "' on " << outcome_kind_name(r.outcome->kind);
}

// One example end to end: value, inferred type and the JSON text rule.
TEST_F(FunctionRunner, OneExample) {
  db::Connection con(db::ConnectionOptions{.locked_down = true});
  auto example = [](std::string call, std::string cvx, std::string text, std::optional<shared::DataTypeEnum> type,
                    std::optional<int64_t> precision = std::nullopt) {
    RunnerExample e;
    e.function = "T";
    e.call = std::move(call);
    e.cvx = std::move(cvx);
    e.out = datamodel::ExampleOut{std::move(text), type, precision};
    return e;
  };
  using T = shared::DataTypeEnum;
  EXPECT_EQ(run_example(example("1 + 2", "3", "3", T::BIGINT), con).kind, ExampleOutcome::Kind::Pass);
  const auto wrong = run_example(example("1 + 2", "4", "4", T::BIGINT), con);
  EXPECT_EQ(wrong.kind, ExampleOutcome::Kind::Mismatch);
  EXPECT_NE(wrong.sql.find("SELECT"), std::string::npos) << wrong.sql;
  EXPECT_EQ(run_example(example("1 + 2", "3", "3", T::VARCHAR), con).kind, ExampleOutcome::Kind::Mismatch)
      << "the documented type is checked";
  EXPECT_EQ(run_example(example("SQRT(2)", "1.41421e0", "1.41421", T::DOUBLE, 5), con).kind, ExampleOutcome::Kind::Pass)
      << "the precision is the float tolerance";
  EXPECT_EQ(run_example(example("1 +", "3", "3", std::nullopt), con).kind, ExampleOutcome::Kind::Refused);
  // The expected value is compared as written, also when the mark replaces it.
  EXPECT_EQ(run_example(example("1 + 2", "4", "4", std::nullopt), con, std::string("3")).kind, ExampleOutcome::Kind::Pass);
}

TEST(FunctionCases, MalformedLinesAreNamed) {
  const fs::path dir = fs::temp_directory_path() / "tw_function_cases_test";
  fs::create_directories(dir);
  std::ofstream(dir / "a.tsv") << "function\tcall\texpected\tmark\treason\nF\tF(1)\t1\tpending\t\n";
  try {
    read_function_cases(dir.string());
    ADD_FAILURE() << "a pending case without a reason is refused";
  } catch (const std::invalid_argument &e) {
    EXPECT_NE(std::string(e.what()).find("a.tsv:2"), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
