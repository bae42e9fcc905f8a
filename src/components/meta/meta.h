// The metaprogramming pre-processor: the text pass that the request entry
// runs on every request before parsing. On the cleaned text it runs three
// stages in a fixed order: CONST blocks and @echo()/@literal() tokens
// (evaluated through one nested request), «*(...)» SHOW expansions
// (nested SHOW requests), and @BIND_KEYSET constructs (keysets of the
// registry). Its collaborators come through the request entry's service
// table, so tests replace them there.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::meta {

// (rewritten text, constant values). Reports "query_meta_transformation"
// once all three stages have succeeded. `language` is the request's target
// language (how keyset values are written inside quoted SQL strings).
std::pair<std::string, shared::Value> replace_metaprogramming_instructions(
    std::string_view original_query, shared::LanguageEnum language = shared::LanguageEnum::DUCKDB);

// Binds the pre-processor's slots of the service table.
void register_metaprogramming_component();

}  // namespace tarnwick::meta
