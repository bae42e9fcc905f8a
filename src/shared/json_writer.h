// The engine's JSON writer for host values, in the two layouts the engine
// emits:
//   JsonStyle::Standard  keys sorted, four-space indentation (what the host's
//                        json.dumps(v, sort_keys=True, indent=4) writes); used
//                        by pprint, hashes of tuples and the debug dump.
//   JsonStyle::Compact   the host's default json.dumps layout: one line,
//                        separators ", " and ": ", keys in insertion order.
//   JsonStyle::Indented  four-space indentation, keys in insertion order
//                        (json.dumps(v, indent=4)); the debug dump's files.
// Both escape every non-ASCII character (\uXXXX, surrogate pairs beyond the
// basic plane), write floats in their shortest round-trip form and NaN /
// Infinity / -Infinity as the host does.
//
// Values JSON cannot carry are converted first, in this order: UUIDs to
// their canonical text; objects with a `to_dict` method to its result;
// dates and timestamps to "YYYY-MM-DDTHH:MM:SS.mmmZ"; objects with a
// `model_dump` method, then objects with a `to_json` method (the identity
// context), to its result. Anything else is written as the name of its type.
// Enumeration members are written as their name.
//
// Nesting deeper than kMaxJsonDepth raises ApplicationException
// "VALUE-TOO-DEEP" (a value that contains itself ends there too).
#pragma once

#include <string>

#include "shared/value.h"

namespace tarnwick::shared {

enum class JsonStyle { Standard, Compact, Indented };
// How exact decimals are written: as the name of their type (the host's
// json.dumps with the engine's fallback), or as the number itself (what a
// reader of the CLI's JSON wants).
enum class JsonDecimals { TypeName, Number };

inline constexpr int kMaxJsonDepth = 500;

std::string to_json(const Value &value, JsonStyle style = JsonStyle::Standard,
                    JsonDecimals decimals = JsonDecimals::TypeName);

// A JSON string literal with the host's escaping (ASCII only).
std::string json_quote(std::string_view text);

// The standard JSON text of `value` (sorted keys, indent 4).
inline std::string pprint(const Value &value) { return to_json(value, JsonStyle::Standard); }

}  // namespace tarnwick::shared
