// Credentials written in source properties (Redis USERNAME and PASSWORD,
// HTTP HEADERS) and the user-info of a source's connection text
// ("redis://user:password@host") travel in the registered calls and so in
// the action records, because the definitions need them. Anything that writes those
// records or the value store out (logs, the local debug dump) passes them
// through `redact_call_secrets` first.
#pragma once

#include <string>
#include <vector>

#include "shared/redaction.h"
#include "shared/value.h"

namespace tarnwick::datamodel {
class LocalFeatures;
}

namespace tarnwick::parser {

using shared::kRedactedSecret;

// A copy of `v` (an action list, one action record, the value store or any
// value holding registered entries) in which the literal values reachable
// from a secret parameter slot are replaced by kRedactedSecret, and those
// reachable from a connection slot keep everything but their user-info. A secret
// slot is found by the signature table; what it refers to is followed
// through the referenced entries' own parameters, so a credential built by
// an expression (CONCAT('a', 'b')) is redacted as a whole. `v` is unchanged.
shared::Value redact_call_secrets(const shared::Value &v);

// Whether a parse-tree node lies inside the value of a credential property
// (WITH (PASSWORD = ...) of SOURCE_REDIS, ...), for the writers of node
// texts (the debug trace) to mask it. Walks up the node's ancestors.
bool is_inside_secret_property(const shared::Value &node);

// The texts of the terminals of a walked tree (its root node) that lie inside
// credential properties, and the user-info of every connection text written
// in the tree, raw and XML-encoded, longest first. Found once per
// tree with an explicit stack.
std::vector<std::string> secret_texts_of(const shared::Value &root);

// The string leaves of a stored expression (its literal values), appended
// to `out`.
void stored_literal_texts(const shared::Value &expr, std::vector<std::string> &out);

// `text` (or every string inside `v`, recursively) with each occurrence of
// the given secret texts replaced by kRedactedSecret. For writers of texts
// and records that cannot tell a credential by its slot: the debug trace, the
// node records and the native trace of a debug parse.
std::string mask_secret_texts(std::string text, const std::vector<std::string> &secrets);
shared::Value mask_secret_texts(const shared::Value &v, const std::vector<std::string> &secrets);

// The credentials a stored definition holds: the literal values of its
// credential slots (followed through the unnamed entries they name), the
// credentials of the connection texts in its connection slots, and the same
// for the calls among its unnamed dependencies. `params` and
// `unnamed_dependencies` as a feature's dictionary and a registry row hold
// them ({"slot": {"kind": ..., "value": ...}}, {"name": {"function": ...,
// "params": {...}}}). Empty for a definition without credentials. The display
// paths pass these to shared::mask_credentials for the texts derived from
// the definition (its configuration, formula, plan).
std::vector<std::string> definition_credentials(std::string_view function, const shared::Value &params,
                                                const shared::Value &unnamed_dependencies);
// The credentials of every definition in the set (for a text printed from
// it: a plan, a SHOW CREATE statement).
std::vector<std::string> local_features_credentials(const datamodel::LocalFeatures &set);

}  // namespace tarnwick::parser
