// FORMAT as a request runs it, for the round-trip tests: a text is parsed,
// its features extracted as for a FORMAT statement, and the FORMAT action's
// `get_formatted_query` lays it out with redaction off. The normaliser turns
// what the parser and the extraction make of a text into one comparable
// text: source positions, comments and stylistic details are dropped, and
// every node key (`ID_...`, made from source positions) is replaced by the
// entry it names, so that two texts compare equal when they say the same.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/orchestrator/feature_details.h"
#include "components/parser/antlr/models.h"

namespace tarnwick::format::roundtrip {

// Loads the library and registers the components, once per program.
void load_engine_once();

struct Parsed {
  std::shared_ptr<const parser::AntlrActions> actions;
  orchestrator::FeatureDetailsPtr details;
};

// Parses and extracts `text`; raises the parser's or the extraction's error.
Parsed parse_and_extract(const std::string &text);

struct FormatFlags {
  int64_t width = 80;
  bool fix = false;
  bool escaped = false;
};

// The formatted text, or nullopt when FORMAT leaves the text alone.
std::optional<std::string> format_query(const std::string &text, const FormatFlags &flags = {});
std::optional<std::string> format_parsed(const Parsed &parsed, const FormatFlags &flags = {});

// FORMAT's whole answer to `text`, as `corvex format` gives it: the
// unchanged answer, the layout made from the records, or the layout of the
// text's own statements; `parsed` receives what the text parses to (its
// details only when they were needed).
std::string format_answer_of(const std::string &text, const FormatFlags &flags = {}, Parsed *parsed = nullptr);

// The action records and the feature graph of a parsed text, normalised.
std::string normalised_actions(const parser::AntlrActions &actions);
std::string normalised_graph(const orchestrator::GetFeatureDetailsFromAntlrActionsOutput &details);

// The formatter names the declarations of the text's features refer to.
std::set<std::string> formatters_reached(const orchestrator::GetFeatureDetailsFromAntlrActionsOutput &details);

// The texts of the listener's golden corpus ("family" is the file's stem),
// and the rows of the grammar's parse-shape table that parse (expression
// rows as `SELECT <expression>`).
struct CorpusText {
  std::string family;
  std::string text;
  bool parses = true;
};
std::vector<CorpusText> listener_corpus();
std::vector<std::string> parse_shape_texts();

}  // namespace tarnwick::format::roundtrip
