// Feature lookup and the typed accessors: the local feature set first, then
// the request's registry store; misses reported with suggestions.
#include "components/registry/features.h"

#include "components/orchestrator/services.h"
#include "components/registry/registry_lookup_host.h"
#include "components/translator/format/format_lookups.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/pyrepr.h"

namespace tarnwick::registry {

namespace {

// Names past `limit` are dropped without a mark, so a caller that wants an ellipsis adds it: a, b,
// c with limit 2 gives 'a', 'b'.
std::string quoted_list(const std::vector<std::string> &names, size_t limit) {
  std::string out;
  for (size_t i = 0; i < names.size() && i < limit; ++i) {
    if (i) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out;
}

// Words the error for a name found nowhere. When the name stands for a call of an unknown
// function, close matches are tried first, then a sample of the available names, then a plain
// statement that there are none; the first that applies is thrown. For SUMM with the one
// suggestion SUM the text is: Function 'SUMM' not found. Did you mean one of: 'SUM'?
[[noreturn]] void raise_not_found(std::string_view feature_name, const LocalFeatures &local_features) {
  auto [is_call, function_name] = is_potential_function_call_error(feature_name, local_features);
  // A call reported without a callee name cannot be worded as a missing function, so it falls
  // through to the feature message below.
  if (is_call && function_name && !function_name->empty()) {
    const std::string head = "Function '" + *function_name + "' not found.";
    std::vector<std::string> suggestions = suggest_similar_function_names(*function_name, local_features);
    if (!suggestions.empty())
      throw shared::UserException(codes::kFunctionNotFound,
                                  head + " Did you mean one of: " + quoted_list(suggestions, suggestions.size()) + "?");
    std::vector<std::string> available = get_all_available_function_names(local_features);
    if (!available.empty())
      throw shared::UserException(codes::kFunctionNotFound,
                                  head + " Available functions include: " + quoted_list(available, 5) + "...");
    throw shared::UserException(codes::kFunctionNotFound, head + " No functions are currently available.");
  }
  throw shared::UserException(codes::kFeatureNotFound,
                              "Feature feature_name=" + shared::py_repr_str(feature_name) +
                                  " not found in available features " +
                                  shared::py_repr_str_list(local_features.available_features_named()) +
                                  " or in the registry.");
}

}  // namespace

FeaturePtr get_feature_from_local_features(std::string_view feature_name, const LocalFeatures &local_features) {
  if (FeaturePtr f = local_features.get(feature_name)) return f;
  if (local_features.contains(feature_name)) return nullptr;  // held as null
  // Reached only when no exact entry exists. With Total in the set, a request for total stops here
  // instead of going on to the registry, where it could resolve to a different feature.
  if (local_features.contains_folded(feature_name))
    throw shared::ApplicationException(
        codes::kFeatureNotStrictlyFoundInLocalFeatures,
        "feature_name=" + shared::py_repr_str(feature_name) + " was not strictly found in local_features " +
            shared::py_repr_dict_keys(local_features.keys()) + " but found if we consider it case-insensitive!");
  return nullptr;
}

FeaturePtr get_feature_from_registry(std::string_view feature_name) {
  auto store = current_registry_lookup();
  if (!store) return nullptr;
  return store->get_feature(std::string(feature_name));
}

FeaturePtr get_feature_or_none(const shared::Value &feature_name, const LocalFeatures &local_features) {
  // Text, or an object that is text (an enumeration member).
  const std::string *name = feature_name.string_like();
  if (!name)
    throw shared::ApplicationException(codes::kInvalidFeatureNameNotString,
                                       "get_feature: feature_name=" + shared::py_str(feature_name) +
                                           " must be a string.");
  return get_feature_or_none(std::string_view(*name), local_features);
}

FeaturePtr get_feature_or_none(std::string_view feature_name, const LocalFeatures &local_features) {
  // Empty is tested before validity so that it gets its own error code.
  if (feature_name.empty())
    throw shared::ApplicationException(codes::kInvalidFeatureNameEmpty, "get_feature: Empty feature name.");
  if (!shared::is_valid_name(feature_name))
    throw shared::ApplicationException(codes::kInvalidFeatureNameNotValid,
                                       "get_feature: Feature name " + std::string(feature_name) + " is not valid.");
  // A null result covers both an absent name and one held as null, so either goes on to the
  // registry; a case mismatch has already thrown.
  if (FeaturePtr f = get_feature_from_local_features(feature_name, local_features)) return f;
  return get_feature_from_registry(feature_name);
}

bool is_feature(std::string_view feature_name, const LocalFeatures &local_features) {
  // A name held as null in the local set counts as a feature here, and the store is not asked.
  if (local_features.contains(feature_name)) return true;
  auto store = current_registry_lookup();
  return store && store->is_feature(std::string(feature_name));
}

FeaturePtr get_feature(const shared::Value &feature_name, const LocalFeatures &local_features) {
  if (FeaturePtr f = get_feature_or_none(feature_name, local_features)) return f;
  // The pointer cannot be null here: get_feature_or_none has already thrown for a value that is
  // not text.
  raise_not_found(*feature_name.string_like(), local_features);
}

FeaturePtr get_feature(std::string_view feature_name, const LocalFeatures &local_features) {
  if (FeaturePtr f = get_feature_or_none(feature_name, local_features)) return f;
  raise_not_found(feature_name, local_features);
}

std::string get_feature_function(std::string_view feature_name, const LocalFeatures &local_features) {
  // No null check is needed, because get_feature either returns a feature or throws.
  return get_feature(feature_name, local_features)->function;
}

ExprPtr get_feature_param(std::string_view feature_name, std::string_view param_name,
                          const LocalFeatures &local_features) {
  FeaturePtr f = get_feature(feature_name, local_features);
  if (const ExprPtr *e = f->params.find(param_name)) return *e;
  throw shared::ApplicationException(codes::kParamNotFound,
                                     "get_feature_param: param_name=" + shared::py_repr_str(param_name) +
                                         " of feature_name=" + shared::py_repr_str(feature_name) +
                                         " not found in feature.params.keys()=" +
                                         shared::py_repr_dict_keys(f->params.keys()));
}

TypePtr get_feature_param_type(std::string_view feature_name, std::string_view param_name,
                               const LocalFeatures &local_features) {
  // The two steps search differently. The feature itself may come from the registry, but if its
  // parameter is an identifier, get_expr_type consults the local set alone: a parameter naming a
  // feature b that only the registry holds gives UnknownType.
  return get_expr_type(get_feature_param(feature_name, param_name, local_features), local_features);
}

TypePtr get_feature_type(std::string_view feature_name, const LocalFeatures &local_features) {
  // The feature's own type, shared: types are not changed once a feature
  // holds them, and a copy per read made every read of a wide row (the
  // aggregate layer's) cost as much as the row.
  return get_feature(feature_name, local_features)->feature_type;
}

void register_feature_lookup_component() {
  orchestrator::registration_table().get_feature_function.bind(
      [](const std::string &name, const datamodel::LocalFeaturesPtr &local) {
        // A null set counts as an empty one, which leaves the registry as the sole source.
        return get_feature_function(name, local ? *local : LocalFeatures{});
      });
  // The printer asks the same lookups (local set, then the store).
  static const LocalFeatures kNoLocalFeatures;
  // The result is a reference, so the empty set must outlive every call of the callbacks below;
  // being static, it does, and needs no capture.
  auto local_or_empty = [](const LocalFeatures *lf) -> const LocalFeatures & { return lf ? *lf : kNoLocalFeatures; };
  format::set_format_lookups({
      .is_feature = [local_or_empty](const std::string &name, const LocalFeatures *lf) {
        return is_feature(name, local_or_empty(lf));
      },
      .get_feature = [local_or_empty](const std::string &name, const LocalFeatures *lf) {
        return get_feature(std::string_view(name), local_or_empty(lf));
      },
      .get_feature_param = [local_or_empty](const std::string &feature, const std::string &param,
                                            const LocalFeatures *lf) {
        return get_feature_param(feature, param, local_or_empty(lf));
      },
      .get_inner_exprs_universal = [](const ExprPtr &expr, const LocalFeatures *lf) {
        // The pointer is passed on even when null, since get_inner_exprs_universal substitutes an
        // empty set itself.
        return get_inner_exprs_universal(expr, lf);
      },
  });
  datamodel::register_local_features_operation(
      "load_features", [](LocalFeatures &set, const shared::CallArgs &args) -> shared::Value {
        const shared::Value *names = args.get("names", 0);
        if (!names || names->is_null()) return shared::Value();
        if (!names->is_list()) throw shared::TypeError("load_features: names must be a list");
        // Names are handled one by one and nothing is rolled back: for ["a", 3], an "a" found in
        // the registry is added before the 3 raises TypeError.
        for (const shared::Value &n : names->as_list()) {
          const std::string *name = n.string_like();
          if (!name) throw shared::TypeError("load_features: every name must be a string, not " + shared::py_repr(n));
          // A local entry wins and is not overwritten, even one held as null. This also spares a
          // second read when a found name is listed twice.
          if (set.contains(*name)) continue;
          // get_feature_from_registry makes no name checks, and its null for an unknown name or a
          // request without a store leaves the set unchanged.
          if (FeaturePtr f = get_feature_from_registry(*name)) set.set(*name, f);
        }
        return shared::Value();
      });
}

}  // namespace tarnwick::registry
