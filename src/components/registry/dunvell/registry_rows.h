// The registry rows as the store reads and writes them through a session:
// select lists, parameter lists and JSON columns as host values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/registry/dunvell/registry_session.h"
#include "datamodel/features/models.h"

namespace tarnwick::registry {

// Column lists, in the order the row readers expect.
extern const char *const kFeatureSelect;   // "... FROM features"
extern const char *const kComputedSelect;  // "... FROM features_computed"

datamodel::SQLMFeature feature_row_from(const Row &row);
datamodel::SQLMFeatureComputed computed_row_from(const Row &row);

// JSON column values: the compact JSON text of a value (null stays null),
// and a value back from a column (text parsed, null kept).
Value json_param(const Value &value);
Value json_column(const Value &column);

// The text a value holds: a string, or an enumeration member's value; none otherwise.
std::optional<std::string> text_of(const Value &value);

// Microseconds since the epoch, now, as a timestamp value.
Value now_timestamp();

}  // namespace tarnwick::registry
