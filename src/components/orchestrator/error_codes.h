// Error codes raised by the orchestration helpers, in one place.
#pragma once

namespace tarnwick::orchestrator::codes {

// Corvex islands nested beyond the rewriter's bound.
inline constexpr const char *kHybridIslandsTooDeep = "HYBRID-ISLANDS-TOO-DEEP";

}  // namespace tarnwick::orchestrator::codes
