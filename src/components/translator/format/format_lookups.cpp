// The replaceable lookup table of the printer and its fallbacks (see
// format_lookups.h).
#include "components/translator/format/format_lookups.h"

#include "components/registry/registry_lookup.h"
#include "components/translator/format/error_codes.h"
#include "datamodel/types/type.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/temporal.h"

namespace tarnwick::format {

namespace {

using datamodel::Expr;
using shared::ApplicationException;
using shared::Value;

// The store is looked up on each call and never cached, so the answer follows whatever the current
// context holds. Both callers test the result for null before they use it.
std::shared_ptr<registry::RegistryLookup> registry_store() {
  return shared::get_registry_store().object_as<registry::RegistryLookup>();
}

// Without a local hit and without a store the answer is false, not an error; fallback_get_feature
// throws in the same situation.
bool fallback_is_feature(const std::string &name, const LocalFeatures *lf) {
  if (lf && lf->contains(name)) return true;
  auto store = registry_store();
  return store && store->is_feature(name);
}

// A local record hides a registry record of the same name. A missing store and a store that
// returns null end in the same UserException, so callers may dereference the result unchecked.
FeaturePtr fallback_get_feature(const std::string &name, const LocalFeatures *lf) {
  if (lf && lf->contains(name)) return lf->get(name);
  if (auto store = registry_store()) {
    if (FeaturePtr f = store->get_feature(name)) return f;
  }
  throw shared::UserException(codes::kFeatureNotFound, "Feature " + shared::py_repr_str(name) + " not found");
}

ExprPtr fallback_get_feature_param(const std::string &feature_name, const std::string &param_name,
                                   const LocalFeatures *lf) {
  // The feature is fetched through the installed table, not through fallback_get_feature directly,
  // so a replaced get_feature also serves this fallback. An unknown feature fails there, before
  // the parameter is looked at.
  FeaturePtr f = format_lookups().get_feature(feature_name, lf);
  if (ExprPtr e = f->param(param_name)) return e;
  throw ApplicationException(codes::kParamNotFound, "Parameter " + shared::py_repr_str(param_name) +
                                                        " not found in feature " + shared::py_repr_str(feature_name));
}

std::vector<ExprPtr> fallback_inner_exprs(const ExprPtr &expr, const LocalFeatures *lf) {
  // This check must stay first, since every later test dereferences the expression.
  if (!expr) throw ApplicationException(codes::kItemNotExpr, "Item is not an expression");
  if (expr->is_identifier()) {
    std::string name = expr->get_value_identifier();
    FeaturePtr f = format_lookups().get_feature(name, lf);
    // An identifier is followed one step: its feature must be an array constructor, and the
    // elements come from its "expressions" parameter. A feature with another function is an error,
    // even though an empty expression below yields an empty list.
    if (f->function == "ARRAY_CONSTRUCTOR") {
      ExprPtr e = format_lookups().get_feature_param(name, "expressions", lf);
      return e->get_inner_exprs(lf);
    }
    throw ApplicationException(codes::kGetInnerExprsIdentifierFunction,
                               "Feature " + shared::py_repr_str(name) + " is not an array constructor");
  }
  if (expr->is_array()) return expr->get_inner_exprs(lf);
  if (expr->is_empty()) return {};
  if (expr->type && expr->type->is_unknown()) return {};
  throw ApplicationException(codes::kGetInnerExprsNotArrayOrIdentifier,
                             "Expression " + expr->str() + " is neither an array nor an identifier");
}

// Embedded single quotes are doubled, so it's becomes 'it''s'.
std::string quote_string(const std::string &s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "''";
    else
      out += c;
  }
  return out + "'";
}

// Literal text of one value; `type_name` is the literal's scalar type name.
std::string literal_value_text(const Value &v, const std::string &type_name) {
  if (v.is_null()) return "NULL";
  if (v.is_bool()) return v.as_bool() ? "TRUE" : "FALSE";
  if (v.is_int()) return std::to_string(v.as_int());
  if (v.is_float()) return shared::py_repr_float(v.as_float());
  if (auto *d = std::get_if<shared::Decimal>(&v.storage())) return d->text;
  if (auto *b = std::get_if<shared::BigInt>(&v.storage())) return b->text;
  if (auto *d = std::get_if<shared::Date>(&v.storage())) return "DATE " + quote_string(shared::py_str_date(*d));
  if (auto *t = std::get_if<shared::Timestamp>(&v.storage()))
    return "TIMESTAMP " + quote_string(shared::py_str_timestamp(*t));
  if (v.is_object()) {
    if (auto t = v.object_as<datamodel::Type>()) return t->serialize(shared::LanguageEnum::CORVEX);
  }
  // Elements are rendered by recursion with the same type name: the integers 1 and 2 followed by a
  // null give ARRAY[1, 2, NULL], and an empty list gives ARRAY[].
  if (v.is_list()) {
    std::string out = "ARRAY[";
    bool first = true;
    for (const Value &item : v.as_list()) {
      if (!first) out += ", ";
      first = false;
      out += literal_value_text(item, type_name);
    }
    return out + "]";
  }
  if (const std::string *s = v.string_like()) {
    // A text value of these types needs its type name in front, or it would read back as a plain
    // string: 2024-01-31 typed DATE becomes DATE '2024-01-31'.
    if (type_name == "DATE" || type_name == "TIMESTAMP" || type_name == "INTERVAL" || type_name == "JSON")
      return type_name + " " + quote_string(*s);
    return quote_string(*s);
  }
  return shared::py_str(v);
}

std::string fallback_display_literal(const Expr &node) {
  std::string type_name;
  // The cast is valid only behind the is_scalar test. For other types the name stays empty, and
  // text is then printed as a plain quoted string.
  if (node.type && node.type->is_scalar()) type_name = static_cast<const datamodel::ScalarType &>(*node.type).name;
  return literal_value_text(node.get_value(), type_name);
}

// The one mutable table, filled with the fallbacks on first use, so lookups work before anything
// is installed. It is assigned in place, so a reference from format_lookups() sees later changes.
FormatLookups &current() {
  static FormatLookups lookups = fallback_format_lookups();
  return lookups;
}

}  // namespace

const FormatLookups &fallback_format_lookups() {
  static const FormatLookups fallbacks{fallback_is_feature, fallback_get_feature, fallback_get_feature_param,
                                       fallback_inner_exprs, fallback_display_literal};
  return fallbacks;
}

const FormatLookups &format_lookups() { return current(); }

// Empty members are filled from the fallbacks, not from what was installed before: a second call
// that sets only is_feature puts the other four members back to their fallbacks. A caller that
// wants to change one member of an installed table has to pass a copy of that table.
void set_format_lookups(FormatLookups lookups) {
  const FormatLookups &fb = fallback_format_lookups();
  FormatLookups &cur = current();
  cur.is_feature = lookups.is_feature ? std::move(lookups.is_feature) : fb.is_feature;
  cur.get_feature = lookups.get_feature ? std::move(lookups.get_feature) : fb.get_feature;
  cur.get_feature_param = lookups.get_feature_param ? std::move(lookups.get_feature_param) : fb.get_feature_param;
  cur.get_inner_exprs_universal =
      lookups.get_inner_exprs_universal ? std::move(lookups.get_inner_exprs_universal) : fb.get_inner_exprs_universal;
  cur.display_literal_token =
      lookups.display_literal_token ? std::move(lookups.display_literal_token) : fb.display_literal_token;
}

void reset_format_lookups() { current() = fallback_format_lookups(); }

}  // namespace tarnwick::format
