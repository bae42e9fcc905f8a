// Parameters of a parsed call given as node ids, turned into the
// expressions already built for those nodes.
#pragma once

#include <variant>
#include <vector>

#include "components/translator/tamrel.h"

namespace tarnwick::translator::antlr {

using tamrel::IdsToExprs;

// null -> empty; a node id -> its expression itself; another string -> an
// identifier. ApplicationException PARAM-MUST-BE-STR-OR-NONE otherwise.
datamodel::ExprPtr replace_id_by_feature_in_params_scalar(const shared::Value &param, const IdsToExprs &ids_to_exprs);

// As the scalar form, and a list of strings to a list of expressions ([]
// gives the empty expression). ApplicationException
// PARAM-MUST-BE-STR-OR-LIST-OR-NONE for other kinds; a list element that is
// not a string is the host's TypeError.
using ReplacedParam = std::variant<datamodel::ExprPtr, std::vector<datamodel::ExprPtr>>;
ReplacedParam replace_id_by_feature_in_params(const shared::Value &param, const IdsToExprs &ids_to_exprs);

}  // namespace tarnwick::translator::antlr
