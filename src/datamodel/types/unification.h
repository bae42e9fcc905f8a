// Whether several types may meet in one value, and which type it gets:
// integers widen to the widest, DECIMALs to the largest width and scale,
// rows field by field; anything else must already be the same type.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datamodel/error_codes.h"
#include "datamodel/types/type.h"

namespace tarnwick::datamodel {

// The wider of two integer types (the first on a tie); ApplicationException
// codes::kTypeNotXxxint when either is not an integer type.
TypePtr get_xxxint_type_from_xxxint_types(const TypePtr &expr1_type, const TypePtr &expr2_type);

// The comparison key: "DECIMAL", "XXXINT", "ROW<name key, ...>" or the CORVEX text.
std::string normalize_type_for_comparison(const TypePtr &t);

// The type holding values of both `a` and `b` (whose keys are equal).
TypePtr widen_type(const TypePtr &a, const TypePtr &b);

using RaiseFn = std::function<void(const std::string &code, const std::string &message)>;

// Unifies a non-empty list; mixed keys are reported through `raise_fn`.
TypePtr unify_types(const std::vector<TypePtr> &types, const std::string &error_code, const std::string &error_message,
                    const RaiseFn &raise_fn);

}  // namespace tarnwick::datamodel
