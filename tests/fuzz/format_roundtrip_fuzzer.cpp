// libFuzzer target: FORMAT's round trip. Any text that parses and that
// FORMAT lays out must parse again to the same normalised action records
// and feature graph, and format to the same text a second time. Refusals
// with an engine code are answers; anything else escaping, a broken
// property, and the sanitizers' reports are findings. The width comes from
// the first byte, so that narrow layouts are explored as well. A text FORMAT
// answers unchanged, behind the comment naming its reason, is no layout and
// is not checked. The seeds (corpus/format_roundtrip) are the corpus texts
// and the texts the target has found (found_*.cvx).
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

[[noreturn]] void finding(const char *what, const std::string &text, const std::string &formatted) {
  std::fprintf(stderr, "%s\n--- text ---\n%s\n--- formatted ---\n%s\n", what, text.c_str(), formatted.c_str());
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
  std::optional<std::string> formatted;
  try {
    first = parse_and_extract(text);
    formatted = format_parsed(first, flags);
  } catch (const shared::CodedException &) {
    // Refused with a code: an answer.
  }
  if (formatted) {
    Parsed again;
    try {
      again = parse_and_extract(*formatted);
    } catch (const shared::CodedException &e) {
      finding(("the formatted text is refused: " + e.code() + " " + e.message()).c_str(), text, *formatted);
    }
    if (normalised_actions(*again.actions) != normalised_actions(*first.actions))
      finding("the action records differ", text, *formatted);
    if (normalised_graph(*again.details) != normalised_graph(*first.details))
      finding("the feature graphs differ", text, *formatted);
    std::optional<std::string> twice;
    try {
      twice = format_parsed(again, flags);
    } catch (const shared::CodedException &e) {
      finding(("the formatted text cannot be formatted: " + e.code()).c_str(), text, *formatted);
    }
    if (twice != formatted) finding("formatting is not idempotent", text, *formatted);
  }
  shared::reset_context_vars();
  return 0;
}
