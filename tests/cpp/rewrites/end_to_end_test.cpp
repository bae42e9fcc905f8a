// The graph rewrites on real queries: Corvex text parsed, extracted, taken
// through the request's base chain and typing, translated by the pipeline
// with the real writers, and the SQL run on DuckDB. The statement action is
// not involved: the test names the selected features itself.
#include <gtest/gtest.h>

#include "components/orchestrator/dispatcher.h"
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/antlr/entry.h"
#include "components/translator/core/planning.h"
#include "components/translator/fetch.h"
#include "components/translator/inference/driver.h"
#include "components/translator/rewrites/register.h"
#include "components/translator/functions/library.h"
#include "datamodel/misc/models.h"
#include "db/duckdb_connection.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"

namespace {

namespace dm = tarnwick::datamodel;
namespace sh = tarnwick::shared;
namespace orch = tarnwick::orchestrator;
using Names = std::vector<std::string>;

// Rewrites of other components that these queries do not need.
const Names kPassThrough = {"rewrite_eval_const", "rewrite_prepared_statements", "rewrite_macros", "rewrite_udfs",
                            "rewrite_variants"};

struct EndToEnd : ::testing::Test {
  std::vector<dm::LocalFeaturesOperation> previous;
  orch::ServicesOverride services;
  int nested = 0;

  void SetUp() override {
    dm::load_function_library();
    orch::register_engine_components();
    // Other tests of this program stand in for some hub operations.
    tarnwick::translator::rewrites::register_feature_rewrites_component();
    tarnwick::translator::inference::register_type_inference_component();
    tarnwick::translator::register_layer_planning_component();
    for (const auto &op : kPassThrough) {
      previous.push_back(dm::registered_local_features_operation(op));
      if (!previous.back())
        dm::register_local_features_operation(op, [](dm::LocalFeatures &, const sh::CallArgs &) { return sh::Value(); });
    }
    // Counts the nested translations of BIND_VALUES members.
    auto real = services->fetch_sql_query;
    services->fetch_sql_query.bind([this, real](const std::shared_ptr<dm::QueryAttributes> &q,
                                                const dm::LocalFeaturesPtr &lf, sh::LanguageEnum language,
                                                const std::string &reference) {
      ++nested;
      return real(q, lf, language, reference);
    });
    sh::reset_context_vars();
    sh::set_user_context(sh::Value(sh::Bravik::local()));
  }
  void TearDown() override {
    for (size_t i = 0; i < kPassThrough.size(); ++i)
      if (!previous[i]) dm::unregister_local_features_operation(kPassThrough[i]);
    sh::reset_context_vars();
    sh::set_user_context(sh::Value());
  }

  // The SQL of `text` selecting `select`, as the pipeline writes it.
  std::string translate(const std::string &text, const Names &select) {
    auto parsed = tarnwick::parser::selvane::parse_actions(text, {});
    const auto &actions = parsed.unwrap();
    auto details = tarnwick::translator::antlr::get_feature_details_from_antlr_actions(actions, sh::Value::map(), false);
    auto base = details.local_features->clone();
    base->set_language(sh::LanguageEnum::DUCKDB);
    base->set_final_nodes(base->keys());
    base->load_features(base->final_nodes);
    base->load_unnamed_features();
    for (const auto &step : orch::base_rewrite_chain()) step.run(*base);
    base->compute_local_features_base(sh::LanguageEnum::DUCKDB);
    auto q = dm::QueryAttributes::create();
    q->select = dm::Expression::IdentifierList(select);
    return tarnwick::translator::fetch_sql_query(q, base->clone(), std::nullopt, sh::LanguageEnum::DUCKDB, std::nullopt,
                                                 false, "e2e")
        .query;
  }

