// The one text that stands in for a credential wherever one would be shown
// (logs, dumps, DESCRIBE and SHOW output, registry rows read for display),
// and the user-info of a URI, the credential that a connection text
// ("scheme://user:password@host/...") carries.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::shared {

inline constexpr const char *kRedactedSecret = "***REDACTED***";

// The user-info of the first URI in `text` ("user:password" of
// "redis://user:password@host:6379/0"), or empty when it has none.
std::string uri_user_info(std::string_view text);

// `text` with the user-info of every URI in it replaced by kRedactedSecret.
std::string mask_uri_user_info(std::string_view text);

}  // namespace tarnwick::shared
