// Builders shared by the query-module tests: typed literals and a small
// set of declared functions with one template per dialect.
#pragma once

#include <string>
#include <vector>

#include "../common/feature_fixtures.h"
#include "../datamodel/test_support.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/types/type.h"

namespace tw_test {

inline dm::ExprPtr typed(sh::Value v, dm::TypePtr t) { return dm::Expression::Literal(std::move(v), std::move(t)); }
inline dm::ExprPtr typed(sh::Value v, const std::string &type) { return typed(std::move(v), dm::scalar(type)); }
inline sh::Value val(const dm::ExprPtr &e) { return sh::Value(e); }

// Declares functions with templates for the scope's life.
struct TemplatedFunctions {
  std::vector<std::string> names;
  TemplatedFunctions &add(const std::string &name,
                          std::vector<std::pair<sh::LanguageEnum, dm::TemplateEntry>> templates,
                          sh::FunctionCategoryEnum category = sh::FunctionCategoryEnum::MATH__ARITHMETIC) {
    auto f = std::make_shared<dm::FunctionConfig>();
    f->name = name;
    f->category = category;
    f->templates = std::move(templates);
    dm::register_function(f);
    names.push_back(name);
    return *this;
  }
  TemplatedFunctions &add_sql(const std::string &name, const std::string &sql) {
    return add(name, {{sh::LanguageEnum::SQL, dm::TemplateEntry::Text(sql)}});
  }
  ~TemplatedFunctions() {
    for (const auto &n : names) dm::get_global_function_registry().remove(n);
  }
};

}  // namespace tw_test
