// libFuzzer target of the SHOW DOCS page conversion. The first byte picks
// the target form; the rest is the page text. Every input must convert
// without an error, a crash or a sanitizer report, and the converted page
// stays within a fixed multiple of the input (the scanners never rescan, so
// the run time stays linear too; libFuzzer's -timeout catches a slow one).
// Code-sample lookups answer "not found": the documentation registry is not
// part of this build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "components/actions/page_conversion.h"
#include "components/registry/docs/registry.h"

namespace tarnwick::registry::docs {
DocsMap get_docs_dict() { return {}; }
}  // namespace tarnwick::registry::docs

namespace {

namespace act = tarnwick::actions;
using tarnwick::shared::Value;

constexpr std::string_view kTargets[] = {"MD", "SVELTE", "HTML", "MDWS", "RAW"};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::string_view target = kTargets[data[0] % std::size(kTargets)];
  const std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
  Value row = Value::map({{"CONTENT", content}, {"NAME", "guide/page.md"}});
  act::convert_content(row, target);
  const std::string &out = row.as_map().at("CONTENT").as_string();
  // A code-sample marker of 17 bytes grows to at most about 60; the script
  // block adds a fixed amount.
  check(out.size() <= 4 * content.size() + 512);
  if (target == "RAW") check(out == content);
  if (target == "HTML") check(out == "<html>\n" + content + "\n</html>");
  if (target == "SVELTE") check(row.as_map().at("SVELTE_PATH").as_string() == "src/routes/docs/guide/page/+page.md");
  if (target == "MD" || target == "SVELTE") {
    check(!out.empty() && out.back() == '\n');
    check(out.find("\n\n\n") == std::string::npos);
  }
  return 0;
}
