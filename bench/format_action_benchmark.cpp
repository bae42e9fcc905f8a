// FORMAT over the listener's golden corpus: one benchmark per statement that
// FORMAT lays out (the action alone, on the statement's parsed and extracted
// form; width 80, redaction off as for FORMAT) and one per family (the
// family's statements in turn, text in and formatted text out: parse,
// extraction and the action).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/format/redaction.h"
#include "components/translator/functions/library.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace {

using namespace tarnwick;

struct Parsed {
  std::shared_ptr<const parser::AntlrActions> actions;
  orchestrator::FeatureDetailsPtr details;
};

Parsed parse_and_extract(const std::string &text) {
  const orchestrator::EngineServices &s = orchestrator::services();
  Parsed p;
  p.actions = std::make_shared<const parser::AntlrActions>(
      parser::selvane::parse_actions(text, parser::ParserOpts{}).unwrap());
  shared::Value props = s.use_global_properties(*p.actions);
  if (!props.is_map()) props = shared::Value::map();
  props.as_map().set("query", text);
  p.details = s.get_feature_details_from_antlr_actions(*p.actions, props, true);
  return p;
}

std::optional<std::string> format_parsed(const Parsed &p) {
  format::RedactionModeScope own_text(false);
  return orchestrator::services().get_formatted_query(*p.actions, p.details, 80, false, {}, false);
}

struct CorpusText {
  std::string family;
  std::string text;
};

// The corpus texts that parse, by family; read without the engine.
const std::vector<CorpusText> &corpus() {
  static const std::vector<CorpusText> texts = [] {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(TW_BENCH_DATA_DIR) / ".." / "tests" / "cpp" / "listener_statements" / "corpus";
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<CorpusText> out;
    for (const fs::path &file : files) {
      std::ifstream in(file);
      for (const auto &row : nlohmann::json::parse(in))
        if (!row.at("result").contains("error")) out.push_back({file.stem().string(), row.at("text")});
    }
    return out;
  }();
  return texts;
}

std::vector<std::string> families() {
  std::vector<std::string> out;
  for (const CorpusText &c : corpus())
    if (out.empty() || out.back() != c.family) out.push_back(c.family);
  return out;
}

void load_engine() {
  static const bool once = [] {
    datamodel::initialize_datamodel();
    orchestrator::register_engine_components();
    return true;
  }();
  (void)once;
}

// The parsed form of a corpus text, or nullopt when FORMAT leaves it alone.
std::optional<Parsed> formattable(const std::string &text) {
  load_engine();
  shared::reset_context_vars();
  try {
    Parsed p = parse_and_extract(text);
    if (format_parsed(p)) return p;
  } catch (const shared::CodedException &) {
  }
  return std::nullopt;
}

// The action alone, on one statement's parsed and extracted form.
void BM_FormatStatement(benchmark::State &state) {
  const CorpusText &c = corpus()[static_cast<size_t>(state.range(0))];
  std::optional<Parsed> p = formattable(c.text);
  if (!p) {
    state.SkipWithError("left alone by FORMAT");
    return;
  }
  state.SetLabel(c.family + ": " + c.text.substr(0, 60));
  for (auto _ : state) benchmark::DoNotOptimize(format_parsed(*p));
}
BENCHMARK(BM_FormatStatement)->DenseRange(0, static_cast<int>(corpus().size()) - 1)->Unit(benchmark::kMicrosecond);

// Text in, formatted text out, for the family's formattable statements.
void BM_FormatFamily(benchmark::State &state) {
  const std::string family = families()[static_cast<size_t>(state.range(0))];
  std::vector<std::string> texts;
  for (const CorpusText &c : corpus())
    if (c.family == family && formattable(c.text)) texts.push_back(c.text);
  if (texts.empty()) {
    state.SkipWithError("no statement FORMAT lays out");
    return;
  }
  state.SetLabel(family + " (" + std::to_string(texts.size()) + " statements)");
  for (auto _ : state)
    for (const std::string &t : texts) {
      shared::reset_context_vars();
      benchmark::DoNotOptimize(format_parsed(parse_and_extract(t)));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_FormatFamily)->DenseRange(0, static_cast<int>(families().size()) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
