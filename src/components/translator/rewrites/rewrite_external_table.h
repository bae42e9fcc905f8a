// EXTERNAL_COLUMNS declares the columns of an outside table, view, query or
// inline CSV/JSON data and binds some of them to features. The rest of the
// engine knows only EXTERNAL_SQL / EXTERNAL_VIEW (a query, an ON condition,
// a row type): rewrite_external_table writes those. BIND_COLUMNS over
// inline data has no table behind it: rewrite_bind_columns turns it into a
// BIND_SQL over the inline rows.
#pragma once

#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

extern const char *const kTemplateSelectQuery;
extern const char *const kTemplateOnCondition;

// The column of the query source in the join-condition notation: SELF.col,
// or SELF."c o l" ("" for a quote) when col is no plain name.
std::string self_column(const std::string &bound_column);

// SELF.col='text' (a string literal of `language`) or SELF.col=value.
std::string render_literal_on_condition(const std::string &bound_column, const shared::Value &literal_value,
                                        shared::LanguageEnum language = shared::LanguageEnum::SQL);

void rewrite_external_table(datamodel::LocalFeatures &local_features);
void rewrite_bind_columns(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
