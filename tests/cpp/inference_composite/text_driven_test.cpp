// Corvex texts parsed, extracted and typed through the local-features base
// computation: the composite rules meet real parse results.
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/antlr/entry.h"
#include "composite_fixtures.h"

namespace tw_composite {
namespace {

namespace tr = tarnwick::translator;

// The global properties as the dispatcher gathers them from USE statements.
sh::Value use_properties(const tarnwick::parser::AntlrActions &actions) {
  sh::ValueMap global;
  // Properties of all such actions are gathered in statement order into one map. An action without
  // properties adds nothing, thanks to the empty-map default.
  for (const auto &a : actions)
    if (a.get("action_type") == sh::Value("USE_GLOBAL_PROPERTIES"))
      for (const auto &[k, v] : a.get("properties", sh::Value::map()).as_map()) global.set(k, v);
  return sh::Value(std::move(global));
}

// The features of a text, typed for DUCKDB.
std::shared_ptr<dm::LocalFeatures> typed_text(const std::string &text) {
  // parsed stays a named local because actions may refer into it and is used twice below. The
  // types are filled in by the last computation, so typing errors surface there, as exceptions
  // that the test catches.
  auto parsed = tarnwick::parser::selvane::parse_actions(text, {});
  const auto &actions = parsed.unwrap();
  auto details = tr::antlr::get_feature_details_from_antlr_actions(actions, use_properties(actions), false);
  details.local_features->compute_local_features_base(LanguageEnum::DUCKDB);
  return details.local_features;
}

class TextDriven : public CompositeTest {
 protected:
  void SetUp() override {
    CompositeTest::SetUp();
    // Texts are typed by the engine's whole rule chain, scalar rules included.
    no_rules_.reset();
    tarnwick::orchestrator::register_engine_components();
  }
};

// Passing cases leave out code, message and line. The line is compared only when an error is
// expected, so its default of 0 is never checked.
struct Case {
  std::string text;
  std::string feature;
  std::string type;  // expected type, or
  std::string code, message;
  int64_t line = 0;
};

TEST_F(TextDriven, TypesAndLocatedErrors) {
  // Aliases reach the set upper-cased, so r is looked up as R and the messages show ZZ, 'A' and
  // NAME. The expected line counts the newlines in the text: r[zz] follows one, hence 2. In the
  // ZIP case the second array has no alias and becomes field_2, before CARRY appends k.
  const std::vector<Case> cases = {
      {"SELECT ROW(1 AS a, 'x' AS b) AS r", "R", "ROW<a BIGINT, b VARCHAR>"},
      // A quoted field keeps its case; EXTRACT finds it ignoring case.
      {"SELECT ROW(1 AS \"Alpha\", 'x' AS b) AS r, r[alpha] AS e", "E", "BIGINT"},
      {"SELECT ROW(1 AS a, 'x' AS b) AS r, r[A, b AS bb] AS e", "E", "ROW<a BIGINT, bb VARCHAR>"},
      {"SELECT ROW(1 AS a, 'x' AS b) AS r,\n  r[zz] AS e", "E", "", "FIELD-NOT-FOUND-FOR-EXTRACT-ONE",
       "Field ZZ not found in feature R. Please choose among: ['A', 'B']", 2},
      {"SELECT ZIP(ARRAY[1, 2] AS n, ARRAY['a', 'b']) AS z, CARRY(7 AS k INTO z) AS c", "C",
       "ARRAY<ROW<n BIGINT, field_2 VARCHAR, k BIGINT>>"},
      {"SELECT\n  CARRY(7 AS name INTO ARRAY[ROW(1 AS id, 'a' AS NAME)]) AS c", "C", "", "CARRY-DUPLICATE-FIELD",
       "CARRY() field 'NAME' already exists in the base array of rows", 2},
      {"SELECT ARRAY[ROW(1 AS id, 'a' AS name)] AS rws, INDEX_UNIQUE(rws BY id) AS idx,\n"
       "  ELEMENT_AT_KEY(idx, 1, rws) AS one",
       "ONE", "ROW<id BIGINT, name VARCHAR>"},
      {"SELECT ARRAY[ROW(1 AS id, 'a' AS name)] AS rws, INDEX_UNIQUE(rws BY id) AS idx,\n"
       "  ELEMENT_AT_KEY(idx, 'k', rws) AS one",
       "ONE", "", "INDEX-WRONG-KEY-TYPE", "The type VARCHAR used on index ONE does not match its key type BIGINT", 2},
      {"SELECT ARRAY_HISTOGRAM(ARRAY['a', 'b', 'a']) AS h", "H", "ARRAY<ROW<value VARCHAR, count BIGINT>>"},
  };
  for (const Case &c : cases) {
    // Declared outside the lambda so that the result outlives the call. If typing throws, it stays
    // null, which is why the error branch moves on before the set is read.
    std::shared_ptr<dm::LocalFeatures> set;
    Raised r = raised([&] { set = typed_text(c.text); });
    EXPECT_EQ(r.code, c.code) << c.text << "\n" << r.message;
    if (!c.code.empty()) {
      EXPECT_EQ(r.message, c.message) << c.text;
      EXPECT_EQ(r.feature_name, c.feature) << c.text;
      EXPECT_EQ(r.line, c.line) << c.text;
      continue;
    }
    ASSERT_TRUE(set && set->contains(c.feature)) << c.text;
    dm::TypePtr type = set->get(c.feature)->feature_type;
    // A feature left without a type prints as "None", so the case fails with a readable difference
    // instead of dereferencing null.
    EXPECT_EQ(type ? type->str() : "None", c.type) << c.text;
  }
}

}  // namespace
}  // namespace tw_composite
