// Macro, user-function and prepared-statement rewrites.
#include "components/translator/rewrites/rewrite_variant_calls.h"

#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/rewrites/utils.h"
#include "components/translator/rewrites/error_codes.h"
#include "datamodel/functions/registry.h"
#include "datamodel/misc/models.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using shared::Value;
using shared::ValueMap;

namespace {

// An unresolved call holds its arguments under position_0, position_1 and so on. The argument
// count, the macro rewrite and the user-function rewrite all build the key here, so the spelling
// must stay the same for all three.
std::string position_param(size_t i) { return "position_" + std::to_string(i); }

// Counts upward from position_0 and stops at the first missing key: a call holding position_0,
// position_1 and position_3 counts as 2.
size_t argument_count(const datamodel::Feature &call) {
  size_t n = 0;
  while (call.params.contains(position_param(n))) ++n;
  return n;
}

datamodel::TypePtr feature_type() { return datamodel::scalar("FEATURE"); }

ExprPtr identifiers(const std::vector<std::string> &names) {
  std::vector<ExprPtr> items;
  items.reserve(names.size());
  for (const auto &n : names) items.push_back(datamodel::Expression::Identifier(n));
  return std::make_shared<datamodel::ArrayExpr>(std::move(items), datamodel::array_of(feature_type()));
}

// The arrays `origin` and `replacement` are paired by index: element i of the second takes the
// place of element i of the first. The feature carries the given `name`, so passing the name of
// the call it replaces keeps the call's readers valid.
FeaturePtr variant_feature(const std::string &name, const std::string &base, ExprPtr origin, ExprPtr replacement) {
  datamodel::ExprMap params;
  ValueMap p;
  p.set("base", Value(ExprPtr(std::make_shared<datamodel::IdentifierExpr>(base, feature_type()))));
  p.set("origin", Value(std::move(origin)));
  p.set("replacement", Value(std::move(replacement)));
  return datamodel::create_feature_or_raise(
      ValueMap{{"name", Value(name)}, {"function", Value("VARIANT")}, {"params", Value(std::move(p))}});
}

// A missing list gives no names, so a macro without an "inputs" parameter expects zero arguments.
std::vector<std::string> inner_names(const ExprPtr &list, const LocalFeatures &local_features) {
  std::vector<std::string> out;
  if (!list) return out;
  for (const Value &v : list->get_inner_values(&local_features)) out.push_back(shared::py_str(v));
  return out;
}

// Too few arguments is the user's mistake, told at the call.
void check_arity(const std::string &callee, size_t expected, const datamodel::Feature &call,
                 const LocalFeatures &local_features) {
  // Only a shortage is refused. With 2 expected and 3 given the call passes, and the third
  // argument is dropped, because both callers read only the positions below the expected count.
  const size_t given = argument_count(call);
  if (given >= expected) return;
  throw shared::invalid_argument_count(
      callee, static_cast<int64_t>(expected), static_cast<int64_t>(given),
      datamodel::locations_value(datamodel::feature_name_to_location(call.name, local_features)), call.name);
}

// INPUT(<type of `input`>) named `parameter`; the input is typed first when
// the set has not typed it yet.
FeaturePtr parameter_input(const std::string &parameter, const std::string &input, LocalFeatures &local_features) {
  datamodel::TypePtr type = registry::get_feature_type(input, local_features);
  if (!type || type->is_unknown()) {
    // Loads and types just this one input, in the set itself; this is why the function needs a set
    // it may change. The type is then asked for again, since the first answer was null or unknown.
    local_features.load_features({input});
    local_features.infer_attributes({input}, false);
    type = registry::get_feature_type(input, local_features);
  }
  // Inference can still end without a type. The INPUT built below must carry a concrete one, so
  // this stops here rather than declaring a parameter of unknown type.
  if (!type || type->is_unknown())
    throw shared::ApplicationException(codes::kPreparedStatementInputUntyped,
                                       "The type of the prepared statement's input " + input + " is unknown");
  ValueMap params{{"type", Value(datamodel::Expression::LiteralType(type))}};
  return datamodel::create_feature_or_raise(
      ValueMap{{"name", Value(parameter)}, {"function", Value("INPUT")}, {"params", Value(std::move(params))}});
}

// `function` must not be null; both callers skip a call without that parameter first.
std::string called_name(const ExprPtr &function) { return shared::py_str(function->get_value()); }

// The names the set's bindings fill (BIND_VALUE, BIND_VALUES, BIND_SQL...).
std::unordered_set<std::string> bound_names(const LocalFeatures &local_features) {
  static const std::unordered_set<std::string> kBindings = {"BIND_VALUE", "BIND_VALUES", "BIND_COLUMNS", "BIND_SQL",
                                                            "BIND_SQL_OR"};
  std::unordered_set<std::string> out;
  for (const auto &[name, feature] : local_features.all_items()) {
    if (!feature || !kBindings.contains(feature->function)) continue;
    const ExprPtr features = feature->param("features");
    if (!features) continue;
    // Only identifiers count as bound names; other expressions in the list are passed over.
    for (const ExprPtr &e : features->get_inner_exprs(&local_features))
      if (e && e->is_identifier()) out.insert(e->get_value_identifier());
  }
  return out;
}

// `parameter` reads the feature `input` as it is.
FeaturePtr alias_of(const std::string &parameter, const std::string &input) {
  ValueMap params{{"feature", Value(datamodel::Expression::Identifier(input))}};
  return datamodel::create_feature_or_raise(
      ValueMap{{"name", Value(parameter)}, {"function", Value("ALIAS")}, {"params", Value(std::move(params))}});
}

}  // namespace