  // Rows of the query, ordered, each as its values joined with " | ".
  std::vector<std::string> rows(const std::string &text, const Names &select) {
    const std::string sql = translate(text, select);
    tarnwick::db::ConnectionOptions o;
    o.locked_down = true;
    tarnwick::db::Connection c(o);
    auto r = c.query("SELECT * FROM (" + sql + ") ORDER BY ALL");
    std::vector<std::string> out;
    for (const auto &row : r.rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i)
        line += (i ? " | " : "") + (row[i].is_null() ? std::string("NULL") : sh::to_json(row[i], sh::JsonStyle::Compact));
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(EndToEnd, TwoAggregatesSharingAGroupBy) {
  const std::string text =
      "SELECT G := INPUT(BIGINT), X := INPUT(BIGINT), S := SUM(X) GROUP BY G, C := COUNT(X) GROUP BY G "
      "FOR (G, X) := BIND_VALUES(ARRAY[ROW(1, 10), ROW(1, 20), ROW(2, 5)])";
  std::string sql;
  try {
    sql = translate(text, {"G", "S", "C"});
  } catch (const sh::CodedException &e) {
    FAIL() << e.what();
  }
  EXPECT_NE(sql.find("AGGREGATE_"), std::string::npos) << sql;
  EXPECT_EQ(rows(text, {"G", "S", "C"}), (Names{"1 | 30 | 2", "2 | 5 | 1"})) << sql;
}

TEST_F(EndToEnd, AnExtendAndARelatedOverOneOrder) {
  // A customer's score is computed from the customer's key; an order reaches
  // it through the customer it names, once by RELATED and once by EXTEND.
  const std::string text =
      "SELECT ORDER_CUSTOMER := INPUT(BIGINT), CUSTOMER_ID := INPUT(BIGINT), SCORE := CUSTOMER_ID * 10, "
      "R := RELATED(SCORE VIA ORDER_CUSTOMER), ORDER_ROW := ROW(ORDER_CUSTOMER AS c), "
      "E := EXTEND(ORDER_ROW WITH SCORE AS s VIA c BIND TO CUSTOMER_ID) "
      "FOR ORDER_CUSTOMER := BIND_VALUES(ARRAY[1, 2])";
  std::string sql;
  try {
    sql = translate(text, {"ORDER_CUSTOMER", "R", "E"});
  } catch (const sh::CodedException &e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(rows(text, {"ORDER_CUSTOMER", "R", "E"}), (Names{"1 | 10 | {\"c\": 1, \"s\": 10}", "2 | 20 | {\"c\": 2, \"s\": 20}"}))
      << sql;
}

TEST_F(EndToEnd, TwoBindValueBindingsAndAnInlineSourceFormOneTable) {
  const std::string text =
      "SELECT A := INPUT(BIGINT), B := INPUT(BIGINT), TOTAL := A + B, "
      "NAME := INLINE_COLUMNS(name VARCHAR, id BIGINT BIND TO A FROM JSON([{\"id\": 1, \"name\": \"one\"}, "
      "{\"id\": 2, \"name\": \"two\"}])) "
      "FOR A := BIND_VALUE(2), B := BIND_VALUE(10)";
  std::string sql;
  try {
    sql = translate(text, {"A", "B", "TOTAL", "NAME"});
  } catch (const sh::CodedException &e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(nested, 2);  // one nested translation per BIND_VALUES member
  EXPECT_NE(sql.find("EXTERNAL_WITH_BINDINGS"), std::string::npos) << sql;
  EXPECT_EQ(rows(text, {"A", "B", "TOTAL", "NAME"}), (Names{"2 | 10 | 12 | {\"name\": \"two\", \"id\": 2}"})) << sql;
}

TEST_F(EndToEnd, ABindingOverAnotherBindingIsRefused) {
  try {
    // X's rows are the elements of ARR, which another binding provides.
    translate("SELECT X := INPUT(BIGINT), ARR := INPUT(ARRAY(BIGINT)) "
              "FOR ARR := BIND_VALUE(ARRAY[1, 2]), X := BIND_VALUES(ARR)",
              {"X"});
    ADD_FAILURE() << "expected an error";
  } catch (const sh::UserException &e) {
    EXPECT_EQ(e.code(), "BIND_VALUES-DEPENDS-ON-BINDING") << e.what();
    EXPECT_NE(e.message().find("depends on feature ARR, which is bound by"), std::string::npos) << e.message();
  }
  EXPECT_LE(nested, 1);
}

}  // namespace
