// Whether printed source constructs show credentials. On by default, so
// formula texts, stored formulas, SHOW CREATE and messages never print one;
// only printing the user's own text back (FORMAT, `corvex format`) turns it
// off, for the extent of a RedactionModeScope. A redacted credential prints
// as the string literal of the one placeholder the listener also writes.
#pragma once

#include "components/parser/antlr/lorvask/calls/secret_redaction.h"
#include "shared/context_vars.h"

namespace tarnwick::format {

inline constexpr const char *kCredentialPlaceholder = parser::kRedactedSecret;

bool get_redact_credentials();
void set_redact_credentials(bool on);

// Sets the mode for its lifetime and restores the previous one on every
// exit path, exceptions included.
class RedactionModeScope : public shared::ContextScope<bool> {
 public:
  explicit RedactionModeScope(bool redact) : ContextScope(&get_redact_credentials, &set_redact_credentials, redact) {}
};

}  // namespace tarnwick::format