// Turns each call of a MACRO feature into a VARIANT of the macro's base. A callee that resolves to
// no feature is an error here, while rewrite_udfs leaves a callee it does not know untouched. A
// user function that has no feature of its name must therefore go through rewrite_udfs first.
void rewrite_macros(LocalFeatures &local_features) {
  const auto calls = all_items_where(local_features, function_is("POTENTIAL_MACRO_OR_UDF"));
  // Most sets call nothing: no set of replacements is made for them.
  if (calls.empty()) return;
  // The new features are gathered apart and merged after the loop, so every callee is looked up
  // before any call has been replaced.
  LocalFeatures written;
  for (const auto &[name, call] : calls) {
    if (!call || call->function != "POTENTIAL_MACRO_OR_UDF") continue;
    const ExprPtr function = call->param("function");
    if (!function) continue;
    const std::string callee = called_name(function);
    const FeaturePtr macro = registry::get_feature_or_none(callee, local_features);
    if (!macro) throw shared::UserException(codes::kMacroNotFound, "Macro " + callee + " not found");
    // The name belongs to a feature of another kind, so the call keeps its function and stays
    // available to rewrite_udfs.
    if (macro->function != "MACRO") continue;
    const ExprPtr base = macro->param("base");
    const std::string base_name = base ? shared::py_str(base->get_value()) : "";
    const std::vector<std::string> inputs = inner_names(macro->param("inputs"), local_features);
    // Must come before the arguments are read: it guarantees that position_k is present for every
    // k below the number of inputs.
    check_arity(callee, inputs.size(), *call, local_features);
    // One argument per distinct input name, the last one given for it.
    datamodel::OrderedMap<ExprPtr> arguments;
    for (size_t k = 0; k < inputs.size(); ++k) arguments.set(inputs[k], call->param(position_param(k)));
    std::vector<ExprPtr> replacement;
    for (const auto &[input, argument] : arguments) replacement.push_back(argument);
    // For a macro with inputs a and b called with x and 5, the call becomes a VARIANT with origin
    // [a, b] and replacement [x, 5]. It keeps the call's name, so features that read the call need
    // no change.
    written.set(name, variant_feature(name, base_name, identifiers(inputs),
                                      std::make_shared<datamodel::ArrayExpr>(std::move(replacement),
                                                                             datamodel::array_of(feature_type()))));
  }
  local_features.update(written);
}

// Turns each call whose callee is in the function registry into a feature that has the callee as
// its function.
void rewrite_udfs(LocalFeatures &local_features) {
  const auto calls = all_items_where(local_features, function_is("POTENTIAL_MACRO_OR_UDF"));
  // Most sets call nothing: no set of replacements is made for them.
  if (calls.empty()) return;
  LocalFeatures written;
  for (const auto &[name, call] : calls) {
    if (!call || call->function != "POTENTIAL_MACRO_OR_UDF") continue;
    const ExprPtr function = call->param("function");
    if (!function) continue;
    const std::string callee = called_name(function);
    const datamodel::FunctionConfigPtr config = datamodel::get_function_registry().get_function(callee);
    // Not a registered function: the call is left as it is and no error is raised, since it may
    // still be a macro call.
    if (!config) continue;
    const std::vector<std::string> &positions = config->positions;
    check_arity(callee, positions.size(), *call, local_features);
    ValueMap params;
    // Positional arguments become named ones: with positions [left, right], the call's position_0
    // is stored as "left" and position_1 as "right".
    for (size_t i = 0; i < positions.size(); ++i) params.set(positions[i], Value(call->param(position_param(i))));
    written.set(name, datamodel::create_feature_or_raise(
                          ValueMap{{"name", Value(name)}, {"function", Value(callee)}, {"params", Value(std::move(params))}}));
  }
  local_features.update(written);
}

