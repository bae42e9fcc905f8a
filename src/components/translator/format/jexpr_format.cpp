// The expression printer and function-call formatting (see jexpr_format.h).
#include "components/translator/format/jexpr_format.h"

#include <stdexcept>

#include "components/translator/antlr/naming.h"
#include "components/translator/format/format_lookups.h"
#include "components/translator/format/names.h"
#include "datamodel/functions/lookups.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::format {

namespace {

using shared::ChainingOperatorEnum;
using shared::StylisticFormEnum;
using shared::Value;

// Counts the printer calls now running on this thread. It belongs to the thread and not to a
// formatter, so nesting that passes through several JexprFormatter objects still adds up to one
// depth.
thread_local int t_depth = 0;

// Holds one level of depth for as long as it lives, so the count falls again on every way out of a
// scope, exceptions included. Level 1000 is still accepted; level 1001 throws.
struct DepthGuard {
  DepthGuard() {
    if (++t_depth > kMaxFormatDepth) {
      // The destructor does not run for an object whose constructor throws, so the increment is
      // taken back here. Otherwise each refusal would leave the thread's count one too high and
      // later expressions would be refused too early.
      --t_depth;
      throw shared::ApplicationException(
          shared::codes::VALUE_TOO_DEEP,
          "Expression nested deeper than " + std::to_string(kMaxFormatDepth) + " levels cannot be formatted");
    }
  }
  ~DepthGuard() { --t_depth; }
};

// Null stands both for a value that is no map and for an empty map, so callers have one test for
// "no details". The pointer reaches into `details` and is good only while that value lives.
const shared::ValueMap *details_map(const Value &details) {
  if (!details.is_map() || details.as_map().empty()) return nullptr;
  return &details.as_map();
}

// An absent map, an absent key and a value that is not string-like all give the empty string, so
// callers cannot tell these cases apart.
std::string details_string(const shared::ValueMap *d, std::string_view key) {
  if (!d) return "";
  const Value *v = d->find(key);
  if (!v) return "";
  if (const std::string *s = v->string_like()) return *s;
  return "";
}

// Turns each pair of apostrophes into one, reading from the left: `a''b` gives `a'b`. A lone
// apostrophe stays, so a run of three gives two: one for the pair and one for the rest.
std::string undouble_apostrophes(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
  }
  return out;
}

// Python's type name of a host value, for the refusal messages.
std::string python_type_name(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "NoneType";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int: return "int";
    case Value::Kind::Float: return "float";
    case Value::Kind::String: return "str";
    case Value::Kind::List: return "list";
    case Value::Kind::Map: return "dict";
    case Value::Kind::Object: return v.as_object()->type_name();
    default: return "object";
  }
}

// Only ARROW and PIPE have a text of their own; an absent operator, like any other value, chains
// with a dot.
std::string chaining_text(std::optional<ChainingOperatorEnum> op) {
  if (op == ChainingOperatorEnum::ARROW) return " -> ";
  if (op == ChainingOperatorEnum::PIPE) return " |> ";
  return ".";
}

// `head` must already end in its opening bracket, as in `NAME(`; only the closing one is added
// here. Callers handle the empty argument list themselves and print `NAME()` without coming here.
Doc call_list(const std::string &head, const std::vector<Doc> &args) {
  return group(concat(text(head), indent(comma_line_items(args)), softline(), text(")")));
}

[[noreturn]] void undeclared(const std::string &function_name) {
  throw std::invalid_argument("Function " + shared::py_repr_str(function_name) +
                              " is not declared, so its arguments cannot be printed");
}

}  // namespace

bool is_unnamed_feature(std::string_view name) { return translator::antlr::is_generated_name(name); }

JexprFormatter jexpr_format_factory(const LocalFeatures *local_features,
                                    const std::optional<std::vector<std::string>> &) {
  return JexprFormatter(local_features);
}

Doc quote_identifier(const std::string &identifier, const Value &stylistic_details) {
  std::string style = details_string(details_map(stylistic_details), "quote_style");
  // The stored name of a quoted identifier has each inner apostrophe
  // doubled; printed as is, it would re-read as a different name.
  if (const std::string bare = without_quotes_around_strings(identifier); bare != identifier) return text(bare);
  // Quoted, or a name the layout makes (an ORDER BY key), of no style.
  if ((style == "DOUBLE_QUOTE" || style.empty()) && quoted_around_a_string(identifier))
    return text(as_written_around_strings(identifier));
  // The doubling of apostrophes belongs to the stored form and not to the name, so it is undone
  // before the delimiters go on: stored `it''s` prints as `"it's"`.
  if (style == "DOUBLE_QUOTE") return text("\"" + undouble_apostrophes(identifier) + "\"");
  if (style == "BACKTICK") return text("`" + undouble_apostrophes(identifier) + "`");
  // A name with no style, or with a style other than the two above, prints exactly as stored,
  // doubled apostrophes included.
  return text(identifier);
}

