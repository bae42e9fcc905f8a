// The per-request credential redaction mode (see redaction.h).
#include "components/translator/format/redaction.h"

namespace tarnwick::format {

namespace {
thread_local bool t_redact_credentials = true;
}

bool get_redact_credentials() { return t_redact_credentials; }
void set_redact_credentials(bool on) { t_redact_credentials = on; }

}  // namespace tarnwick::format
