// Per-language names of types: the scalar renames (`type_mappings`) and the
// templates from which every type is written in a target language
// (`type_templates`). Both tables are built once and never change.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::datamodel {

using TypeMappings = std::map<shared::LanguageEnum, std::map<std::string, std::string>>;
using TypeTemplates = std::vector<std::pair<std::string, std::string>>;

// DUCKDB, BIGQUERY and DATAFUSION_ARROW renames of scalar type names.
const TypeMappings &type_mappings();
// The 17 templates, key first, in their fixed order.
const TypeTemplates &type_templates();
// The template under `key`, or nullptr.
const std::string *find_type_template(const std::string &key);

// The scalar name as `language` writes it (unchanged without a rename).
std::string map_scalar_name(const std::string &name, shared::LanguageEnum language);
// The same, without a copy: the table's rename or `name` itself.
const std::string &mapped_scalar_name(const std::string &name, shared::LanguageEnum language);

// Template global: `language` names a LanguageEnum member (KeyError
// otherwise); the rename of `type` in that language, or `type` unchanged.
std::string get_data_type_string(const std::string &type, const std::string &language);

// Renders the type template under `key` with `values` (compiled once per key).
std::string render_type_template(const std::string &key, const shared::ValueMap &values);

// A row field name made safe for the row template of `language`: DUCKDB's
// template quotes every name itself, so only its quote character is doubled;
// elsewhere a name that is not a plain identifier is quoted with the
// language's identifier quote, escaped inside.
std::string row_field_name_for_template(const std::string &name, shared::LanguageEnum language);

}  // namespace tarnwick::datamodel
