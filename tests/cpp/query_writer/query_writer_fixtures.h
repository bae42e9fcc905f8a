// Small feature sets for the query writer tests, planned by the real layer
// planner and typed by hand: a binding query with names that hold ".",
// "/", ":", "@" and "#", a test registry of aggregates, and a DuckDB
// connection to run what the writer gives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../common/feature_fixtures.h"
#include "../translator_query/query_fixtures.h"
#include "components/orchestrator/services.h"
#include "components/translator/core/planning.h"
#include "components/translator/query/create_query.h"
#include "components/translator/functions/library.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type.h"
#include "db/duckdb_connection.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"
#include "shared/output_data.h"

namespace tw_test {

namespace q = tarnwick::translator::query;
using L = sh::LanguageEnum;

// Fixture names: every character a feature name may hold besides letters.
inline const std::string K = "k.a/b";
inline const std::string V = "v:@#";

inline dm::ExprPtr feature_lit(const std::string &name) { return dm::Expression::Literal(sh::Value(name), sh::DataTypeEnum::FEATURE); }
inline dm::ExprPtr query_lit(const std::string &sql) { return dm::Expression::Literal(sh::Value(sql), sh::DataTypeEnum::QUERY); }
inline dm::ExprPtr keyword(const std::string &word) { return query_lit(word); }

inline dm::FeaturePtr column_of(const std::string &table, const std::string &name, const std::string &type) {
  return feature(name, "EXTRACT_FROM_TABLE",
                 {{"table", id(table)}, {"feature", feature_lit(name)}, {"type", dm::Expression::LiteralType(dm::scalar(type))},
                  {"source", empty()}},
                 dm::scalar(type));
}

// The bound rows: (k, v) = (1, 10), (2, 20), (3, NULL), (4, 40).
inline const char *kRowsSql = "SELECT * FROM (VALUES (1, 10), (2, 20), (3, NULL), (4, 40)) AS t(\"k.a/b\", \"v:@#\")";

inline dm::FeaturePtr bind_rows(const std::string &name = "bind") {
  return feature(name, "BIND_SQL", {{"query", query_lit(kRowsSql)}, {"features", arr({id(K), id(V)})}});
}

// The aggregates of the test registry, one template for every dialect, for
// programs that do not load the function library.
struct TestAggregates {
  TemplatedFunctions fns;
  TestAggregates() {
    const auto cat = sh::FunctionCategoryEnum::GROUP_BY__NUMERIC;
    for (auto [name, sql] : std::vector<std::pair<const char *, const char *>>{
             {"AGG_SUM", "SUM({{ jexpr(p('expr')) }})"},
             {"AGG_AVG", "AVG({{ jexpr(p('expr')) }})"},
             {"AGG_COUNT", "COUNT({{ jexpr(p('expr')) }})"}})
      if (!dm::get_global_function_registry().is_function_registered_or_alias(name)) fns.add(name, {{sh::LanguageEnum::SQL, dm::TemplateEntry::Text(sql)}}, cat);
  }
};

inline dm::FeaturePtr aggregate(const std::string &name, const std::string &function, const std::string &expr,
                                std::vector<std::string> group_by, const std::string &type) {
  std::vector<dm::ExprPtr> keys;
  for (const auto &g : group_by) keys.push_back(id(g));
  return feature(name, function, {{"expr", id(expr)}, {"where", empty()}, {"group_by", arr(keys)}}, dm::scalar(type));
}

// A SELECT record.
struct Select {
  std::vector<std::string> select;
  std::string where;
  std::vector<std::string> order_by;
  std::vector<std::string> directions;
  std::vector<std::string> nulls;
  std::optional<int64_t> limit, offset;
  std::string having;

