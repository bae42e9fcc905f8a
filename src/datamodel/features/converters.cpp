// Feature <-> registry rows.
#include "datamodel/features/converters.h"

#include <algorithm>
#include <cctype>
#include <spdlog/spdlog.h>

#include "datamodel/error_codes.h"
#include "datamodel/types/type_parser.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

#include "shared/context_vars.h"

namespace tarnwick::datamodel {

using shared::ApplicationException;

namespace {

// Stored expressions and unnamed dependencies nest; bound the walk.
constexpr int kMaxStoredDepth = 200;

// Turns features into the two rows that persist them and back, together with the nested
// dictionaries of expressions and parameters those rows hold. expr_dict and dict_expr are the
// recursive pair for expressions; unnamed_dict with feature_fields_dict writes unnamed
// dependencies, and unnamed_from_dict with feature_from_fields reads them. The exported converters
// start these walks at depth 0 and fill in the row fields around them. A depth counter goes along
// with each walk, and too_deep ends one that passes the limit before nested data can use up the
// call stack.
[[noreturn]] void too_deep() {
  throw ApplicationException(codes::kExprTooDeep, "Stored expression nested deeper than " + std::to_string(kMaxStoredDepth) +
                                                  " levels");
}

std::string host_type_text(const Value &v) { return "<class '" + value_type_name(v) + "'>"; }

// The recursion goes through arrays only, each item one level deeper: an array holding an array
// holding a literal is walked at depths 0, 1 and 2. The test is made on entry, so depth 200 still
// passes and 201 is refused.
ValueMap expr_dict(const Expr &e, int depth) {
  if (depth > kMaxStoredDepth) too_deep();
  ValueMap out;
  out.set("kind", Value(std::string(shared::enum_name(e.kind))));
  if (e.type) out.set("type", Value(e.type->serialize(shared::LanguageEnum::CORVEX)));
  Value value;
  TypePtr t = e.get_type();
  // The value of such a literal is itself a type, so it is stored as text; dict_expr parses it
  // back when the type text is "TYPE". This test must come before the plain literal branch, which
  // would match too.
  if (e.is_literal() && t && t->is_type()) {
    value = Value(e.get_value_type()->serialize(shared::LanguageEnum::CORVEX));
  } else if (e.is_literal()) {
    value = e.get_value();
  } else if (e.is_array()) {
    ValueList items;
    for (const auto &i : e.get_inner_exprs(nullptr)) {
      if (!i) throw ApplicationException(codes::kExprMustBeAnExpr, "None must be an Expr, not <class 'NoneType'>.");
      items.push_back(Value(expr_dict(*i, depth + 1)));
    }
    value = Value(std::move(items));
  } else if (e.is_identifier()) {
    value = Value(e.get_value_identifier());
  } else if (e.is_empty()) {
    value = Value();
  } else {
    throw ApplicationException(codes::kExprNotSupportedForSerialization, "Expr = " + e.str() + " not supported for serialization");
  }
  if (!value.is_null()) out.set("value", value);
  return out;
}

ExprPtr dict_expr(const Value &d, int depth) {
  if (depth > kMaxStoredDepth) too_deep();
  // Returns the exception instead of throwing it, so that each `throw refuse(...)` plainly ends
  // its branch and the function needs no return after the last one.
  auto refuse = [&](const char *code) {
    return ApplicationException(code, "Expr = " + shared::py_str(d) + " not supported");
  };
  if (!d.is_map()) throw refuse(codes::kExprNotSupported);
  const ValueMap &m = d.as_map();
  const Value *kind = m.find("kind");
  // Accepted before "value" is demanded, since expr_dict leaves that key out when the value is
  // null, as it is for an empty expression.
  if (kind && *kind == Value("EMPTY")) return Expression::Empty();
  const Value *value = m.find("value");
  if (!kind || !value) throw refuse(codes::kExprNotSupported);
  if (*kind == Value("IDENTIFIER")) {
    if (!value->is_string()) throw refuse(codes::kExprNotSupported);
    return Expression::Identifier(value->as_string());
  }
  if (*kind == Value("LITERAL")) {
    // A literal without its type text cannot be rebuilt.
    const Value *type = m.find("type");
    if (!type || !type->is_string()) throw refuse(codes::kExprNotSupported);
    Value v = *value;
    if (type->as_string() == "TYPE") {
      if (!value->is_string()) throw refuse(codes::kExprNotSupported);
      v = Value(std::static_pointer_cast<shared::HostObject>(deserialize_type(value->as_string())));
    }
    return std::make_shared<LiteralExpr>(v, deserialize_type(type->as_string()));
  }
  if (*kind == Value("ARRAY")) {
    if (!value->is_list()) throw refuse(codes::kExprNotSupported);
    std::vector<ExprPtr> items;
    for (const auto &i : value->as_list()) {
      // The recursive call would refuse the item as well, but its message would show the item
      // alone; refusing here shows the whole array.
      if (!i.is_map()) throw refuse(codes::kExprNotSupported);
      items.push_back(dict_expr(i, depth + 1));
    }
    return std::make_shared<ArrayExpr>(std::move(items));
  }
  throw refuse(codes::kTypeNotSupported);
}

// The identity may be a map or a host object, and each is asked for project_id in its own way. No
// identity, or one without the attribute, falls back to the default text instead of raising.
Value project_id_of_current_identity() {
  Value identity = shared::get_current_identity_from_context();
  if (identity.is_null()) return Value("");
  if (identity.is_map()) {
    const Value *p = identity.as_map().find("project_id");
    return p ? *p : Value("");
  }
  if (identity.is_object() && identity.as_object())
    if (auto p = identity.as_object()->get_attr("project_id")) return *p;
  return Value("");
}

std::string text_of(const Value &v) { return v.is_string() ? v.as_string() : shared::py_str(v); }

ValueMap feature_fields_dict(const Feature &f, int depth);

// Depth grows by two for each nested feature, one here and one in feature_fields_dict. A row
// starts at 0, so a feature nested k levels down has its own map at 2k: level 100 reaches 200 and
// passes, level 101 reaches 202 and is refused. An entry that holds no Feature is copied as it is.
Value unnamed_dict(const Value &deps, int depth) {
  if (depth > kMaxStoredDepth) too_deep();
  ValueMap out;
  for (const auto &[n, v] : deps.as_map()) {
    auto dep = v.object_as<Feature>();
    out.set(n, dep ? Value(feature_fields_dict(*dep, depth + 1)) : v);
  }
  return Value(std::move(out));
}

// Walks the declared field table, so a field added there is written without a change here. The
// named cases need converting first; the rest are stored as the table gives them. Expressions in
// params begin a new depth count at 0.
ValueMap feature_fields_dict(const Feature &f, int depth) {
  ValueMap out;
  for (const auto &field : Feature::field_specs()) {
    const std::string &n = field.name;
    if (n == "params") out.set(n, Value(params_expr_to_params_dict(&f.params)));
    else if (n == "feature_type") out.set(n, f.feature_type ? Value(f.feature_type->serialize(shared::LanguageEnum::CORVEX)) : Value());
    else if (n == "id") out.set(n, f.id ? Value(f.id->str()) : Value());
    else if (n == "unnamed_dependencies") out.set(n, unnamed_dict(field.get(f), depth + 1));
    else out.set(n, field.get(f));
  }
  return out;
}

FeaturePtr feature_from_fields(const std::string &name, const Value &fields, int depth);

FeatureDict unnamed_from_dict(const Value &deps, int depth) {
  if (depth > kMaxStoredDepth) too_deep();
  FeatureDict out;
  if (deps.is_null()) return out;
  if (!deps.is_map())
    throw ApplicationException(codes::kUnnamedDependenciesMustBeADictionary,
                               "Unnamed dependencies must be a dictionary, got " + host_type_text(deps));
  for (const auto &[n, fields] : deps.as_map()) out.set(n, feature_from_fields(n, fields, depth + 1));
  return out;
}

FeaturePtr feature_from_fields(const std::string &name, const Value &fields, int depth) {
  if (!fields.is_map())
    throw ApplicationException(codes::kUnnamedDependenciesMustBeADictionary,
                               "Unnamed dependencies must be a dictionary, got " + host_type_text(fields));
  // Undoes feature_fields_dict key by key. Only keys that are present are passed on, and null
  // stays null for the type and the id; create_feature_or_raise then makes the feature from the
  // result.
  ValueMap kw;
  for (const auto &[k, v] : fields.as_map()) {
    if (k == "params") kw.set(k, to_value(params_dict_to_params_expr(v)));
    else if (k == "feature_type") kw.set(k, v.is_null() ? Value() : Value(std::static_pointer_cast<shared::HostObject>(deserialize_type(text_of(v)))));
    else if (k == "id") kw.set(k, v.is_null() ? Value() : Value(parse_uuid(text_of(v))));
    else if (k == "unnamed_dependencies") kw.set(k, to_value(unnamed_from_dict(v, depth + 1)));
    else kw.set(k, v);
  }
  (void)name;
  return create_feature_or_raise(kw);
}

}  // namespace

// Dashes and braces are dropped wherever they stand, so only what is left is judged. Digits are
// read in pairs: byte i comes from digits 2i and 2i + 1, so byte 15 takes digits 30 and 31, and
// the pair "0f" gives 15.
shared::Uuid parse_uuid(const std::string &text) {
  std::string hex;
  for (char c : text)
    if (c != '-' && c != '{' && c != '}') hex += c;
  // std::stoi below relies on this check, as it then sees hex digits only. The cast is needed
  // because isxdigit is undefined for a negative char.
  if (hex.size() != 32 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    throw shared::ValueError("badly formed hexadecimal UUID string");
  shared::Uuid u;
  for (size_t i = 0; i < 16; ++i) u.bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
  return u;
}

ValueMap expr_to_dict(const Value &expr) {
  auto e = expr.object_as<Expr>();
  if (!e)
    throw ApplicationException(codes::kExprMustBeAnExpr,
                               shared::py_str(expr) + " must be an Expr, not " + host_type_text(expr) + ".");
  return expr_dict(*e, 0);
}

ValueMap expr_to_dict(const ExprPtr &expr) {
  if (!expr) return expr_to_dict(Value());
  return expr_dict(*expr, 0);
}

ExprPtr dict_to_expr(const Value &expr_as_dict) { return dict_expr(expr_as_dict, 0); }

ValueMap params_expr_to_params_dict(const ExprMap *params) {
  ValueMap out;
  if (!params) return out;
  for (const auto &[k, e] : *params) out.set(k, Value(expr_to_dict(e)));
  return out;
}

ExprMap params_dict_to_params_expr(const Value &params) {
  ExprMap out;
  if (params.is_null()) return out;
  if (!params.is_map()) throw shared::TypeError("params must be a dictionary, got " + value_type_name(params));
  for (const auto &[k, v] : params.as_map()) {
    if (!v.is_map()) throw shared::TypeError("parameter '" + k + "' must be a dictionary, got " + value_type_name(v));
    out.set(k, dict_to_expr(v));
  }
  return out;
}

bool is_input_feature(const std::string &dep_name, const LocalFeatures &local_features) {
  if (!local_features.contains(dep_name)) return false;
  FeaturePtr f = local_features.get(dep_name);
  return f && f->function == "INPUT";
}

// The computed row supplies the type, the computed properties and the dependencies; the definition
// row supplies the rest of what is set here. A refusal at any step leaves the caller without a
// feature, not with a half-filled one.
FeaturePtr SQLMFeature_to_Feature(const SQLMFeature &row, const SQLMFeatureComputed &computed) {
  FeatureDict unnamed;
  if (!row.unnamed_dependencies.is_null()) {
    if (!row.unnamed_dependencies.is_map())
      throw ApplicationException(codes::kUnnamedDependenciesMustBeADictionary,
                                 "Unnamed dependencies must be a dictionary, got " + host_type_text(row.unnamed_dependencies));
    unnamed = unnamed_from_dict(row.unnamed_dependencies, 0);
  }
  if (!computed.datatype)
    throw ApplicationException(codes::kSqlmFeatureComputedDatatypeIsNone,
                               "sqlm_feature_computed.datatype is None for sqlm_feature.name=" + shared::py_repr_str(row.name));
  auto f = std::make_shared<Feature>();
  f->name = row.name;
  f->function = row.function;
  f->feature_type = deserialize_type(*computed.datatype);
  f->params = params_dict_to_params_expr(row.params);
  f->status = shared::enum_from_value<shared::FeatureStatusEnum>(row.status);
  f->description = row.description;
  f->id = parse_uuid(row.id);
  f->unnamed_dependencies = std::move(unnamed);
  f->computed_properties = computed.properties.is_map() && !computed.properties.as_map().empty()
                               ? computed.properties
                               : Value::map();
  // Null and an empty map differ: null leaves the dependencies unset, and
  // Feature_to_SQLMFeatureComputed refuses a feature in that state.
  if (computed.dependencies.is_null()) f->dependencies.reset();
  else from_value(computed.dependencies, f->dependencies, "dependencies");
  return f;
}

SQLMFeaturePtr Feature_to_SQLMFeature(const Feature &feature) {
  if (!feature.id) throw ApplicationException(codes::kFeatureIdRequired, "Feature ID is required");
  auto row = std::make_shared<SQLMFeature>();
  row->id = feature.id->str();
  from_value(project_id_of_current_identity(), row->project_id, "project_id");
  row->name = feature.name;
  row->function = feature.function;
  row->params = Value(params_expr_to_params_dict(&feature.params));
  row->meta = feature.meta;
  // Stored as the member's name and read back by SQLMFeature_to_Feature through enum_from_value,
  // so the two spellings have to agree.
  row->status = std::string(shared::enum_name(feature.status));
  row->description = feature.description;
  row->unnamed_dependencies = unnamed_dict(to_value(feature.unnamed_dependencies), 0);
  return row;
}

SQLMFeatureComputedPtr Feature_to_SQLMFeatureComputed(const Feature &feature, const LocalFeatures &local_features) {
  if (!feature.id) throw ApplicationException(codes::kFeatureIdRequired, "Feature ID is required");
  if (!feature.feature_type) throw ApplicationException(codes::kFeatureTypeRequired, "Feature type is required");
  if (!feature.dependencies) throw ApplicationException(codes::kFeatureDependenciesRequired, "Feature dependencies is required");
  auto row = std::make_shared<SQLMFeatureComputed>();
  row->id = feature.id->str();
  from_value(project_id_of_current_identity(), row->project_id, "project_id");

  std::vector<std::string> inputs;
  // Keeps the names at depth 1 that are INPUT features among the local ones, but not the feature
  // itself. For a feature c with {a: 1, b: 2, c: 1}, where a and b are INPUT, the result is [a].
  // Sorting then makes the stored list independent of the map's order.
  for (const auto &[dep, depth] : *feature.dependencies)
    if (depth == 1 && dep != feature.name && is_input_feature(dep, local_features)) inputs.push_back(dep);
  std::sort(inputs.begin(), inputs.end());

  std::string serialized = feature.feature_type->serialize(shared::LanguageEnum::CORVEX);
  // Parses the text just made to see whether it gives the same type again. A difference is only
  // logged: the row still stores this text, and a later load gets the type parsed from it.
  TypePtr round_trip = deserialize_type(serialized);
  if (!round_trip->equals(*feature.feature_type))
    spdlog::warn("Feature {} has feature_type_deserialized={} different from feature_type={}. feature_type_serialized={}",
                 feature.name, round_trip->repr(), feature.feature_type->repr(), shared::py_repr_str(serialized));

  row->datatype = serialized;
  row->signature = feature.signature;
  row->dependencies = to_value(*feature.dependencies);
  row->restrictions = feature.restrictions;
  row->properties = feature.computed_properties.is_map() && !feature.computed_properties.as_map().empty()
                        ? feature.computed_properties
                        : Value::map();
  row->inputs = to_value(inputs);
  row->formula = feature.formula;
  return row;
}

}  // namespace tarnwick::datamodel
