// Builders for the tests of the scalar rules: features over typed inputs,
// types from their Corvex text, and the outcome of one rule on one feature.
#pragma once

#include "../inference/inference_fixtures.h"
#include "components/translator/inference/rules.h"
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/types/type_parser.h"

namespace tw_inference {

inline dm::TypePtr T(const std::string &text) { return dm::deserialize_type(text); }
inline dm::ExprPtr type_lit(const std::string &text) { return dm::Expression::LiteralType(T(text)); }
inline dm::ExprPtr dbl(double v) { return dm::Expression::Literal(sh::Value(v), D::DOUBLE); }

// An input feature of the given type.
inline dm::FeaturePtr typed(const std::string &name, const std::string &type) {
  return tw_test::feature(name, "INPUT", {}, T(type));
}

// The feature under test: named "f", placed on line 1.
inline dm::FeaturePtr call(const std::string &function, std::vector<std::pair<std::string, dm::ExprPtr>> params) {
  return placed(tw_test::feature("f", function, std::move(params)), 1);
}

// What one rule made of "f": nothing, a type with its signature, or an error.
struct Outcome {
  bool claimed = false;
  std::string type;
  std::string signature;
  Raised error;
};

inline Outcome run_rule(inf::InferenceRule rule, const std::vector<dm::FeaturePtr> &features) {
  auto set = typed_set(features);
  inf::InferenceContext ctx = context_for("f", *set);
  Outcome out;
  out.error = raised([&] {
    if (auto r = rule(ctx)) {
      out.claimed = true;
      out.type = r->first->str();
      out.signature = r->second;
    }
  });
  return out;
}

// The type text, or the error code when the rule raised.
inline std::string outcome_text(const Outcome &o) {
  if (!o.error.code.empty()) return o.error.code;
  return o.claimed ? o.type : "<none>";
}

// The library's declarations and the scalar rules, for every test here.
class ScalarRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dm::load_function_library();
    inf::register_scalar_inference_rules();
  }
  void SetUp() override { sh::reset_context_vars(); }
  void TearDown() override { sh::reset_context_vars(); }
};

}  // namespace tw_inference
