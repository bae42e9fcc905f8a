// Decides, name by name, whether a called function needs loading.
#include "components/translator/antlr/local_function_registry.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "components/translator/tamrel.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "datamodel/misc/models.h"
#include "datamodel/functions/registry.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::antlr {

namespace {

// Finds the functions that a request's features call and loads UDF definitions into the local
// function registry. load_functions_of_local_features gathers names not yet examined and passes
// them to load_functions_in_local_function_registry, which asks decide about each before it adds
// anything. What was examined is remembered in the feature set itself, tied to one registry and
// one generation of the feature map, and can be shared between sets that read lent storage. A name
// that can't be called raises an exception.
bool is_pseudo_function(std::string_view name) {
  static const std::unordered_set<std::string_view> kPseudo = {
      "FEATURE_IDENTIFIER", "FIELD_IDENTIFIER",   "NAMESPACE_IDENTIFIER", "OTHER_IDENTIFIER",
      "FEATURE_LITERAL",    "FIELD_LITERAL",      "TYPE_LITERAL",         "KEYWORD_LITERAL",
      "BATCH_COLUMN_LITERAL", "BATCH_TABLE_LITERAL", "OTHER_LITERAL",     "POTENTIAL_MACRO_OR_UDF"};
  return kPseudo.contains(name);
}

// Serves the error message, where a missing name has to be printable as None.
std::string printed_list(const std::vector<std::optional<std::string>> &functions) {
  std::string out = "[";
  for (size_t i = 0; i < functions.size(); ++i) {
    if (i) out += ", ";
    out += functions[i] ? shared::py_repr_str(*functions[i]) : "None";
  }
  return out + "]";
}

// The definition text to load for `name`, or nullopt when nothing is to be
// loaded; refusals raise.
std::optional<std::string> decide(const std::string &name, const datamodel::LocalFeatures &local_features) {
  if (name.empty()) throw shared::UserException(codes::kFunctionNameEmpty, "A call needs a function name.");
  // Comes before the feature lookup, so a registered function or alias wins over a local feature
  // of the same name.
  if (is_pseudo_function(name) || is_function_registered_or_alias(name)) return std::nullopt;
  datamodel::FeaturePtr f = registry::get_feature_or_none(name, local_features);
  if (!f)
    throw shared::UserException(codes::kFunctionNotFound,
                                "Function " + name +
                                    " is not found in the registry. Please check the spelling or register the "
                                    "feature as a UDF or a MACRO.");
  if (f->function == "UDF") {
    shared::Value config = registry::get_feature_param(name, "config", local_features)->get_value();
    if (config.is_null())
      throw shared::ApplicationException(codes::kCantFindUdfInRegistry,
                                         "Can't find function=" + shared::py_repr_str(name) +
                                             " as a UDF in the registry.");
    const std::string *text = config.string_like();
    // Text is taken as it stands; serializing it would wrap it in another layer of JSON quotes.
    return text ? *text : shared::to_json(config, shared::JsonStyle::Compact);
  }
  if (f->function == "MACRO")
    throw shared::UserException(codes::kMacroNotSupported,
                                "MACRO function=" + shared::py_repr_str(name) + " is not supported yet.");
  throw shared::UserException(codes::kFunctionNotCallable,
                              "Only features of type UDF or MACRO are callable. function=" +
                                  shared::py_repr_str(name) + " is not a UDF or a MACRO.");
}

}  // namespace

void check_called_name(const std::string &feature_name, const datamodel::Feature &feature,
                       const datamodel::LocalFeatures &local_features) {
  // Refuses only a called name that is an identifier with empty text. A missing or null "function"
  // parameter, or one that isn't an identifier, passes here.
  if (feature.function != tamrel::kPotentialMacroOrUdf) return;
  const datamodel::ExprPtr *called = feature.params.find("function");
  if (!called || !*called || !(*called)->is_identifier() || !(*called)->get_value_str().empty()) return;
  throw shared::UserException(
      codes::kFunctionNameEmpty, "A call needs a function name.",
      datamodel::locations_value(datamodel::feature_name_to_location(feature_name, local_features)));
}

bool is_function_registered_or_alias(std::string_view function_name) {
  return datamodel::get_function_registry().is_function_registered_or_alias(function_name);
}

