// The window functions: the generators that build every WF_<X> record from
// its member row, the member table, and the module's registration.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "components/translator/functions/sql/aggregate.h"
#include "datamodel/functions/metadata.h"
#include "shared/enums.h"

namespace tarnwick::translator::functions::sql {

// What a member reads of its `expressions`: nothing (ranking), one to three
// items (LEAD, LAG), the first, or the first two.
enum class WindowArguments { RANKING, OFFSET, ONE, TWO };

struct WindowMember {
  const char *suffix;    // the function name without "WF_": "RANK_DENSE"
  const char *sql_name;  // written in SQL, display name and formatter: "DENSE_RANK"
  shared::FunctionCategoryEnum category;
  int64_t display_order;
  const char *description;
  const char *return_type;          // nullptr: "EXPRESSION"
  const char *return_comment;
  const char *expressions_comment;  // nullptr: "Expression to evaluate"
  const char *notes;
  const char *railroad_name;  // nullptr: the function name
  WindowArguments arguments;
};

// The 35 members in registration order.
std::span<const WindowMember> window_members();

std::string get_window_display_name(const std::string &function);
// The call and its OVER clause; the same text for every dialect.
std::string generate_window_function_template(const std::string &function, shared::LanguageEnum language);
TemplateMap generate_window_function_templates(const std::string &function);
std::string generate_window_function_railroad(const std::string &function_name);
std::vector<datamodel::DocSignature> generate_doc_signatures(const std::string &function,
                                                             const std::optional<std::string> &return_type = std::nullopt,
                                                             const std::optional<std::string> &return_comment = std::nullopt,
                                                             const std::optional<std::string> &expressions_comment = std::nullopt);
std::vector<std::string> generate_positions(const std::string &function);
std::vector<shared::EvaluationModeEnum> generate_evaluation_mode();
// The BigQuery formulas of the three regression members over a window;
// std::invalid_argument "Unknown regression window function: <name>" for
// any other name.
std::string generate_regr_window_templates_bigquery(const std::string &function);

void register_window_functions();

}  // namespace tarnwick::translator::functions::sql
