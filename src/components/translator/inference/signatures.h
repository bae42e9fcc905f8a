// Static signature matching: the argument families of a call against the
// signatures a function declares (parameter families, then the result
// family), first match wins. Pure functions over family names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datamodel/functions/function.h"
#include "shared/enums.h"

namespace tarnwick::translator::inference {

// Position name to the family of the argument's type, in position order.
using CallTypeMap = std::vector<std::pair<std::string, shared::DataTypeEnum>>;

// A VARCHAR argument fits a SQLSOURCE position (not the other way round);
// otherwise the names must be equal.
bool equivalent_types(std::string_view argument, std::string_view declared);
// "GUESS" and "_GUESS_" accept any argument.
bool is_wildcard(std::string_view declared);

// The signature text (function, then every member name of the signature,
// joined with "." and upper-cased) of the first declared signature whose
// parameter families accept the arguments, compared over the shorter of the
// two lists; nullopt when none does.
std::optional<std::string> match_signature(std::string_view function, const std::vector<std::string> &param_types,
                                           const std::vector<datamodel::Signature> &signatures);
std::optional<std::string> match_signature(std::string_view function,
                                           const std::vector<shared::DataTypeEnum> &param_types,
                                           const std::vector<datamodel::Signature> &signatures);

// The first position whose argument family no signature accepts at its
// index (each judged on its own), or nullopt.
std::optional<std::string> find_first_mismatching_param(
    const std::vector<std::pair<std::string, std::string>> &param_types_dict,
    const std::vector<datamodel::Signature> &signatures);
std::optional<std::string> find_first_mismatching_param(const CallTypeMap &param_types_dict,
                                                        const std::vector<datamodel::Signature> &signatures);

}  // namespace tarnwick::translator::inference