void load_functions_in_local_function_registry(const std::vector<std::optional<std::string>> &functions,
                                               const datamodel::LocalFeatures &local_features) {
  // The whole list is checked first, since the loops below dereference each name without a test.
  for (const auto &f : functions)
    if (!f)
      throw shared::ApplicationException(codes::kFeatureCannotBeNone,
                                         "Function cannot be None in functions=" + printed_list(functions));
  // Decide every name first, so that a refusal leaves the registry as it was.
  std::vector<std::pair<std::string, std::string>> to_load;
  std::unordered_set<std::string> deciding;
  for (const auto &f : functions) {
    // A repeated name is decided and loaded once, at its first place in the list.
    if (!deciding.insert(*f).second) continue;
    if (auto config = decide(*f, local_features)) to_load.emplace_back(*f, std::move(*config));
  }
  auto &local_registry = datamodel::get_local_function_registry();
  for (auto &[name, config] : to_load) local_registry.add_function_as_json(name, config);
}

void load_functions_of_local_features(datamodel::LocalFeatures &local_features) {
  // Names examined for this set in this request's registry are skipped: the
  // upstream walk asks again after every load.
  auto &examined = local_features.examined_functions;
  // The registry's address tells one registry from another; it is only compared, never
  // dereferenced.
  const void *registry_id = &datamodel::get_local_function_registry();
  const uint64_t generation = local_features.features.generation();
  const auto &entries = local_features.items();
  // With another registry, earlier findings don't hold: a name loaded there may be absent here.
  // Setting covered to zero forces a full read.
  if (examined.registry != registry_id) {
    examined.names.clear();
    examined.registry = registry_id;
    examined.covered = 0;
  }
  // Appends since the last look are read alone; any other change of the
  // map is read whole (names already examined are still skipped).
  size_t from = (examined.generation == generation && examined.covered <= entries.size()) ? examined.covered : 0;
  // A map lent by the request's base that another set read whole against
  // this registry, as it reads now, was found to call nothing more to load:
  // its functions are taken as examined.
  const auto registry_key = [] {
    // Joins generation and count into one number: generation 2 with 5 functions gives 2000011. It
    // is a lambda because loading changes the registry, so the key has to be computed anew
    // afterwards.
    const auto &functions = datamodel::get_local_function_registry().functions();
    return functions.generation() * 1000003u + functions.size();
  };
  // The cast is unchecked, so the set type must stay the same as the one stored by note_lent_walk
  // at the end.
  if (from == 0)
    if (auto names = std::static_pointer_cast<const std::unordered_set<std::string>>(
            datamodel::lent_walk_result(local_features, datamodel::LentWalk::kFunctionsExamined, registry_key()))) {
      examined.names.insert(names->begin(), names->end());
      examined.generation = generation;
      examined.covered = entries.size();
      return;
    }
  std::vector<std::optional<std::string>> fresh;
  std::unordered_set<std::string> listed;
  for (size_t i = from; i < entries.size(); ++i) {
    // Runs for each entry, before names are filtered: features can share one function name yet
    // differ in the called name in their parameters.
    check_called_name(entries[i].first, *entries[i].second, local_features);
    const std::string &fn = entries[i].second->function;
    // Three features calling the same new function add it to the list once.
    if (!examined.names.contains(fn) && listed.insert(fn).second) fresh.emplace_back(fn);
  }
  // If this raises, nothing below runs, so the names stay unexamined and the next call reads the
  // same entries again.
  if (!fresh.empty()) load_functions_in_local_function_registry(fresh, local_features);
  for (const auto &f : fresh) examined.names.insert(*f);
  examined.generation = generation;
  examined.covered = entries.size();
  // Noted only after a read from the first entry, since a partial read says nothing about the
  // whole map. The key is taken after loading and so describes the registry with the new functions
  // in it.
  if (from == 0 && local_features.reads_lent_storage())
    datamodel::note_lent_walk(local_features, datamodel::LentWalk::kFunctionsExamined, registry_key(),
                              std::make_shared<const std::unordered_set<std::string>>(examined.names));
}

}  // namespace tarnwick::translator::antlr
