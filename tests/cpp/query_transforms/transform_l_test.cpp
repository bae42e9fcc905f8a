// TRANSFORM_L: the inner scope (inputs and fields, prepared), the
// classification of its selected fields, the refusals of the layer, and the
// layer itself over a canned nested query in the array forms of DuckDB and
// Trino (golden texts; DuckDB runs it), with zero and two carried features,
// on the last layer and on another.
#include "transforms_fixtures.h"

using namespace tw_test;

namespace {

const std::string LF = "l:1";

dm::FeaturePtr add(const std::string &name, const std::string &a, int64_t b = 1) {
  return feature(name, "ADD", {{"expr1", id(a)}, {"expr2", lit(b)}}, dm::scalar("BIGINT"));
}

dm::FeaturePtr input(const std::string &name, const std::string &type) {
  return feature(name, "INPUT_TRANSFORM_L", {{"type", dm::Expression::LiteralType(dm::scalar(type))}}, dm::scalar(type));
}

std::vector<dm::ExprPtr> feature_literals(const std::vector<dm::FeaturePtr> &fs) {
  std::vector<dm::ExprPtr> out;
  for (const auto &f : fs) out.push_back(dm::Expression::LiteralFeature(f));
  return out;
}

// A TRANSFORM_L over arr.x with the given fields and clauses.
dm::FeaturePtr transform_l(const std::vector<dm::FeaturePtr> &fields, const Names &select, const Names &aliases,
                           const Names &order_by = {}, const Names &directions = {}, const Names &nulls = {}) {
  std::vector<dm::ExprPtr> alias_items, dir_items, null_items;
  for (const auto &a : aliases) alias_items.push_back(a.empty() ? empty() : text(a));
  for (const auto &d : directions) dir_items.push_back(keyword(d));
  for (const auto &n : nulls) null_items.push_back(keyword(n));
  auto f = feature(LF, "TRANSFORM_L",
                   {{"from", id(ARR)}, {"raw_query", text("")}, {"by", empty()}, {"imports", arr({})},
                    {"fields", arr(feature_literals(fields))}, {"select", arr(ids(select))},
                    {"select_alias", arr(alias_items)}, {"where", empty()}, {"group_by", arr({})}, {"having", empty()},
                    {"order_by", arr(ids(order_by))}, {"order_by_asc_desc", arr(dir_items)},
                    {"order_by_nulls", arr(null_items)}, {"limit", empty()}, {"offset", empty()}});
  f->feature_type = dm::deserialize_type("ARRAY(ROW(f BIGINT))");
  return f;
}

struct TransformL : TransformSuite {};

TEST_F(TransformL, LocalFieldsAreTheInputsThenTheFieldsPrepared) {
  auto lf = array_set({transform_l({add("f", "a.1")}, {"f"}, {""})}, {LF});
  auto fields = qs::compute_local_fields_with_inferred_attributes_transform_l(LF, lf);
  EXPECT_EQ(fields->keys(), (Names{"a.1", "b:c", "f"}));
  EXPECT_EQ(fields->final_nodes, (Names{"a.1", "b:c", "f"}));
  EXPECT_EQ(fields->get("a.1")->function, "INPUT_TRANSFORM_L");
  EXPECT_TRUE(fields->get("b:c")->param("type")->get_value_type()->is_row());
  EXPECT_NE(fields->get("f"), lf->get(LF)->param("fields")->get_inner_exprs()[0]->get_value_feature());  // a copy

  lf->set(T, feature(T, "TRANSFORM_U", {{"from", id(ARR)}}));
  EXPECT_EQ(error_code_of([&] { qs::compute_local_fields_with_inferred_attributes_transform_l(T, lf); }),
            "FUNCTION-NOT-TRANSFORM-L");
  EXPECT_EQ(error_message_of([&] { qs::compute_local_fields_with_inferred_attributes_transform_l(T, lf); }),
            "Function for feature_final='t:u' should be TRANSFORM_L, not TRANSFORM_U.");
}

// Inputs A and B; F = A + 1; S = SUM(B); H = S + 1; G = A + 2.
TEST_F(TransformL, ExplicitFields) {
  auto a = input("A", "BIGINT"), b = input("B", "BIGINT");
  auto s = feature("S", "AGG_SUM", {{"expr", id("B")}, {"where", empty()}, {"group_by", arr({})}}, dm::scalar("BIGINT"));
  auto all = [&] { return std::vector<dm::FeaturePtr>{a, b, add("F", "A"), s, add("H", "S"), add("G", "A", 2)}; };
  struct Case {
    std::string name;
    Names select, aliases;
    std::vector<Names> expected;  // the five lists, in order; empty: no parameter
    std::function<void(std::vector<dm::FeaturePtr> &)> change = nullptr;
  };
  const std::vector<Case> cases = {
      {"alias", {"F", "B"}, {"G", ""}, {{}, {"G", "B"}, {"G", "B"}, {}, {}}},
      {"aggregate_and_over_it", {"S", "H"}, {"", ""}, {{}, {"S"}, {"S", "H"}, {"S"}, {"B"}}},
      {"empty_select", {}, {}, {}},
      // A filled `dependencies` field is what is read.
      {"recorded_dependencies", {"F", "S"}, {"", ""}, {{}, {"S"}, {"S", "F"}, {"S"}, {"A"}},
       [](std::vector<dm::FeaturePtr> &fs) {
         fs[2]->dependencies = dm::OrderedMap<int64_t>();
         fs[2]->dependencies->set("S", 0);
         fs[3]->dependencies = dm::OrderedMap<int64_t>();
         fs[3]->dependencies->set("A", 0);
       }},
  };
  const Names params = {"explicit_fields_for_select", "explicit_fields_for_where_and_groupby",
                        "explicit_fields_for_having_and_orderby", "fields_for_aggregates",
                        "fields_for_direct_dependencies_of_aggregates"};
  for (const auto &c : cases) {
    auto fs = all();
    for (auto &f : fs) f = f->deep_copy();
    if (c.change) c.change(fs);
    auto lf = array_set({transform_l(fs, c.select, c.aliases)}, {LF});
    const dm::ExprMap out = qs::compute_explicit_fields_transform_l(LF, lf);
    if (c.expected.empty()) {
      EXPECT_TRUE(out.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(out.keys(), params) << c.name;
    for (size_t i = 0; i < params.size(); ++i) {
      Names got;
      for (const auto &v : out.find(params[i])->get()->get_value().as_list()) got.push_back(v.as_string());
      EXPECT_EQ(got, c.expected[i]) << c.name << " " << params[i];
      EXPECT_TRUE(out.find(params[i])->get()->get_type()->is_array()) << params[i];
    }
  }
}

TEST_F(TransformL, LayerRefusals) {
  auto lf = array_set({transform_l({add("f", "a.1")}, {"f"}, {""})}, {LF});
  lf->set_language(L::DUCKDB);
  q::JinjaParams none{nullptr, {}, nullptr};
  auto call = [&](std::optional<Names> carried, std::optional<L> language) {
    return [&, carried, language] { qs::query_transform_l(LF, none, lf, carried, language); };
  };
  EXPECT_EQ(error_code_of(call(std::nullopt, std::nullopt)), "LANGUAGE-NOT-SET");
  EXPECT_EQ(error_message_of(call(std::nullopt, std::nullopt)), "language should not be None.");
  EXPECT_EQ(error_code_of(call(std::nullopt, L::DUCKDB)), "FEATURES-NON-AFFECTED-NOT-SET");
  EXPECT_EQ(error_message_of(call(std::nullopt, L::DUCKDB)), "features_non_affected should not be None.");

  lf->set(LF, transform_l({add("f", "a.1")}, {}, {}));
  EXPECT_EQ(error_code_of(call(Names{}, L::DUCKDB)), "TRANSFORM-L-SELECT-EMPTY");
  EXPECT_EQ(error_message_of(call(Names{}, L::DUCKDB)), "The TRANSFORM_L function requires at least one field to be selected.");

  lf->set(LF, transform_l({add("f", "a.1"), add("g", "a.1")}, {"f"}, {""}, {"f", "g"}, {"DESC"}, {"LAST"}));
  EXPECT_EQ(error_code_of(call(Names{}, L::DUCKDB)), "ORDER-BY-AND-ORDER-BY-ASC-DESC-MISMATCH");
  EXPECT_EQ(error_message_of(call(Names{}, L::DUCKDB)),
            "The number of elements in order_by and order_by_asc_desc should be the same.");
}

// The hub operations of the pipeline that no component of this program
// provides answer with nothing (the agg-transform rewrite with the final
// nodes) for the scope's life.
struct PipelineStubs {
  Names added;
  PipelineStubs() {
    for (const char *op : {"rewrite_eval_const", "rewrite_element_at_key_or_keys", "rewrite_external_table",
                           "rewrite_bind_columns", "rewrite_function_external", "rewrite_related",
                           "rewrite_prepared_statements", "rewrite_macros", "rewrite_udfs", "rewrite_variants",
                           "rewrite_features_agg_full_table", "rewrite_features_agg_transform", "rewrite_features_extend",
                           "rewrite_features_transform_u", "rewrite_features_array_merge_join",
                           "rewrite_features_tables", "refresh", "audit"}) {
      if (dm::registered_local_features_operation(op)) continue;
      dm::register_local_features_operation(op, [op = std::string(op)](dm::LocalFeatures &lf, const sh::CallArgs &) {
        if (op != "rewrite_features_agg_transform") return sh::Value();
        sh::ValueList names;
        for (const auto &n : lf.final_nodes) names.emplace_back(n);
        return sh::Value(std::move(names));
      });
      added.push_back(op);
    }
  }
  ~PipelineStubs() {
    for (const auto &op : added) dm::unregister_local_features_operation(op);
  }
};

struct NestedWrite {
  L language;
  Names carried, options;
  std::optional<std::string> reference;
  Names set_names;
};

TEST_F(TransformL, LayerPerDialect) {
  PipelineStubs stubs;
  TemplatedFunctions len;
  len.add_sql("LEN_OF", "len({{ jexpr(p('expr')) }})");
  struct Case {
    std::string name;
    Names final_nodes;
    std::vector<std::string> duckdb_rows;
  };
  const std::vector<Case> cases = {
      {"carried0_last", {LF}, {R"("[{'f': 2}, {'f': 3}, {'f': 4}, {'f': 5}, {'f': NULL}]")", R"("[]")", "NULL"}},
      {"carried2_last", {K, V, LF}, {R"(1 | 7 | "[{'f': 2}, {'f': 3}, {'f': 4}, {'f': 5}, {'f': NULL}]")", R"(2 | 8 | "[]")", "3 | 9 | NULL"}},
      {"carried2_inner", {K, V, LF, "n"}, {R"(1 | 7 | "[{'f': 2}, {'f': 3}, {'f': 4}, {'f': 5}, {'f': NULL}]")", R"(2 | 8 | "[]")", "3 | 9 | NULL"}},
  };
  for (const auto &c : cases) {
    for (L language : {L::DUCKDB, L::TRINO}) {
      sh::reset_context_vars();
      std::vector<NestedWrite> writes;
      orch::ServicesOverride over;
      over->create_query.bind([&](const dm::QueryAttributes &, const dm::LocalFeaturesPtr &set, const Names &carried,
                                  L l, const Names &options, bool, const std::optional<std::string> &reference) {
        writes.push_back({l, carried, options, reference, set->keys()});
        std::string sql = "SELECT ";
        for (const auto &n : carried) sql += wi(l, n) + ", ";
        sql += l == L::DUCKDB ? "list_transform(intermediary_array, x -> {'f': struct_extract(x, 'a.1') + 1})"
                              : "TRANSFORM(intermediary_array, x -> CAST(ROW(x.\"a.1\" + 1) AS ROW(f BIGINT)))";
        return sql + " AS feature_transformed\nFROM source_transform";
      });
      auto n = feature("n", "LEN_OF", {{"expr", id(LF)}}, dm::scalar("BIGINT"));
      auto lf = array_set({transform_l({add("f", "a.1")}, {"f"}, {""}), n}, c.final_nodes, {}, language);
      lf->set_language(language);
      Select select;
      select.select = c.final_nodes;
      const std::string sql = q::create_query(select.build().get(), lf, {}, language, {}, false, "ref");
      expect_golden("transform_l_" + c.name + "." + std::string(sh::enum_name(language)) + ".sql", sql);

      ASSERT_EQ(writes.size(), 1u) << c.name;
      EXPECT_EQ(writes[0].options, Names{"transform_a"});
      EXPECT_EQ(writes[0].reference, std::optional<std::string>("transform"));
      EXPECT_EQ(writes[0].language, language);
      // The inner query has no aggregate: the in-transform aggregation
      // rewrite adds its placeholder sum.
      EXPECT_EQ(writes[0].set_names, (Names{"a.1", "b:c", "f", "FAKE_AGGREGATION_METRIC"}));
      EXPECT_EQ(writes[0].carried, c.final_nodes.size() > 1 ? Names({K, V}) : Names{});
      if (language == L::DUCKDB) {
        const std::string columns = c.final_nodes.size() > 1 ? "\"k.a/b\", \"v:@#\", " : "";
        const std::string order = c.final_nodes.size() > 1 ? "1" : "len(\"l:1\") DESC NULLS LAST";
        const auto rows =
            run_duckdb("SELECT " + columns + "CAST(\"l:1\" AS VARCHAR) FROM (" + sql + ") ORDER BY " + order);
        EXPECT_EQ(rows, c.duckdb_rows) << c.name;
      } else {
        EXPECT_EQ(syntax_error(language, sql), "") << c.name;
      }
    }
  }
}

}  // namespace

namespace {

// One direction for two keys passes when the NULLS placements match the keys.
TEST_F(TransformL, OrderByCountsPassWhenOneListMatches) {
  PipelineStubs stubs;
  orch::ServicesOverride over;
  int writes = 0;
  over->create_query.bind([&](const dm::QueryAttributes &qa, const dm::LocalFeaturesPtr &, const Names &, L,
                              const Names &, bool, const std::optional<std::string> &) {
    ++writes;
    EXPECT_EQ(dm::expr_to_feature_names(qa.order_by), (Names{"f", "g"}));
    return std::string("SELECT intermediary_array AS feature_transformed FROM source_transform");
  });
  auto lf = array_set({transform_l({add("f", "a.1"), add("g", "a.1")}, {"f"}, {""}, {"f", "g"}, {"DESC"}, {"LAST", "FIRST"})},
                      {LF});
  lf->set_language(L::DUCKDB);
  Select select;
  select.select = {LF};
  EXPECT_NO_THROW(q::create_query(select.build().get(), lf, {}, L::DUCKDB));
  EXPECT_EQ(writes, 1);
}

}  // namespace
