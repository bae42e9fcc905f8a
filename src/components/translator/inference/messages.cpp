// Building the type error messages.
#include "components/translator/inference/messages.h"

#include <exception>
#include <unordered_set>

#include "components/translator/format/doc.h"
#include "components/translator/format/formatter.h"
#include "components/translator/format/jexpr_format.h"
#include "components/translator/inference/context.h"
#include "datamodel/functions/lookups.h"
#include "shared/enum_base.h"

namespace tarnwick::translator::inference {

using shared::DataTypeEnum;
using shared::StylisticFormEnum;
using shared::Value;

namespace {

// Turns a failed call typing into one sentence naming the call, the feature being defined and the
// accepted signatures. format_type_error_message drives the work and prefers documented signatures
// over declared ones. The call and the signatures are both tried through
// render_via_formatting_pipeline first; when that gives nullopt or blank text, they fall back to
// plain function syntax. Types travel as pairs of position name and text, matched to the function
// config's positions by index. Nothing is kept between calls except two constant lookup tables.
std::string strip(const std::string &s) {
  const char *ws = " \t\n\r\f\v";
  size_t b = s.find_first_not_of(ws);
  // An all-blank string has no first character to keep; without this exit, substr would be called
  // with npos and throw.
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  // Both ends are inclusive indexes, hence the + 1: " ab " has b = 1 and e = 2, so two characters
  // are kept.
  return s.substr(b, e - b + 1);
}

std::string join(const std::vector<std::string> &items, const std::string &sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    // The separator goes before each item but the first, so an empty list gives "" and a single
    // item stands alone.
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// Details as the formatters receive them: an empty map when absent or empty.
Value details_or_empty(const Value &details) {
  if (details.is_map() && !details.as_map().empty()) return details;
  return Value::map();
}

}  // namespace

const std::set<StylisticFormEnum> &operator_stylistic_forms() {
  // Built on first use and then shared by reference, so callers pay for the set once.
  static const std::set<StylisticFormEnum> kForms = {StylisticFormEnum::OPERATOR, StylisticFormEnum::KEYWORD,
                                                     StylisticFormEnum::SPECIAL};
  return kForms;
}

const std::map<std::string, std::string> &generic_family_to_subset() {
  static const std::map<std::string, std::string> kSubsets = {
      {"numeric", "numeric"}, {"comparable", "partial_ordering"}, {"any", "all_scalars"}};
  return kSubsets;
}

std::optional<std::string> render_via_formatting_pipeline(const std::string &function,
                                                          const std::vector<std::string> &positions,
                                                          const TypeStrings &type_strings,
                                                          std::optional<StylisticFormEnum> stylistic_form,
                                                          const Value &stylistic_details) {
  // This test comes before the config lookup, so a call without an operator form returns here and
  // cannot fail in that lookup.
  if (!stylistic_form || !operator_stylistic_forms().contains(*stylistic_form)) return std::nullopt;
  datamodel::FunctionConfigPtr config = datamodel::get_function_config(function);
  std::optional<format::Formatter> formatter =
      format::resolve_formatting_function(config->formatting_function, function);
  if (!formatter) return std::nullopt;

  // Every position counts as given: the formatter prints every optional
  // part of the construct, with its type text or "?".
  datamodel::OrderedMap<std::shared_ptr<PlaceholderExpr>> placeholder_map;
  for (const auto &position : positions) {
    std::string label = "?";
    // Linear search in which the first pair with the position's name wins; later duplicates are
    // ignored.
    for (const auto &[name, text] : type_strings)
      if (name == position) {
        label = text;
        break;
      }
    placeholder_map.set(position, std::make_shared<PlaceholderExpr>(label));
  }
  // Handed out for names that are not among the positions, so a formatter asking for one gets an
  // expression and not a null pointer.
  const datamodel::ExprPtr empty = datamodel::Expression::Empty();

  // Captures the local map and the empty expression by reference, so this callback must not be
  // used after the function returns.
  format::P p = [&](const std::string &name) -> datamodel::ExprPtr {
    if (const auto *found = placeholder_map.find(name)) return *found;
    return empty;
  };
  // Stands in for real expression formatting: a placeholder prints its label and anything else
  // prints nothing. The expression context is ignored, so surrounding operators do not alter the
  // label.
  format::Recurse recurse = [](const datamodel::ExprPtr &expr, const format::ExprContext &) {
    if (const auto *placeholder = dynamic_cast<const PlaceholderExpr *>(expr.get()))
      return format::text(placeholder->label());
    return format::text("");
  };
  format::Ne ne = [](const datamodel::ExprPtr &expr) { return expr && !expr->is_empty(); };

  format::Doc doc = format::call_formatting_function(*formatter, recurse, p, ne, nullptr, stylistic_form, std::nullopt,
                                                     details_or_empty(stylistic_details));
  // Stripping turns a rendering made only of blanks into "", which the callers treat the same as
  // nullopt.
  return strip(format::pretty_print(doc, 999));
}

// Explicit custom types take precedence over the family. A generic T whose allowed types are named
// X and Y gives " with T in [X, Y]".
std::string format_generic_constraints(const std::vector<datamodel::DocGenericType> &generics_types) {
  std::vector<std::string> parts;
  for (const auto &generic : generics_types) {
    std::vector<std::string> allowed;
    if (!generic.custom_types.empty()) {
      for (auto t : generic.custom_types) allowed.emplace_back(shared::enum_name(t));
    } else {
      auto it = generic_family_to_subset().find(datamodel::family_value(generic.family));
      // A family outside the table states no constraint; skipping it here also avoids printing an
      // empty "T in []".
      if (it == generic_family_to_subset().end()) continue;
      for (auto t : shared::data_type_subset(it->second)) allowed.emplace_back(shared::enum_name(t));
    }
    parts.push_back(generic.name + " in [" + join(allowed, ", ") + "]");
  }
  // The leading space lets the caller append the result straight after the signature, whether or
  // not there are constraints.
  return parts.empty() ? "" : " with " + join(parts, ", ");
}

// Gives one entry for each signature that has parameters, in documentation order. Equal entries
// are kept, unlike in format_expected_from_signatures_dict.
std::string format_expected_from_doc_signatures(const std::string &function,
                                                const std::vector<datamodel::DocSignature> &doc_signatures,
                                                std::optional<StylisticFormEnum> stylistic_form,
                                                const Value &stylistic_details) {
  // Copied because the config pointer is a temporary that ends with this statement; a reference
  // would depend on someone else keeping the config alive.
  const std::vector<std::string> positions = datamodel::get_function_config(function)->positions;
  std::vector<std::string> entries;
  for (const auto &signature : doc_signatures) {
    if (signature.parameters.empty()) continue;
    std::vector<std::string> param_texts;
    TypeStrings type_strings;
    for (size_t i = 0; i < signature.parameters.size(); ++i) {
      const auto &param = signature.parameters[i];
      std::string shown = param.type + (param.optional ? "?" : "");
      param_texts.push_back(shown);
      // Parameters past the last position have no slot in the construct. With two positions and
      // three parameters, the formatter gets two texts while the function syntax below shows all
      // three.
      if (i < positions.size()) type_strings.emplace_back(positions[i], shown);
    }
    std::optional<std::string> rendered =
        render_via_formatting_pipeline(function, positions, type_strings, stylistic_form, stylistic_details);
    std::string entry;
    if (rendered && !rendered->empty()) {
      entry = *rendered;
      if (signature.return_type) entry += " -> " + signature.return_type->type;
    } else {
      entry = function + "(" + join(param_texts, ", ") + ")";
      if (signature.return_type) entry += " -> " + signature.return_type->type;
    }
    // Constraints follow the return type, as in "F(T, T) -> T with T in [X, Y]".
    entries.push_back(entry + format_generic_constraints(signature.generics_types));
  }
  return join(entries, " or ");
}

// Each declared signature is a flat list with the parameter types first and the return type last,
// so {A, B, C} reads as "F(A, B) -> C" in function syntax.
std::string format_expected_from_signatures_dict(const std::string &function,
                                                 const std::vector<datamodel::Signature> &signatures_dict,
                                                 std::optional<StylisticFormEnum> stylistic_form,
                                                 const Value &stylistic_details) {
  const std::vector<std::string> positions = datamodel::get_function_config(function)->positions;
  std::vector<std::string> entries;
  std::unordered_set<std::string> seen;
  for (const auto &signature : signatures_dict) {
    // back() and pop_back() below need at least one member; calling them on an empty vector is
    // undefined.
    if (signature.empty()) continue;
    std::vector<std::string> names;
    for (auto member : signature) names.push_back(shared::display_name(member));
    // Taken as a copy, since a reference to the last name would dangle after pop_back.
    const std::string return_name = names.back();
    names.pop_back();
    TypeStrings type_strings;
    for (size_t i = 0; i < names.size() && i < positions.size(); ++i) type_strings.emplace_back(positions[i], names[i]);
    std::optional<std::string> rendered =
        render_via_formatting_pipeline(function, positions, type_strings, stylistic_form, stylistic_details);
    std::string entry;
    if (rendered && !rendered->empty()) {
      entry = *rendered;
      // A return type displayed as "GUESS" is left off, so the entry ends after the call.
      if (return_name != "GUESS") entry += " -> " + return_name;
    } else {
      std::vector<std::string> shown;
      // EMPTY parameters are dropped only in function syntax: {A, EMPTY, B} gives "F(A) -> B". The
      // type texts passed to the formatter above still hold them.
      for (const auto &n : names)
        if (n != "EMPTY") shown.push_back(n);
      entry = function + "(" + join(shown, ", ") + ")";
      if (return_name != "GUESS") entry += " -> " + return_name;
    }
    // Duplicates are judged on the finished text, so signatures that differ only in EMPTY
    // parameters can collapse into one. The set tests membership while the vector keeps first-seen
    // order.
    if (seen.insert(entry).second) entries.push_back(entry);
  }
  return join(entries, " or ");
}

std::string display_feature_name(const std::string &feature_name, const datamodel::LocalFeatures &local_features) {
  if (format::is_unnamed_feature(feature_name)) {
    try {
      format::JexprFormatter jexpr = format::jexpr_format_factory(&local_features);
      // The formatter is given just an identifier with the feature's name and works from the local
      // features it was created with.
      format::Doc doc = jexpr(datamodel::Expression::Identifier(feature_name), true);
      return "unnamed feature " + strip(format::pretty_print(doc, 200));
    } catch (const std::exception &) {
      // The plain form below names the feature all the same.
    }
  }
  return "feature " + feature_name;
}

std::string format_type_error_message(const std::string &function, const std::string &feature_name,
                                      const CallTypeMap &param_types_dict, const datamodel::Feature *feature,
                                      const datamodel::LocalFeatures *local_features) {
  // Without a feature there is no form, so the rendering step declines and both the call and the
  // expected signatures appear in function syntax.
  std::optional<StylisticFormEnum> form = feature ? feature->stylistic_form : std::nullopt;
  Value details = feature ? details_or_empty(feature->stylistic_details) : Value::map();

  datamodel::FunctionConfigPtr config = datamodel::get_function_config(function);
  // A reference is enough here because the local config pointer keeps the vector alive to the end
  // of the function.
  const std::vector<std::string> &positions = config->positions;
  TypeStrings type_strings;
  // Types are paired with positions by index and the position stored in each entry is not
  // consulted, so param_types_dict must be in the order of the config's positions.
  for (size_t i = 0; i < positions.size() && i < param_types_dict.size(); ++i)
    type_strings.emplace_back(positions[i], shared::display_name(param_types_dict[i].second));

  std::optional<std::string> call = render_via_formatting_pipeline(function, positions, type_strings, form, details);
  if (!call || call->empty()) {
    std::vector<std::string> shown;
    // Arguments typed EMPTY are left out, so types A, EMPTY and B show as "F(A, B)".
    for (const auto &[position, family] : param_types_dict)
      if (family != DataTypeEnum::EMPTY) shown.push_back(shared::display_name(family));
    call = function + "(" + join(shown, ", ") + ")";
  }

  // Declared signatures serve only when the function has no documentation or its documentation
  // lists no signatures; the two sources are not mixed.
  std::string expected =
      config->doc && !config->doc->signatures.empty()
          ? format_expected_from_doc_signatures(function, config->doc->signatures, form, details)
          : format_expected_from_signatures_dict(function, config->signatures, form, details);

  // With no local features there is no definition to print, so even a generated name is shown as
  // it stands.
  std::string feature_text =
      local_features ? display_feature_name(feature_name, *local_features) : "feature " + feature_name;
  return "Unexpected parameter types in " + *call + " when defining " + feature_text + ". Expected: " + expected + ".";
}

}  // namespace tarnwick::translator::inference
