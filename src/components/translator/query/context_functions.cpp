// Template context functions and their callable forms.
#include "components/translator/query/context_functions.h"
#include "components/translator/query/plan_names.h"

#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::query {

// Gives a reference into the expression itself, so a caller must keep `expr` alive and unchanged
// while it reads the elements. A null `expr` and an expression that is no array both end at the
// shared empty vector.
const std::vector<ExprPtr> &inner_exprs_in_place(const ExprPtr &expr) {
  // Static because a reference to it is returned: a local vector would be gone by the time the
  // caller looked at it.
  static const std::vector<ExprPtr> kNone;
  const datamodel::ArrayExpr *a = expr ? datamodel::as_array_expr(*expr) : nullptr;
  // Both branches are const lvalues of the same type, so the conditional yields a reference.
  // Making one of them a temporary would turn this into a copy and leave the returned reference
  // dangling.
  return a ? a->value : kNone;
}

using datamodel::Expr;
using shared::CallArgs;
using shared::Value;

namespace {

// Marked noreturn so that get_type_object can end on a call to it without a return statement.
[[noreturn]] void node_not_literal_or_identifier(const Value &node) {
  throw shared::UserException(codes::kNodeNotLiteralOrIdentifier,
                              "node=" + shared::py_repr(node) + " should be either a LITERAL or IDENTIFIER, not type(node)=" +
                                  "<class '" + shared::host_class_name(node) + "'>");
}

// Replaces each line break character by one space, so the length stays the same: "a\r\nb" becomes
// "a", two spaces, "b". It works on its own copy of the text.
std::string one_line(std::string s) {
  for (char &c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

// The slots point into `args` rather than holding copies, so the result may be used only while the
// CallArgs lives. This overload does not compare `count` with kMaxBoundArgs; the array template
// does so at compile time, which makes it the form to call.
BoundArgs bind_call_args(const CallArgs &args, const char *const *names, size_t count, size_t required,
                         const char *function) {
  BoundArgs out{};
  // Must come before the copy loop, which writes one slot per positional argument and relies on
  // this bound.
  if (args.positional.size() > count)
    throw shared::TypeError(std::string(function) + "() takes " + std::to_string(count) +
                            " positional arguments but " + std::to_string(args.positional.size()) + " were given");
  for (size_t i = 0; i < args.positional.size(); ++i) out[i] = &args.positional[i];
  for (const auto &[k, v] : args.keyword) {
    size_t i = 0;
    while (i < count && k != names[i]) ++i;
    if (i == count)
      throw shared::TypeError(std::string(function) + "() got an unexpected keyword argument '" + k + "'");
    // The slot is already filled when a positional argument took the same name. For names {"node",
    // "include_parameters"}, a call with one positional value and the keyword node=x stops here.
    if (out[i]) throw shared::TypeError(std::string(function) + "() got multiple values for argument '" + k + "'");
    out[i] = &v;
  }
  // Runs after the keywords, since a required name may be given either way. The first gap ends the
  // call, so the message names one argument even when several are absent.
  for (size_t i = 0; i < required; ++i)
    if (!out[i])
      throw shared::TypeError(std::string(function) + "() missing 1 required positional argument: '" + names[i] + "'");
  return out;
}

// The returned pointer is never null, which is why the callables below dereference it without a
// test.
ExprPtr expr_arg(const Value &v, const char *what) {
  auto e = v.object_as<Expr>();
  if (!e) throw shared::TypeError(std::string(what) + " must be an Expr, not " + shared::py_repr(v));
  return e;
}

// The type is looked at first: an expression of the empty type counts as not given whatever its
// value. One with no type at all is judged by its value alone.
bool ne(const Expr &node) {
  TypePtr t = node.get_type();
  if (t && t->is_empty()) return false;
  return !node.is_empty();
}

ExprPtr p_param(const std::string &feature_name, const std::string &param_name, const LocalFeatures &local_features) {
  return registry::get_feature_param(feature_name, param_name, local_features);
}

// Text and identifiers are looked up by name among the features, while literals, arrays and rows
// carry their own type. The result can be null, and the two callers treat that differently:
// get_type_str throws, and the object callable returns a null value.
TypePtr get_type_object(const Value &node, const LocalFeatures &local_features) {
  if (node.is_string()) return registry::get_feature_type(node.as_string(), local_features);
  auto e = node.object_as<Expr>();
  if (!e) node_not_literal_or_identifier(node);
  if (e->is_identifier()) return registry::get_feature_type(e->get_value_identifier(), local_features);
  if (e->is_literal() || e->is_array() || e->is_row()) return e->get_type();
  node_not_literal_or_identifier(node);
}

std::string get_type_str(const Value &node, bool include_parameters, LanguageEnum language,
                         const LocalFeatures &local_features) {
  TypePtr t = get_type_object(node, local_features);
  if (!t) throw shared::TypeError("node=" + shared::py_repr(node) + " has no type to serialize");
  datamodel::SerializeOptions options;
  options.include_parameters = include_parameters;
  return t->serialize(language, options);
}

std::vector<ExprPtr> get_inner_exprs(const Value &expr, const LocalFeatures &local_features) {
  return registry::get_inner_exprs_universal(expr, &local_features);
}

// Builds a leading SQL comment that records all the arguments, then the statement. Only `date` and
// `quantity` reach the statement; the other expressions show up in the comment alone.
std::string get_bind_keys_query(const Expr &entity, const Expr &quantity, const Expr &quantity_type,
                                const Expr &selection_type, const Expr &date_constraint, const Expr &date,
                                LanguageEnum language) {
  // Each value is flattened to one line because it lands behind "--": a line break inside it would
  // end the SQL comment and turn the rest of the value into query text.
  auto v = [](const Expr &e) { return one_line(shared::py_str(e.get_value())); };
  const std::string date_text = date.get_value_str();
  std::string out = "\n        --  language= " + one_line(shared::enum_repr(language));
  out += " for entity=" + v(entity) + ", quantity=" + v(quantity) + ", quantity_type=" + v(quantity_type) +
         ", selection_type=" + v(selection_type) + ", date_constraint=" + v(date_constraint) +
         ", date=" + one_line(date_text);
  // Here the date sits inside a quoted literal, so it goes through the sanitizer for the target
  // language instead of one_line. The quantity is read as an integer and printed from that, so 10
  // gives "LIMIT 10".
  out += "\n        SELECT order_id FROM test_tarnwick_quarnel.tutorial1_mdim_orders WHERE ds_update='" +
         datamodel::sanitize_static_data_in_query(Value(date_text), language) +
         "' LIMIT " + std::to_string(quantity.get_value_int());
  out += "\n    ";
  return out;
}

// With `query` set, a nested request is run and its SQL taken from the response details;
// `reference` is then just passed along. Without it nothing is run, and the SQL comes from the
// output data already recorded, so the referenced result must be there before this call.
std::string query_tw_helper(const std::optional<std::string> &query, const std::string &reference,
                            LanguageEnum language, bool debug_mode) {
  const auto &services = orchestrator::services();
  if (query) {
    orchestrator::RequestArgs args;
    args.query = *query;
    args.language = language;
    args.debug_mode = debug_mode;
    args.reference = reference;
    // The response and its details are checked to be maps before as_map is used on them, so a
    // response of another shape ends in a TypeError here.
    Value response = services.safe_query_tw_helper(args);
    if (!response.is_map()) throw shared::TypeError("the nested request's response must be a dict");
    Value details = services.get_details_from_response(response, std::nullopt);
    if (!details.is_map()) throw shared::TypeError("the nested request's details must be a dict");
    const Value *sql = details.as_map().find("query_sql");
    if (!sql) throw shared::KeyError("'query_sql'");
    if (!sql->is_string()) throw shared::TypeError("query_sql must be str, not " + shared::py_repr(*sql));
    return sql->as_string();
  }
  // Results of this request are recorded under its root reference, which
  // is "default" only under the default reference.
  auto stack = shared::get_output_data_stack();
  // The front of the stack is the root. With "a" at the front and reference "b" the key is "a.b";
  // with no stack or an empty one it is "default.b".
  const std::string root = stack && !stack->empty() ? stack->front() : std::string("default");
  const std::string key = root + "." + reference;
  Value data = shared::get_output_data();
  if (data.is_map()) {
    // An entry that exists but lacks query_sql raises KeyError, which keeps it distinct from a
    // reference that was not found at all.
    if (const Value *entry = data.as_map().find(key)) {
      if (!entry->is_map()) throw shared::TypeError(key + " must hold a dict");
      const Value *sql = entry->as_map().find("query_sql");
      if (!sql) throw shared::KeyError("'query_sql'");
      if (!sql->is_string()) throw shared::TypeError("query_sql must be str, not " + shared::py_repr(*sql));
      return sql->as_string();
    }
  }
  // Collected for the error message only. The list stays empty when the output data is not a map.
  std::vector<std::string> keys;
  if (data.is_map())
    for (const auto &[k, _] : data.as_map()) keys.push_back(k);
  throw shared::ApplicationException(codes::kReferenceNotFound,
                                     "Reference " + key + " not found in list(response.keys())=" +
                                         shared::py_repr_str_list(keys));
}

// For layers {a: 1, b: 2} and a condition whose value is "b", the result maps 1 to an empty
// expression and 2 to an array holding the condition. If the condition is empty or its name is not
// in the map, every layer keeps the empty expression.
std::map<int64_t, ExprPtr> get_where_by_layer(const shared::ValueMap &layer_for_feature_min, const Value &where,
                                              const LocalFeatures *) {
  auto w = where.object_as<Expr>();
  if (!w)
    throw shared::ApplicationException(codes::kGetWhereByLayerNotExpr,
                                       "where=" + shared::py_repr(where) + " should be an Expr");
  std::map<int64_t, ExprPtr> out;
  // All layers are filled before the condition is placed. Names can share a layer, so doing both
  // in one pass could let a later name reset the slot that already holds the condition.
  for (const auto &[name, layer] : layer_for_feature_min) {
    if (!layer.is_int()) throw shared::TypeError("layer of " + name + " must be int, not " + shared::py_repr(layer));
    out[layer.as_int()] = datamodel::Expression::Empty();
  }
  if (w->is_not_empty()) {
    const std::string name = shared::py_str(w->get_value());
    if (const Value *layer = layer_for_feature_min.find(name); layer && layer->is_int())
      out[layer->as_int()] = std::make_shared<datamodel::ArrayExpr>(std::vector<ExprPtr>{w},
                                                                   datamodel::scalar("BOOLEAN"));
  }
  return out;
}

std::map<int64_t, ExprPtr> get_where_by_layer(const PlanNames &names, const Value &where) {
  auto w = where.object_as<Expr>();
  if (!w)
    throw shared::ApplicationException(codes::kGetWhereByLayerNotExpr,
                                       "where=" + shared::py_repr(where) + " should be an Expr");
  // `w` is already an ExprPtr, so this picks the overload below by exact match and does not call
  // itself again.
  return get_where_by_layer(names, w);
}

// Dereferences `w` without a test, so the caller must pass a non-null pointer; the overload taking
// a Value checks that first.
std::map<int64_t, ExprPtr> get_where_by_layer(const PlanNames &names, const ExprPtr &w) {
  std::map<int64_t, ExprPtr> out = names.layers_to<ExprPtr>(nullptr);
  // The map arrives with null pointers as placeholders. Each is replaced so that readers of the
  // result find an expression in every layer.
  for (auto &[layer, expr] : out) expr = datamodel::Expression::Empty();
  if (w->is_not_empty()) {
    const std::string name = shared::py_str(w->get_value());
    // A name may be in the index without a layer; the condition is then left unplaced, as for an
    // unknown name.
    if (const PlanNames::Entry *entry = names.find(name); entry && entry->has_layer)
      out[entry->layer] = std::make_shared<datamodel::ArrayExpr>(std::vector<ExprPtr>{w}, datamodel::scalar("BOOLEAN"));
  }
  return out;
}

// ---- callables ----

const Value &ne_callable() {
  // Built on the first call and shared afterwards, which works because the lambda captures
  // nothing. The other callables depend on context and are made anew by their factories.
  static const Value kNe = Value::callable("ne", [](const CallArgs &a) {
    auto args = bind_call_args(a, {"node"}, 1, "ne");
    return Value(ne(*expr_arg(*args[0], "node")));
  });
  return kNe;
}

// The feature name is copied into the closure and `local_features` moved in, as the template may
// call p after this function has returned. The pointer is dereferenced at call time, so it must
// not be null.
Value p_factory(const std::string &feature_name, datamodel::LocalFeaturesPtr local_features) {
  return Value::callable("_p_wrapped", [feature_name, lf = std::move(local_features)](const CallArgs &a) {
    auto args = bind_call_args(a, {"param_name"}, 1, "_p_wrapped");
    if (!args[0]->is_string()) throw shared::TypeError("param_name must be str, not " + shared::py_repr(*args[0]));
    return Value(p_param(feature_name, args[0]->as_string(), *lf));
  });
}

namespace {

// p bound to a definition already found: one object per expansion, made
// for every function template rendered, so it holds its state itself
// rather than in a wrapped closure. Seen from a template it is the same
// function as the callable form above.
class BoundParams final : public shared::HostObject {
 public:
  BoundParams(const std::string &feature_name, datamodel::FeaturePtr feature, datamodel::LocalFeaturesPtr lf)
      : feature_name_(feature_name), feature_(std::move(feature)), lf_(std::move(lf)) {}
  // These fixed texts keep a template that prints or inspects p from telling this object from the
  // closure form.
  std::string type_name() const override { return "function"; }
  std::string str() const override { return "<function _p_wrapped>"; }
  bool is_callable() const override { return true; }
  Value call(const CallArgs &a) const override {
    auto args = bind_call_args(a, {"param_name"}, 1, "_p_wrapped");
    if (!args[0]->is_string()) throw shared::TypeError("param_name must be str, not " + shared::py_repr(*args[0]));
    // The fast path: the parameter comes straight from the definition held here, with no search
    // for the feature by name.
    if (const ExprPtr *e = feature_->params.find(args[0]->as_string())) return Value(*e);
    // Not a parameter of the definition: the look-up by name says so.
    return Value(p_param(feature_name_, args[0]->as_string(), *lf_));
  }

 private:
  std::string feature_name_;
  datamodel::FeaturePtr feature_;
  datamodel::LocalFeaturesPtr lf_;
};

}  // namespace

Value p_factory(const std::string &feature_name, datamodel::FeaturePtr feature,
                datamodel::LocalFeaturesPtr local_features) {
  // Without a definition in hand, the closure form is used, which looks the feature up by name on
  // each call.
  if (!feature) return p_factory(feature_name, std::move(local_features));
  return Value(std::make_shared<BoundParams>(feature_name, std::move(feature), std::move(local_features)));
}

// The format is decided once, when the callable is made. The two forms differ in signature too:
// the object form accepts only `node`, so passing include_parameters to it raises TypeError.
Value get_type_factory(LanguageEnum language, const std::string &output_format, datamodel::LocalFeaturesPtr local_features) {
  if (output_format == "object")
    return Value::callable("_get_type_object", [lf = std::move(local_features)](const CallArgs &a) {
      auto args = bind_call_args(a, {"node"}, 1, "_get_type_object");
      TypePtr t = get_type_object(*args[0], *lf);
      // A missing type becomes a null value instead of a value wrapping a null pointer.
      return t ? Value(t) : Value();
    });
  return Value::callable("_get_type_str", [language, lf = std::move(local_features)](const CallArgs &a) {
    auto args = bind_call_args(a, {"node", "include_parameters"}, 1, "_get_type_str");
    // An omitted argument leaves a null slot and counts as true; a given one goes by its
    // truthiness.
    bool include = !args[1] || args[1]->truthy();
    return Value(get_type_str(*args[0], include, language, *lf));
  });
}

Value get_inner_exprs_factory(datamodel::LocalFeaturesPtr local_features) {
  return Value::callable("_get_inner_exprs_wrapped", [lf = std::move(local_features)](const CallArgs &a) {
    auto args = bind_call_args(a, {"expr"}, 1, "_get_inner_exprs_wrapped");
    shared::ValueList out;
    // Each element is wrapped in a Value of its own, so the template receives a new list and not
    // the array's own storage.
    for (auto &e : get_inner_exprs(*args[0], *lf)) out.push_back(Value(e));
    return Value(std::move(out));
  });
}

// The local features are accepted but not used, since the query needs only the arguments and the
// language.
Value get_bind_keys_query_factory(LanguageEnum language, datamodel::LocalFeaturesPtr) {
  return Value::callable("_get_bind_keys_query_wrapped", [language](const CallArgs &a) {
    // The order of the names fixes the slot numbers used below, so both must change together. All
    // six are required, hence no slot is null.
    auto args = bind_call_args(a, {"entity", "quantity", "quantity_type", "selection_type", "date_constraint", "date"}, 6,
                               "_get_bind_keys_query_wrapped");
    return Value(get_bind_keys_query(*expr_arg(*args[0], "entity"), *expr_arg(*args[1], "quantity"),
                                     *expr_arg(*args[2], "quantity_type"), *expr_arg(*args[3], "selection_type"),
                                     *expr_arg(*args[4], "date_constraint"), *expr_arg(*args[5], "date"), language));
  });
}

// Both arguments must be passed: to read a recorded result, a template gives an explicit None for
// `query`, as leaving it out raises TypeError.
Value query_tw_helper_factory(LanguageEnum language, bool debug_mode) {
  return Value::callable("_query_tw_helper_wrapped", [language, debug_mode](const CallArgs &a) {
    auto args = bind_call_args(a, {"query", "reference"}, 2, "_query_tw_helper_wrapped");
    std::optional<std::string> query;
    // Null is turned into an empty optional, which selects the recorded result. An empty string is
    // still a string and so starts a nested request.
    if (!args[0]->is_null()) {
      if (!args[0]->is_string()) throw shared::TypeError("query must be str or None, not " + shared::py_repr(*args[0]));
      query = args[0]->as_string();
    }
    if (!args[1]->is_string()) throw shared::TypeError("reference must be str, not " + shared::py_repr(*args[1]));
    return Value(query_tw_helper(query, args[1]->as_string(), language, debug_mode));
  });
}

}  // namespace tarnwick::translator::query
