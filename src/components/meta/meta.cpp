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

namespace {

// Whether the pre-processor would hand `text` back unchanged without
// looking further: plain ASCII (so that no other letter matches a keyword
// without regard to case) holding no "@", no "*(" and no CONST in any
// case, with no blank line and no white space at either end (the two
// changes every text goes through). Anything else takes the full road.
bool passes_unchanged(std::string_view text) {
  if (text.empty()) return true;
  if (is_space(static_cast<unsigned char>(text.front())) || is_space(static_cast<unsigned char>(text.back())))
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || c == '@') return false;
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '(') return false;
    if ((c == 'C' || c == 'c') && i + 5 <= text.size()) {
      static constexpr std::string_view kConst = "CONST";
      bool same = true;
      for (size_t k = 1; k < kConst.size() && same; ++k)
        same = (static_cast<unsigned char>(text[i + k]) & ~0x20u) == static_cast<unsigned char>(kConst[k]);
      if (same) return false;
    }
    if (c == '\n')
      for (size_t k = i + 1; k < text.size() && is_space(static_cast<unsigned char>(text[k])); ++k)
        if (text[k] == '\n') return false;
  }
  return true;
}

}  // namespace

std::pair<std::string, shared::Value> replace_metaprogramming_instructions(std::string_view original_query,
                                                                           shared::LanguageEnum language) {
  const std::string cleaned_query = parser::clean_query(original_query);
  if (passes_unchanged(cleaned_query)) {
    shared::Value no_values = shared::Value::map();
    shared::add_output_data("metaprogramming_debug",
                            shared::Value::map({{"no_query", "No constants or tokens to process"}}));
    shared::add_output_data("query_meta_transformation",
                            shared::Value::map({{"original_query", std::string(original_query)},
                                                {"cleaned_query", cleaned_query},
                                                {"query_after_const", cleaned_query},
                                                {"query_after_asterisk", cleaned_query},
                                                {"query_after_bind_keyset", cleaned_query},
                                                {"const_values", no_values}}));
    return {cleaned_query, std::move(no_values)};
  }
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
