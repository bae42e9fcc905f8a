// The pre-processor's entry and its registration.
#include "components/meta/meta.h"

#include <tuple>

#include "components/meta/asterisk.h"
#include "components/meta/budget.h"
#include "components/meta/evaluation.h"
#include "components/meta/keysets.h"
#include "components/meta/scanners.h"
#include "components/orchestrator/services.h"
#include "components/parser/utils.h"
#include "shared/output_data.h"

namespace tarnwick::meta {

std::pair<std::string, shared::Value> replace_metaprogramming_instructions(std::string_view original_query,
                                                                           shared::LanguageEnum language) {
  const std::string cleaned_query = parser::clean_query(original_query);
  const Text cleaned = decode_text(cleaned_query);
  ExpansionScope budget;
  Text after_const, after_asterisk, after_bind_keyset;
  shared::Value const_values;
  try {
    std::tie(after_const, const_values) = process_text_with_evaluation_and_store_constants(cleaned, &evaluate_query);
    after_asterisk = replace_asterisk_pattern(after_const, &get_features_str_from_show_text);
    after_bind_keyset = replace_bind_keyset_tokens(after_asterisk, const_values, language);
  } catch (const std::exception &) {
    // A spent budget surfaces wherever the nested requests were: the
    // outermost call reports it once, on its own text.
    if (budget.spent_here()) budget.raise_located(cleaned);
    throw;
  }

  std::string result = encode_text(after_bind_keyset);
  shared::add_output_data("query_meta_transformation",
                          shared::Value::map({{"original_query", std::string(original_query)},
                                              {"cleaned_query", cleaned_query},
                                              {"query_after_const", encode_text(after_const)},
                                              {"query_after_asterisk", encode_text(after_asterisk)},
                                              {"query_after_bind_keyset", result},
                                              {"const_values", const_values}}));
  return {std::move(result), std::move(const_values)};
}

void register_metaprogramming_component() {
  orchestrator::EngineServices &table = orchestrator::registration_table();
  table.query_contains_echo.bind([](std::string_view q) { return query_contains_echo(q); });
  table.query_has_metaprogramming.bind([](std::string_view q) { return query_has_metaprogramming(q); });
  table.replace_metaprogramming_instructions.bind(
      [](std::string_view q, shared::LanguageEnum language) { return replace_metaprogramming_instructions(q, language); });
}

}  // namespace tarnwick::meta
