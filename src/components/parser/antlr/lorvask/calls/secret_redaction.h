// Credentials written in source properties (Redis USERNAME and PASSWORD,
// HTTP HEADERS) travel in the registered calls and so in the action
// records, because the definitions need them. Anything that writes those
// records or the value store out (logs, the local debug dump) passes them
// through `redact_call_secrets` first.
#pragma once

#include "shared/value.h"

namespace tarnwick::parser {

inline constexpr const char *kRedactedSecret = "***REDACTED***";

// A copy of `v` (an action list, one action record, the value store or any
// value holding registered entries) in which the literal values reachable
// from a secret parameter slot are replaced by kRedactedSecret. A secret
// slot is found by the signature table; what it refers to is followed
// through the referenced entries' own parameters, so a credential built by
// an expression (CONCAT('a', 'b')) is redacted as a whole. `v` is unchanged.
shared::Value redact_call_secrets(const shared::Value &v);

// Whether a parse-tree node lies inside the value of a credential property
// (WITH (PASSWORD = ...) of SOURCE_REDIS, ...), for the writers of node
// texts (the debug trace) to mask it. Walks up the node's ancestors.
bool is_inside_secret_property(const shared::Value &node);

}  // namespace tarnwick::parser
