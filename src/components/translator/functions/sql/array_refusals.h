// The refusal of ELEMENTS_AT_POS on DataFusion when its positions are not
// written out as an array: DataFusion can only pick positions one by one.
// check_language_params raises it before SQL is written; the DataFusion
// template raises the same should the call reach it.
#pragma once

#include "datamodel/error_codes.h"

namespace tarnwick::translator::functions::sql::array {

inline constexpr const char *kDynamicPositionsCode = datamodel::codes::kFunctionNotSupportedInDialect;
inline constexpr const char *kDynamicPositionsMessage =
    "Function ELEMENTS_AT_POS is not supported in DATAFUSION. DataFusion needs the positions written out as an array, "
    "as in list[1, 3].";

}  // namespace tarnwick::translator::functions::sql::array
