// The render fixture over the test-only module: the template lookups, the
// support-matrix kinds and the fixture's refusal reports agree; every case
// renders as its golden and, on DuckDB, gives its expected value.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "components/translator/functions/support_matrix.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "datamodel/functions/lookups.h"
#include "fixture_setup.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::functions::testing {
namespace {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;
using Kind = RenderOutcome::Kind;

// Supplies a value under each parameter name the fixture functions in the table below use, so one
// case fits them all. Names a function does not use do no harm: FIXTURE_GENERIC still renders with
// all seven present. Only b is 2; the others are 1.
FixtureCase one_argument_case(const std::string &function) {
  return FixtureCase(nlohmann::json{{"id", "probe"},
                                    {"function", function},
                                    {"identifier_type", "BIGINT"},
                                    {"args", {{"a", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", 1}}},
                                              {"b", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", 2}}},
                                              {"expr", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", 1}}},
                                              {"x", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", 1}}},
                                              {"value", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", 1}}},
                                              {"left", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", 1}}},
                                              {"right", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", 1}}}}}});
}

TEST(RenderFixture, LookupsMatrixKindsAndRefusalsAgree) {
  ensure_fixture_module();
  // The three ways get_function_template can answer: a template, an empty optional or an
  // exception.
  enum class Getter { Text, Nothing, Raises };
  struct Row {
    const char *function;
    LanguageEnum language;
    const char *kind;
    Getter getter;
    Kind outcome;
  };
  // A refused dialect raises in the lookup, while none and missing give an empty optional; all
  // three end as NotSupported when rendered. A placeholder does return template text, so
  // has_value() alone does not mean that the function renders as SQL.
  const Row rows[] = {
      {"FIXTURE_GENERIC", LanguageEnum::TRINO, "generic", Getter::Text, Kind::Sql},
      {"FIXTURE_GENERIC", LanguageEnum::DATAFUSION, "generic", Getter::Text, Kind::Sql},
      {"FIXTURE_DIALECTS", LanguageEnum::TRINO, "generic", Getter::Text, Kind::Sql},
      {"FIXTURE_DIALECTS", LanguageEnum::DUCKDB, "own", Getter::Text, Kind::Sql},
      {"FIXTURE_DIALECTS", LanguageEnum::BIGQUERY, "NOT_SUPPORTED", Getter::Raises, Kind::NotSupported},
      {"FIXTURE_DIALECTS", LanguageEnum::DATAFUSION, "none", Getter::Nothing, Kind::NotSupported},
      {"FIXTURE_PARTIAL", LanguageEnum::DUCKDB, "own", Getter::Text, Kind::Sql},
      {"FIXTURE_PARTIAL", LanguageEnum::TRINO, "missing", Getter::Nothing, Kind::NotSupported},
      {"FIXTURE_PARTIAL", LanguageEnum::BIGQUERY, "missing", Getter::Nothing, Kind::NotSupported},
      {"FIXTURE_PLACEHOLDER", LanguageEnum::DUCKDB, "own", Getter::Text, Kind::Sql},
      {"FIXTURE_PLACEHOLDER", LanguageEnum::TRINO, "placeholder", Getter::Text, Kind::Placeholder},
      {"FIXTURE_PAIR_FN", LanguageEnum::TRINO, "own", Getter::Text, Kind::Sql},
      {"FIXTURE_PAIR_FN", LanguageEnum::BIGQUERY, "generic", Getter::Text, Kind::Sql},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(std::string(r.function) + " " + std::string(shared::enum_name(r.language)));
    EXPECT_EQ(template_kind(*dm::get_function_config(r.function), r.language), r.kind);
    switch (r.getter) {
      case Getter::Text: EXPECT_TRUE(dm::get_function_template(r.function, r.language).has_value()); break;
      case Getter::Nothing: EXPECT_FALSE(dm::get_function_template(r.function, r.language).has_value()); break;
      // Only UserException is caught, so another exception type escapes and fails the test.
      case Getter::Raises:
        try {
          dm::get_function_template(r.function, r.language);
          ADD_FAILURE() << "no refusal";
        } catch (const shared::UserException &e) {
          EXPECT_EQ(e.code(), "FUNCTION-NOT-SUPPORTED-IN-DIALECT");
          EXPECT_EQ(e.message(), "Function " + std::string(r.function) + " is not supported in " +
                                     std::string(shared::enum_name(r.language)));
        }
        break;
    }
    // Unlike the lookup, render reports an unsupported dialect as an outcome instead of throwing,
    // so code and message can be printed on a mismatch.
    RenderOutcome o = one_argument_case(r.function).render(r.language);
    EXPECT_EQ(o.kind, r.outcome) << o.code << " " << o.message;
  }
  // The alias reaches the same record.
  EXPECT_EQ(dm::get_function_config(kFixtureAlias)->name, "FIXTURE_GENERIC");
}

TEST(RenderFixture, CasesRenderAsTheirGoldens) {
  ensure_fixture_module();
  auto differences = check_golden_renders(examples_dir() + "/testing/cases.json", examples_dir() + "/testing/golden.json");
  for (const auto &d : differences) ADD_FAILURE() << d;
}

TEST(RenderFixture, GoldenCheckCatchesDrift) {
  ensure_fixture_module();
  const std::string dir = ::testing::TempDir();
  // Both files live in the temporary directory, so the drift rows never write to the real goldens.
  const std::string cases = dir + "/drift_cases.json", golden = dir + "/drift_golden.json";
  // Its golden is borrowed from generic_integers, so this case has to render exactly as that one
  // does. Changing that case in cases.json means changing this one too, or the fresh row fails.
  std::ofstream(cases) << R"({"cases": [{"id": "one", "function": "FIXTURE_GENERIC", "args": {
      "a": {"kind": "literal", "type": "BIGINT", "value": 1}, "b": {"kind": "literal", "type": "BIGINT", "value": 2}}}]})";
  // Parses the golden again for each row, so one row's change cannot leak into the next. The list
  // with one name and value pair becomes a JSON object keyed by one.
  auto fresh = [&] {
    std::ifstream in(examples_dir() + "/testing/golden.json");
    auto all = nlohmann::ordered_json::parse(in);
    return nlohmann::ordered_json{{"one", all["generic_integers"]}};
  };
  struct Row {
    const char *what;
    std::function<void(nlohmann::ordered_json &)> change;
    const char *starts;  // nullptr: no difference
  };
  // Each change must give exactly one difference. SQL and template are both part of the golden:
  // altering only the TRINO template is reported even though its SQL still matches.
  const Row rows[] = {
      {"fresh", [](auto &) {}, nullptr},
      {"a changed render", [](auto &g) { g["one"]["DUCKDB"]["sql"] = "(1 +  2)"; }, "one DUCKDB: rendered"},
      {"a changed template", [](auto &g) { g["one"]["TRINO"]["template"] = "x"; }, "one TRINO: rendered"},
      {"a golden without its case", [](auto &g) { g["two"] = g["one"]; }, "two: golden without a case"},
      {"a case without its golden", [](auto &g) { g.erase("one"); }, "one: no golden"},
  };
  for (const auto &r : rows) {
    auto g = fresh();
    r.change(g);
    // The temporary stream closes here, so the check reads the complete file.
    std::ofstream(golden) << g.dump(2);
    auto differences = check_golden_renders(cases, golden);
    if (!r.starts) {
      // The text after the macro is evaluated only when the expectation fails, so front() is not
      // called on an empty list.
      EXPECT_TRUE(differences.empty()) << r.what << ": " << differences.front();
      continue;
    }
    // Stops the test before differences[0] is read from an empty list.
    ASSERT_EQ(differences.size(), 1u) << r.what;
    EXPECT_TRUE(differences[0].starts_with(r.starts)) << differences[0];
  }
  std::remove(golden.c_str());
  // A missing golden file is reported as one difference, not thrown. The cases file has to stay
  // until after this call.
  EXPECT_EQ(check_golden_renders(cases, golden).size(), 1u);  // the golden file is missing
  std::remove(cases.c_str());
}

TEST(RenderFixture, CasesGiveTheirExpectedValuesOnDuckDB) {
  ensure_fixture_module();
  for (const auto &c : load_fixture_cases(examples_dir() + "/testing/cases.json")) {
    // Each case in this file must carry an expected value; one without it ends the test instead of
    // being skipped.
    ASSERT_TRUE(c.expected()) << c.id();
    // An empty result means agreement. The message dereferences it only on failure, when it holds
    // text.
    auto difference = c.check_on_duckdb();
    EXPECT_FALSE(difference) << c.id() << ": " << *difference;
  }
}

TEST(RenderFixture, DuckDBCheckReportsMismatchesAndRefusals) {
  ensure_fixture_module();
  // Fixes a at 1 and varies b and the expected text. That text is SQL which DuckDB evaluates, not
  // a plain value: NULL comes back as None, and an unknown column name is an error.
  auto generic = [](nlohmann::json b, const char *expected) {
    return FixtureCase(nlohmann::json{{"id", "probe"},
                                      {"function", "FIXTURE_GENERIC"},
                                      {"args", {{"a", {{"kind", "literal"}, {"type", "BIGINT"}, {"value", 1}}}, {"b", b}}},
                                      {"expected", expected}});
  };
  auto two = nlohmann::json{{"kind", "literal"}, {"type", "BIGINT"}, {"value", 2}};
  auto text = nlohmann::json{{"kind", "literal"}, {"type", "VARCHAR"}, {"value", "x"}};
  struct Row {
    FixtureCase c;
    const char *starts;
  };
  // The first two rows compute 1 + 2 = 3 and differ from what is expected. The other two make
  // DuckDB fail, once on adding x to a number and once on the expected value. Both kinds come back
  // as text, not as exceptions.
  Row rows[] = {
      {generic(two, "4"), "row 0: [0]: 3 against 4"},
      {generic(two, "NULL"), "row 0: [0]: 3 against None"},
      {generic(text, "1"), "DuckDB refused the render"},
      {generic(two, "no_such_column"), "DuckDB refused the expected value"},
  };
  for (const auto &r : rows) {
    auto d = r.c.check_on_duckdb();
    ASSERT_TRUE(d) << r.starts;
    // Only the start is compared, because DuckDB's own wording may follow it.
    EXPECT_TRUE(d->starts_with(r.starts)) << *d;
  }
}

TEST(RenderFixture, ContextRefusesWhatTheWriterRefuses) {
  ensure_fixture_module();
  auto row = nlohmann::json{{"kind", "row"}, {"type", "ROW<a BIGINT>"},
                            {"elements", {{{"kind", "literal"}, {"type", "BIGINT"}, {"value", 1}}}}};
  // Built outside the try block: a row argument is accepted when the case is made and refused only
  // when it is rendered.
  FixtureCase with_row(nlohmann::json{{"id", "row_argument"},
                                      {"function", "FIXTURE_GENERIC"},
                                      {"args", {{"a", row}, {"b", row}}}});
  // This refusal is thrown, not returned as a RenderOutcome as an unsupported dialect would be, so
  // callers of render must expect both.
  try {
    with_row.render(LanguageEnum::DUCKDB);
    ADD_FAILURE() << "a row rendered";
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "JEXPR-SHOULD-NOT-BE-ROW");
  }
  // A case with no args at all can also be built; rendering fails at the first parameter the
  // template asks for, here a.
  FixtureCase missing_param(nlohmann::json{{"id", "missing_param"}, {"function", "FIXTURE_GENERIC"}});
  try {
    missing_param.render(LanguageEnum::DUCKDB);
    ADD_FAILURE() << "a missing parameter rendered";
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "PARAM-NOT-FOUND");
    EXPECT_TRUE(e.message().starts_with("get_feature_param: param_name='a'")) << e.message();
  }
  // An unknown argument kind, in contrast, is refused by the constructor itself, before anything
  // is rendered.
  EXPECT_THROW(FixtureCase(nlohmann::json{{"id", "bad"}, {"function", "F"}, {"args", {{"a", {{"kind", "lambda"}}}}}}),
               std::invalid_argument);
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
