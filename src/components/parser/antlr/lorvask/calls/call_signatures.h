// The contract between the built-in call handlers and the function library:
// every function name that a handler of a special call syntax registers,
// with its positional parameters in declaration order. A handler builds its
// "params" list by these positions, and the library's declarations of the
// same names must list the same parameters in the same order; tests check
// the handlers against this table, and the library can be checked against it
// in the same way.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/enums.h"

namespace tarnwick::parser {

struct CallParam {
  std::string_view name;
  // A trailing position that is left out of "params" when its clause is
  // not written (the property slots of a call without WITH).
  bool optional = false;
  // The position carries a credential (a user name, a password, headers):
  // carried to the definitions, never written to logs or dumps.
  bool secret = false;
  // The position carries a connection text whose URI user-info
  // ("scheme://user:password@host") is a credential: only that part is
  // masked where the value is shown.
  bool user_info = false;
};

struct CallSignature {
  std::string name;
  std::vector<CallParam> params;
  // Null for a construct registered without a form (EXTRACT from dates).
  std::optional<shared::StylisticFormEnum> stylistic_form;
  // The node class whose exit registers the name.
  std::string_view node_class;
};

// Every registered name, once, grouped by construct.
const std::vector<CallSignature> &call_signatures();
const CallSignature *find_call_signature(std::string_view name);

// ---- the aggregate and window keywords --------------------------------------
enum class AggregateFamily { ONE_ARGUMENT, TWO_VARIABLES, PERCENTILE, EXTREMES, EXTREMES_BY_KEY, ORDERED_COLLECTION };

struct AggregateKeyword {
  std::string_view keyword;
  AggregateFamily family;
};

// The aggregate keywords that a family accepts, in the order in which the
// families are tried; ARBITRARY, which the grammar admits, is in none.
std::span<const AggregateKeyword> aggregate_keywords();
std::optional<AggregateFamily> aggregate_family(std::string_view keyword);
// The argument counts a family accepts: at least `min`, at most `max`.
struct ArgumentRange {
  size_t min;
  size_t max;
};
ArgumentRange aggregate_argument_range(AggregateFamily family);
// The argument counts of a window keyword (as the grammar admits it:
// DENSE_RANK and ARBITRARY included), or nullopt for a keyword that no
// window function declares (APPROX_PERCENTILE), left to the lookup.
// `empty_left_to_inference`: a call without arguments is not refused here,
// type inference names the missing expressions (LEAD, LAG, FIRST_VALUE,
// LAST_VALUE, NTH_VALUE).
struct WindowArgumentRange {
  size_t min;
  size_t max;
  bool empty_left_to_inference = false;
};
std::optional<WindowArgumentRange> window_argument_range(std::string_view keyword);
// Every keyword the grammar admits in an aggregate call (ARBITRARY included).
std::span<const std::string_view> grammar_aggregate_keywords();
// The keywords that only window calls admit.
std::span<const std::string_view> window_only_keywords();

}  // namespace tarnwick::parser
