// The table of dialect argument refusals. A row names the function, the
// parameter, the dialects that accept the argument and, for those that
// accept it conditionally, the condition the argument must meet.
#include "components/translator/functions/language_params.h"

#include <algorithm>
#include <vector>

#include "components/translator/error_codes.h"
#include "components/translator/functions/sql/array_refusals.h"
#include "components/translator/functions/sql/regexp.h"

namespace tarnwick::translator::functions {

using shared::LanguageEnum;

namespace {

bool given(const datamodel::Expr *e) { return e && !e->is_empty(); }

const std::string *literal_text(const datamodel::Expr *e) {
  return e && e->is_literal() ? static_cast<const datamodel::LiteralExpr *>(e)->value.string_like() : nullptr;
}

struct Row {
  // A view, told apart from the function's name by its length first: every
  // call of the query is checked against every row.
  std::string_view function;
  const char *parameter;
  // Dialects where the rule applies; an empty list: every dialect.
  std::vector<LanguageEnum> dialects;
  // True when the call is refused in one of those dialects.
  std::function<bool(const CallArgument &, LanguageEnum)> refuses;
  const char *code;
  const char *message_tail;
  // The whole message, when the row does not follow the tail form.
  const char *message = nullptr;
};

bool not_literal_zero(const datamodel::Expr *e) {
  if (!given(e)) return false;
  if (!e->is_literal()) return true;
  const auto &v = static_cast<const datamodel::LiteralExpr *>(e)->value;
  return !(v.is_int() && v.as_int() == 0);
}

// BigQuery extracts group n only from a literal pattern it can rewrite
// with that group alone capturing.
bool group_unwritable(const CallArgument &argument, LanguageEnum) {
  const datamodel::Expr *group = argument("group_num");
  if (!not_literal_zero(group)) return false;
  if (!group->is_literal()) return true;
  const auto &g = static_cast<const datamodel::LiteralExpr *>(group)->value;
  const std::string *pattern = literal_text(argument("pattern"));
  return !g.is_int() || !pattern || !pattern_with_one_group(*pattern, g.as_int());
}

bool replacement_unwritable(const CallArgument &argument, LanguageEnum language) {
  const std::string *replacement = literal_text(argument("replacement"));
  if (!replacement || !shift_first_match_replacement(*replacement, language)) return true;
  const std::string *pattern = literal_text(argument("pattern"));
  return language == LanguageEnum::TRINO && pattern && pattern_has_back_reference(*pattern);
}

const std::vector<Row> &rows() {
  // Every target but TRINO, QUERYPLAN included: the argument reaches SQL
  // only where TRINO itself is the target.
  static const std::vector<LanguageEnum> not_trino = [] {
    std::vector<LanguageEnum> all = shared::enum_members<LanguageEnum>();
    std::erase(all, LanguageEnum::TRINO);
    return all;
  }();
  static const std::vector<Row> kRows = {
      {"STRPOS", "instance", not_trino, [](const CallArgument &a, LanguageEnum) { return given(a("instance")); },
       codes::STRPOS_INSTANCE_NOT_SUPPORTED, "() instance parameter is not supported for "},
      {"SPLIT", "limit", not_trino, [](const CallArgument &a, LanguageEnum) { return given(a("limit")); },
       codes::SPLIT_LIMIT_NOT_SUPPORTED, "() limit parameter is not supported for "},
      {"REGEX_EXTRACT_FIRST", "group_num", {LanguageEnum::BIGQUERY},
       &group_unwritable, codes::REGEX_GROUP_NOT_SUPPORTED, "() group_num parameter is not supported for "},
      {"REGEX_EXTRACT_ALL", "group_num", {LanguageEnum::BIGQUERY},
       &group_unwritable, codes::REGEX_GROUP_NOT_SUPPORTED, "() group_num parameter is not supported for "},
      {"REGEX_REPLACE_FIRST", "replacement", {LanguageEnum::TRINO, LanguageEnum::BIGQUERY}, &replacement_unwritable,
       codes::REGEX_REPLACEMENT_NOT_SUPPORTED, "() replacement parameter is not supported for "},
      {"ELEMENTS_AT_POS", "positions", {LanguageEnum::DATAFUSION},
       [](const CallArgument &a, LanguageEnum) {
         const datamodel::Expr *positions = a("positions");
         return given(positions) && !positions->is_array();
       },
       sql::array::kDynamicPositionsCode, nullptr, sql::array::kDynamicPositionsMessage},
  };
  return kRows;
}

}  // namespace

std::optional<LanguageParamRefusal> check_language_params(std::string_view function, const CallArgument &argument,
                                                          LanguageEnum language) {
  for (const auto &row : rows()) {
    if (function != row.function) continue;
    if (!row.dialects.empty() && std::find(row.dialects.begin(), row.dialects.end(), language) == row.dialects.end()) continue;
    if (!row.refuses(argument, language)) continue;
    std::string message = row.message ? std::string(row.message)
                                      : std::string(function) + row.message_tail + "LanguageEnum." +
                                            std::string(shared::enum_name(language));
    return LanguageParamRefusal{row.code, std::move(message), row.parameter};
  }
  return std::nullopt;
}

}  // namespace tarnwick::translator::functions
