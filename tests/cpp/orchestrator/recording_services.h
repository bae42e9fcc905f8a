// Recording doubles for the request entry and dispatcher tests: every slot
// of the service table and every hub operation the dispatcher reaches
// appends its name to one call log; the doubles answer with small
// configurable values. The fixture owns the request context: identity set,
// context reset before and after each test, hub operations unregistered.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "components/orchestrator/dispatcher.h"
#include "components/orchestrator/format_settings.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enums.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"

namespace tarnwick::orchestrator::testing {

using datamodel::LocalFeatures;
using datamodel::LocalFeaturesPtr;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// The hub operations the base road calls, in the order it calls them.
inline const std::vector<std::string> &hub_operations() {
  // Set-up and tear-down both loop over this one list, so a name added here is registered and
  // removed again without further changes.
  static const std::vector<std::string> kOps = {
      "load_features", "rewrite_transform_method", "rewrite_eval_const", "rewrite_element_at_key_or_keys",
      "rewrite_bind_value", "rewrite_bound_feature_definitions", "rewrite_external_table", "rewrite_bind_columns",
      "rewrite_function_external", "rewrite_related", "compute_local_features_base"};
  return kOps;
}

// The mutex lets doubles on several threads append to one log. It is mutable so that the const
// readers can lock it too.
class Recorder {
 public:
  void add(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    // Returns a copy made under the lock, so the caller can walk it while further calls are being
    // added.
    return calls_;
  }
  size_t count(const std::string &call) const {
    std::lock_guard lock(mu_);
    // The whole entry must match. Doubles that append arguments to their name, such as
    // "get_feature_function f", are found only when the argument is included.
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), call));
  }
  void clear() {
    std::lock_guard lock(mu_);
    calls_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

// Tests steer the doubles through the data members: they fill in answers before the request and
// read the log and captured values afterwards. A service slot that needs other behaviour can be
// bound again through table().
class RecordingServices : public ::testing::Test {
 protected:
  void SetUp() override {
    shared::reset_context_vars();
    // The identity is set after the reset, and tests that reset the context midway repeat the two
    // calls in this order.
    shared::set_user_context(Value(shared::Bravik::local()));
    EngineServices &t = table();
    // The bound functions capture this fixture by pointer and read its members when called, so a
    // test may change the answers after set-up. They must not be called once the fixture is gone.
    t.use_global_properties.bind([this](const parser::AntlrActions &) {
      rec.add("use_global_properties");
      return Value::map();
    });
    t.get_feature_details_from_antlr_actions.bind(
        [this](const parser::AntlrActions &, const Value &props, bool skip) {
          rec.add(std::string("get_feature_details_from_antlr_actions skip=") + (skip ? "1" : "0"));
          last_global_properties = props;
          auto d = std::make_shared<GetFeatureDetailsFromAntlrActionsOutput>();
          // Each call gets its own copy of the configured features, so changes made while handling
          // one request do not reach the fixture or a second request. If no local features are
          // configured, an empty set is returned.
          d->antlr_features = antlr_features.deep_copy();
          d->local_features = local_features ? local_features->clone() : std::make_shared<LocalFeatures>();
          return d;
        });
    t.get_feature_function.bind([this](const std::string &name, const LocalFeaturesPtr &) {
      rec.add("get_feature_function " + name);
      auto it = functions.find(name);
      // A name the test has not listed in functions is answered with "OTHER".
      return it == functions.end() ? std::string("OTHER") : it->second;
    });
    t.feature_expressions_to_feature_names.bind([this](const std::vector<std::string> &exprs) {
      std::string call = "feature_expressions_to_feature_names";
      for (const auto &e : exprs) call += " " + e;
      rec.add(call);
      // Expressions come back unchanged as their own names, which keeps expected values in the
      // tests easy to write.
      return exprs;
    });
    t.get_formatted_query.bind([this](const parser::AntlrActions &, const FeatureDetailsPtr &, int64_t, bool,
                                      const std::vector<std::string> &, bool) {
      rec.add("get_formatted_query");
      return formatted;
    });
    t.generate_query_sql_to_return_static_data.bind([this](const Value &rows, const Value &, shared::LanguageEnum) {
      rec.add("generate_query_sql_to_return_static_data");
      // Keeps the OUTPUT text of the first row for the test to inspect. The rows must be a
      // non-empty list whose first element has that key.
      explain_json = rows.as_list()[0].as_map().at("OUTPUT").as_string();
      return std::string("SELECT 'explain' AS OUTPUT");
    });
    // The statement slots share one double. It logs the slot's name first and then runs the test's
    // action of that name, so the call is on record even if the action throws.
    for (StatementAction *slot : {&t.format_features, &t.prepare_prepared_statement, &t.select_features,
                                  &t.show_entities, &t.show_create_features, &t.describe, &t.wenvold}) {
      const std::string name = slot->name();
      slot->bind([this, name](const StatementActionArgs &args) {
        rec.add(name);
        if (auto it = actions.find(name); it != actions.end()) it->second(args);
      });
    }
    // These registrations live outside the fixture. Of the keyword arguments only strict_mode
    // enters the log, giving entries such as "load_features strict_mode=True". The others are
    // dropped, so tests do not depend on them.
    for (const std::string &op : hub_operations())
      datamodel::register_local_features_operation(op, [this, op](LocalFeatures &, const shared::CallArgs &args) {
        std::string call = op;
        for (const auto &[k, v] : args.keyword)
          if (k == "strict_mode") call += v.truthy() ? " strict_mode=True" : " strict_mode=False";
        rec.add(call);
        return Value();
      });
  }

  void TearDown() override {
    // The registered functions point at this fixture, so they have to go before it is destroyed. A
    // later caller would otherwise use a dangling pointer.
    for (const std::string &op : hub_operations()) datamodel::unregister_local_features_operation(op);
    format_before_exec().set_enabled(false);
    shared::reset_context_vars();
    shared::set_user_context(Value());
  }

  EngineServices &table() { return services_override.table(); }

  // Entry names of one namespace of the output record, in order.
  static std::vector<std::string> entries(const std::string &ns) {
    std::vector<std::string> out;
    // The local copy keeps the record alive while the pointer found in it is used below. An
    // unknown namespace gives an empty list rather than an error.
    Value data = shared::get_output_data();
    if (const Value *m = data.as_map().find(ns))
      for (const auto &e : m->as_map()) out.push_back(e.first);
    return out;
  }

  static std::shared_ptr<const parser::AntlrActions> action_list(const std::vector<ValueMap> &records) {
    std::vector<parser::AntlrAction> out;
    for (const ValueMap &r : records) out.emplace_back(Value(r));
    return std::make_shared<const parser::AntlrActions>(std::move(out));
  }
  // The extra fields are taken by value, so adding the action type does not alter the caller's
  // map.
  static ValueMap record(shared::CorvexActionType type, ValueMap extra = {}) {
    extra.set("action_type", shared::enum_value(type));
    return extra;
  }

  // Fills in just the query and the reference and leaves the other arguments at their defaults.
  // Tests set the language or debug mode on the result.
  static RequestArgs request(std::string query, std::string reference = "default") {
    RequestArgs a;
    a.query = std::move(query);
    a.reference = std::move(reference);
    return a;
  }

  ServicesOverride services_override;
  Recorder rec;
  Value antlr_features = Value::list();
  // Stays null unless a test assigns it, which the features double treats as an empty set.
  LocalFeaturesPtr local_features;
  std::map<std::string, std::string> functions;
  std::optional<std::string> formatted;
  std::string explain_json;
  Value last_global_properties;
  // Keyed by slot name, as in actions["select_features"]. Slots without an entry are logged and do
  // nothing else.
  std::map<std::string, std::function<void(const StatementActionArgs &)>> actions;
};

}  // namespace tarnwick::orchestrator::testing
