// Corvex texts parsed, extracted and typed through the hub, with no request
// around them: each feature's type and signature, and the located errors.
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/antlr/entry.h"
#include "rules_fixture.h"

namespace tw_inference {
namespace {

class TextDriven : public ScalarRules {
 protected:
  static void SetUpTestSuite() {
    ScalarRules::SetUpTestSuite();
    tarnwick::orchestrator::register_engine_components();
  }
};

sh::Value use_properties(const tarnwick::parser::AntlrActions &actions) {
  sh::ValueMap global;
  for (const auto &a : actions)
    if (a.get("action_type") == sh::Value("USE_GLOBAL_PROPERTIES"))
      for (const auto &[k, v] : a.get("properties", sh::Value::map()).as_map()) global.set(k, v);
  return sh::Value(std::move(global));
}

std::shared_ptr<dm::LocalFeatures> typed_text(const std::string &text) {
  auto parsed = tarnwick::parser::selvane::parse_actions(text, {});
  const auto &actions = parsed.unwrap();
  auto out = tarnwick::translator::antlr::get_feature_details_from_antlr_actions(actions, use_properties(actions),
                                                                                 actions.is_format_only());
  auto set = out.local_features;
  set->compute_local_features_base(LanguageEnum::DUCKDB);
  return set;
}

// "NAME:TYPE:SIGNATURE" for every feature, in order.
std::string listing(const dm::LocalFeatures &set) {
  std::string s;
  for (const auto &[name, f] : set.items())
    s += (s.empty() ? "" : " ") + name + ":" + (f->feature_type ? f->feature_type->str() : "None") + ":" + f->signature.value_or("None");
  return s;
}

Raised typing_error(const std::string &text) {
  return raised([&] { typed_text(text); });
}

TEST_F(TextDriven, FeaturesGetTheirTypesAndSignatures) {
  struct Case {
    const char *text;
    const char *expected;
  };
  for (const Case &c : {
           Case{"CREATE FEATURES AS SELECT INPUT(BIGINT) AS a, INPUT(DECIMAL(10,2)) AS d, a + d AS s, a * 2 AS m, "
                "a - a AS n",
                "A:BIGINT:INPUT.custom.BIGINT D:DECIMAL(10,2):INPUT.custom.DECIMAL(10,2) "
                "S:DECIMAL(23,2):ADD.custom.DECIMAL(23,2) M:BIGINT:MULTIPLY.custom.BIGINT "
                "N:BIGINT:SUBTRACT.custom.BIGINT"},
           Case{"CREATE FEATURES AS SELECT INPUT(INT) AS a, CASE WHEN a > 1 THEN a ELSE 0 END AS c",
                "A:INT:INPUT.custom.INT UNNAMED:BOOLEAN:GREATER_THAN.custom.BOOLEAN C:BIGINT:CASE_WHEN.custom.BIGINT"},
           Case{"CREATE FEATURES AS SELECT INPUT(BIGINT) AS a, CAST(a AS VARCHAR) AS c, TRY_CAST(a AS DECIMAL(12,2)) AS t",
                "A:BIGINT:INPUT.custom.BIGINT C:VARCHAR:CAST.custom.VARCHAR T:DECIMAL(20,0):TRY_CAST.custom.DECIMAL(20,0)"},
           // Division is claimed by the simple rule, before arithmetic could keep the integer.
           Case{"CREATE FEATURES AS SELECT INPUT(BIGINT) AS a, a / 2 AS q, GREATEST(a, 1, 2) AS g",
                "A:BIGINT:INPUT.custom.BIGINT Q:DOUBLE:DIVIDE.custom.DOUBLE G:BIGINT:GREATEST_FN.custom.BIGINT"},
           Case{"CREATE FEATURES AS SELECT INPUT(DOUBLE) AS x, INPUT(DOUBLE) AS y, EQUALS(x, y, 2) AS e",
                "X:DOUBLE:INPUT.custom.DOUBLE Y:DOUBLE:INPUT.custom.DOUBLE E:BOOLEAN:EQUALS.custom.BOOLEAN"},
           Case{"CREATE FEATURES AS SELECT INPUT(BIGINT) AS g, INPUT(BIGINT) AS v, "
                "SUM(v) FILTER (WHERE v > 0) GROUP BY g AS s",
                "G:BIGINT:INPUT.custom.BIGINT V:BIGINT:INPUT.custom.BIGINT UNNAMED:BOOLEAN:GREATER_THAN.custom.BOOLEAN "
                "S:BIGINT:AGG_SUM.custom.BIGINT"},
       }) {
    std::string got;
    Raised r = raised([&] { got = listing(*typed_text(c.text)); });
    EXPECT_EQ(r.code, "") << c.text << ": " << r.message;
    // Generated names carry a hash: compare them by their prefix only.
    for (size_t at = got.find("UNNAMED_FEATURE_"); at != std::string::npos; at = got.find("UNNAMED_FEATURE_", at))
      got.erase(at + 7, got.find(':', at) - at - 7);
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST_F(TextDriven, FailingTextsGiveLocatedErrors) {
  struct Case {
    const char *text;
    const char *code;
    const char *feature;
    int64_t line;
  };
  for (const Case &c : {
           Case{"CREATE FEATURES AS SELECT\n  INPUT(INT) AS a,\n  CAST(a AS VARCHAR) AS c", "CAST-INVALID-PAIR-OTHER",
                "C", 3},
           Case{"CREATE FEATURES AS SELECT INPUT(DOUBLE) AS x,\n INPUT(DOUBLE) AS y,\n x = y AS e",
                "COMPARISON-DIGITS-EMPTY", "E", 3},
           Case{"CREATE FEATURES AS SELECT INPUT(BIGINT) AS g, INPUT(BIGINT) AS v,\n"
                "SUM(v) FILTER (WHERE v) GROUP BY g AS s",
                "AGGREGATE-WHERE-NOT-BOOLEAN", "S", 2},
           Case{"CREATE FEATURES AS SELECT INPUT(BIGINT) AS a,\n\n CASE WHEN a > 1 THEN 'x' ELSE 1 END AS c",
                "CASE_WHEN-MIXED-TYPES", "C", 3},
       }) {
    Raised r = typing_error(c.text);
    EXPECT_EQ(r.kind, "UserException") << c.text;
    EXPECT_EQ(r.code, c.code) << c.text << ": " << r.message;
    EXPECT_EQ(r.feature_name, c.feature) << c.text;
    EXPECT_EQ(r.line, c.line) << c.text;
  }
  EXPECT_EQ(typing_error("CREATE FEATURES AS SELECT INPUT(BIGINT) AS a, CASE WHEN a > 1 THEN 'x' ELSE 1 END AS c")
                .message,
            "CASE WHEN branches must all have the same type: ['VARCHAR', 'BIGINT']");
}

}  // namespace
}  // namespace tw_inference