  std::shared_ptr<dm::QueryAttributes> build() const {
    auto qa = dm::QueryAttributes::create();
    std::vector<dm::ExprPtr> sel, ob, dirs, nl;
    for (const auto &s : select) sel.push_back(id(s));
    for (const auto &s : order_by) ob.push_back(id(s));
    for (const auto &s : directions) dirs.push_back(s.empty() ? empty() : keyword(s));
    for (const auto &s : nulls) nl.push_back(s.empty() ? empty() : keyword(s));
    // One (possibly empty) direction and placement per key, as the parser gives them.
    while (dirs.size() < ob.size()) dirs.push_back(empty());
    while (nl.size() < ob.size()) nl.push_back(empty());
    qa->select = arr(sel);
    if (!where.empty()) qa->where = id(where);
    if (!having.empty()) qa->having = id(having);
    qa->order_by = arr(ob);
    qa->order_by_asc_desc = arr(dirs);
    qa->order_by_nulls = arr(nl);
    if (limit) qa->limit = lit(*limit);
    if (offset) qa->offset = lit(*offset);
    return qa;
  }
};

inline std::shared_ptr<dm::LocalFeatures> query_set(const std::vector<dm::FeaturePtr> &features,
                                                    const std::vector<std::string> &final_nodes,
                                                    std::vector<std::string> options = {},
                                                    std::vector<std::string> intermediary = {}) {
  auto lf = local_set(features);
  lf->set_final_nodes(final_nodes);
  lf->intermediary_nodes = std::move(intermediary);
  lf->set_options(std::move(options));
  return lf;
}

// Replaces one planning operation of the hub for the scope's life; the
// planner's own operations are bound again afterwards.
struct PlanningOperationOverride {
  std::string operation;
  PlanningOperationOverride(std::string op, dm::LocalFeaturesOperation fn) : operation(std::move(op)) {
    dm::register_local_features_operation(operation, std::move(fn));
  }
  ~PlanningOperationOverride() { tarnwick::translator::register_layer_planning_component(); }
};

struct WriterSuite : ::testing::Test {
  static void SetUpTestSuite() {
    dm::load_function_library();
    tarnwick::orchestrator::register_engine_components();
  }
  void SetUp() override { sh::reset_context_vars(); }
  StoreInRequest store;
  TestAggregates aggregates;
  // The sets are typed by hand: inference does nothing here.
  RecordingOperation inference{"infer_attributes"};
};

// Rows of a statement on a locked-down connection, each row as its values'
// text joined with " | ".
inline std::vector<std::string> run_duckdb(const std::string &sql) {
  tarnwick::db::ConnectionOptions o;
  o.locked_down = true;
  tarnwick::db::Connection c(o);
  auto r = c.query(sql);
  std::vector<std::string> rows;
  for (const auto &row : r.rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) line += (i ? " | " : "") + (row[i].is_null() ? std::string("NULL") : sh::to_json(row[i], sh::JsonStyle::Compact));
    rows.push_back(line);
  }
  return rows;
}

}  // namespace tw_test

namespace tw_test {

// The names reported into the output record, in order ("ns.name" entries
// of its numbering, namespace dropped).
inline std::vector<std::string> reported_names() {
  std::vector<std::string> out;
  sh::Value record = sh::get_output_data();
  if (!record.is_map()) return out;
  const sh::Value *meta = record.as_map().find("metadata");
  if (!meta || !meta->is_map()) return out;
  const sh::Value *numbering = meta->as_map().find("numbering");
  if (!numbering || !numbering->is_list()) return out;
  for (const auto &n : numbering->as_list()) {
    std::string s = n.as_string();
    if (s.find("ast_layering_audit") != std::string::npos) continue;
    out.push_back(s.substr(s.find('.') + 1));
  }
  return out;
}

// bind -> k, v (layer 1) -> s = v + 1, w = v > 10 (layer 2).
inline std::shared_ptr<dm::LocalFeatures> simple_set(std::vector<std::string> options = {}) {
  return query_set({bind_rows(), column_of("bind", K, "BIGINT"), column_of("bind", V, "BIGINT"),
                    feature("s", "ADD", {{"expr1", id(V)}, {"expr2", lit(1)}}, dm::scalar("BIGINT")),
                    feature("w", "GREATER_THAN", {{"expr1", id(V)}, {"expr2", lit(10)}, {"digits", empty()}},
                            dm::scalar("BOOLEAN"))},
                   {K, "s", "w"}, std::move(options));
}

}  // namespace tw_test
