// The one redaction rule of every display path (logs, dumps, DESCRIBE and
// SHOW output, SHOW CREATE, the response record's debug entries, registry
// rows read for display): what counts as a credential in a text, and the
// one placeholder shown in its place.
//
// A connection text ("scheme://user:password@host/db?password=...")
// carries credentials in two places: its user-info, and the values of its
// parameters whose names are those of secrets (password, pwd, token,
// secret, apikey, access_key, ...; after "?", "&" or ";"). The values of
// credential slots (a Redis PASSWORD, HTTP HEADERS) are credentials as a
// whole; the callers that know those slots pass their values to
// `mask_credentials`, which finds them again in derived texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::shared {

inline constexpr const char *kRedactedSecret = "***REDACTED***";

// Whether a connection parameter or property of that name holds a secret
// (case, "-" and "_" ignored): "password", "PWD", "api-key", "sslpassword",
// "access_token", "X-Amz-Signature", ...
bool is_secret_parameter_name(std::string_view name);

// The credentials that the connection texts in `text` carry (user-infos and
// the values of secret parameters), in order of appearance.
std::vector<std::string> connection_credentials(std::string_view text);

// `text` with every credential of its connection texts replaced by
// kRedactedSecret; everything else is kept.
std::string mask_connection_credentials(std::string_view text);

// `text` with its connection credentials masked, and each of `values` (the
// values of credential slots) replaced wherever it stands as a whole quoted
// value: 'v' or "v", also as JSON or SQL escapes it, once or twice ('it''s',
// "a\"b", \"v\"). `v` with every string in it (map keys kept) treated so,
// and a string that is one of `values` replaced as a whole.
std::string mask_credentials(std::string_view text, const std::vector<std::string> &values);
Value mask_credentials_in_value(const Value &v, const std::vector<std::string> &values);

}  // namespace tarnwick::shared