Doc JexprFormatter::format_value(const Value &node, bool top_level, const ExprContext &ctx) const {
  // Lists are refused before the conversion to an expression is tried, so that they get a message
  // of their own.
  if (node.is_list()) throw std::invalid_argument("node=" + shared::py_repr(node) + " should not be a list");
  auto expr = node.object_as<datamodel::Expr>();
  if (!expr)
    throw std::invalid_argument("node=" + shared::py_repr(node) + " must be an Expr, not " + python_type_name(node));
  return (*this)(expr, top_level, ctx);
}

Doc JexprFormatter::operator()(const ExprPtr &node, bool top_level, const ExprContext &ctx) const {
  if (!node) throw std::invalid_argument("node=None must be an Expr, not NoneType");
  // Taken once per printed node. Arrays and function arguments come back through this operator, so
  // their nesting is what the guard counts.
  DepthGuard guard;
  const FormatLookups &lk = format_lookups();
  if (node->is_array()) {
    ListItems items;
    // Elements print with the default arguments: a named feature inside an array shows as its
    // name, not its definition, and the root context is what an element is judged by for
    // parentheses.
    for (const ExprPtr &e : lk.get_inner_exprs_universal(node, local_features_)) items.add((*this)(e));
    return group(concat(text("ARRAY["), indent(std::move(items).comma_line_items()), softline(), text("]")));
  }
  if (node->is_empty()) return EMPTY;
  if (node->is_literal()) {
    const shared::ValueMap *d = details_map(node->stylistic_details);
    // The backtick style is tested before `literal_text`, so such a literal is built from its
    // value even when a written text was recorded too.
    if (details_string(d, "quote_style") == "BACKTICK")
      return text("`" + undouble_apostrophes(shared::py_str(node->get_value())) + "`");
    // A query block holds its text as the clean-up left it: a name it
    // quoted around a backtick string is printed as written, to be quoted
    // the same way again.
    const bool query_block = node->type && node->type->is_query();
    if (d) {
      // A recorded text wins over the token derived from the value, which keeps the literal as it
      // was written. An empty text is not truthy and falls through to the derived token.
      if (const Value *lt = d->find("literal_text"); lt && lt->truthy()) {
        std::string written = lt->string_like() ? *lt->string_like() : shared::py_str(*lt);
        return text(query_block ? query_text_as_written(written) : written);
      }
    }
    if (query_block) return text(query_text_as_written(lk.display_literal_token(*node)));
    return text(lk.display_literal_token(*node));
  }
  if (!node->is_identifier())
    throw std::invalid_argument("node=" + node->repr() + " should be either a LITERAL or IDENTIFIER");
  std::string identifier = node->get_value_identifier();
  // Only a top-level name or a sub-expression's feature prints by its
  // definition; any other name prints as itself, feature or not.
  if ((!top_level && !is_unnamed_feature(identifier)) || !lk.is_feature(identifier, local_features_))
    return quote_identifier(identifier, node->stylistic_details);
  datamodel::FeaturePtr feature = lk.get_feature(identifier, local_features_);
  // `top_level` ends here: the arguments of the call are printed with it false, so a definition is
  // opened one named feature deep, while generated names inside it are still expanded.
  return build_function_doc(identifier, feature->function, feature->stylistic_form, *feature, local_features_, *this,
                            ctx);
}

// Every standard exception of the lookup becomes an empty list, so a caller cannot tell an unknown
// function from one declared without parameters.
std::vector<std::string> get_positions(const std::string &function_name) {
  try {
    return datamodel::get_function_config(function_name)->positions;
  } catch (const std::exception &) {
    return {};
  }
}

Doc call_formatting_function(const Formatter &fn, const Recurse &recurse, const P &p, const Ne &ne,
                             const LocalFeatures *local_features, std::optional<StylisticFormEnum> stylistic_form,
                             std::optional<ChainingOperatorEnum> chaining_operator, const Value &stylistic_details) {
  // The values are given by position, so their order must match the fields of FormatCall. A
  // formatter that does not take details receives a null value in their place.
  FormatCall call{recurse,
                  p,
                  ne,
                  local_features,
                  stylistic_form,
                  chaining_operator,
                  fn.takes_stylistic_details ? stylistic_details : Value()};
  Doc out = fn.fn(call);
  if (!out) throw std::invalid_argument("formatter " + shared::py_repr_str(fn.name) + " returned no document");
  return out;
}

