// Error codes of the documentation registry.
#pragma once

namespace tarnwick::registry::docs::codes {

// An example file whose samples cannot get unique ids: a "#" in its path, or
// more than 999 samples.
inline constexpr const char *kDocsSampleIdInvalid = "DOCS-SAMPLE-ID-INVALID";

}  // namespace tarnwick::registry::docs::codes
