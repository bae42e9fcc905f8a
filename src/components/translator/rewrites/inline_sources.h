// Small tables carried inside a query as CSV text or a JSON array of
// objects, turned into a row source every target can select from without a
// file or table behind it: a VALUES list (an UNNEST over an array of
// structs for BigQuery) of the readers' text literals (inline_readers.h),
// and select items that cast each column to its declared type.
#pragma once

#include <string>
#include <vector>

#include "components/translator/rewrites/inline_readers.h"
#include "datamodel/types/type.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::rewrites {

// Template texts of the two source forms and of one cast item.
extern const char *const kTemplateValuesClause;
extern const char *const kTemplateBigqueryUnnest;
extern const char *const kTemplateCastItem;

// One select item, kept structured until it is written: the column, with
// " AS alias" when the alias differs; with a type text,
// CAST(column AS type_text) AS alias.
struct SelectItem {
  std::string column;
  std::string type_text;  // empty: the bare column
  std::string alias;
};
// The item as SQL text; names that are not plain identifiers are quoted.
std::string render_select_item(const SelectItem &item, shared::LanguageEnum language);

struct InlineSource {
  std::string source;  // the text after FROM
  std::vector<SelectItem> items;
};

// The two readers with their output form. `location` is attached to every error (UserException
// with the EXTERNAL-COLUMNS-* codes).
InlineSource parse_csv_to_source(const std::string &csv_content, const std::vector<std::string> &source_columns,
                                 const std::vector<datamodel::TypePtr> &column_types, const std::string &feature_name,
                                 const shared::Value &location, shared::LanguageEnum language);
InlineSource parse_json_to_source(const std::string &json_content, const std::vector<std::string> &source_columns,
                                  const std::vector<datamodel::TypePtr> &column_types, const std::string &feature_name,
                                  const shared::Value &location, shared::LanguageEnum language);

}  // namespace tarnwick::translator::rewrites