// Gathers the printed arguments in call order. Array parameters are spread out: positions `first`
// and `rest`, holding `a` and the array of `b` and `c`, give the three arguments `a`, `b`, `c`.
std::vector<Doc> collect_args(const std::vector<std::string> &positions, const P &p, const Ne &ne,
                              const Recurse &recurse, const LocalFeatures *local_features) {
  std::vector<Doc> args;
  for (const std::string &position : positions) {
    ExprPtr expr;
    try {
      expr = p(position);
    } catch (const shared::ApplicationException &) {
      // A parameter the call does not have is left out and the following ones move up. Only these
      // two exception types mean that; others pass on to the caller.
      continue;
    } catch (const std::out_of_range &) {
      continue;
    }
    if (!ne(expr)) continue;
    if (expr->is_array()) {
      for (const ExprPtr &e : format_lookups().get_inner_exprs_universal(expr, local_features))
        args.push_back(recurse(e, CTX_ROOT));
    } else {
      // The root context is enough here because commas and brackets already separate the
      // arguments.
      args.push_back(recurse(expr, CTX_ROOT));
    }
  }
  return args;
}

std::string display_function_name(const std::string &name) {
  if (name.find('.') != std::string::npos) return "\"" + name + "\"";
  return name;
}

Doc build_functional(const std::string &function_name, const std::vector<std::string> &positions, const P &p,
                     const Ne &ne, const Recurse &recurse, const LocalFeatures *local_features) {
  std::string name = display_function_name(function_name);
  std::vector<Doc> args = collect_args(positions, p, ne, recurse, local_features);
  if (args.empty()) return text(name + "()");
  return call_list(name + "(", args);
}

// The first position is the receiver and the rest are arguments: with `x` first, `1` second and
// PIPE, the result is `x |> NAME(1)`. Without positions there is no receiver, and `NAME()` is
// printed with no operator.
Doc build_chained(const std::string &function_name, std::optional<ChainingOperatorEnum> chaining_operator,
                  const std::vector<std::string> &positions, const P &p, const Ne &ne, const Recurse &recurse,
                  const LocalFeatures *local_features) {
  std::string name = display_function_name(function_name);
  if (positions.empty()) return text(name + "()");
  // Not guarded as the arguments are in collect_args: a missing receiver raises the lookup's
  // error, since a chained call cannot be written without one.
  Doc receiver = recurse(p(positions.front()), CTX_ROOT);
  std::vector<std::string> rest(positions.begin() + 1, positions.end());
  std::vector<Doc> args = collect_args(rest, p, ne, recurse, local_features);
  std::string op = chaining_text(chaining_operator);
  if (args.empty()) return group(concat(receiver, text(op), text(name + "()")));
  return group(concat(receiver, text(op), text(name + "("), indent(comma_line_items(args)),
                      softline(), text(")")));
}

