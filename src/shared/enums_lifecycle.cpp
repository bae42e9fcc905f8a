// Feature status lifecycle and SQLGlot dialect names: small constant tables.
#include <array>

#include "shared/enums.h"
#include "shared/error_codes.h"

namespace tarnwick::shared {

namespace {

using S = FeatureStatusEnum;

// One row per status. A rank is used only to compare two rows, so just the relative order of the
// ranks counts.
struct StatusRule {
  int rank;
  bool mutable_;
  std::vector<S> next;  // allowed moves
};

// Indexed by member; the rank order differs from the declaration order.
const std::array<StatusRule, 6> &status_rules() {
  // A function-local static is built on first use, so callers in other static initializers never
  // meet a half-built table. Rows must follow the numeric values of the enumerators, since rule()
  // indexes by them.
  static const std::array<StatusRule, 6> rules = {{
      /*TMP*/ {0, true, {}},
      /*DEV*/ {1, true, {S::BETA, S::ACTIVE, S::DEPRECATED}},
      /*BETA*/ {4, false, {S::ACTIVE, S::DEPRECATED}},
      /*ACTIVE*/ {5, false, {S::DEPRECATED}},
      /*DEPRECATED*/ {3, false, {S::HARD_DEPRECATED}},
      /*HARD_DEPRECATED*/ {2, false, {}},
  }};
  return rules;
}

// Unchecked index: a new status needs its own row and a larger array size before it is passed
// here.
const StatusRule &rule(S s) { return status_rules()[static_cast<size_t>(s)]; }

}  // namespace

// Strict comparison, so a status is not greater than itself. ACTIVE (5) is greater than DEPRECATED
// (3).
bool is_greater_than(S status, S other_status) { return rule(status).rank > rule(other_status).rank; }

bool is_mutable(S status) { return rule(status).mutable_; }

// Staying in the same status is not a listed move, so ACTIVE to ACTIVE gives false.
bool is_transition_allowed(S status, S new_status) {
  for (S s : rule(status).next)
    if (s == new_status) return true;
  return false;
}

std::vector<std::string> required_fields(S status) {
  // TMP and DEV are the mutable rows, so they require nothing.
  if (is_mutable(status)) return {};
  return {"owner", "notification_email", "description"};
}

std::string get_sqlglot_name(LanguageEnum language) {
  switch (language) {
    case LanguageEnum::DUCKDB: return "DuckDB";
    case LanguageEnum::TRINO: return "Trino";
    case LanguageEnum::BIGQUERY: return "BigQuery";
    case LanguageEnum::SNOWFLAKE: return "Snowflake";
    case LanguageEnum::DATAFUSION: return "DataFusion";
    default:
      throw ApplicationException(codes::LANGUAGE_NOT_SUPPORTED_BY_SQLGLOT,
                                 "Language " + enum_str(language) + " not supported by SQLGlot");
  }
}

std::string category_name(FunctionCategoryEnum category) {
  std::string_view v = enum_name(category);
  // Without a "__", find gives npos and substr keeps the whole name.
  return std::string(v.substr(0, v.find("__")));
}

std::optional<std::string> subcategory_name(FunctionCategoryEnum category) {
  std::string_view v = enum_name(category);
  size_t sep = v.find("__");
  if (sep == std::string_view::npos) return std::nullopt;
  // Skips the separator and stops at the next one: "A__B__C" gives "B".
  std::string_view rest = v.substr(sep + 2);
  return std::string(rest.substr(0, rest.find("__")));
}

}  // namespace tarnwick::shared
