// Shared set-up of the feature-graph rewrite tests over small sets: the
// engine's components and function library, this component's hub methods,
// and small readers of what a rewrite wrote.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../common/feature_fixtures.h"
#include "components/orchestrator/services.h"
#include "components/translator/rewrites/register.h"
#include "components/translator/functions/library.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tw_test {

using Names = std::vector<std::string>;

struct GraphRewrites : ::testing::Test {
  void SetUp() override {
    tarnwick::orchestrator::register_engine_components();
    dm::load_function_library();
    tarnwick::translator::rewrites::register_feature_rewrites_component();
  }
};

template <class E>
E raised(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const E &e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  return E("NONE", "");
}

inline dm::FeaturePtr input(const std::string &name, dm::TypePtr type) {
  return feature(name, "INPUT", {{"type", dm::Expression::LiteralType(type)}}, type);
}
inline dm::FeaturePtr input(const std::string &name, const std::string &type = "BIGINT") {
  return input(name, dm::scalar(type));
}

// The texts an array parameter holds (identifier names, literal texts).
inline Names texts_of(const dm::ExprPtr &e) {
  Names out;
  if (!e) return out;
  for (const auto &v : e->get_inner_values()) out.push_back(v.is_string() ? v.as_string() : sh::py_str(v));
  return out;
}
inline Names param_texts(const dm::FeaturePtr &f, const char *param) {
  const dm::ExprPtr *e = f->params.find(param);
  return e ? texts_of(*e) : Names{"<missing>"};
}
inline dm::ExprPtr param(const dm::FeaturePtr &f, const char *name) {
  const dm::ExprPtr *e = f->params.find(name);
  return e ? *e : nullptr;
}
// The features a FEATURE-literal array holds.
inline std::vector<dm::FeaturePtr> literal_features(const dm::ExprPtr &e) {
  std::vector<dm::FeaturePtr> out;
  for (const auto &item : e->get_inner_exprs()) out.push_back(item->get_value_feature());
  return out;
}

}  // namespace tw_test
