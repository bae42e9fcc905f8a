// Rules of the sources and external functions: fixed source types, external
// SQL and view sources, inline external columns, JDBC and HTTP sources, the
// extraction of declared inputs and constant evaluation.
#include <algorithm>
#include <string>

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_scalar_support.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using namespace scalar;
using shared::Value;

namespace {

// Digits, optionally "." and digits, then exactly one of ms, s, m, h, d.
// Only the shape counts: the value is never computed, so no length of
// digits can overflow anything.
bool is_duration_text(std::string_view s) {
  // One cursor is shared by the whole scan: the lambda below moves it past digits, the code after
  // it moves it past the dot, and what is left from it on must be the unit.
  size_t i = 0;
  // Returns whether at least one digit was consumed, so an empty text, ".5s" and "1.s" are all
  // refused: each lacks digits on one side of where they are required.
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  // The whole remainder is compared, not a prefix of it. For "1.5h" the cursor stops at 3 and
  // leaves "h", which passes; "90 s" leaves " s", "10sec" leaves "sec" and "10" leaves nothing,
  // and all three are refused.
  std::string_view unit = s.substr(i);
  return unit == "ms" || unit == "s" || unit == "m" || unit == "h" || unit == "d";
}

// A missing type counts as no match, so callers may pass the result of a failed type look-up
// directly. The test goes one level deep: a field that is itself a row fails. A row without fields
// passes, since there is no field to refuse it.
bool is_row_of_varchar(const TypePtr &t) {
  if (!t || !t->is_row()) return false;
  for (const auto &field : t->get_row_inner_type())
    if (!field->field_type || !field->field_type->is_varchar()) return false;
  return true;
}

}  // namespace

// The list is built once, on the first call, and handed out by reference. The JDBC rule both tests
// against it and prints it, so a protocol added here is accepted and shown in the error message
// together.
const std::vector<std::string> &supported_jdbc_protocols() {
  static const std::vector<std::string> kProtocols = {"redis", "postgresql", "mysql"};
  return kProtocols;
}

// Typed by table look-up: a function found among the sources gets the output type its entry
// declares, whatever its arguments are. A function that is not in the table gives nullopt, which
// leaves it to other rules.
std::optional<RuleResult> infer_source_functions(InferenceContext &ctx) {
  const SourceFunction *source = source_functions().find(ctx.function);
  if (!source) return std::nullopt;
  // The entry belongs to a table that every call of this function reads, so the feature gets a
  // clone and not the table's own type object.
  return ctx.r(own(source->output_type));
}

// The result is the type written in the "type" argument itself; the SQL or view is not looked at
// here. Only a ROW is taken, because the result describes records with named fields.
std::optional<RuleResult> infer_external_sql_view(InferenceContext &ctx) {
  if (ctx.function != "EXTERNAL_SQL"sv && ctx.function != "EXTERNAL_VIEW"sv) return std::nullopt;
  TypePtr declared = param(ctx, "type")->get_value_type();
  if (!declared->is_row())
    ctx.raise_user_exception(codes::kExternalTypeRow,
                             "EXTERNAL_XXX() type must be a ROW, got user_defined_type=" + debug(declared));
  return ctx.r(own(declared));
}

