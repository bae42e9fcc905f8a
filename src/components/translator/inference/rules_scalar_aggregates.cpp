// The aggregate and window rule: AGGREGATE groupings typed as one row of
// their features, GROUP BY aggregates and window functions typed from
// their input by the function-output table, after the clauses that shape
// the grouping (WHERE, GROUP BY, PARTITION BY) are checked.
#include <string>
#include <vector>

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_scalar_support.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using namespace scalar;
using datamodel::ExprPtr;

namespace {

// Searches again from the place of the last removal, so adjacent repeats go as well: WF_WF_SUM
// gives SUM. `part` must not be empty, since an empty match would be found at the same place
// without end.
std::string remove_all(std::string text, std::string_view part) {
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

// remove_all(text, part) as a view of `text` when it is one (no `part`, or
// one heading the text alone, as in AGG_SUM), else made in `storage`.
std::string_view without_all(std::string_view text, std::string_view part, std::string &storage) {
  // The result points into `text` or into `storage`, so both must outlive it.
  const size_t at = text.find(part);
  if (at == std::string_view::npos) return text;
  // The second search starts behind the leading `part`; a further occurrence there means the rest
  // is not one contiguous piece and has to be built in `storage`.
  if (at == 0 && text.find(part, part.size()) == std::string_view::npos) return text.substr(part.size());
  storage = remove_all(std::string(text), part);
  return storage;
}

// `substr` clamps the length, so a text shorter than the prefix compares unequal instead of
// failing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Asks the expression for its own type first and turns to the registry when it has none. Callers
// still test the result for null.
TypePtr type_in(const ExprPtr &expr, const datamodel::LocalFeatures &local_features) {
  if (TypePtr t = expr->get_type(&local_features)) return t;
  return registry::get_expr_type(expr, local_features);
}

// The feature a grouping key names, as the messages show it.
std::string key_name(const ExprPtr &key) {
  // An identifier is shown by its name, a feature held in place by that feature's name, and
  // anything else by its text.
  if (key->is_identifier()) return key->get_value_identifier();
  if (datamodel::FeaturePtr held = key->get_value_feature()) return held->name;
  return key->str();
}

// The first DOUBLE key of an array of keys, or nullptr.
ExprPtr first_double_key(const ExprPtr &keys, const datamodel::LocalFeatures &local_features) {
  // Something other than an array counts as having no keys, so the clause passes.
  if (!keys->is_array()) return nullptr;
  for (const ExprPtr &key : keys->get_inner_exprs(&local_features)) {
    TypePtr t = type_in(key, local_features);
    // A key whose type is not known is let through; only a known DOUBLE is reported.
    if (t && t->is_double()) return key;
  }
  return nullptr;
}

// Statistics over a pair of inputs. The rule reads the type of `expr_y` for them instead of
// `expr`. Expects the name without its AGG_ prefix.
bool is_two_argument_statistic(std::string_view base) {
  return one_of(base, {"CORR", "COVAR_POP", "COVAR_SAMP", "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"});
}

// Types the grouping as a row with one field per element of `features`, in their order and under
// their names.
RuleResult aggregate_row(InferenceContext &ctx) {
  std::vector<datamodel::RowFieldPtr> fields;
  for (const ExprPtr &element : param(ctx, "features")->get_inner_exprs(ctx.local_features)) {
    datamodel::FeaturePtr held = element->get_value_feature();
    std::string name = held ? held->name : element->get_value_feature_name();
    // Looked up in a statement of its own, before `name` is moved into the field.
    TypePtr type = ctx.feature_type(name);
    fields.push_back(datamodel::row_field(std::move(name), std::move(type)));
  }
  // Raised as an ApplicationException, not through the context's user error as the clause checks
  // are.
  if (fields.size() < 2) {
    std::string listed;
    for (const auto &f : fields) listed += (listed.empty() ? "" : ", ") + f->repr();
    throw shared::ApplicationException(codes::kAggregateShouldHaveAtLeastTwoFeatures,
                                       "AGGREGATE() should have at least two features, not one [" + listed + "].");
  }
  return ctx.r(datamodel::row_of(std::move(fields)));
}

}  // namespace

std::string aggregate_function_from_window_function(std::string_view function) {
  return remove_all(std::string(function), "WF_");
}

namespace {

// validate_aggregate_params over the parameters as `param` reads them: the
// record's own, else the look-up's (which refuses a missing one).
template <typename Param>
void check_aggregate_params(const std::string &feature_name, const RaiseUserException &raise,
                            const datamodel::LocalFeatures &local_features, const Param &param) {
  // WHERE is checked before GROUP BY, so when both are wrong the WHERE error is the one reported.
  // An empty WHERE means no filter and passes, while one whose type cannot be told is refused as
  // not boolean.
  ExprPtr where = param("where");
  if (where->is_not_empty()) {
    TypePtr t = type_in(where, local_features);
    if (!t || !t->is_boolean())
      raise(codes::kAggregateWhereNotBoolean,
            "When computing " + feature_name + ", the WHERE clause must be a boolean expression.");
  }
  ExprPtr group_by = param("group_by");
  if (ExprPtr key = first_double_key(group_by, local_features))
    raise(codes::kAggregateGroupByDouble, "When computing " + feature_name + ", you cannot use feature " +
                                              key_name(key) + " as aggregation key because it is of type DOUBLE.");
}

}  // namespace

// For callers that hold just the feature's name: each clause is looked up in the registry. The
// rule below runs the same checks over parameters read through its context.
void validate_aggregate_params(const std::string &feature_name, const RaiseUserException &raise,
                               const datamodel::LocalFeatures &local_features) {
  check_aggregate_params(feature_name, raise, local_features, [&](std::string_view name) {
    return registry::get_feature_param(feature_name, name, local_features);
  });
}

// The window counterpart looks at PARTITION BY alone; the first DOUBLE key found is the one named
// in the message.
void validate_window_params(const std::string &feature_name, const RaiseUserException &raise,
                            const datamodel::LocalFeatures &local_features) {
  ExprPtr partition_by = registry::get_feature_param(feature_name, "partition_by", local_features);
  if (ExprPtr key = first_double_key(partition_by, local_features))
    raise(codes::kWindowPartitionByDouble, "When computing " + feature_name + ", you cannot use feature " +
                                               key_name(key) + " in PARTITION BY because it is of type DOUBLE.");
}

// Matches the name without its prefixes first, so AGG_SUM and WF_SUM share one entry, and then the
// full name for functions that exist as windows only. SUM over BIGINT gives BIGINT, AVG over
// BIGINT gives DOUBLE.
TypePtr get_function_output_type(const std::string &feature_name, const std::string &function,
                                 const TypePtr &expr_type, const RaiseUserException &raise) {
  // Used for the wording of messages only; the choice of type does not depend on it.
  const char *kind = starts_with(function, "WF_")    ? "window function"
                     : starts_with(function, "AGG_") ? "aggregate function"
                                                      : "function";
  // Backing strings for `base`, which may point into either of them or into `function`; they have
  // to live as long as it does.
  std::string without_agg, without_wf;
  const std::string_view base = without_all(without_all(function, "AGG_", without_agg), "WF_", without_wf);
  auto not_implemented = [&]() -> TypePtr {
    raise(codes::kFunctionNotImplemented, "When computing " + feature_name + ", " + kind + " " + function +
                                              " not implemented for expr_type=" + debug(expr_type));
    // Not reached, as `raise` does not return; it is there because the lambda must yield a type.
    return nullptr;
  };
  // For entries whose output is the input type, which therefore cannot do without one.
  auto input = [&]() -> TypePtr { return expr_type ? shared_type(expr_type) : not_implemented(); };

  // A missing input type is tolerated here: the result is then an array of the unknown type.
  if (base == "ARRAY_AGG")
    return datamodel::array_of(expr_type ? shared_type(expr_type) : std::make_shared<datamodel::UnknownType>());
  if (base == "SUM" || base == "AVG") {
    if (!expr_type || !expr_type->is_numeric())
      raise(codes::kFunctionNotNumeric, "When computing " + feature_name + ", " + kind + " " + function +
                                            " only supports numeric types, not expr_type=" + debug(expr_type));
    // Dereferencing `expr_type` relies on `raise` not returning for a null or non-numeric type.
    return base == "SUM" ? shared_type(expr_type) : datamodel::scalar("DOUBLE");
  }
  if (one_of(base, {"MIN", "MAX", "MIN_BY", "MAX_BY", "ANY_VALUE", "APPROX_PERCENTILE"})) return input();
  // These do not look at the input type, so a call without a typed input still gets its BIGINT.
  if (one_of(base, {"COUNT", "COUNT_IF", "COUNT_DISTINCT", "APPROX_DISTINCT"})) return datamodel::scalar("BIGINT");
  if (one_of(base, {"BOOL_AND", "BOOL_OR"})) return datamodel::scalar("BOOLEAN");
  if (one_of(base, {"STDDEV_POP", "STDDEV_SAMP", "VAR_POP", "VAR_SAMP", "CORR", "COVAR_POP", "COVAR_SAMP",
                    "REGR_SLOPE", "REGR_INTERCEPT", "REGR_R2"}))
    return datamodel::scalar("DOUBLE");
  // Compared with the full name from here on: WF_RANK matches, whereas AGG_RANK would run through
  // to the not-implemented error.
  if (one_of(function, {"WF_RANK", "WF_RANK_DENSE", "WF_ROW_NUMBER", "WF_NTILE"})) return datamodel::scalar("BIGINT");
  if (one_of(function, {"WF_PERCENT_RANK", "WF_CUME_DIST"})) return datamodel::scalar("DOUBLE");
  if (one_of(function, {"WF_LEAD", "WF_LAG", "WF_FIRST_VALUE", "WF_LAST_VALUE", "WF_NTH_VALUE"})) {
    // A missing input has its own code here, apart from the not-implemented error that MIN or MAX
    // would raise for it.
    if (!expr_type)
      raise(codes::kWindowExpressionsRequired,
            "Window function " + function + " requires a non-empty expressions parameter.");
    return shared_type(expr_type);
  }
  return not_implemented();
}

// Checks the clauses first, then finds the input type, then asks the table for the output type.
// AGGREGATE is answered ahead of the aggregate and window tests and goes through none of these
// steps.
std::optional<RuleResult> infer_aggregate_and_window(InferenceContext &ctx) {
  if (ctx.function == "AGGREGATE"sv) return aggregate_row(ctx);
  const bool aggregate = ctx.is_aggregate();
  if (!aggregate && !ctx.is_window()) return std::nullopt;
  // Holds the context by reference, so it must not be kept beyond this call.
  RaiseUserException raise = [&ctx](const std::string &code, const std::string &message) {
    ctx.raise_user_exception(code, message);
  };
  TypePtr input;
  if (aggregate) {
    // The feature's own record is the one the look-up by name gives.
    check_aggregate_params(ctx.feature_name, raise, *ctx.local_features,
                           [&ctx](std::string_view name) { return ctx.param(name); });
    std::string storage;
    const bool by_y = is_two_argument_statistic(without_all(ctx.function, "AGG_", storage));
    // For the two-argument statistics the table answers DOUBLE whatever this type is.
    input = param_type(ctx, by_y ? "expr_y" : "expr");
  } else {
    validate_window_params(ctx.feature_name, raise, *ctx.local_features);
    ExprPtr expressions = param(ctx, "expressions");
    if (expressions->is_array()) {
      std::vector<ExprPtr> items = expressions->get_inner_exprs(ctx.local_features);
      // Only the first expression decides the type. With no expressions `input` stays null, which
      // WF_ROW_NUMBER accepts and WF_SUM refuses.
      if (!items.empty()) input = type_in(items[0], *ctx.local_features);
    }
  }
  TypePtr output = get_function_output_type(ctx.feature_name, ctx.function, input, raise);
  // MIN(x, n), MAX(x, n), MIN_BY(x, k, n) and MAX_BY(x, k, n) give the n
  // extreme values as an array.
  std::string storage;
  // Applied after the table, which knows nothing of `num_values`: MIN over BIGINT gives BIGINT,
  // and an array of BIGINT once a number of values is set. The tests before it keep `num_values`
  // from being read for windows and other aggregates.
  if (aggregate && one_of(without_all(ctx.function, "AGG_", storage), {"MIN", "MAX", "MIN_BY", "MAX_BY"}) &&
      param(ctx, "num_values")->is_not_empty())
    output = datamodel::array_of(output);
  return ctx.r(output);
}


// Accepts the same three kinds the rule handles; a kind added to the rule has to be added here
// too. AGGREGATE is matched by name, so it does not depend on the facts.
bool claims_aggregate_and_window(std::string_view f, const FunctionFacts &facts) {
  return f == "AGGREGATE"sv || facts.aggregate || facts.window;
}

}  // namespace tarnwick::translator::inference
