// Serialized parameter texts, the scoped expression catalog and formulas.
#include "components/translator/rewrites/variant_serialization.h"

#include "components/translator/rewrites/error_codes.h"
#include "datamodel/functions/lookups.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/json_reader.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::LocalFeatures;
using shared::ApplicationException;
using shared::Value;

// ---- contexts ----

bool same_context(const ContextMap &a, const ContextMap &b) {
  // Turns expressions into texts and back, and builds formulas from those texts. Serializing notes
  // each text with its expression in the current catalog, if a scope is open; deserializing asks
  // that catalog first and rebuilds only arrays and identifiers by itself. Arrays are written as
  // JSON lists of strings, so a nested array is a string inside its parent and is read by parsing
  // again at each level. Formulas work on the same texts, resolving each one through stored
  // expressions, node records or its own shape.
  return a.size() == b.size() && context_covers(a, b, false);
}

bool context_covers(const ContextMap &outer, const ContextMap &inner, bool keys_only) {
  // The test runs one way, so an empty inner is covered by any outer. Since keys are unique,
  // same_context needs only equal sizes besides it to rule out extra entries.
  for (const auto &[key, value] : inner) {
    const std::string *found = outer.find(key);
    if (!found || (!keys_only && *found != value)) return false;
  }
  return true;
}

// ---- catalog ----

namespace {
// Points at the innermost open scope of this thread, and is null when none is open; work moved to
// another thread does not see the catalog.
thread_local ExprCatalog *tl_catalog = nullptr;
}  // namespace

ExprCatalog *current_expr_catalog() { return tl_catalog; }

// Scopes nest: each one remembers the catalog it hides and its destructor puts that back, so they
// must end in reverse order on the thread that opened them. Texts recorded in an inner scope are
// not seen by the outer one.
ExprCatalogScope::ExprCatalogScope() : previous_(tl_catalog) { tl_catalog = &catalog_; }
ExprCatalogScope::~ExprCatalogScope() { tl_catalog = previous_; }

// ---- texts ----

std::string write_serialized_array(const std::vector<std::string> &items) {
  shared::ValueList list;
  list.reserve(items.size());
  for (const auto &item : items) list.push_back(Value(item));
  return shared::to_json(Value(std::move(list)), shared::JsonStyle::Compact);
}