// Builds a ROW by walking three parallel lists: entry i of the columns, the aliases and the types
// together make field i. Field order is therefore the order in which the columns are written.
std::optional<RuleResult> infer_external_columns(InferenceContext &ctx) {
  if (ctx.function != "EXTERNAL_COLUMNS"sv) return std::nullopt;
  const shared::ValueList columns = param(ctx, "source_columns")->get_inner_values(ctx.local_features);
  const shared::ValueList aliases = param(ctx, "aliases")->get_inner_values(ctx.local_features);
  const shared::ValueList types = param(ctx, "types")->get_inner_values(ctx.local_features);
  // Stopping at the shortest list keeps each index valid in all three. With 3 columns, 2 aliases
  // and 3 types the row gets 2 fields, and one empty list gives a row without fields.
  const size_t n = std::min({columns.size(), aliases.size(), types.size()});
  std::vector<datamodel::RowFieldPtr> fields;
  for (size_t i = 0; i < n; ++i) {
    auto type = types[i].object_as<datamodel::Type>();
    // A field without a type would only fail later, far from the query.
    if (!type)
      ctx.raise_user_exception(codes::kExternalTypeNotType,
                               "output_type=" + shared::py_repr(types[i]) + " is not a valid type! Try one among " +
                                   shared::py_repr_str_list(registry::suggest_similar_types()));
    // The alias wins when it is a non-empty text; otherwise the field is named by the printed text
    // of the column. Column "id" with alias "user_id" gives field "user_id", and with an empty
    // alias it gives "id".
    const std::string *alias = aliases[i].string_like();
    std::string name = alias && !alias->empty() ? *alias : shared::py_str(columns[i]);
    fields.push_back(datamodel::row_field(std::move(name), type->clone()));
  }
  return ctx.r(datamodel::row_of(std::move(fields)));
}

// Checks come in a fixed order: the type of the DSN first, then its protocol. The value is turned
// into text only once the argument is known to be a VARCHAR.
std::optional<RuleResult> infer_source_jdbc(InferenceContext &ctx) {
  if (ctx.function != "SOURCE_JDBC"sv) return std::nullopt;
  datamodel::ExprPtr dsn = param(ctx, "dsn");
  TypePtr dsn_type = expr_type(dsn, ctx);
  if (!dsn_type || !dsn_type->is_varchar())
    ctx.raise_user_exception(codes::kConnexionJdbcDsnWrongType,
                             "SOURCE_JDBC() dsn must be a VARCHAR, got " + corvex(dsn_type));
  // The DSN may carry credentials: only the protocol is ever shown.
  const std::string value = shared::py_str(dsn->get_value());
  const std::string protocol = value.substr(0, value.find(':'));
  const auto &supported = supported_jdbc_protocols();
  // The comparison is exact, case included: a DSN starting with "mysql:" passes, while "MySQL:"
  // and "postgres:" are refused.
  if (std::find(supported.begin(), supported.end(), protocol) == supported.end())
    ctx.raise_user_exception(codes::kConnexionJdbcDsnWrongProtocol,
                             "dsn_protocol=" + shared::py_repr_str(protocol) + " is not supported for SOURCE_JDBC, only " +
                                 shared::py_repr_str_list(supported) + " are supported.");
  return ctx.r(datamodel::scalar("JDBCSOURCE"));
}

// The arguments are only checked; the result is JSON in all accepted cases. Headers and query
// parameters share one test, while the timeout has two accepted forms and is handled on its own.
std::optional<RuleResult> infer_external_http(InferenceContext &ctx) {
  if (ctx.function != "EXTERNAL_HTTP"sv) return std::nullopt;
  datamodel::ExprPtr headers = param(ctx, "headers");
  datamodel::ExprPtr query_params = param(ctx, "query_params");
  datamodel::ExprPtr timeout = param(ctx, "timeout");
  // Each argument is paired with the name the message shows, so headers are judged first and a
  // call with both wrong reports the headers.
  for (const auto &[argument, what] : {std::pair{headers, "headers"}, std::pair{query_params, "query_params"}}) {
    // An omitted argument is valid. It has to be skipped before its type is read, as an empty
    // expression would fail the ROW test.
    if (argument->is_empty()) continue;
    TypePtr t = expr_type(argument, ctx);
    if (!is_row_of_varchar(t))
      ctx.raise_user_exception(codes::kExternalHttpWrongType,
                               std::string("EXTERNAL_HTTP() ") + what + " must be a ROW of VARCHAR, got " + corvex(t));
  }
  if (!timeout->is_empty()) {
    TypePtr t = expr_type(timeout, ctx);
    // Only a VARCHAR literal has a text that can be checked while typing. A VARCHAR computed from
    // something else misses this branch and, being no DECIMAL either, is refused by the next one.
    if (t && t->is_varchar() && timeout->is_literal()) {
      // The type says VARCHAR at this point, so a value that is not a string is an inconsistency
      // inside the expression. It is thrown as a TypeError, apart from the user exceptions for a
      // badly written query.
      Value value = timeout->get_value();
      if (!value.is_string())
        throw shared::TypeError("EXTERNAL_HTTP() timeout literal holds " + shared::py_repr_type(value) +
                                ", not a text");
      if (!is_duration_text(value.as_string()))
        ctx.raise_user_exception(codes::kExternalHttpWrongType,
                                 "EXTERNAL_HTTP() timeout must be a VARCHAR with a valid duration format, got " +
                                     value.as_string());
    } else if (!t || !t->is_decimal()) {
      ctx.raise_user_exception(codes::kExternalHttpWrongType,
                               "EXTERNAL_HTTP() timeout must be a VARCHAR with the right format or a DECIMAL, got " +
                                   corvex(t));
    }
  }
  return ctx.r(datamodel::scalar("JSON"));
}