// "orders.user_id" with the id "AB12" gives "user_id_AB12"; a name without a dot is used whole.
// Inputs that differ only in their prefix, such as "a.id" and "b.id", get the same result and so
// share one parameter.
std::string generate_new_feature_name(const std::string &feature_name, const std::string &rewrite_id) {
  const size_t dot = feature_name.rfind('.');
  return (dot == std::string::npos ? feature_name : feature_name.substr(dot + 1)) + "_" + rewrite_id;
}

// Depends on the statement's name alone, so other code that knows the name can arrive at the same
// parameter names.
std::string prepared_statement_rewrite_id(const std::string &statement_name) {
  return shared::unicode::upper(shared::hash_str(statement_name));
}

// Replaces the statement by a VARIANT of its base that reads parameter features in place of the
// inputs, or by an ALIAS of the base when no input needs replacing. Parameters that do not exist
// yet are declared along the way.
void rewrite_prepared_statements(LocalFeatures &local_features) {
  std::vector<std::pair<std::string, FeaturePtr>> statements;
  for (const auto &[name, feature] : all_items_where(local_features, function_is("PREPARED_STATEMENT")))
    if (feature && feature->function == "PREPARED_STATEMENT") statements.emplace_back(name, feature);
  if (statements.empty()) return;
  if (statements.size() > 1)
    throw shared::ApplicationException(codes::kTooManyPreparedStatements,
                                       "There should be only one stored procedure in the DAG");
  const auto &[name, statement] = statements.front();
  const std::string rewrite_id = prepared_statement_rewrite_id(name);
  const ExprPtr base = statement->param("base");
  const std::vector<std::string> inputs = inner_names(statement->param("inputs"), local_features);
  std::vector<std::string> parameters;
  parameters.reserve(inputs.size());
  // parameters[i] stands for inputs[i]; the loop below relies on this pairing.
  for (const auto &input : inputs) parameters.push_back(generate_new_feature_name(input, rewrite_id));
  LocalFeatures written;
  // The parameters are the statement's inputs, supplied when it runs: a
  // parameter that nothing defines yet is declared as an INPUT of the type
  // of the input it stands for (once, when two inputs share it), so that the
  // variant reads a feature that exists.
  // An input that the query binds by the name the user wrote, while nothing
  // binds its parameter, is read as it is: it is not replaced.
  const std::unordered_set<std::string> bound = bound_names(local_features);
  std::vector<std::string> replaced, replacing;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string &parameter = parameters[i];
    // For the input user_id and the parameter user_id_AB12, the pair is skipped only if user_id is
    // bound, user_id_AB12 is not bound, and no feature named user_id_AB12 exists.
    if (!bound.contains(parameter) && bound.contains(inputs[i]) &&
        !registry::get_feature_or_none(parameter, local_features))
      continue;
    // The pair is recorded before the two checks below, which only decide whether an INPUT has to
    // be declared. A parameter that already exists is still put in place of its input.
    replaced.push_back(inputs[i]);
    replacing.push_back(parameter);
    // `written` is asked as well because its features are not in the set until the end; this is
    // what keeps a shared parameter from being declared twice.
    if (written.contains(parameter) || registry::get_feature_or_none(parameter, local_features)) continue;
    if (!registry::get_feature_or_none(inputs[i], local_features)) continue;  // told where it is read
    written.set(parameter, parameter_input(parameter, inputs[i], local_features));
  }
  const std::string base_name = base ? shared::py_str(base->get_value()) : "";
  // Here every input is bound under its own name, so the statement is just its base. A statement
  // with no inputs at all still takes the other branch and becomes a VARIANT with two empty
  // arrays.
  if (replaced.empty() && !inputs.empty())
    written.set(name, alias_of(name, base_name));
  else
    written.set(name, variant_feature(name, base_name, identifiers(replaced), identifiers(replacing)));
  local_features.update(written);
}

}  // namespace tarnwick::translator::rewrites
