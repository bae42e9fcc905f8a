// The checks every call passes before it is typed, in the order typing runs
// them: evaluation modes of the positions, one type across a variadic list,
// entity annotations only where the function lets them through, functions
// kept for constant evaluation, dialect-only arguments, and the declared
// signatures of a DYNAMIC function before its rule types it. Each returns
// when the call is acceptable and otherwise raises a user error through the
// context; a check that does not concern the function returns at once.
#pragma once

#include <string>

#include "components/translator/inference/context.h"
#include "components/translator/inference/signatures.h"

namespace tarnwick::translator::inference {

void validate_evaluation_modes(const InferenceContext &ctx);
void validate_variadic_param_types(const InferenceContext &ctx);
void validate_annotations(const InferenceContext &ctx);
void validate_function_availability(const InferenceContext &ctx);
void validate_language_params(const InferenceContext &ctx);
void dynamic_pre_validation(const InferenceContext &ctx);

// All six, in order.
void run_validations(const InferenceContext &ctx);

// The family of each positional argument's type, in position order.
CallTypeMap call_type_map(const InferenceContext &ctx);

// The signature text of the first declared signature that accepts the
// call; otherwise raises "FUNCTION-SIGNATURE-UNKNOWN" with the type error
// message, located at the first mismatching parameter (or the feature).
std::string match_declared_signature_or_raise(const InferenceContext &ctx, const CallTypeMap &call_types);

}  // namespace tarnwick::translator::inference
