// @BIND_KEYSET expansion: each construct is looked up among the KEYSET
// definitions of the registry by keyset name and entity, the numbered
// placeholders of each matching keyset's query are filled with the
// evaluated further arguments, and the construct becomes a BIND_SQL (one
// keyset) or BIND_SQL_OR (several) table source.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "components/meta/scanners.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::meta {

using shared::Value;

// One matching keyset: its query and the tables it reads.
using Keyset = std::pair<std::string, std::vector<std::string>>;

// `const_values` is a map or null. `language` decides how a value is
// written inside a quoted string of a keyset query.
Text replace_bind_keyset_tokens(TextView text, const Value &const_values,
                                shared::LanguageEnum language = shared::LanguageEnum::DUCKDB);

// The evaluated values of a construct's further arguments, in order.
shared::ValueList get_bind_keyset_arg_values(const std::vector<Text> &extra_args, const Value &const_values);

// Every KEYSET definition of the registry whose name and entity match, in
// the registry's stable order (name, then id). ApplicationException
// "NO-REGISTRY-SQL-SESSION" without a session; UserException
// "META-BIND-KEYSET-NOT-FOUND" when none matches with a query.
std::vector<Keyset> lookup_all_keysets_from_registry(const std::string &keyset_name, const std::string &entity_name);

// The text value of one stored parameter, or null.
Value extract_string_value_from_param(const Value &param, const Value &unnamed_dependencies);

// The keyset query with "$n" placeholders filled from `evaluated_args`.
// Inside a single-quoted stretch a value is written as a string literal's
// body of `language` (a null there is refused); elsewhere as its text form.
std::string substitute_placeholders(const std::string &query, const shared::ValueList &evaluated_args,
                                    const std::string &keyset_name, const std::string &entity_name,
                                    shared::LanguageEnum language = shared::LanguageEnum::DUCKDB);

}  // namespace tarnwick::meta
