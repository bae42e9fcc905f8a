// Builders for the composite-rule tests: typed stand-in features, a way to
// run one rule on one feature and read either the type it gives or the
// error it raises.
#pragma once

#include <string>

#include "../inference/inference_fixtures.h"
#include "components/translator/inference/rules_composite.h"
#include "components/translator/functions/library.h"
#include "datamodel/types/type_parser.h"

namespace tw_composite {

using namespace tw_inference;
using Rule = inf::Answer (*)(inf::InferenceContext &);

// A type from its CORVEX text.
inline dm::TypePtr t(const std::string &text) { return dm::deserialize_type(text); }

// A feature of the given type that other features name as an argument.
inline dm::FeaturePtr typed(const std::string &name, const std::string &type) {
  return tw_test::feature(name, "INPUT", {}, t(type));
}

// A literal of an explicit type.
inline dm::ExprPtr typed_lit(sh::Value v, const std::string &type) { return dm::Expression::Literal(std::move(v), t(type)); }

// What a rule made of a feature: its type text and signature, or the
// error; "none" when the rule does not claim the feature.
struct Outcome {
  std::string type;
  std::string signature;
  // The field names of a row, or of an array's rows, as held (the CORVEX
  // text writes unquoted names in lower case).
  std::string names;
  Raised error;
};

inline Outcome run(Rule rule, const std::string &name, dm::LocalFeatures &set) {
  Outcome out;
  out.error = raised([&] {
    inf::InferenceContext ctx = context_for(name, set);
    inf::Answer a = rule(ctx);
    if (!a) {
      out.type = "none";
      return;
    }
    out.type = a->first->str();
    out.signature = a->second;
    dm::TypePtr row = a->first->is_array() ? a->first->get_array_inner_type() : a->first;
    for (const auto &f : row->get_row_inner_type()) out.names += (out.names.empty() ? "" : ",") + f->name;
  });
  return out;
}

class CompositeTest : public InferenceTest {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }
};

}  // namespace tw_composite
