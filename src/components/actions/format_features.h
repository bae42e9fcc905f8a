// FORMAT: the request's SELECT statements printed again as canonical Corvex
// text, answered as a one-row table; and the formatting proper, which the
// dispatcher also calls to format a request before running it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/orchestrator/services.h"
#include "components/parser/antlr/models.h"
#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::actions {

// Names of internally named features (the parser's own prefixes).
inline constexpr std::array<std::string_view, 4> kUnnamedPrefixes = {"UNNAMED_FEATURE_", "UNNAMED_FIELD_", "UNNAMED_",
                                                                     "ANONYMOUS_"};
// Functions whose features may lack a query clause.
inline constexpr std::array<std::string_view, 1> kResolvedFunctions = {"ALIAS"};

void format_features(const orchestrator::StatementActionArgs &args);

// The formatted statements joined by one line break, or nullopt when the
// request cannot be formatted or a SELECT selects nothing. With `fix_strict`
// the strict fixes change the features of the details in place.
std::optional<std::string> get_formatted_query(const parser::AntlrActions &actions,
                                               const orchestrator::FeatureDetailsPtr &feature_details,
                                               int64_t width = 80, bool escaped = false,
                                               const std::vector<std::string> &options = {}, bool fix_strict = false);

// Why the request cannot be formatted, or nullopt. The request's form is
// read from its records; with the feature details, also whether every
// selected and FOR entry has a feature the layout can print.
std::optional<std::string> formatting_unsupported_reason(const parser::AntlrActions &actions,
                                                         const orchestrator::FeatureDetailsPtr &feature_details = nullptr);

// The reasons the request's own form gives for answering its text
// unchanged: several statements of different kinds, or no SELECT.
std::optional<std::string> request_form_reason(const parser::AntlrActions &actions);

inline constexpr std::string_view kUnchangedPrefix = "/* Formatting is not supported for this query: ";
// `query` behind the comment naming the reason; a comment of this kind
// that already opens `query` is not repeated, so the answer is its own
// answer.
std::string unchanged_answer(const std::string &reason, const std::string &query);

struct FormatSettings {
  int64_t width = 80;
  bool escaped = false;
  bool fix = false;
};

// FORMAT's answer to `query`: the unchanged answer for the request forms
// above; the layout of the statements made from the records; or, where the
// records do not carry all the text says, the layout of the text's own
// statements (text_layout.h). `drop_format_prefix`: `query` is the text of
// a FORMAT request, whose FORMAT keywords are no part of the answer. Raises
// "FORMAT-FEATURES-NO-FEATURES" when a SELECT selects nothing.
std::string format_answer(const parser::AntlrActions &actions, const orchestrator::FeatureDetailsPtr &feature_details,
                          const std::string &query, const FormatSettings &settings,
                          const std::vector<std::string> &options = {}, bool drop_format_prefix = false);

struct ClauseLists {
  std::vector<std::string> const_features;
  std::vector<std::string> with_features;
  std::vector<std::string> for_features;
};
ClauseLists build_clause_lists(const datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::actions
