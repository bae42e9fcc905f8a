// The constants query: every CONST definition, every @echo()/@literal()
// token and every further @BIND_KEYSET argument of a text gathered into one
// Corvex query «WITH definitions SELECT names», and the text prepared for
// the substitution of the results (CONST blocks removed, token expressions
// replaced by generated names). Nothing is evaluated here.
#pragma once

#include <string>
#include <vector>

#include "components/meta/scanners.h"

namespace tarnwick::meta {

struct ConstantsQuery {
  Text processed_text;
  std::string query;  // empty when there is nothing to evaluate
  std::vector<std::string> select_variables;
};

ConstantsQuery process_const_blocks_and_tokens(TextView text);

// The name under which a further @BIND_KEYSET argument is evaluated:
// "BIND_KEYSET_ARG_" + the short hash of the stripped argument.
std::string bind_keyset_arg_name(TextView argument);

}  // namespace tarnwick::meta
