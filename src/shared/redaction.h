// The one text that stands in for a credential wherever one would be shown
// (logs, dumps, DESCRIBE and SHOW output, registry rows read for display).
#pragma once

namespace tarnwick::shared {

inline constexpr const char *kRedactedSecret = "***REDACTED***";

}  // namespace tarnwick::shared
