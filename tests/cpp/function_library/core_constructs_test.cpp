// The core construct records as the rest of the engine reads them: the
// computed signature tables, the railroad text, the texts shared across
// dialects, the refusals, and QUERYPLAN rendering the Trino text.
#include <gtest/gtest.h>

#include <filesystem>

#include "components/translator/functions/testing/render_fixture.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"

namespace tarnwick::translator::functions::testing {
namespace {

namespace dm = tarnwick::datamodel;
namespace fs = std::filesystem;
using shared::DataTypeEnum;
using shared::LanguageEnum;

const fs::path kCases = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "tests" / "function_examples" / "cases";

class CoreConstructs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }
  static dm::FunctionConfigPtr fn(const char *name) {
    auto f = dm::get_global_function_registry().get_function(name);
    if (!f) throw std::runtime_error(std::string(name) + " is not registered");
    return f;
  }
  static const FixtureCase &find_case(const std::vector<FixtureCase> &cases, const std::string &id) {
    for (const auto &c : cases)
      if (c.id() == id) return c;
    throw std::runtime_error("no case " + id);
  }
};

TEST_F(CoreConstructs, ComputedSignatureTables) {
  using D = DataTypeEnum;
  EXPECT_EQ(fn("INPUT_PARAMETER")->signatures,
            (std::vector<dm::Signature>{{D::BIGINT, D::BIGINT}, {D::BIGINT, D::DOUBLE}, {D::BIGINT, D::DECIMAL},
                                        {D::BIGINT, D::VARCHAR}, {D::BIGINT, D::BOOLEAN}, {D::BIGINT, D::DATE},
                                        {D::BIGINT, D::JSON}, {D::BIGINT, D::ROW}}));
  EXPECT_EQ(fn("KEYSET")->signatures,
            (std::vector<dm::Signature>{{D::VARCHAR, D::ENTITY, D::VARCHAR, D::ARRAYVARCHAR, D::TABLE},
                                        {D::VARCHAR, D::ENTITY, D::VARCHAR, D::EMPTY, D::TABLE}}));
  EXPECT_EQ(fn("TRANSFORM")->signatures.size(), 8u);
  EXPECT_EQ(fn("TRANSFORM_C")->signatures, fn("TRANSFORM_U")->signatures);
  EXPECT_EQ(fn("UNNEST")->signatures, (std::vector<dm::Signature>{{D::ARRAYROW, D::ROW}}));
}

TEST_F(CoreConstructs, MergeRailroadText) {
  auto op = dm::get_global_function_registry().operators().find("MERGE_OP");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ((*op)->doc->railroad_diagram.value_or(""),
            "\nDiagram(\n  Sequence(\n    Terminal(\"MERGE\"),\n    Terminal(\"(\"),\n    NonTerminal(\"row\"),\n"
            "    Terminal(\",\"),\n    OneOrMore(NonTerminal(\"row\"), Terminal(\",\")),\n    Terminal(\")\"),\n  )\n)");
}

TEST_F(CoreConstructs, CastTextsAreFilledOnce) {
  // The stored texts double their % marks; the records hold single ones and
  // no slot is left unfilled.
  for (const char *name : {"CAST", "CAST_PG", "UNSAFE_CAST", "TRY_CAST"})
    for (const auto &[language, entry] : fn(name)->templates) {
      EXPECT_EQ(entry.text.find("%%"), std::string::npos) << name;
      EXPECT_EQ(entry.text.find("%("), std::string::npos) << name;
    }
  EXPECT_EQ(fn("CAST")->templates, fn("CAST_PG")->templates);
  EXPECT_EQ(dm::get_function_template_text("EXTRACT", LanguageEnum::DUCKDB),
            dm::get_function_template_text("EXTRACT", LanguageEnum::BIGQUERY));
  EXPECT_EQ(dm::get_function_template_text("EXTRACT", LanguageEnum::DUCKDB),
            dm::get_function_template_text("EXTRACT", LanguageEnum::TRINO));
}

