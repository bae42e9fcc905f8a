// Small builders for feature-set tests: features from a function name and
// parameter expressions, an in-memory registry store that can be told to
// fail, test declarations of language functions, and recording doubles of
// the hub loads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/registry/registry_lookup.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/registry.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tw_test {

namespace dm = tarnwick::datamodel;
namespace sh = tarnwick::shared;

inline dm::FeaturePtr feature(const std::string &name, const std::string &function,
                              std::vector<std::pair<std::string, dm::ExprPtr>> params = {},
                              dm::TypePtr type = nullptr) {
  auto f = std::make_shared<dm::Feature>();
  f->name = name;
  f->function = function;
  for (auto &[p, e] : params) f->params.set(p, e);
  f->feature_type = std::move(type);
  return f;
}

inline dm::ExprPtr id(const std::string &name) { return dm::Expression::Identifier(name); }
inline dm::ExprPtr arr(std::vector<dm::ExprPtr> items) { return std::make_shared<dm::ArrayExpr>(std::move(items)); }
inline dm::ExprPtr row(std::vector<dm::ExprPtr> items) { return std::make_shared<dm::RowExpr>(std::move(items)); }
inline dm::ExprPtr lit(int64_t v) { return dm::Expression::LiteralBigint(v); }
inline dm::ExprPtr text(const std::string &v) { return dm::Expression::LiteralVarchar(v); }
inline dm::ExprPtr feat_lit(const std::string &name) { return dm::Expression::LiteralFeature(name); }
inline dm::ExprPtr empty() { return dm::Expression::Empty(); }

inline std::shared_ptr<dm::LocalFeatures> local_set(const std::vector<dm::FeaturePtr> &features) {
  auto lf = std::make_shared<dm::LocalFeatures>();
  for (const auto &f : features) lf->set(f->name, f);
  return lf;
}

// A registry store held in memory; counts its calls and can raise the two
// errors a real store raises.
class MemoryStore : public tarnwick::registry::RegistryLookup {
 public:
  std::map<std::string, dm::FeaturePtr> features;
  std::string raise_code;  // "MULTIPLE-FEATURES-FOUND" or "SQL-ERROR" to fail
  mutable int get_calls = 0;
  mutable int is_calls = 0;

  void add(const dm::FeaturePtr &f) { features[f->name] = f; }
  dm::FeaturePtr get_feature(const std::string &name) const override {
    ++get_calls;
    if (!raise_code.empty()) throw sh::ApplicationException(raise_code, "store failed for " + name);
    auto it = features.find(name);
    return it == features.end() ? nullptr : it->second;
  }
  bool is_feature(const std::string &name) const override {
    ++is_calls;
    if (!raise_code.empty()) throw sh::ApplicationException(raise_code, "store failed for " + name);
    return features.contains(name);
  }
  std::string type_name() const override { return "MemoryStore"; }
};

// Places a store in the request for the scope's life.
struct StoreInRequest {
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  sh::RegistryStoreScope scope{sh::Value(std::static_pointer_cast<sh::HostObject>(store))};
};

// Declares language functions for the scope's life.
struct Declared {
  std::vector<std::string> names;
  Declared() = default;
  explicit Declared(const std::vector<std::string> &plain) {
    for (const auto &n : plain) add(n);
  }
  Declared &add(const std::string &name,
                sh::FunctionCategoryEnum category = sh::FunctionCategoryEnum::MATH__ARITHMETIC,
                std::optional<std::vector<std::string>> aliases = std::nullopt) {
    auto f = std::make_shared<dm::FunctionConfig>();
    f->name = name;
    f->category = category;
    f->aliases = std::move(aliases);
    dm::register_function(f);
    names.push_back(name);
    return *this;
  }
  ~Declared() {
    for (const auto &n : names) dm::get_global_function_registry().remove(n);
  }
  Declared(const Declared &) = delete;
  Declared &operator=(const Declared &) = delete;
};

// Replaces a hub operation for the scope's life and records its calls; the
// operation registered before (if any) is back afterwards.
struct RecordingOperation {
  std::string operation;
  std::vector<sh::CallArgs> calls;
  dm::LocalFeaturesOperation previous;
  explicit RecordingOperation(std::string op, dm::LocalFeaturesOperation then = nullptr)
      : operation(std::move(op)), previous(dm::registered_local_features_operation(operation)) {
    dm::register_local_features_operation(operation, [this, then](dm::LocalFeatures &lf, const sh::CallArgs &a) {
      calls.push_back(a);
      return then ? then(lf, a) : sh::Value();
    });
  }
  ~RecordingOperation() {
    if (previous) dm::register_local_features_operation(operation, previous);
    else dm::unregister_local_features_operation(operation);
  }
};

}  // namespace tw_test
