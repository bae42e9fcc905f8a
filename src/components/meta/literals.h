// The Corvex literal of an evaluated constant, as @literal() writes it: a
// literal of the constant's own type, arrays, rows and nested values
// included, so that the written text is read back as the same value (never
// as feature names, never with another type).
#pragma once

#include <string>

#include "datamodel/types/type.h"
#include "shared/value.h"

namespace tarnwick::meta {

// `value` as DuckDB answered it, `type` the constant's type. Raises
// UserException "META-LITERAL-NOT-WRITABLE" for a value that no Corvex
// literal writes (an interval with a negative part, a value nested
// deeper than the engine's value bound).
std::string corvex_literal(const shared::Value &value, const datamodel::TypePtr &type);

// An interval as the literal writers hold it: nine parts, years down to
// nanoseconds, each carrying the interval's sign.
shared::Value interval_literal_parts(const shared::Interval &interval);

}  // namespace tarnwick::meta
