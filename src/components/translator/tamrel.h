// Function-call extraction: one parsed call (the listener's value for a call
// node) becomes the function part of a feature definition, the function's
// name and every argument as an expression.
//
// A call of a registered function or alias gets the canonical name and its
// arguments keyed by the declared positions; too many arguments are refused
// and missing trailing ones become empty expressions. Any other name becomes
// a call of POTENTIAL_MACRO_OR_UDF with its arguments keyed "position_<i>",
// left for the macro and user-function rewrites to resolve.
//
// The registry is asked afresh on every question, so the answers follow the
// request's local functions as they are loaded; nothing is cached.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "components/parser/antlr/expr_records.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/functions/function.h"
#include "datamodel/misc/models.h"
#include "datamodel/misc/ordered_map.h"
#include "shared/exceptions.h"
#include "shared/value.h"

namespace tarnwick::translator::tamrel {

using shared::Value;
using datamodel::ExprPtr;

inline constexpr const char *kPotentialMacroOrUdf = "POTENTIAL_MACRO_OR_UDF";

// Parse id -> the expression already built for that parsed value.
using IdsToExprs = datamodel::OrderedMap<ExprPtr>;

struct FunctionCallDict {
  std::string function;
  datamodel::OrderedMap<ExprPtr> params;
  // The name as written, when it differs from the canonical one.
  std::optional<std::string> original_function_name;

  // {"function": ..., "params": {...}[, "original_function_name": ...]}
  Value to_value() const;
};

// `antlr_feature` is the call's parsed value (a map with "function" and
// "params"); `feature_name` only names the feature in an argument-count error.
FunctionCallDict extract_function_call(const Value &antlr_feature, const IdsToExprs &ids_to_exprs,
                                       const std::string &feature_name);

// The registry's answers about the names of many calls extracted while no
// function is added or removed (one pass of feature construction): each
// name is asked about once.
class FunctionLookups {
 public:
  struct Answer {
    bool registered = false;
    std::string canonical;                 // when registered
    datamodel::FunctionConfigPtr config;   // when registered
  };
  const Answer &of(const std::string &function_name);

 private:
  std::unordered_map<std::string, Answer> answers_;
};

// The same as above, the registry asked through `lookups`.
FunctionCallDict extract_function_call(const Value &antlr_feature, const IdsToExprs &ids_to_exprs,
                                       const std::string &feature_name, FunctionLookups &lookups);

// The same for a call whose name and parameter list are read already;
// `antlr_feature` is read only to place an argument-count error.
FunctionCallDict extract_function_call(const Value &antlr_feature, const std::string &function_name,
                                       const Value &params, const IdsToExprs &ids_to_exprs,
                                       const std::string &feature_name, FunctionLookups &lookups);

// The same for a call whose parameter list is still the slot `params` of
// the listener's `records`: its items are read where the row keeps them,
// no list made. nullopt when that cannot give the same answer: the slot is
// no list, or the call is registered and has not exactly one argument per
// declared position (the list is to be padded in place or refused); the
// caller then reads the list as a value through the overload above.
std::optional<FunctionCallDict> extract_function_call_from_row(const std::string &function_name,
                                                               const parser::ExprRecords &records,
                                                               const parser::ExprRecords::Slot &params,
                                                               const IdsToExprs &ids_to_exprs,
                                                               FunctionLookups &lookups);

// A registered function. Pads `params` (the caller's own list) with nulls up
// to the declared positions, so that afterwards the parsed value holds one
// element per position; raises INVALID-ARGUMENT-COUNT, leaving it untouched,
// when there are more arguments than positions.
FunctionCallDict _extract_function(const Value &antlr_feature, const Value &params, const IdsToExprs &ids_to_exprs,
                                   const std::string &feature_name);
std::string _get_canonical_function_name(std::string_view function_name);
bool _is_function_registered_or_alias(std::string_view function_name);

// A name the registry does not know: "function" then "position_0", ...
FunctionCallDict _extract_udf(const Value &antlr_feature, const Value &params, const IdsToExprs &ids_to_exprs);

// null -> empty; a parse id -> the stored expression itself; another string
// -> an identifier; [] -> empty; a list -> an array of the converted items.
// Anything else raises the host's TypeError.
ExprPtr _param_to_expr(const Value &param, const IdsToExprs &ids_to_exprs);

// Zero, one (start and stop are the same point) or two locations from the
// parsed value's start/stop keys; values are read as the host's int() reads them.
std::vector<datamodel::LocationPtr> _extract_location(const Value &antlr_feature);

// The host's int() of a value (int, bool, float, numeric text); ValueError
// or TypeError as the host raises them, IntTooLarge past 64 bits.
class IntTooLarge : public shared::ValueError {
 public:
  using shared::ValueError::ValueError;
};
int64_t host_int(const Value &v);

}  // namespace tarnwick::translator::tamrel
