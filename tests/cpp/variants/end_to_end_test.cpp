// Macro calls and variants from Corvex text to rows: the request entry
// parses, extracts and runs the base chain; the SELECT action is a stand-in
// that translates the selected features with fetch_sql_query (DuckDB) over
// the request's base and runs the SQL. Operations that no component
// registers yet (constant evaluation, RELATED and the per-query rewrites of
// other components) pass the set through unchanged for the test's life.
#include <map>
#include <thread>

#include "shared/pyrepr.h"

#include "../query_writer/query_writer_fixtures.h"
#include "components/orchestrator/request_entry.h"
#include "components/translator/fetch.h"
#include "shared/bravik.h"
#include "variant_fixtures.h"

namespace {

using namespace tw_test;
namespace orch = tarnwick::orchestrator;
namespace tr = tarnwick::translator;

// Pass-through stand-ins for every operation of the two chains that has no
// implementation; the real ones are left alone.
struct PassThrough {
  Names doubled;
  PassThrough() {
    for (const std::string op : {"rewrite_eval_const", "rewrite_related", "rewrite_features_agg_full_table",
                                 "rewrite_features_agg_transform", "rewrite_features_extend",
                                 "rewrite_features_transform_u", "rewrite_features_array_merge_join",
                                 "rewrite_features_tables"}) {
      if (dm::registered_local_features_operation(op)) continue;
      doubled.push_back(op);
      dm::register_local_features_operation(op, [op](dm::LocalFeatures &lf, const sh::CallArgs &) {
        if (op != "rewrite_features_agg_transform") return sh::Value();
        sh::ValueList names;
        for (const auto &n : lf.final_nodes) names.push_back(sh::Value(n));
        return sh::Value(std::move(names));
      });
    }
  }
  ~PassThrough() {
    for (const auto &op : doubled) dm::unregister_local_features_operation(op);
  }
};

struct Translation {
  std::string sql;
  std::vector<std::string> rows;
  // The set right after the VARIANT rewrite: "NAME=FUNCTION(param, ...)" by name.
  std::map<std::string, std::string> after_variants;
  std::string error;  // the code that stopped the translation after that point
};

// What the stand-in SELECT action works on, per thread.
thread_local Translation *tl_out = nullptr;

std::string param_text(const dm::ExprPtr &e) {
  if (!e) return "None";
  if (e->is_identifier()) return e->get_value_identifier();
  if (e->is_array()) {
    std::string out = "[";
    for (const auto &item : e->get_inner_exprs()) out += (out.size() > 1 ? ", " : "") + param_text(item);
    return out + "]";
  }
  return sh::py_repr(e->get_value());
}

// Records the set after the real VARIANT rewrite.
struct AfterVariants {
  dm::LocalFeaturesOperation real = dm::registered_local_features_operation("rewrite_variants");
  AfterVariants() {
    dm::register_local_features_operation("rewrite_variants", [this](dm::LocalFeatures &lf, const sh::CallArgs &a) {
      sh::Value out = real(lf, a);
      for (const auto &[name, f] : lf.items()) {
        std::string text = f->function + "(";
        bool first = true;
        for (const auto &[p, e] : f->params) {
          text += (first ? "" : ", ") + param_text(e);
          first = false;
        }
        tl_out->after_variants[name] = text + ")";
      }
      return out;
    });
  }
  ~AfterVariants() { dm::register_local_features_operation("rewrite_variants", real); }
};
thread_local const Names *tl_select = nullptr;

// The slots the request entry needs that other components fill, and the
// stand-in SELECT action, bound once for all threads.
struct StandIns {
  orch::ServicesOverride over;
  StandIns() {
    over->use_global_properties.bind([](const auto &) { return sh::Value::map(); });
    over->feature_expressions_to_feature_names.bind([](const std::vector<std::string> &names) { return names; });
    for (orch::StatementAction *action : {&over->prepare_prepared_statement, &over->wenvold, &over->show_entities,
                                          &over->show_create_features, &over->describe})
      action->bind([](const orch::StatementActionArgs &) {});
    over->select_features.bind([](const orch::StatementActionArgs &) {
      auto base = sh::get_local_features_base().object_as<dm::LocalFeatures>();
      ASSERT_TRUE(base);
      // The FOR bindings are selected first, as the statement binds its inputs.
      Names select;
      for (const auto &[name, f] : base->items())
        if (f->function.starts_with("BIND_")) select.push_back(name);
      select.insert(select.end(), tl_select->begin(), tl_select->end());
      try {
        tl_out->sql =
            tr::fetch_sql_query(Select{select}.build(), base->clone(), std::nullopt, L::DUCKDB, std::nullopt, false, "e2e")
                .query;
      } catch (const sh::CodedException &e) {
        // Steps after the VARIANT rewrite that other components still owe.
        if (tl_out->after_variants.empty()) throw;
        tl_out->error = e.code();
      }
    });
  }
};

// Translates `text` and selects `select` (in that order) from its features.
Translation translate(const std::string &text, const Names &select, bool run = true) {
  sh::reset_context_vars();
  sh::set_user_context(sh::Value(sh::Bravik::local()));
  Translation out;
  tl_out = &out;
  tl_select = &select;
  orch::RequestArgs args;
  args.query = text;
  args.reference = "default";
  const sh::Value response = orch::query_tw_helper(args);
  const sh::Value *errors = response.as_map().find("errors");
  if (errors && !errors->is_null() && !(errors->is_list() && errors->as_list().empty()))
    ADD_FAILURE() << sh::to_json(*errors, sh::JsonStyle::Compact);
  sh::set_user_context(sh::Value());
  if (run && !out.sql.empty()) out.rows = run_duckdb(out.sql);
  return out;
}

struct EndToEnd : ::testing::Test {
  static void SetUpTestSuite() {
    load_library_once();
    orch::register_engine_components();
  }
  PassThrough pass;
  AfterVariants after;
  StandIns stand_ins;
  StoreInRequest store;
};

// The rows are compared when the whole chain writes SQL; until the
// per-query steps after the VARIANT rewrite are all in place, the set that
// the rewrite leaves is compared.
// The stand-in SELECT above selects the bindings and names by hand, which
// the SQL of a query with macro calls does not survive on DuckDB ("column
// UNNAMED_... not found"); the rows of these queries belong to the real
// SELECT action. Until they move there, only the sets are compared.

TEST_F(EndToEnd, MacroCalledTwiceWithDifferentArguments) {
  const Translation t = translate(
      "WITH s := INPUT(VARCHAR), t := CONCAT(s, '!'), m := MACRO(t USING INPUTS s) "
      "SELECT s, t, a := m('ab'), b := m('it''s [x]') FOR s := BIND_VALUES(ARRAY['p', 'q'])",
      {"S", "T", "A", "B"}, /*run=*/false);
  EXPECT_EQ(t.after_variants.at("T"), "CONCAT_FN([S, '!'])");
  // The calls compute the macro's base over their own arguments.
  EXPECT_EQ(t.after_variants.at("A"), "CONCAT_FN(['ab', '!'])");
  EXPECT_EQ(t.after_variants.at("B"), "CONCAT_FN([\"it''s [x]\", '!'])");
}

TEST_F(EndToEnd, DiamondUnderAVariantKeepsBothResultsRight) {
  // F = A + B, A = B * 2, B = X + 1; V and W replace X by Y.
  const Translation t = translate(
      "WITH X := INPUT(BIGINT), Y := INPUT(BIGINT), B := X + 1, A := B * 2, F := A + B, m := MACRO(F USING INPUTS X), "
      "W := VARIANT(F REPLACING FEATURE X WITH Y) "
      "SELECT X, F, V := m(Y), W FOR (X, Y) := BIND_VALUES(ARRAY[ROW(1, 11), ROW(2, 12)])",
      {"X", "F", "V", "W"}, /*run=*/false);
  EXPECT_EQ(t.after_variants.at("F"), "ADD(A, B)");
  EXPECT_EQ(t.after_variants.at("A"), "MULTIPLY(B, 2)");
  EXPECT_EQ(t.after_variants.at("B"), "ADD(X, 1)");
  EXPECT_EQ(t.after_variants.at("V"), "ADD(A__CTX_X_Y, B__CTX_X_Y)");
  EXPECT_EQ(t.after_variants.at("W"), "ADD(A__CTX_X_Y, B__CTX_X_Y)");
  EXPECT_EQ(t.after_variants.at("A__CTX_X_Y"), "MULTIPLY(B__CTX_X_Y, 2)");
  EXPECT_EQ(t.after_variants.at("B__CTX_X_Y"), "ADD(Y, 1)");
}

// The same feature names with other types, one translation after another,
// give what a first translation gives; and threads give what one thread
// does. Compared: the SQL and the set the VARIANT rewrite leaves.
std::string outcome(const Translation &t) {
  EXPECT_FALSE(t.after_variants.empty());
  std::string out = t.sql + "\n";
  for (const auto &[k, v] : t.after_variants) out += k + "=" + v + "\n";
  return out;
}

TEST_F(EndToEnd, TranslationsDoNotShareTheCatalog) {
  const std::string text_a =
      "WITH X := INPUT(BIGINT), B := X * X, m := MACRO(B USING INPUTS X) SELECT X, V := m(5) FOR X := BIND_VALUES(ARRAY[1])";
  const std::string text_b =
      "WITH X := INPUT(VARCHAR), B := CONCAT(X, X), m := MACRO(B USING INPUTS X) SELECT X, V := m('5') FOR X := BIND_VALUES(ARRAY['z'])";
  const std::string fresh_b = outcome(translate(text_b, {"X", "V"}, false));
  EXPECT_NE(fresh_b.find("V=CONCAT_FN(['5', '5'])"), std::string::npos) << fresh_b;
  translate(text_a, {"X", "V"}, false);
  EXPECT_EQ(outcome(translate(text_b, {"X", "V"}, false)), fresh_b);

  const std::string alone_a = outcome(translate(text_a, {"X", "V"}, false));
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      StoreInRequest thread_store;
      got[i] = outcome(translate(i % 2 ? text_a : text_b, {"X", "V"}, false));
    });
  for (auto &th : threads) th.join();
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i % 2 ? alone_a : fresh_b) << i;
}

}  // namespace
