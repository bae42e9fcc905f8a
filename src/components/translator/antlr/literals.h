// Literal values of parsed statements: the data type of each literal class
// (`LITERAL_EQUIVALENTS`), the conversion of a literal's value to the form
// its data type takes, the strict boolean and interval readings, and the
// rewrite of entity tags inside a type literal to resolved names.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "datamodel/types/type.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::antlr {

using shared::DataTypeEnum;
using shared::Value;

// Literal class or type name -> data type.
extern const std::array<std::pair<std::string_view, DataTypeEnum>, 34> LITERAL_EQUIVALENTS;
std::optional<DataTypeEnum> literal_equivalent(std::string_view literal_class);

// BIGINT as int() (past 64 bits: UserException INVALID-VALUE-FOR-LITERAL-TYPE),
// DOUBLE as float(), VARCHAR as str(), BOOLEAN strictly, INTERVAL as nine
// slots (UserException INVALID-INTERVAL-LITERAL), TYPE parsed from its text;
// other types keep the value as given.
Value get_value_with_the_right_type(const Value &value, DataTypeEnum type_);

// true/false in any case, or a boolean; UserException INVALID-BOOLEAN-LITERAL.
bool is_strict_true_false(const Value &value);

// "2 HOURS 30 MINUTES" -> slots YEAR, MONTH, DAY, HOUR, MINUTE, SECOND,
// MILLISECOND, MICROSECOND, NANOSECOND; nullopt for a text that is not
// exactly such terms separated by single spaces. Blank text gives zeros.
std::optional<std::array<int64_t, 9>> parse_interval_string(std::string_view interval_string);

// Entity tags (upper-cased) found in `entity_mapping` take the mapped name,
// through array elements and row fields. A null type does nothing.
void update_type_entities_with_resolved_names(const datamodel::TypePtr &type_obj, const shared::ValueMap &entity_mapping);
// The same, the mapping asked for only when a type names an entity (most
// type literals name none): a caller whose mapping costs a pass makes it
// only then.
void resolve_type_entities(const datamodel::TypePtr &type_obj,
                           const std::function<const shared::ValueMap &()> &entity_mapping);

// Python's float() of a value.
double host_float(const Value &v);

}  // namespace tarnwick::translator::antlr
