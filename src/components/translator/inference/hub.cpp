// The hub operations of type inference on LocalFeatures.
#include <string>
#include <vector>

#include "components/translator/dependencies.h"
#include "components/translator/inference/driver.h"
#include "components/translator/inference/error_codes.h"
#include "datamodel/misc/models.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::inference {

namespace {

using shared::CallArgs;
using shared::Value;

std::string shown(const Value *v) { return v ? shared::py_repr(*v) : std::string("nothing"); }

// Arguments are checked before any work is done.
std::vector<std::string> names_argument(const Value *v) {
  if (!v || !v->is_list()) throw shared::TypeError("names must be a list of feature names, not " + shown(v));
  std::vector<std::string> out;
  for (const Value &n : v->as_list()) {
    const std::string *s = n.string_like();
    if (!s) throw shared::TypeError("names must hold feature names, not " + shared::py_repr(n));
    out.push_back(*s);
  }
  return out;
}

bool flag_argument(const Value *v) {
  if (!v || !v->is_bool())
    throw shared::TypeError("follow_feature_literals must be True or False, not " + shown(v));
  return v->as_bool();
}

shared::LanguageEnum language_argument(const Value *v) {
  std::optional<shared::LanguageEnum> language = v ? shared::enum_cast<shared::LanguageEnum>(*v) : std::nullopt;
  if (!language)
    throw shared::TypeError("language must be a LanguageEnum, not " + shown(v));
  return *language;
}

bool is_binding(const std::string &function) {
  return function == "BIND_VALUES" || function == "BIND_SQL" || function == "BIND_SQL_OR" || function == "BIND_COLUMNS";
}

// A feature of the set reads `missing`, which nothing defines: when a
// binding of the set binds that name, the binding is what is wrong, and the
// error says so at the binding, whichever clause (FOR or WITH) holds it.
void refuse_binding_of_undefined(const LocalFeatures &set, const shared::UserException &not_found) {
  for (const auto &[name, feature] : set.items()) {
    if (!feature || !is_binding(feature->function)) continue;
    const datamodel::ExprPtr *bound = feature->params.find("features");
    if (!bound || !*bound) continue;
    for (const datamodel::ExprPtr &element : (*bound)->get_inner_exprs(&set)) {
      const Value v = element ? element->get_value() : Value();
      if (!v.is_string()) continue;
      const std::string &b = v.as_string();
      if (!not_found.message().starts_with("Feature feature_name=" + shared::py_repr_str(b) + " ")) continue;
      throw shared::UserException(
          codes::kBoundFeatureNotDefined,
          "Feature '" + b + "' is bound but not defined. A binding gives values to a feature defined elsewhere: "
              "define it as an INPUT, for instance " + b + " := INPUT(<TYPE OF YOUR INPUT>)",
          datamodel::locations_value(datamodel::feature_name_to_location(name, set)),
          Value(shared::ValueMap{{"feature_name", Value(b)}}));
    }
  }
}

void compute_local_features_base(LocalFeatures &set, shared::LanguageEnum language) {
  set.set_language(language);
  // The closure below and the walk's visiting plan read the same direct
  // dependencies: the scope makes each list once for both (typing replaces
  // a record it changes, or gives it new parameter expressions, both seen).
  DependencyMemoScope kept_dependencies(set);
  // What the base reads from the registry store (features and the user
  // functions they call) is loaded first, as planning does, so that every
  // feature of the closure is in the set when it is typed.
  // The names are listed once: the loading appends what it finds, and only
  // a change other than an append (a new generation of the map) lists them
  // again.
  std::vector<std::string> names = set.keys();
  const uint64_t generation = set.features.generation();
  try {
    load_upstream_dependencies(names, set);
  } catch (const shared::UserException &e) {
    if (e.code() == "FEATURE-NOT-FOUND") refuse_binding_of_undefined(set, e);
    throw;
  }
  const auto &entries = set.items();
  if (set.features.generation() != generation || entries.size() < names.size()) {
    names = set.keys();
  } else {
    names.reserve(entries.size());
    for (size_t i = names.size(); i < entries.size(); ++i) names.push_back(entries[i].first);
  }
  compute_local_features_with_inferred_attributes(names, set, false);
  // The base is copied for each query, whose planning walks it again.
  remember_inferred_set(set, false);
  // The query's first planning reads the lists of the records it borrows.
  kept_dependencies.leave_lists();
}

Value infer_attributes_operation(LocalFeatures &set, const CallArgs &args) {
  std::vector<std::string> names = names_argument(args.get("names", 0));
  bool follow = flag_argument(args.get("follow_feature_literals", 1));
  compute_local_features_with_inferred_attributes(names, set, follow);
  return Value();
}

void infer_attributes_typed(LocalFeatures &set, const std::vector<std::string> &names, bool follow) {
  compute_local_features_with_inferred_attributes(names, set, follow);
}

}  // namespace

void register_type_inference_component() {
  datamodel::register_local_features_operation(
      "compute_local_features_base", [](LocalFeatures &set, const CallArgs &args) -> Value {
        compute_local_features_base(set, language_argument(args.get("language", 0)));
        return Value();
      });
  datamodel::register_local_features_operation("infer_attributes", &infer_attributes_operation);
  // The set's own calls pass their names as they are.
  datamodel::register_infer_attributes_typed(&infer_attributes_operation, &infer_attributes_typed);
}

}  // namespace tarnwick::translator::inference
