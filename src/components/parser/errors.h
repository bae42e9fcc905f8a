// Error codes of the parse front end and its support code, in one place, and
// the argument-type error that stands for the host's type error at the
// component's interfaces (the Python bindings turn it into TypeError).
#pragma once

#include <stdexcept>
#include <string>

#include "shared/exceptions.h"

namespace tarnwick::parser {

namespace codes {
// Value store and registration rules.
inline constexpr const char *kGetHashAndLogTypeNotSupported = "GET-HASH-AND-LOG-TYPE-NOT-SUPPORTED";
inline constexpr const char *kGetHashAndLogNodeIsNone = "GET-HASH-AND-LOG-NODE-IS-NONE";
// Tree adapters.
inline constexpr const char *kFeatureUsedStillAsId = "FEATURE-USED-STILL-AS-ID";
inline constexpr const char *kErrorWhileGettingTextFromCtx = "ERROR-WHILE-GETTING-TEXT-FROM-CTX";
inline constexpr const char *kErrorInGetHash = "ERROR-IN-GET-HASH";
inline constexpr const char *kUnknownObject = "UNKNOWN-OBJECT";
// Text helpers.
inline constexpr const char *kIdentifierTypeNotValid = "IDENTIFIER-TYPE-NOT-VALID";
inline constexpr const char *kUnsupportedType = "UNSUPPORTED-TYPE";
// Debugger sinks.
inline constexpr const char *kFileSinkNotSupported = "FILE-SINK-NOT-SUPPORTED";
inline constexpr const char *kUnknownSink = "UNKNOWN-SINK";
// Host-side error listener.
inline constexpr const char *kSyntaxErrorInParsing = "SYNTAX-ERROR-IN-PARSING";
inline constexpr const char *kAmbiguityDetected = "AMBIGUITY-DETECTED";
inline constexpr const char *kFullContextAttempt = "FULL-CONTEXT-ATTEMPT";
inline constexpr const char *kContextSensitivity = "CONTEXT-SENSITIVITY";
}  // namespace codes

// A value of the wrong kind at an interface (Python's TypeError).
using ArgumentTypeError = shared::TypeError;

}  // namespace tarnwick::parser
