// libFuzzer target: arbitrary text through the metaprogramming
// pre-processor with fake collaborators (the constants evaluate to a row
// that answers every selected name, SHOW lists two names, one keyset
// matches every construct). Every input must either answer or raise a coded
// engine error; anything else escaping is a finding, as are the sanitizers'
// reports.
#include <spdlog/common.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/meta/meta.h"
#include "components/orchestrator/services.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace {

using tarnwick::shared::Value;

// The row of a constants query: every selected name answers a VARCHAR.
Value row_for(const std::string &query) {
  tarnwick::shared::ValueMap row;
  const size_t select = query.rfind(" SELECT ");
  std::string names = select == std::string::npos ? query.substr(query.find(' ') + 1) : query.substr(select + 8);
  size_t from = 0;
  while (from <= names.size()) {
    size_t comma = names.find(", ", from);
    if (comma == std::string::npos) comma = names.size();
    const std::string name = names.substr(from, comma - from);
    row.set(name, name.ends_with("_TYPE") ? Value("VARCHAR") : Value("v'" + name));
    from = comma + 2;
  }
  return Value(std::move(row));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace tarnwick;
  static orchestrator::ServicesOverride *fakes = [] {
    datamodel::initialize_datamodel();
    orchestrator::register_engine_components();
    shared::log::set_level(spdlog::level::off);
    auto *o = new orchestrator::ServicesOverride();
    (*o)->safe_query_tw_helper.bind(
        [](const orchestrator::RequestArgs &args) { return Value::map({{"query_sql", args.query}}); });
    (*o)->get_details_from_response.bind([](const Value &r, const std::optional<std::string> &) { return r; });
    (*o)->query_duckdb.bind([](const std::string &sql) { return Value::list({row_for(sql)}); });
    (*o)->feature_names_from_query.bind([](const std::string &) { return std::vector<std::string>{"A", "B"}; });
    (*o)->definition_rows_by_function.bind([](const std::string &) {
      auto literal = [](Value v) { return Value::map({{"kind", "LITERAL"}, {"value", std::move(v)}}); };
      return Value::list({Value::map({{"name", "K"},
                                      {"params", Value::map({{"name", literal("X")},
                                                             {"entity", literal("Y")},
                                                             {"query", literal("SELECT '$1', $2")}})},
                                      {"unnamed_dependencies", Value()}})});
    });
    return o;
  }();
  (void)fakes;

  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  shared::set_output_data_stack("default");
  const std::string text(reinterpret_cast<const char *>(data), size);
  try {
    meta::replace_metaprogramming_instructions(text, shared::LanguageEnum::DUCKDB);
  } catch (const shared::CodedException &) {
    // A coded refusal is an answer.
  } catch (const std::exception &e) {
    std::fprintf(stderr, "uncoded error escaped: %s\n", e.what());
    std::abort();
  }
  shared::reset_context_vars();
  return 0;
}
