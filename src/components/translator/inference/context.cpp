// The inference context's operations, the source-function table and the
// placeholder expression.
#include "components/translator/inference/context.h"

#include <exception>

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/misc/models.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::inference {

using shared::ApplicationException;
using shared::Value;

namespace {

// The type's text for a message; a type whose CORVEX text cannot be written
// falls back to its constructor form, and one too deep for either to its
// kind's name.
std::string type_text(const datamodel::Type &t) {
  // Each failed attempt is swallowed because r calls this while building its serialization error,
  // and an exception escaping here would replace that error.
  try {
    return t.str();
  } catch (const std::exception &) {
  }
  try {
    return t.repr();
  } catch (const std::exception &) {
    return t.type_name();
  }
}

}  // namespace

// The record held is searched first; without a record, or when it lacks the name, the registry
// looks the parameter up by feature name, which needs local_features to be set.
datamodel::ExprPtr InferenceContext::param(std::string_view name) const {
  if (feature)
    if (const datamodel::ExprPtr *e = feature->params.find(name)) return *e;
  return registry::get_feature_param(feature_name, name, *local_features);
}

TypePtr InferenceContext::param_type(std::string_view name) const { return expr_type(param(name)); }

TypePtr InferenceContext::expr_type(const datamodel::ExprPtr &expr) const {
  // The look-up answers a valid name the set holds with the record's type;
  // anything else (no record, no type, another kind of expression, a name
  // it refuses) is left to it.
  if (expr && expr->is_identifier()) {
    // The match is by pointer, not by name. Holding the expression in typed_name_ keeps it alive,
    // so its address cannot be reused by another expression while the cached type stands.
    if (expr == typed_name_) return typed_name_type_;
    const std::string &name = expr->get_value_identifier();
    if (const FeaturePtr *held = local_features->features.find(name);
        held && *held && (*held)->feature_type && shared::is_valid_name(name)) {
      // Only answers read from a typed record are remembered; what the registry answers is asked
      // again each time. The cached type would go stale if the record's type changed while this
      // context is in use.
      typed_name_ = expr;
      typed_name_type_ = (*held)->feature_type;
      return typed_name_type_;
    }
  }
  return registry::get_expr_type(expr, *local_features);
}

TypePtr InferenceContext::feature_type(const std::string &name) const {
  // Unlike expr_type, this accepts a record that has no type yet and returns its null type, so
  // callers must expect null.
  if (const FeaturePtr *held = local_features->features.find(name); held && *held && shared::is_valid_name(name))
    return (*held)->feature_type;
  return registry::get_feature_type(name, *local_features);
}

const FunctionFacts &InferenceContext::facts() const {
  // Facts lent by the caller win over the context's own copy. That copy is filled once from
  // `function`, so changing `function` afterwards would leave the old facts in force.
  if (facts_) return *facts_;
  if (!own_facts_) own_facts_ = function_facts(function);
  return *own_facts_;
}

// The pointer is borrowed from the facts, so it must not be used after they are gone.
const datamodel::FunctionConfig *InferenceContext::declared() const { return facts().declared.get(); }

const datamodel::FunctionConfig &InferenceContext::declaration() const {
  if (const datamodel::FunctionConfig *config = declared()) return *config;
  // The lookup raises its own refusal.
  return *datamodel::get_function_config(function);
}

bool InferenceContext::is_aggregate() const { return facts().aggregate; }

bool InferenceContext::is_window() const { return facts().window; }

const FunctionFacts &FunctionFactsTable::of(std::string_view function) {
  // Features of one layer mostly share their function: the last answer is
  // tried first.
  if (last_ && last_->first == function) return last_->second;
  // The transparent hash lets a string_view be looked up without building a std::string.
  auto it = known_.find(function);
  if (it == known_.end()) {
    FunctionFacts facts = function_facts(function);
    // A walk types many features of a function: which rows may claim them
    // is worth asking once.
    note_rows_that_may_claim(function, facts);
    // The key is copied into an owned string, so the caller's view need not outlive the call.
    it = known_.emplace(std::string(function), std::move(facts)).first;
  }
  // Keeping this pointer is sound because unordered_map does not move its elements when it
  // rehashes.
  last_ = &*it;
  return it->second;
}

void FunctionFactsTable::clear() {
  known_.clear();
  // Without this reset, the next call to `of` would compare against a destroyed entry. Contexts
  // whose facts_ points into the table must not be used after clearing either.
  last_ = nullptr;
}

RuleResult InferenceContext::r(const TypePtr &output_type) const {
  // declaration() raises its own refusal for an undeclared function, so that error comes before
  // any complaint about the type.
  if (declaration().inference_mode == shared::InferenceModeEnum::STATIC)
    throw ApplicationException(codes::kFunctionInferenceModeConflict,
                               "Function " + function +
                                   " has inference_mode=STATIC but is returning a dynamically computed type. Either "
                                   "change inference_mode to DYNAMIC/PARTIAL, or remove the custom inference block.");
  // The null check has to precede is_unknown(), which dereferences the type.
  if (!output_type)
    throw ApplicationException(codes::kOutputTypeNotType, "output_type should be a Type, not output_type=None");
  if (output_type->is_unknown())
    throw ApplicationException(codes::kOutputTypeUnknown,
                               "output_type should not be unknown at this stage for self.feature_name=" +
                                   shared::py_repr_str(feature_name));
  // The signature is written in place: the function, then the type's text.
  static constexpr std::string_view kCustom = ".custom.";
  std::string signature;
  // A plain scalar's text is its name: read in place, never written anew.
  if (const std::string *text = output_type->plain_scalar_text(shared::LanguageEnum::CORVEX)) {
    // Reserving the full length makes the appends a single allocation at most: "ADD", ".custom."
    // and "BIGINT" need 3 + 8 + 6 = 17 characters for "ADD.custom.BIGINT".
    signature.reserve(function.size() + kCustom.size() + text->size());
    signature += function;
    signature += kCustom;
    signature += *text;
    return {output_type, std::move(signature)};
  }
  // Types other than plain scalars are serialized, which can throw; the failure is raised again
  // with the type and the feature named.
  try {
    std::string serialized = output_type->serialize(shared::LanguageEnum::CORVEX);
    signature.reserve(function.size() + kCustom.size() + serialized.size());
    signature += function;
    signature += kCustom;
    signature += serialized;
  } catch (const std::exception &e) {
    throw ApplicationException(codes::kTypeSerializationError, "Error serializing type " + type_text(*output_type) +
                                                                    " for feature " + feature_name + ": " + e.what());
  }
  return {output_type, std::move(signature)};
}

void InferenceContext::raise_user_exception(const std::string &code, const std::string &message,
                                            const std::optional<std::string> &param_name) const {
  const LocalFeatures &set = *local_features;
  // An empty parameter name counts as none, so the error is then located at the feature as a
  // whole.
  std::vector<datamodel::LocationPtr> location =
      param_name && !param_name->empty() ? datamodel::param_name_to_location(feature_name, *param_name, set)
                                         : datamodel::feature_name_to_location(feature_name, set);
  throw shared::UserException(code, message, datamodel::locations_value(location),
                              Value(shared::ValueMap{{"feature_name", Value(feature_name)}}));
}

void InferenceContext::require_param_nonzero(const std::string &param_name, const std::string &error_code,
                                             bool allow_empty) const {
  datamodel::ExprPtr argument = param(param_name);
  // An omitted argument is let through before its type or value is asked for; without allow_empty
  // it goes on to the same checks as any other.
  if (allow_empty && argument->is_empty()) return;
  TypePtr type = argument->get_type(local_features);
  // An argument with no type, or with a type outside the integer family, passes without its value
  // being read.
  if (!type || !type->is_xxxint()) return;
  Value value = argument->get_value();
  // Only a value held as an integer 0 is refused; an argument whose value is not an integer passes
  // here.
  if (!value.is_int() || value.as_int() != 0) return;
  // The message shows the name in ASCII capitals, as "step_size" becomes "STEP_SIZE", while the
  // location below uses the name as given.
  std::string upper = param_name;
  for (char &c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  raise_user_exception(error_code, upper + " must be a non-zero integer in " + function + "()", param_name);
}

std::string transform_not_implemented_message(std::string_view function, shared::LanguageEnum language) {
  return std::string(function) + " is not implemented for ctx.language=" + shared::enum_repr(language);
}

void raise_transform_not_implemented(const InferenceContext &ctx) {
  // No parameter is passed, so the error is located at the feature.
  ctx.raise_user_exception(codes::kTransformNotImplemented,
                           transform_not_implemented_message(ctx.function, ctx.language));
}

const datamodel::OrderedMap<SourceFunction> &source_functions() {
  // A function-local static is initialized on first use, and the language makes that happen once
  // even under concurrent calls.
  static const datamodel::OrderedMap<SourceFunction> kTable = [] {
    const std::vector<SourceFunction> kList = {
        {"EXTERNAL_SQL_QUERY", datamodel::scalar("SQLSOURCE")},
        {"EXTERNAL_VIEW_QUERY", datamodel::scalar("VIEWSOURCE")},
        {"SOURCE_HTTP", datamodel::scalar("HTTPSOURCE")},
        {"SOURCE_REDIS", datamodel::scalar("REDISSOURCE")},
    };
    datamodel::OrderedMap<SourceFunction> out;
    // Each entry is keyed by its own name, and inserting in list order gives the table its order.
    for (const auto &s : kList) out.set(s.name, s);
    return out;
  }();
  return kTable;
}

// The base class is initialized before label_, so it copies the label before the move empties the
// parameter. Swapping the move into the base call would leave label_ without its text.
PlaceholderExpr::PlaceholderExpr(std::string label) : LiteralExpr(Value(label), nullptr), label_(std::move(label)) {}

// The label is the only state this class adds, so rebuilding from it gives an equivalent, separate
// object.
datamodel::ExprPtr PlaceholderExpr::clone() const { return std::make_shared<PlaceholderExpr>(label_); }

// The label is quoted here, as in _PlaceholderExpr('BIGINT'), whereas str() prints it bare for use
// inside a signature.
std::string PlaceholderExpr::repr() const { return "_PlaceholderExpr(" + shared::py_repr_str(label_) + ")"; }

}  // namespace tarnwick::translator::inference
