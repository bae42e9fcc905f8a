// libFuzzer target: FORMAT's round trip. Every text that parses has an
// answer, as `corvex format` gives it: the layout made from the records, the
// layout of the text's own statements where the records do not carry all it
// says, or the text unchanged behind the comment naming its reason (several
// statements of different kinds, or no SELECT). The answer must parse again
// to the same normalised action records (and, when both extract, the same
// feature graph) and be its own answer. Refusals with an engine code are
// answers; anything else escaping, a broken property, and the sanitizers'
// reports are findings. The width comes from the first byte, so that narrow
// layouts are explored as well. The seeds (corpus/format_roundtrip) are the
// corpus texts and the texts the target has found (found_*.cvx).
#include <spdlog/common.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../cpp/format_roundtrip/format_support.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace {

[[noreturn]] void finding(const char *what, const std::string &text, const std::string &formatted,
                          const std::string &again = {}) {
  std::fprintf(stderr, "%s\n--- text ---\n%s\n--- formatted ---\n%s\n", what, text.c_str(), formatted.c_str());
  if (!again.empty()) std::fprintf(stderr, "--- formatted again ---\n%s\n", again.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace tarnwick;
  using namespace tarnwick::format::roundtrip;
  static const bool ready = [] {
    load_engine_once();
    shared::log::set_level(spdlog::level::off);
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const int64_t widths[] = {20, 40, 80, 200};
  FormatFlags flags;
  flags.width = widths[data[0] % 4];
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

  shared::reset_context_vars();
  Parsed first;
  std::string answer;
  try {
    answer = format_answer_of(text, flags, &first);
  } catch (const shared::CodedException &) {
    // Refused with a code (the parse, the extraction, a bound): an answer.
    shared::reset_context_vars();
    return 0;
  }
  shared::reset_context_vars();
  Parsed again;
  std::string twice;
  try {
    twice = format_answer_of(answer, flags, &again);
  } catch (const shared::CodedException &e) {
    finding(("the answer is refused: " + e.code() + " " + e.message()).c_str(), text, answer);
  }
  if (twice != answer) finding("formatting is not idempotent", text, answer, twice);
  if (normalised_actions(*again.actions) != normalised_actions(*first.actions))
    finding("the action records differ", text, answer);
  if (first.details && again.details && normalised_graph(*again.details) != normalised_graph(*first.details))
    finding("the feature graphs differ", text, answer);
  shared::reset_context_vars();
  return 0;
}