// Picks the layout from the recorded form, and the order of the tests matters: literals, aliases
// and identifiers return before any declaration is looked up, so they print for undeclared
// functions too. Only documents made by a formatter in the last two cases are weighed for
// parentheses.
Doc build_function_doc(const std::string &identifier, const std::string &function_name,
                       std::optional<StylisticFormEnum> form, const Feature &feature,
                       const LocalFeatures *local_features, const JexprFormatter &jexpr_fn,
                       const ExprContext &parent_ctx) {
  const datamodel::ExprMap &params = feature.params;
  using F = StylisticFormEnum;
  // A literal prints as its value: nothing else of the call is read.
  if (form == F::LITERAL || (!form && function_name == "VALUE")) {
    const ExprPtr *value = params.find("value");
    if (!value)
      throw std::invalid_argument("Feature " + shared::py_repr_str(identifier) + " of function " +
                                  shared::py_repr_str(function_name) + " has no 'value' parameter to print");
    return jexpr_fn(*value, false, CTX_ROOT);
  }
  // One empty map read by every call without details of its own (the
  // formatters only read it).
  static const Value kNoDetails = Value::map();
  // Falls back to a map and never to null, because `as_map` is called on it below without a test.
  const Value &details = details_map(feature.stylistic_details) ? feature.stylistic_details : kNoDetails;
  Prec prec = function_prec(function_name);
  // This and the next two functions capture by reference, so they hold only during this call; a
  // formatter must not keep them for later.
  Recurse recurse = [&jexpr_fn](const ExprPtr &e, const ExprContext &ctx) { return jexpr_fn(e, false, ctx); };
  // The parameters are the feature's own: `feature` is the record the
  // lookup gives for `identifier`. A missing one is asked of the lookup,
  // which raises its own error.
  P p = [&identifier, &feature, local_features](const std::string &name) {
    // A parameter that is present but holds a null pointer is treated as missing and goes to the
    // lookup as well.
    if (const ExprPtr *e = feature.params.find(name); e && *e) return *e;
    return format_lookups().get_feature_param(identifier, name, local_features);
  };
  Ne ne = [](const ExprPtr &e) { return !e->is_empty(); };
  std::string display = function_name;
  // Changes only the printed name. Declaration, precedence and formatter are still found by
  // `function_name`.
  if (const Value *orig = details.as_map().find("original_function_name")) display = shared::py_str(*orig);

  if (!form && function_name == "ALIAS") return recurse(p("feature"), CTX_ROOT);
  if (form == F::IDENTIFIER) return text(identifier);
  bool chained = form == F::CHAINED_OPERATOR || form == F::CHAINED_FUNCTION;
  // This function keeps its own formatter even in the plain and chained forms, which for other
  // functions go to build_functional and build_chained. It must therefore be tested before them.
  if ((form == F::FUNCTION || chained) && function_name == "POTENTIAL_MACRO_OR_UDF") {
    auto config = datamodel::get_function_config("POTENTIAL_MACRO_OR_UDF");
    const Formatter *fmt = formatting_function_of(config->formatting_function, config->name);
    if (!fmt) throw std::invalid_argument("POTENTIAL_MACRO_OR_UDF has no formatting_function");
    return call_formatting_function(*fmt, recurse, p, ne, local_features, form, feature.chaining_operator, details);
  }
  if (form == F::FUNCTION || chained || !form) {
    datamodel::FunctionConfigPtr config;
    try {
      config = datamodel::get_function_config(function_name);
    } catch (const std::exception &) {
      // A failed lookup is kept as null so that the branches below can refuse it with the message
      // of `undeclared`.
      config = nullptr;
    }
    if (form == F::FUNCTION) {
      if (!config) undeclared(function_name);
      return build_functional(display, config->positions, p, ne, recurse, local_features);
    }
    if (chained) {
      if (!config) undeclared(function_name);
      return build_chained(display, feature.chaining_operator, config->positions, p, ne, recurse, local_features);
    }
    // No recorded form: the declaration's formatter when it has one, else the functional form.
    const Formatter *fmt = nullptr;
    if (config) fmt = formatting_function_of(config->formatting_function, config->name);
    if (!fmt) {
      if (!config) undeclared(function_name);
      // A bare name read as a call without arguments (`e`, `pi`) prints as
      // the name alone: brackets would record it as written as a call.
      if (params.empty()) return text(display);
      return build_functional(display, config->positions, p, ne, recurse, local_features);
    }
    Doc doc = call_formatting_function(*fmt, recurse, p, ne, local_features, form, feature.chaining_operator, details);
    // The precedence of this function is weighed against the place the parent prints it in.
    // Brackets go around the whole document, grouped with it.
    return needs_parens(prec, parent_ctx) ? group(concat(text("("), doc, text(")"))) : doc;
  }
  // OPERATOR, KEYWORD, SPECIAL: only the declaration's formatter can print them.
  const Formatter *fmt = nullptr;
  try {
    auto config = datamodel::get_function_config(function_name);
    fmt = formatting_function_of(config->formatting_function, config->name);
  } catch (const shared::CodedException &) {
    // No declaration and a declaration without a formatter end in the same refusal below. An
    // absent form was handled above, so `form` can be read there without a test.
    fmt = nullptr;
  }
  if (!fmt)
    throw std::invalid_argument("Function " + shared::py_repr_str(function_name) +
                                " has stylistic_form=" + std::string(shared::enum_name(*form)) +
                                " but no formatting_function \xE2\x80\x94 add one to its FunctionConfig");
  Doc doc = call_formatting_function(*fmt, recurse, p, ne, local_features, form, feature.chaining_operator, details);
  return needs_parens(prec, parent_ctx) ? group(concat(text("("), doc, text(")"))) : doc;
}

}  // namespace tarnwick::format
