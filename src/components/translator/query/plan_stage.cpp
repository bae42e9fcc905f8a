// Query plan stages. The kind of a layer is the first row of a fixed rule
// table that holds for the functions the layer computes.
#include "components/translator/query/plan_stage.h"

#include <type_traits>
#include "components/translator/query/intermediary.h"
#include "components/translator/query/plan_names.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "datamodel/expr_and_features/expr.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::query {

using shared::CteTypeEnum;
using shared::Value;

namespace {

// Sorts the names of one layer into those it computes and those it carries, gathers the distinct
// functions of the computed ones, and picks the layer's kind from an ordered chain of rules. Both
// public overloads run the same plan_stage template; they differ in whether layers come from a
// host map or from the PlanNames index, which also gives the entries back to the caller. The
// identifier wrappers at the end stand apart from the stages: each is one object for the process,
// so that a wrapper can be recognised by identity.
bool has(const std::vector<std::string> &items, std::string_view x) {
  return std::find(items.begin(), items.end(), x) != items.end();
}

// The map is a host value, so an entry may hold any type: a missing name is a KeyError, a layer
// that is no integer a TypeError.
int64_t layer_of(const shared::ValueMap &layers, const std::string &name) {
  const Value *v = layers.find(name);
  if (!v) throw shared::KeyError("'" + name + "'");
  if (!v->is_int()) throw shared::TypeError("layer of " + name + " must be int, not " + shared::py_repr(*v));
  return v->as_int();
}

// An explicit node without a layer still has an entry, whose layer reads 0. Without the has_layer
// test it would pass for a name of layer 0 instead of raising as the map overload does.
int64_t layer_of(const PlanNames &names, const std::string &name) {
  const PlanNames::Entry *e = names.find(name);
  if (!e || !e->has_layer) throw shared::KeyError("'" + name + "'");
  return e->layer;
}

// Chooses between the two EXTEND kinds by the type of the feature that the one EXTEND of this
// layer names as its base.
template <class Layers>
CteTypeEnum extend_kind(int64_t layer, const std::vector<std::string> &identifiers, const Layers &layers,
                        const datamodel::LocalFeatures &lf) {
  // The names are walked again because the caller's function list holds each function once: two
  // EXTEND features look like one there. A name listed twice counts twice here and is refused too.
  std::vector<std::string> extends;
  for (const auto &name : identifiers)
    if (layer_of(layers, name) == layer && registry::get_feature_function(name, lf) == "EXTEND") extends.push_back(name);
  if (extends.size() != 1)
    throw shared::UserException(codes::kExtendIsMultiple,
                                "EXTEND should have one and only one feature to compute, not features=" +
                                    shared::py_repr_str_list(extends));
  Value base = registry::get_feature_param(extends[0], "base", lf)->get_value();
  if (!base.is_string()) throw shared::TypeError("the base of " + extends[0] + " must name a feature");
  datamodel::TypePtr type = registry::get_feature_type(base.as_string(), lf);
  if (type && (type->is_scalar() || type->is_row())) return CteTypeEnum::EXTEND_ROW;
  if (type && (type->is_array() || type->is_array_of_rows())) return CteTypeEnum::EXTEND_ARRAY_OF_ROWS;
  // A base without a known type matches neither test above and ends here as well, printed as None.
  throw shared::UserException(codes::kUnsupportedTypeForFeatureBase,
                              "Unsupported type for feature_base=" + shared::py_repr(base) +
                                  ": feature_base_type=" + (type ? type->repr() : std::string("None")));
}

// The definition the set holds for `name`, or null.
datamodel::FeaturePtr held_feature(const shared::ValueMap &, const std::string &name, const datamodel::LocalFeatures &lf) {
  return lf.get(name);
}

// The functions the kind rules below name, one bit each.
enum RuleFunction : unsigned {
  // The bits only need to be distinct, so that a layer's functions can be or-ed into one mask.
  // Precedence comes from the order of the tests in plan_stage, not from these positions.
  kInputTransformL = 1u << 0,
  kBindings = 1u << 1,  // BIND_SQL, BIND_SQL_OR, BIND_VALUES, BIND_COLUMNS
  kExternalWithBindings = 1u << 2,
  kExtend = 1u << 3,
  kAggregateRecord = 1u << 4,  // AGGREGATE
  kUnnest = 1u << 5,
  kArrayMergeJoin = 1u << 6,
  kTransformL = 1u << 7,
  kTransformU = 1u << 8,
};

// Matches the whole name; a function without a rule gives 0, which leaves the mask as it was.
unsigned rule_bit(std::string_view function) {
  static constexpr std::pair<std::string_view, unsigned> kNamed[] = {
      {"INPUT_TRANSFORM_L", kInputTransformL},
      {"BIND_SQL", kBindings},
      {"BIND_SQL_OR", kBindings},
      {"BIND_VALUES", kBindings},
      {"BIND_COLUMNS", kBindings},
      {"EXTERNAL_WITH_BINDINGS", kExternalWithBindings},
      {"EXTEND", kExtend},
      {"AGGREGATE", kAggregateRecord},
      {"UNNEST", kUnnest},
      {"ARRAY_MERGE_JOIN_FN", kArrayMergeJoin},
      {"TRANSFORM_L", kTransformL},
      {"TRANSFORM_U", kTransformU},
  };
  for (const auto &[name, bit] : kNamed)
    if (name == function) return bit;
  return 0;
}

// `entries` is written only at the end, so a throw leaves the caller's vector as it was.
template <class Layers>
QueryPlanStage plan_stage(int64_t layer, const std::vector<std::string> &identifiers,
                          const std::vector<std::string> &options, const Layers &layers,
                          const datamodel::LocalFeatures &lf, std::vector<const PlanNames::Entry *> *entries) {
  constexpr bool kIndexed = std::is_same_v<Layers, PlanNames>;
  QueryPlanStage stage;
  stage.layer = layer;
  // The index's entries of the names computed here and of those carried,
  // found once.
  std::vector<const PlanNames::Entry *> computed, carried;
  if constexpr (kIndexed) computed.reserve(identifiers.size());
  stage.fields_or_features_to_compute.reserve(identifiers.size());
  // With layer 2 and names a:1, b:2, c:2, the stage computes b and c and reports a. Any other
  // layer counts as carried, a higher one too.
  for (const auto &name : identifiers) {
    bool here;
    if constexpr (kIndexed) {
      // `computed` grows in step with fields_or_features_to_compute, which lets the loop below
      // pair them by position.
      const PlanNames::Entry *e = layers.find(name);
      if (!e || !e->has_layer) throw shared::KeyError("'" + name + "'");
      here = e->layer == layer;
      (here ? computed : carried).push_back(e);
    } else {
      here = layer_of(layers, name) == layer;
    }
    (here ? stage.fields_or_features_to_compute : stage.fields_or_features_to_report).push_back(name);
  }
  // The rules read which functions the layer computes, not how often: a
  // long layer computes one function many times.
  std::vector<std::string> functions;
  // Functions are kept in order of first appearance: SUM, SUM, MAX, SUM gives SUM, MAX. The second
  // SUM is caught by the look at the last one, the fourth by the scan.
  for (size_t i = 0; i < stage.fields_or_features_to_compute.size(); ++i) {
    const std::string &name = stage.fields_or_features_to_compute[i];
    // A feature of the set is read in place; any other is looked up (and
    // refused) as the registry does.
    datamodel::FeaturePtr held;
    if constexpr (kIndexed) held = layers.feature(*computed[i], lf);
    else held = held_feature(layers, name, lf);
    if (held) {
      // Mostly the function of the name before.
      if ((functions.empty() || functions.back() != held->function) && !has(functions, held->function))
        functions.push_back(held->function);
      continue;
    }
    std::string f = registry::get_feature_function(name, lf);
    if (!has(functions, f)) functions.push_back(std::move(f));
  }
  // Only an empty name list is refused. A layer that merely carries names has no functions,
  // matches no rule and becomes STANDARD or STANDARD_ARRAY.
  if (identifiers.empty())
    throw shared::ApplicationException(codes::kNoFieldsOrFeaturesToComputeOrReport,
                                       "No fields or features to compute or report.");
  const bool array_mode = has(options, "transform_a");
  // A lambda, so that the declarations are asked only when no earlier rule has matched.
  auto any_aggregate = [&] {
    return std::any_of(functions.begin(), functions.end(), [](const std::string &f) { return is_declared_aggregate(f); });
  };
  // The named functions the layer computes, told once rather than per rule.
  unsigned named = 0;
  for (const std::string &f : functions) named |= rule_bit(f);
  CteTypeEnum kind;
  // The first match wins, so reordering changes results: a layer with BIND_VALUES and an aggregate
  // is KEYS_AND_INPUTS. INPUT_TRANSFORM_L decides nothing outside array mode, and extend_kind's
  // checks run only if the three rules before it fail.
  if (array_mode && (named & kInputTransformL)) kind = CteTypeEnum::SOURCE_ARRAY;
  else if (named & kBindings) kind = CteTypeEnum::KEYS_AND_INPUTS;
  else if (named & kExternalWithBindings) kind = CteTypeEnum::SOURCE;
  else if (named & kExtend) kind = extend_kind(layer, identifiers, layers, lf);
  else if (any_aggregate()) kind = array_mode ? CteTypeEnum::AGGREGATE_ARRAY : CteTypeEnum::AGGREGATE;
  else if (named & kAggregateRecord) kind = array_mode ? CteTypeEnum::AGGREGATE_ARRAY : CteTypeEnum::AGGREGATE;
  else if (named & kUnnest) kind = CteTypeEnum::UNNEST;
  else if (named & kArrayMergeJoin) kind = CteTypeEnum::ARRAY_MERGE_JOIN;
  else if (named & kTransformL) kind = CteTypeEnum::TRANSFORM_L;
  else if (named & kTransformU) kind = CteTypeEnum::TRANSFORM_U;
  else kind = array_mode ? CteTypeEnum::STANDARD_ARRAY : CteTypeEnum::STANDARD;
  stage.cte_type = kind;
  // Moved only now, since the rules above still read the list.
  stage.layer_functions = std::move(functions);
  if (entries) {
    *entries = std::move(computed);
    entries->insert(entries->end(), carried.begin(), carried.end());
  }
  return stage;
}

}  // namespace