namespace {

std::optional<shared::JsonNode> parse_array(std::string_view text) {
  // This spares the parser most plain names and literals. The bracket must be the very first
  // character, so an array text with leading white space does not count as one.
  if (text.empty() || text.front() != '[') return std::nullopt;
  try {
    shared::JsonNode node = shared::parse_json(text);
    if (node.kind != shared::JsonNode::Kind::Array) return std::nullopt;
    return node;
  } catch (const shared::JsonParseError &) {
    // A text that starts with a bracket but is not JSON is treated as an ordinary text, not as an
    // error.
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::string>> read_serialized_array(std::string_view text) {
  std::optional<shared::JsonNode> node = parse_array(text);
  // No value means that the text is not an array, while an empty array gives an empty vector;
  // callers rely on the difference to try other readings.
  if (!node) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(node->items.size());
  for (const auto &item : node->items) {
    // Elements are always written as strings, so another kind is an error and not a reason to
    // answer that the text is no array.
    if (item.kind != shared::JsonNode::Kind::String)
      throw ApplicationException(codes::kVariantArrayElementNotText,
                                 "Serialized array " + std::string(text) + " holds a " +
                                     shared::json_kind_word(item) + " element where a text is expected");
    out.push_back(item.text);
  }
  return out;
}

bool is_serialized_array(std::string_view node) { return parse_array(node).has_value(); }

std::string extract_string_from_json_list_of_one(const std::string &input_str) {
  shared::JsonNode node;
  try {
    node = shared::parse_json(input_str);
  } catch (const shared::JsonParseError &) {
    return input_str;
  }
  // Only a list of exactly one is unwrapped: ["x"] gives x, while ["x","y"] and plain x come back
  // as they were. A single element that is not a string, as in [1], throws.
  if (node.kind != shared::JsonNode::Kind::Array || node.items.size() != 1) return input_str;
  if (node.items[0].kind != shared::JsonNode::Kind::String)
    throw ApplicationException(codes::kVariantArrayElementNotText,
                               "The one element of " + input_str + " is a " + shared::json_kind_word(node.items[0]) +
                                   ", not a text");
  return node.items[0].text;
}

namespace {

// str.split() with no argument: runs of white space separate, none at the ends.
std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> out;
  // start is the offset of the piece being read, and npos while between pieces.
  size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    char32_t cp = 0;
    size_t len = shared::unicode::decode_utf8(s, i, cp);
    const bool space = len > 0 && shared::unicode::is_space(cp);
    // Bytes that do not decode count as part of a piece and advance by one, without which the loop
    // would not end.
    if (len == 0) len = 1;
    if (space) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

}  // namespace

std::optional<std::tuple<std::string, std::string, std::string>> extract_ref_type_and_value(std::string_view input) {
  const std::vector<std::string_view> pieces = split_white(input);
  // For ##REF:TABLE 'orders' the result is REF, TABLE and orders. A quoted value with a space in
  // it makes three pieces and gives no result.
  if (pieces.size() != 2) return std::nullopt;
  std::string_view head = pieces[0];
  while (!head.empty() && head.front() == '#') head.remove_prefix(1);
  const size_t colon = head.find(':');
  // The head needs exactly one colon; colons in the value are not looked at.
  if (colon == std::string_view::npos || head.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  std::string_view value = pieces[1];
  while (!value.empty() && value.front() == '\'') value.remove_prefix(1);
  while (!value.empty() && value.back() == '\'') value.remove_suffix(1);
  return std::make_tuple(std::string(head.substr(0, colon)), std::string(head.substr(colon + 1)), std::string(value));
}

// ---- expressions ----

namespace {

std::string type_label(const datamodel::TypePtr &type) {
  if (!type) return "UNKNOWN";
  // Decimal and timestamp types get one fixed word before the scalar name is tried. A missing type
  // and one that is not scalar both read UNKNOWN, so labelling does not fail.
  if (type->is_decimal()) return "DECIMAL";
  if (type->is_timestamp()) return "TIMESTAMP";
  if (const auto *scalar = dynamic_cast<const datamodel::ScalarType *>(type.get())) return scalar->name;
  return "UNKNOWN";
}

void record(const std::string &text, const ExprPtr &expr) {
  if (ExprCatalog *catalog = current_expr_catalog()) catalog->put(text, expr);
}

// Arrays nest; each level is serialized after its elements, with an
// explicit stack so that no input depth reaches the call stack.
std::string serialize_one(const ExprPtr &root, const LocalFeatures &local_features) {
  // The number of texts is also the index of the next element to serialize, so a frame needs no
  // counter of its own.
  struct Frame {
    ExprPtr expr;
    std::vector<ExprPtr> elements;
    std::vector<std::string> texts;
  };
  std::vector<Frame> stack;
  std::string result;
  auto leaf = [&](const ExprPtr &expr) -> std::optional<std::string> {
    if (!expr) throw ApplicationException(codes::kExprNotAnExpr, "Expected an expression, got None of type NoneType");
    std::string text;
    if (expr->is_literal()) {
      // The digest covers the literal's JSON, so literals that print alike but differ there get
      // different texts. The whole has the form #DIGEST:TYPE_value.
      const std::string digest = shared::unicode::upper(shared::hash_str(expr->to_json()));
      text = "#" + digest + ":" + type_label(expr->get_type(&local_features)) + "_" + shared::py_str(expr->get_value());
    } else if (expr->is_identifier()) {
      text = expr->get_value_identifier();
    } else if (expr->is_array()) {
      // No text tells push that this is an array, which must wait for its elements before it can
      // be written or recorded.
      return std::nullopt;
    } else if (expr->is_empty()) {
      text = "#EMPTY";
    } else {
      throw ApplicationException(codes::kSerializationTypeNotSupported,
                                 expr->repr() + " is of an unsupported type for serialization " + expr->type_name());
    }
    // A literal's text cannot be turned back into the literal by parsing, so this entry is what
    // lets deserialize_expr return it.
    record(text, expr);
    return text;
  };
  auto push = [&](const ExprPtr &expr) {
    if (std::optional<std::string> text = leaf(expr)) {
      // An empty stack means that the root itself is a leaf, so its text is the whole result and
      // the loop below does not run.
      if (stack.empty()) result = std::move(*text);
      else stack.back().texts.push_back(std::move(*text));
      return;
    }
    Frame f{expr, expr->get_inner_exprs(&local_features), {}};
    f.texts.reserve(f.elements.size());
    stack.push_back(std::move(f));
  };
  push(root);
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.texts.size() < top.elements.size()) {
      // Pushing may grow the stack and move its frames, which leaves top dangling; the loop
      // therefore goes round and fetches it again.
      push(top.elements[top.texts.size()]);
      continue;
    }
    // All elements are done, so an array holding the array [a] and then b becomes ["[\"a\"]","b"]:
    // the inner text is escaped as a string. Both this and the recording need top, so they come
    // before the pop.
    std::string text = write_serialized_array(top.texts);
    record(text, top.expr);
    stack.pop_back();
    if (stack.empty()) result = std::move(text);
    else stack.back().texts.push_back(std::move(text));
  }
  return result;
}

}  // namespace

std::string serialize_expr(const ExprPtr &expr, const LocalFeatures &local_features) {
  return serialize_one(expr, local_features);
}

ExprPtr deserialize_expr(const std::string &data, const LocalFeatures &local_features) {
  // The catalog returns the very expression that was serialized, with its type; it must be asked
  // before the text is parsed, since a rebuilt array has an unknown element type.
  if (ExprCatalog *catalog = current_expr_catalog())
    if (ExprPtr found = catalog->find(data)) return found;
  if (std::optional<std::vector<std::string>> items = read_serialized_array(data)) {
    std::vector<ExprPtr> elements;
    elements.reserve(items->size());
    for (const auto &item : *items) elements.push_back(deserialize_expr(item, local_features));
    return std::make_shared<datamodel::ArrayExpr>(std::move(elements),
                                                  datamodel::array_of(std::make_shared<datamodel::UnknownType>()));
  }
  // Whatever is neither in the catalog nor an array is taken as a feature name, without checking
  // that the set holds it.
  return datamodel::Expression::Identifier(data);
}

namespace {

std::string params_repr(const datamodel::ExprMap &params) {
  std::string out = "{";
  bool first = true;
  for (const auto &[name, expr] : params) {
    if (!first) out += ", ";
    first = false;
    out += shared::py_repr_str(name) + ": " + (expr ? expr->repr() : "None");
  }
  return out + "}";
}

const ExprPtr &variant_param(const datamodel::ExprMap &params, const char *name) {
  const ExprPtr *p = params.find(name);
  // A null entry counts as missing too. The reference returned points into params, so it is valid
  // only while that map is alive and unchanged.
  if (!p || !*p)
    throw ApplicationException(codes::kVariantParamMissing,
                               std::string("VARIANT has no parameter ") + name + " in params_dict=" + params_repr(params));
  return *p;
}

}  // namespace

SerializedParams serialize_params(const std::string &function, const datamodel::ExprMap &params_dict,
                                  const LocalFeatures &local_features) {
  SerializedParams out;
  if (function == "VARIANT") {
    // A VARIANT has just its base among the parameters; origin and replacement travel apart as the
    // context, which other functions leave unset.
    out.parameters.push_back(serialize_expr(variant_param(params_dict, "base"), local_features));
    const auto origin = variant_param(params_dict, "origin")->get_inner_exprs(&local_features);
    const auto replacement = variant_param(params_dict, "replacement")->get_inner_exprs(&local_features);
    ContextMap pairs;
    // Pairs go by position and stop at the shorter list: origins A and B with the one replacement
    // X give only A to X.
    for (size_t i = 0; i < origin.size() && i < replacement.size(); ++i) {
      // An origin names the feature it replaces: written as a feature
      // literal (the VARIANT syntax) it stands for that name, as an
      // identifier does, so that the walk meets it.
      const ExprPtr &o = origin[i];
      std::string from = o && o->is_literal() && o->type && o->type->is_feature() ? o->get_value_str()
                                                                                 : serialize_expr(o, local_features);
      pairs.set(from, serialize_expr(replacement[i], local_features));
    }
    out.replacements = std::move(pairs);
    return out;
  }
  // The texts follow the function's own parameter order and carry no names, so deserialize_params
  // must use the same positions to put them back. A parameter absent from the map throws, and so
  // does a null one, inside serialize_expr.
  for (const std::string &position : datamodel::get_function_positions(function)) {
    const ExprPtr *p = params_dict.find(position);
    if (!p)
      throw ApplicationException(codes::kParameterNotFound, "Parameter " + position + " not found in function " +
                                                                function + " with params_dict=" + params_repr(params_dict));
    out.parameters.push_back(serialize_expr(*p, local_features));
  }
  return out;
}

datamodel::ExprMap deserialize_params(const std::string &function, const std::vector<std::string> &params_list,
                                      const LocalFeatures &local_features) {
  datamodel::ExprMap out;
  const std::vector<std::string> positions = datamodel::get_function_positions(function);
  // Texts beyond the known positions are ignored, and positions without a text are left out of the
  // map.
  for (size_t i = 0; i < positions.size() && i < params_list.size(); ++i)
    out.set(positions[i], deserialize_expr(params_list[i], local_features));
  return out;
}

FeatureRecord feature_obj_to_dict(const datamodel::Feature &feature_obj, const LocalFeatures &local_features) {
  SerializedParams params = serialize_params(feature_obj.function, feature_obj.params, local_features);
  return FeatureRecord{feature_obj.name, feature_obj.function, std::move(params.parameters),
                       std::move(params.replacements)};
}

shared::ValueMap feature_record_to_value(const FeatureRecord &record) {
  shared::ValueMap out;
  if (record.name) out.set("name", Value(*record.name));
  if (record.function) out.set("function", Value(*record.function));
  // A named feature lists its parameters even when it has none, so an empty list is written; a
  // literal or array record without a name omits the key.
  if (record.name || !record.parameters.empty()) {
    shared::ValueList params;
    for (const auto &p : record.parameters) params.push_back(Value(p));
    out.set("parameters", Value(std::move(params)));
  }
  if (record.replacements) {
    shared::ValueMap pairs;
    for (const auto &[k, v] : *record.replacements) pairs.set(k, Value(v));
    out.set("replacements", Value(std::move(pairs)));
  }
  return out;
}

// ---- formulas ----

std::string generate_formula(const NodeRecord &info) {
  // An input's formula holds its name, so that two inputs do not look the same; another function
  // shows only its name and empty brackets, without its arguments.
  if (info.function == "INPUT") return "INPUT(_" + info.original_name + "_)";
  return info.function + "()";
}

std::string get_expression_for_param(const std::string &param, const Expressions &expressions,
                                     const NodeInfo &node_info) {
  // The stored formula comes first because it is the full one; the node record gives only the
  // short form of generate_formula.
  if (const std::string *stored = expressions.find(param)) return *stored;
  if (const NodeRecord *node = node_info.find(param)) return generate_formula(*node);
  if (std::optional<std::vector<std::string>> items = read_serialized_array(param)) {
    std::string out = "ARRAY(";
    for (size_t i = 0; i < items->size(); ++i) {
      if (i) out += ",";
      // With A stored as INPUT(_A_), an array of A and #EMPTY gives ARRAY(INPUT(_A_),#EMPTY()).
      // Nested arrays recurse the same way.
      out += get_expression_for_param((*items)[i], expressions, node_info);
    }
    return out + ")";
  }
  // Literals and the empty expression serialize with a leading #, so they stand for themselves
  // here. Any other text should have been a node by now, and it throws.
  if (!param.empty() && param.front() == '#') return param + "()";
  throw ApplicationException(codes::kVariantProblemTransformedParam,
                             "Impossible to find transformed parameter " + param + " in expressions or node_info");
}

}  // namespace tarnwick::translator::rewrites
