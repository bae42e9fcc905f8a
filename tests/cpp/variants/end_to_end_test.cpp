// Macro calls, variants and prepared statements from Corvex text to rows:
// the request entry with the real collaborators (parse, extract, base
// chain, the SELECT action, the per-query rewrites, typing and the writers),
// and the SQL of the response run on the locked-down DuckDB connection
// against values computed by hand.
#include <map>
#include <thread>

#include "shared/pyrepr.h"

#include "../query_writer/query_writer_fixtures.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "shared/bravik.h"
#include "shared/alphanum_hash.h"
#include "shared/unicode_tables.h"
#include "variant_fixtures.h"

namespace {

using namespace tw_test;
namespace orch = tarnwick::orchestrator;

struct Translation {
  std::string sql;
  std::vector<std::string> rows;
  // The set right after the VARIANT rewrite: "NAME=FUNCTION(param, ...)" by name.
  std::map<std::string, std::string> after_variants;
};

// Where the recording of the VARIANT rewrite writes, per thread.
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
      if (!tl_out) return out;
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

// Slots of components built elsewhere that a SELECT request passes through
// without work, bound only where nothing is bound yet.
struct QuietSlots {
  orch::ServicesOverride over;
  QuietSlots() {
    if (!over->wenvold.bound()) over->wenvold.bind([](const orch::StatementActionArgs &) {});
    if (!over->show_entities.bound()) over->show_entities.bind([](const orch::StatementActionArgs &) {});
  }
};

sh::Value request(const std::string &text) {
  orch::RequestArgs args;
  args.query = text;
  args.language = L::DUCKDB;
  args.reference = "default";
  return orch::query_tw_helper(args);
}

// Runs `text` through the request entry; the response's SQL is run when
// `run` is set.
Translation translate(const std::string &text, bool run = true) {
  sh::reset_context_vars();
  sh::set_user_context(sh::Value(sh::Bravik::local()));
  Translation out;
  tl_out = &out;
  const sh::Value response = request(text);
  tl_out = nullptr;
  const auto texts = orch::response_sql_texts(response);
  EXPECT_EQ(texts.size(), 1u) << text;
  if (!texts.empty()) out.sql = texts[0];
  sh::reset_context_vars();
  if (run && !out.sql.empty()) out.rows = run_duckdb(out.sql);
  return out;
}

struct EndToEnd : ::testing::Test {
  static void SetUpTestSuite() {
    load_library_once();
    orch::register_engine_components();
  }
  AfterVariants after;
  QuietSlots slots;
  StoreInRequest store;
};

TEST_F(EndToEnd, MacroCalledTwiceWithDifferentArguments) {
  const Translation t = translate(
      "WITH s := INPUT(VARCHAR), t := CONCAT(s, '!'), m := MACRO(t USING INPUTS s) "
      "SELECT s, t, a := m('ab'), b := m('it''s [x]') FOR s := BIND_VALUES(ARRAY['p', 'q']) ORDER BY s");
  // The calls compute the macro's base over their own arguments.
  EXPECT_EQ(t.after_variants.at("A"), "CONCAT_FN(['ab', '!'])");
  EXPECT_EQ(t.after_variants.at("B"), "CONCAT_FN([\"it''s [x]\", '!'])");
  EXPECT_EQ(t.rows, (std::vector<std::string>{R"("p" | "p!" | "ab!" | "it's [x]!")",
                                               R"("q" | "q!" | "ab!" | "it's [x]!")"}))
      << t.sql;
}

TEST_F(EndToEnd, DiamondUnderAVariantKeepsBothResultsRight) {
  // F = A + B, A = B * 2, B = X + 1; V and W replace X by Y. For X = 1 the
  // unvaried F is 4 + 2; for Y = 11 the varied one is 24 + 12.
  const Translation t = translate(
      "WITH X := INPUT(BIGINT), Y := INPUT(BIGINT), B := X + 1, A := B * 2, F := A + B, m := MACRO(F USING INPUTS X), "
      "W := VARIANT(F REPLACING FEATURE X WITH Y) "
      "SELECT X, F, V := m(Y), W FOR (X, Y) := BIND_VALUES(ARRAY[ROW(1, 11), ROW(2, 12)]) ORDER BY X");
  EXPECT_EQ(t.after_variants.at("F"), "ADD(A, B)");
  EXPECT_EQ(t.after_variants.at("A__CTX_X_Y"), "MULTIPLY(B__CTX_X_Y, 2)");
  EXPECT_EQ(t.rows, (std::vector<std::string>{"1 | 6 | 36 | 36", "2 | 9 | 39 | 39"})) << t.sql;
}

TEST_F(EndToEnd, PreparedStatementReadsItsParameterFeature) {
  // The statement's input X is read from X_<ID>, ID the statement name's
  // upper-cased hash; the request binds that parameter.
  const std::string parameter = "X_" + sh::unicode::upper(sh::hash_str("PS"));
  const Translation t = translate(
      "WITH X := INPUT(BIGINT), F := X * 10 + 1, PS := PREPARED_STATEMENT(F USING INPUTS X) "
      "SELECT P, PS FOR P := INPUT(BIGINT), " + parameter + " := INPUT(BIGINT), "
      "BIND_VALUES(ARRAY[ROW(1, 1), ROW(2, 5)]) AS (P, " + parameter + ") ORDER BY P");
  EXPECT_EQ(t.after_variants.at("PS").rfind("ADD(", 0), 0u) << t.after_variants.at("PS");
  EXPECT_EQ(t.rows, (std::vector<std::string>{"1 | 11", "2 | 51"})) << t.sql;
}

// Every feature the base chain writes upstream of a variant holds all its
// parameters: a binding by value, a RELATED (rewritten into a row, an
// EXTEND and an extraction) and an external source split into its query
// and its extraction, each read by the varied feature and by the unvaried
// one. The row the RELATED builds holds its key in an array: outside the
// variant that key must stay the unvaried one.
TEST_F(EndToEnd, VariantOverRelatedBindValueAndExternalSource) {
  // X = 1, Y = 11: OC = X + 1 = 2 gives CNAME 200; the external row's v is 7
  // and BONUS 1000. F = 200 + 1 + 7 + 1000; W replaces X by Y: 1200 + 11 + 7 + 1000.
  const Translation t = translate(
      "WITH CID := INPUT(BIGINT), CNAME := CID * 100, X := INPUT(BIGINT), Y := INPUT(BIGINT), BONUS := INPUT(BIGINT), "
      "OC := X + 1, ONAME := RELATED(CNAME VIA OC), EXT := EXTERNAL_SQL('SELECT 7 AS v' AS ROW<v BIGINT>), "
      "F := ONAME + X + EXT[v] + BONUS, W := VARIANT(F REPLACING FEATURE X WITH Y) "
      "SELECT X, F, W FOR (X, Y) := BIND_VALUES(ARRAY[ROW(1, 11), ROW(2, 12)]), BONUS := BIND_VALUE(1000) ORDER BY X");
  // The unvaried row of the RELATED keeps reading OC; the varied one reads OC under Y.
  EXPECT_EQ(t.after_variants.at("OC__CTX_X_Y"), "ADD(Y, 1)");
  const std::string row = t.after_variants.at("RELATED_ROW_" + sh::alphanum_hash("ONAME"));
  EXPECT_EQ(row.rfind("ROW_CONSTRUCTOR([OC], ", 0), 0u) << row;
  EXPECT_EQ(t.rows, (std::vector<std::string>{"1 | 1208 | 2218", "2 | 1309 | 2319"})) << t.sql;
}

// A replacement computed from the input it replaces would read itself
// inside the variant; the request is refused at the call.
TEST_F(EndToEnd, ReplacementReadingTheReplacedInputIsRefused) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"WITH s := INPUT(VARCHAR), t := CONCAT(s, '!'), m := MACRO(t USING INPUTS s) "
       "SELECT s, a := m(s || 'x') FOR s := BIND_VALUES(ARRAY['p', 'q'])",
       "In feature A, the value that replaces S is computed from S itself"},
      {"WITH X := INPUT(BIGINT), F := X + 1, W := VARIANT(F REPLACING FEATURE X WITH X * 2) "
       "SELECT X, W FOR X := BIND_VALUES(ARRAY[1, 2])",
       "In feature W, the value that replaces X is computed from X itself"},
      // Through a named feature.
      {"WITH X := INPUT(BIGINT), Y := X + 1, F := X * 2, W := VARIANT(F REPLACING FEATURE X WITH Y) "
       "SELECT X, W FOR X := BIND_VALUES(ARRAY[1, 2])",
       "In feature W, the value that replaces X is computed from X itself"},
  };
  for (const auto &c : cases) {
    sh::reset_context_vars();
    sh::set_user_context(sh::Value(sh::Bravik::local()));
    try {
      request(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const sh::UserException &e) {
      EXPECT_EQ(e.code(), "VARIANT-REPLACEMENT-READS-ORIGIN");
      EXPECT_EQ(std::string(e.message()).rfind(c.message, 0), 0u) << e.message();
      EXPECT_FALSE(e.location().is_null()) << c.text;
    }
  }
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
  const Translation first_b = translate(text_b);
  const std::string fresh_b = outcome(first_b);
  EXPECT_NE(fresh_b.find("V=CONCAT_FN(['5', '5'])"), std::string::npos) << fresh_b;
  EXPECT_EQ(first_b.rows, std::vector<std::string>{R"("z" | "55")"});
  translate(text_a, false);
  EXPECT_EQ(outcome(translate(text_b, false)), fresh_b);

  const Translation alone = translate(text_a);
  EXPECT_EQ(alone.rows, std::vector<std::string>{"1 | 25"});
  const std::string alone_a = outcome(alone);
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      StoreInRequest thread_store;
      got[i] = outcome(translate(i % 2 ? text_a : text_b, false));
    });
  for (auto &th : threads) th.join();
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i % 2 ? alone_a : fresh_b) << i;
}

}  // namespace
