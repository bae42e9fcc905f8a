// TRANSFORM_U: the imports and their purity, the inputs and hooks of the
// nested request, the output type from the nested request's outputs, and
// the layer itself (golden per dialect with zero, one and two keys; run on
// DuckDB over fixture rows with a canned TRANSFORMATION query).
#include "components/orchestrator/transform_hooks.h"
#include "transforms_fixtures.h"

using namespace tw_test;

namespace {

dm::FeaturePtr impure(dm::FeaturePtr f) {
  f->properties = sh::Value(sh::ValueMap{{"is_impure", sh::Value(true)}});
  return f;
}

dm::FeaturePtr add(const std::string &name, const std::string &a, int64_t b = 1) {
  return feature(name, "ADD", {{"expr1", id(a)}, {"expr2", lit(b)}}, dm::scalar("BIGINT"));
}

dm::FeaturePtr extend(const std::string &name, const std::string &base, const Names &members) {
  return feature(name, "EXTEND", {{"base", id(base)}, {"features", arr(ids(members))}, {"binding_features", empty()}});
}

// `by`: the KEY written, if any; without it the keys are the INPUTs found.
dm::FeaturePtr transform_u(const Names &keys, const std::string &raw_query = "SELECT \"a.1\"", const Names &imports = {},
                           const std::string &by = "") {
  std::vector<dm::ExprPtr> import_items;
  for (const auto &i : imports) import_items.push_back(feat_lit(i));
  auto t = feature(T, "TRANSFORM_U",
                   {{"from", id(ARR)}, {"raw_query", text(raw_query)}, {"by", by.empty() ? empty() : feat_lit(by)},
                    {"imports", arr(import_items)},
                    {"feature_keys", arr(ids(keys))}});
  t->feature_type = dm::deserialize_type("ARRAY(ROW(\"x.y\" BIGINT, \"n:1\" ROW(d BIGINT)))");
  return t;
}

// imp is impure; dep_imp reads it; ext and ext2 reach it only as EXTEND
// members (ext2 through ext); p1 and p2 share k2.
std::shared_ptr<dm::LocalFeatures> purity_set() {
  auto lf = array_set({impure(add("imp", V)), add("dep_imp", "imp"), extend("ext", K, {"imp"}), extend("ext2", K, {"ext"}),
                       add("k2", K), add("p1", "k2"), add("p2", "k2"), transform_u({K})},
                      {T});
  lf->set_language(L::DUCKDB);
  return lf;
}

struct TransformU : TransformSuite {};

TEST_F(TransformU, ImportsAndPurity) {
  struct Case {
    Names imports;
    Names stored;      // on success
    std::string code;  // on failure
    std::string named;
  };
  const std::vector<Case> cases = {
      {{}, {}, "", ""},
      {{"p1", "p2"}, {"p1", "k2", K, "bind", "p2"}, "", ""},
      {{"dep_imp"}, {}, "TRANSFORM-IMPORT-FEATURE-NOT-PURE", "dep_imp"},
      {{"ext"}, {}, "TRANSFORM-IMPORT-FEATURE-NOT-PURE", "ext"},
      {{"ext2"}, {}, "TRANSFORM-IMPORT-FEATURE-NOT-PURE", "ext2"},
      {{"imp"}, {}, "TRANSFORM-IMPORT-FEATURE-NOT-PURE", "imp"},
  };
  for (const auto &c : cases) {
    auto lf = purity_set();
    if (c.code.empty()) {
      const auto stored = qs::determine_imports_and_their_dependencies(c.imports, lf);
      EXPECT_EQ(stored.keys(), c.stored) << c.imports.size();
    } else {
      auto run = [&] { qs::determine_imports_and_their_dependencies(c.imports, lf); };
      EXPECT_EQ(error_code_of(run), c.code) << c.named;
      EXPECT_EQ(error_message_of(run), "Imported feature " + c.named +
                                           " is not pure and cannot be used in a TRANSFORM function. Use EXTEND() to "
                                           "import the result of " +
                                           c.named + " as a field before applying the TRANSFORM.");
    }
  }
}

TEST_F(TransformU, AdditionalDependenciesAreTheKeys) {
  auto lf = purity_set();
  EXPECT_EQ(qs::additional_dependencies_transform_u(T, *lf), Names{K});
  lf->get(T)->params.erase("feature_keys");
  EXPECT_EQ(qs::additional_dependencies_transform_u(T, *lf), Names{});
}

TEST_F(TransformU, InputsOfTheNestedQuery) {
  auto lf = purity_set();
  // A reported feature named like a row field gives one input (the field's
  // type) but is read twice.
  auto same = add("a.1", K);
  same->feature_type = dm::scalar("VARCHAR");
  lf->set("a.1", same);
  const auto features = qs::transform_function_for_transform_u_corvex_query(T, {V, "a.1"}, L::BIGQUERY, lf);
  EXPECT_EQ(features.keys(), (Names{"V:@#", "A.1", "B:C", "SOURCE_IMPORT"}));
  EXPECT_TRUE(features.find("A.1")->get()->param("type")->get_value_type()->is_bigint());
  const auto bind = *features.find("SOURCE_IMPORT");
  EXPECT_EQ(bind->function, "BIND_SQL");
  EXPECT_EQ(dm::expr_to_feature_names(bind->param("features")), (Names{"V:@#", "A.1", "A.1", "B:C"}));
  EXPECT_EQ(bind->param("query")->get_value_str(),
            "\nSELECT AS STRUCT `V:@#`, `A.1`, `A.1`, `B:C`\nFROM `CTE_SOURCE_t:u`\n");

  // A row field typed by an entity brings that entity.
  auto entity_type = dm::deserialize_type("ARRAY(ROW(c BIGINT))");
  entity_type->get_array_inner_type()->get_row_inner_type()[0]->field_type->entity = "shop";
  lf->get(ARR)->feature_type = entity_type;
  EXPECT_EQ(qs::transform_function_for_transform_u_corvex_query(T, {}, L::DUCKDB, lf).keys(),
            (Names{"SHOP", "C", "SOURCE_IMPORT"}));
  EXPECT_EQ(qs::transform_function_for_transform_u_inference(T, lf).keys(), (Names{"SHOP", "C"}));
}

TEST_F(TransformU, NestedRequestAndItsHooks) {
  FakeNested nested;
  auto canned = dm::QueryAttributes::create();
  nested.details.set("query_sql", sh::Value("SELECT 1"));
  nested.details.set("query_attributes", sh::Value(canned));
  auto lf = purity_set();
  lf->set(T, transform_u({K}, "SELECT ''it''''s'' AS s", {"p1"}));
  const auto result = qs::query_transform_u_return_corvex_query(T, {V, K}, {K}, lf);
  EXPECT_EQ(result.final_query, "SELECT 1");
  EXPECT_EQ(result.query_attributes, canned);
  ASSERT_EQ(nested.requests.size(), 1u);
  const auto &r = nested.requests[0];
  EXPECT_EQ(r.query, "SELECT 'it''s' AS s");
  EXPECT_EQ(r.reference, std::optional<std::string>(T));
  EXPECT_EQ(r.options, std::optional<Names>(Names{"transform_u"}));
  EXPECT_EQ(r.language, L::DUCKDB);

  // The parsed set: an aggregate grouped by g, a window partitioned by g.
  auto parsed = local_set({feature("G", "INPUT", {}), add("X", "G"),
                           feature("S", "AGG_SUM", {{"expr", id("X")}, {"where", empty()}, {"group_by", arr({id("G")})}}),
                           feature("R", "WF_RANK", {{"expressions", arr({})}, {"partition_by", arr({id("G")})}})});
  parsed->set_final_nodes({"S"});
  auto merged = orch::call_local_features_hook(nested.hook("local_features_parsing"), "local_features_parsing", parsed);
  const Names keys = merged->keys();
  EXPECT_EQ(Names(keys.begin(), keys.begin() + 5), (Names{"p1", "k2", K, "bind", "G"}));
  EXPECT_TRUE(merged->contains("SOURCE_IMPORT"));
  EXPECT_EQ(merged->final_nodes, Names{"S"});
  EXPECT_EQ(dm::expr_to_feature_names(merged->get("S")->param("group_by")), (Names{"G", K}));
  EXPECT_EQ(dm::expr_to_feature_names(merged->get("R")->param("partition_by")), (Names{"G", K}));
  EXPECT_EQ(merged->get("S"), parsed->get("S"));  // the parsed records, shared

  auto qa = dm::QueryAttributes::create();
  qa->select = arr({id("S")});
  sh::CallArgs args;
  args.positional.push_back(sh::Value(qa));
  sh::Value out = nested.hook("query_attributes").as_object()->call(args);
  EXPECT_EQ(out.object_as<dm::QueryAttributes>(), qa);
  EXPECT_EQ(dm::expr_to_feature_names(qa->select), (Names{"S", V, K}));
}

TEST_F(TransformU, OutputType) {
  FakeNested nested;
  nested.outputs({{"A.1", "BIGINT"}, {"L", "ARRAY(VARCHAR)"}});
  auto lf = purity_set();
  lf->set(T, transform_u({K}, "SELECT *", {"p1"}));
  const dm::TypePtr type = qs::query_transform_u_return_output_type(T, lf);
  EXPECT_EQ(type->serialize(L::CORVEX), dm::deserialize_type("ARRAY(ROW(\"A.1\" BIGINT, L ARRAY(VARCHAR)))")->serialize(L::CORVEX));
  const auto &r = nested.requests.at(0);
  EXPECT_EQ(r.reference, std::optional<std::string>("inference_for_" + T));
  EXPECT_EQ(r.options, std::optional<Names>(Names{"transform_u", "inference_only"}));
  EXPECT_TRUE(nested.hook("query_attributes").is_null());
  auto parsed = local_set({add("Y", "A.1")});
  auto merged = orch::call_local_features_hook(nested.hook("local_features_parsing"), "local_features_parsing", parsed);
  EXPECT_EQ(merged->keys(), (Names{"p1", "k2", K, "bind", "Y", "A.1", "B:C"}));

  // An impure import stops before any request; so does a missing language.
  lf->set(T, transform_u({K}, "SELECT *", {"dep_imp"}));
  EXPECT_EQ(error_code_of([&] { qs::query_transform_u_return_output_type(T, lf); }), "TRANSFORM-IMPORT-FEATURE-NOT-PURE");
  auto no_language = array_set({transform_u({K})}, {T});
  EXPECT_EQ(error_code_of([&] { qs::query_transform_u_return_output_type(T, no_language); }), "LANGUAGE-NOT-SET");
  EXPECT_EQ(nested.requests.size(), 1u);
}

// The canned transform query of the layer tests: x.y = a.1 * 10 and the row
// field under a new name, with the keys and carried features after them.
std::string canned_transformation(L language, const Names &reported) {
  std::string sql = "SELECT " + wi(language, "a.1") + " * 10 AS " + wi(language, "x.y") + ", " + wi(language, "b:c") +
                    " AS " + wi(language, "n:1");
  for (const auto &r : reported) sql += ", " + wi(language, r);
  return sql + " FROM " + wi(language, "CTE_SOURCE_" + T);
}

std::shared_ptr<dm::QueryAttributes> canned_attributes(bool ordered) {
  auto qa = dm::QueryAttributes::create();
  qa->select = arr({id("x.y"), id("n:1")});
  if (ordered) {
    qa->order_by = arr({id("x.y")});
    qa->order_by_asc_desc = arr({keyword("DESC")});
    qa->order_by_nulls = arr({keyword("LAST")});
    qa->offset = lit(1);
    qa->limit = lit(2);
  }
  return qa;
}

TEST_F(TransformU, LayerPerDialect) {
  // Keys written as KEY key the packing themselves; keys found among the
  // INPUTs key it by the row number, which the nested query carries.
  struct Case {
    std::string name;
    Names keys, selected;
    bool ordered;
    std::vector<std::string> duckdb_rows;
    std::string by = "";
  };
  // Elements of k = 1 ordered by x.y DESC NULLS LAST: 40, 30, 20, 10, NULL;
  // OFFSET 1 LIMIT 2 keeps 30 (its row field null) and 20.
  const std::string kept = R"("[{'x.y': 30, 'n:1': NULL}, {'x.y': 20, 'n:1': {'d': 20}}]")";
  const std::vector<Case> cases = {
      {"keys0_ordered", {}, {T}, true, {kept}},
      {"keys1_ordered", {K}, {K, V, T}, true, {"1 | 7 | " + kept, "2 | 8 | \"[]\"", "3 | 9 | \"[]\""}, K},
      {"keys2_ordered", {K, V}, {K, V, T}, true, {"1 | 7 | " + kept, "2 | 8 | \"[]\"", "3 | 9 | \"[]\""}},
      {"keys1_plain", {K}, {K, T}, false, {}, K},
  };
  for (const auto &c : cases) {
    for (L language : {L::DUCKDB, L::TRINO, L::BIGQUERY, L::DATAFUSION}) {
      sh::reset_context_vars();
      FakeNested nested;
      Names reported;
      for (const auto &s : c.selected)
        if (s != T) reported.push_back(s);
      if (!c.keys.empty() && c.by.empty()) reported.push_back("ROW_OF_T:U");
      nested.details.set("query_sql", sh::Value(canned_transformation(language, reported)));
      nested.details.set("query_attributes", sh::Value(canned_attributes(c.ordered)));
      auto lf = array_set({transform_u(c.keys, "SELECT \"a.1\"", {}, c.by)}, c.selected, {}, language);
      lf->set_language(language);
      Select select;
      select.select = c.selected;
      const std::string sql = q::create_query(select.build().get(), lf, {}, language, {}, false, "ref");
      const std::string file = "transform_u_" + c.name + "." + std::string(sh::enum_name(language)) + ".sql";
      expect_golden(file, sql);
      if (language == L::DUCKDB) {
        if (c.duckdb_rows.empty()) continue;
        const std::string columns = c.keys.empty() ? "" : "\"k.a/b\", \"v:@#\", ";
        const auto rows = run_duckdb("SELECT " + columns + "CAST(\"t:u\" AS VARCHAR) FROM (" + sql + ") ORDER BY 1");
        EXPECT_EQ(rows, c.duckdb_rows) << file;
      } else {
        EXPECT_EQ(syntax_error(language, sql), "") << file;
      }
    }
  }
}

TEST_F(TransformU, WrapperNeedsBothNames) {
  FakeNested nested;
  nested.details.set("query_sql", sh::Value("SELECT 1"));
  nested.details.set("query_attributes", sh::Value(canned_attributes(false)));
  auto lf = array_set({transform_u({K})}, {K, T});
  lf->set_language(L::DUCKDB);
  // The writer is reached through the driver; a wrapper call without the
  // base name is refused before anything is written.
  std::string captured;
  q::register_layer_writer(sh::CteTypeEnum::TRANSFORM_U, [&](const q::LayerCall &c) -> std::string {
    return qs::query_final_wrapper_transform_u(c.params, "SELECT 1", {{"feature_final_name", sh::Value(T)}},
                                               *canned_attributes(false), std::nullopt, c.local_features);
  });
  Select select;
  select.select = {K, T};
  EXPECT_EQ(error_code_of([&] { q::create_query(select.build().get(), lf, {}, L::DUCKDB); }),
            "TRANSFORM-U-MISSING-PARAMS");
  qs::register_sql_writer_transforms_component();
}

}  // namespace