TEST_F(CoreConstructs, QueryPlanRendersTheTrinoText) {
  auto cases = load_fixture_cases((kCases / "sql_conversion.json").string());
  for (const char *id : {"one_field_of_a_row", "two_fields_of_a_row", "one_field_of_an_array_of_rows",
                         "two_fields_of_an_array_of_rows", "key_of_a_unique_index"}) {
    const FixtureCase &c = find_case(cases, id);
    RenderOutcome plan = c.render(LanguageEnum::QUERYPLAN), trino = c.render(LanguageEnum::TRINO);
    ASSERT_EQ(plan.kind, RenderOutcome::Kind::Sql) << id << " " << plan.code << " " << plan.message;
    EXPECT_EQ(plan.sql, trino.sql) << id;
  }
}

TEST_F(CoreConstructs, Refusals) {
  struct Row {
    const char *file, *id;
    LanguageEnum language;
    RenderOutcome::Kind kind;
    const char *code;
  };
  using K = RenderOutcome::Kind;
  const Row rows[] = {
      {"corvex_row.json", "unnest_is_refused", LanguageEnum::DUCKDB, K::Placeholder, "EARLY-SQL-EVALUATION-FAILURE"},
      {"corvex_row.json", "transform_c_embeds_the_recorded_sql", LanguageEnum::DATAFUSION, K::NotSupported,
       "FUNCTION-NOT-SUPPORTED-IN-DIALECT"},
      {"corvex_row.json", "transform_l_has_no_sql", LanguageEnum::TRINO, K::NotSupported, "FUNCTION-NOT-SUPPORTED-IN-DIALECT"},
      {"corvex_row.json", "transform_has_no_sql", LanguageEnum::DUCKDB, K::NoTemplate, "JEXPR-CANNOT-FIND-TEMPLATE"},
      {"corvex_array.json", "multi_index_keeps_every_position", LanguageEnum::BIGQUERY, K::NotSupported,
       "FUNCTION-NOT-SUPPORTED-IN-DIALECT"},
      {"corvex_array.json", "unique_index_keeps_the_last_position", LanguageEnum::BIGQUERY, K::NotSupported,
       "FUNCTION-NOT-SUPPORTED-IN-DIALECT"},
      {"sql_conversion.json", "refuses_a_scalar_base", LanguageEnum::DUCKDB, K::UserError, "EXTRACT-BASE-NOT-SUPPORTED"},
      {"sql_conversion.json", "refuses_several_fields_of_a_scalar_base", LanguageEnum::TRINO, K::UserError,
       "EXTRACT-BASE-NOT-SUPPORTED"},
      {"sql_conversion.json", "key_of_a_unique_index", LanguageEnum::BIGQUERY, K::UserError, "EXTRACT-BASE-NOT-SUPPORTED"},
  };
  for (const auto &r : rows) {
    auto cases = load_fixture_cases((kCases / r.file).string());
    RenderOutcome o = find_case(cases, r.id).render(r.language);
    EXPECT_EQ(o.kind, r.kind) << r.id;
    EXPECT_EQ(o.code, r.code) << r.id;
  }
  // The refusal of an unhandled base names its type.
  auto cases = load_fixture_cases((kCases / "sql_conversion.json").string());
  EXPECT_NE(find_case(cases, "refuses_a_scalar_base").render(LanguageEnum::DUCKDB).message.find("BIGINT"), std::string::npos);
}

TEST_F(CoreConstructs, TransformCEmbedsTheRecordedSqlUnchanged) {
  auto cases = load_fixture_cases((kCases / "corvex_row.json").string());
  const FixtureCase &c = find_case(cases, "transform_c_embeds_the_recorded_sql");
  for (LanguageEnum language : {LanguageEnum::DUCKDB, LanguageEnum::TRINO}) {
    RenderOutcome o = c.render(language);
    ASSERT_EQ(o.kind, RenderOutcome::Kind::Sql);
    EXPECT_NE(o.sql.find("'NO LIMIT' AS \"LIMIT_AMT\" FROM t\nLIMIT 10"), std::string::npos) << o.sql;
    EXPECT_EQ(o.sql.find("--"), std::string::npos) << o.sql;
  }
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
