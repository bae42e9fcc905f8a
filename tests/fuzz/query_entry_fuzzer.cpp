// libFuzzer target: arbitrary text into the request entry, as the host sends
// it (DuckDB, reference "default", the local identity), with whatever
// components the build registers. Every input must either answer or raise a
// coded engine error; anything else escaping is a finding, as are the
// sanitizers' reports. After an answer the reference stack is empty again.
#include <spdlog/common.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace tarnwick;
  static const bool ready = [] {
    datamodel::initialize_datamodel();
    orchestrator::register_engine_components();
    shared::log::set_level(spdlog::level::off);
    return true;
  }();
  (void)ready;

  shared::reset_context_vars();
  shared::set_user_context(shared::Value(shared::Bravik::local()));
  orchestrator::RequestArgs args;
  args.query.assign(reinterpret_cast<const char *>(data), size);
  args.language = shared::LanguageEnum::DUCKDB;
  args.reference = "default";
  try {
    shared::Value response = orchestrator::query_tw_helper(args);
    if (!response.is_map() || shared::get_current_reference() != "") std::abort();
  } catch (const shared::CodedException &) {
    // A refusal with a code is an answer.
  }
  shared::reset_context_vars();
  shared::set_user_context(shared::Value());
  return 0;
}
