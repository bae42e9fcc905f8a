// The output record of a request: every subsystem reports its results as
// named entries filed under the namespace of the running request (the
// reference stack joined with ".", or "unknown" when it is empty), and the
// request entry hands the whole record to the host.
//
// Record layout: { <namespace>: { <output name>: value, ... }, ...,
//                  "metadata": { "numbering": ["<namespace>.<name>", ...] } }
//
// Values are stored by reference (later changes by the caller show in the
// record), except in debug mode, where a deep copy is stored.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::shared {

// CREATE adds a new entry (a taken name gets "_" plus an 8-character
// suffix, drawn again until the name is free); OVERWRITE replaces; APPEND
// adds to the list held by the entry (ApplicationException
// "OUTPUT-NOT-A-LIST" when the entry holds something else).
void add_output_data(std::string_view output_name, Value output_value,
                     AddOutputMode mode = AddOutputMode::CREATE);

// add_output_data("warnings", warning, APPEND).
void add_output_warning(Value warning);

// The record itself when it holds at least one key, else a new empty map
// that is not stored.
Value get_output_data();

// Number of output names over all namespaces ("metadata" excluded).
int64_t get_computations_tokens();

}  // namespace tarnwick::shared