// The name test is delegated to the matching claims function, so the list of names exists once.
// Empty facts are enough because that function decides by name alone.
std::optional<RuleResult> infer_external_extract_input(InferenceContext &ctx) {
  if (!claims_external_extract_input(ctx.function, {})) return std::nullopt;
  // The declared type is read as a plain value and then tested for holding a type object, so
  // anything else written there ends in the user error below, with the value printed.
  Value value = param(ctx, "type")->get_value();
  auto type = value.object_as<datamodel::Type>();
  if (!type)
    ctx.raise_user_exception(codes::kExternalTypeNotType,
                             "output_type=" + shared::py_repr(value) + " is not a valid type! Try one among " +
                                 shared::py_repr_str_list(registry::suggest_similar_types()));
  return ctx.r(type->clone());
}

// Gives no type for the function it claims: an EVAL_CONST that is still present when typing starts
// could not be evaluated, so reaching this point is itself the error.
std::optional<RuleResult> infer_eval_const(InferenceContext &ctx) {
  if (ctx.function != "EVAL_CONST"sv) return std::nullopt;
  // The rewrite replaces every EVAL_CONST it can evaluate before typing.
  const datamodel::ExprPtr formula = param(ctx, "formula");
  // Only a literal formula can be quoted back. For a missing or computed one the message goes out
  // without the formula text.
  const std::string written = formula && formula->is_literal() ? shared::py_repr(formula->get_value()) : "";
  ctx.raise_user_exception(codes::kEvalConstNotConstant,
                           "EVAL_CONST evaluates formulas over constants only (CONST blocks): the formula " + written +
                               " names something that is no constant, or is no expression");
}


// Uses the same table look-up as the rule, so the two cannot disagree about which functions are
// sources.
bool claims_source_functions(std::string_view f, const FunctionFacts &) { return source_functions().find(f); }

// Repeats the name test at the head of infer_external_sql_view. A name added to one must be added
// to the other.
bool claims_external_sql_view(std::string_view f, const FunctionFacts &) {
  return f == "EXTERNAL_SQL"sv || f == "EXTERNAL_VIEW"sv;
}

bool claims_external_columns(std::string_view f, const FunctionFacts &) { return f == "EXTERNAL_COLUMNS"sv; }

bool claims_source_jdbc(std::string_view f, const FunctionFacts &) { return f == "SOURCE_JDBC"sv; }

bool claims_external_http(std::string_view f, const FunctionFacts &) { return f == "EXTERNAL_HTTP"sv; }

// The single list of names for this rule; infer_external_extract_input asks here before it reads
// the "type" argument.
bool claims_external_extract_input(std::string_view f, const FunctionFacts &) {
  static constexpr std::string_view kOwn[] = {"EXTERNAL_VIEW_EXTRACT", "EXTERNAL_SQL_EXTRACT", "INPUT",
                                              "INPUT_TRANSFORM_L", "EXTRACT_FROM_TABLE"};
  return std::find(std::begin(kOwn), std::end(kOwn), f) != std::end(kOwn);
}

bool claims_eval_const(std::string_view f, const FunctionFacts &) { return f == "EVAL_CONST"sv; }

}  // namespace tarnwick::translator::inference
