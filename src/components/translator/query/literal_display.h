// Literal display: the text that stands for one literal expression in a
// target SQL dialect or in the query language itself, and the query
// language's own double notation.
#pragma once

#include <string>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::query {

// `node` is any value; an expression is written by its literal kind, any
// other value as its plain text. Refusals are ApplicationException
// "DISPLAY-LITERAL-TOKEN-NOT-LITERAL", "-NOT-SCALAR-LITERAL",
// "-NOT-BOOLEAN-LITERAL" and "-UNSUPPORTED" (a kind or value the language
// cannot write exactly).
std::string display_literal_token(const shared::Value &node, shared::LanguageEnum language);

// A double in the query language's notation ("1e0", "1.5e0", "1e+16",
// "'NaN'::DOUBLE"); a value without a number form comes back as its plain text.
std::string _format_double_corvex(const shared::Value &value);

// The interval components as the literal writers read them (exposed for
// the differential tests of the TRINO form).
struct IntervalParts {
  int64_t years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
  int64_t milliseconds = 0, microseconds = 0, nanoseconds = 0;
};
// The fixed TRINO interval template text.
const std::string &trino_interval_template();
// The render values of the TRINO interval template for `parts`.
shared::ValueMap trino_interval_values(const IntervalParts &parts);

}  // namespace tarnwick::translator::query
