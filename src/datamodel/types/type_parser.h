// Reading a type back from its CORVEX text (the stored form of types).
#pragma once

#include <string_view>

#include "datamodel/error_codes.h"
#include "datamodel/types/type.h"

namespace tarnwick::datamodel {

// Accepts everything that serialize(CORVEX) writes, plus the other spellings
// of the language's type syntax (STRUCT, LIST, parentheses, the [] suffix,
// aliases such as INT64 or STRING). A malformed text, or nesting deeper than
// kMaxTypeTextDepth, raises UserException codes::kTypeDeserializationFailed.
TypePtr deserialize_type(std::string_view text);

inline constexpr int kMaxTypeTextDepth = 100;

}  // namespace tarnwick::datamodel