QueryPlanStage compute_query_plan_stage(int64_t layer, const std::vector<std::string> &identifiers,
                                        const std::vector<std::string> &options, const shared::ValueMap &layers,
                                        const datamodel::LocalFeatures &lf) {
  return plan_stage(layer, identifiers, options, layers, lf, nullptr);
}

// The pointers put in `entries` lead into the table of `names` and are valid only while it lives;
// the stage itself holds copies of the names.
QueryPlanStage compute_query_plan_stage(int64_t layer, const std::vector<std::string> &identifiers,
                                        const std::vector<std::string> &options, const PlanNames &names,
                                        const datamodel::LocalFeatures &lf,
                                        std::vector<const PlanNames::Entry *> *entries) {
  return plan_stage(layer, identifiers, options, names, lf, entries);
}

// Layers compare first, then the name lists: (1, [b]) comes before (2, [a]), and (1, [a]) before
// (1, [b]).
std::vector<LayerNames> sort_features_per_layer(std::vector<LayerNames> items) {
  std::sort(items.begin(), items.end());
  return items;
}

namespace {

// Receives the name already quoted, so "a" in double quotes becomes x."a".
const Value &element_wrapper() {
  static const Value kElement = Value::callable("<lambda>", [](const shared::CallArgs &a) {
    if (a.positional.size() != 1 || !a.positional[0].is_string())
      throw shared::TypeError("the identifier wrapper takes one name");
    return Value("x." + a.positional[0].as_string());
  });
  return kElement;
}

// Must stay a single object: is_plain_identifier_wrapper compares against it, and the renderer
// then writes the quoted name without a call.
const Value &plain_wrapper() {
  static const Value kPlain = Value::callable("<lambda>", [](const shared::CallArgs &a) {
    if (a.positional.size() != 1 || !a.positional[0].is_string())
      throw shared::TypeError("the identifier wrapper takes one name");
    return a.positional[0];
  });
  return kPlain;
}

}  // namespace

// Handing out the same two objects also lets the renderer's cache of nested renderers, keyed by
// the wrapper's address, find its entries again.
Value identifier_wrapper_for_options(const std::vector<std::string> &options) {
  return has(options, "transform_a") ? element_wrapper() : plain_wrapper();
}

// Identity, not behaviour, is tested: another callable that returns its name unchanged answers
// false and is simply called. A null wrapper answers false too.
bool is_plain_identifier_wrapper(const Value &wrapper) {
  return wrapper.is_object() && wrapper.as_object() == plain_wrapper().as_object();
}

std::string plan_value_printer(const Value &value) { return shared::pprint(value); }

}  // namespace tarnwick::translator::query
