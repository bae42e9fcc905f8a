// libFuzzer target of the documentation registry's readers: the packaged /
// cache data file (raw bytes, and the same bytes as gzip-compressed JSON),
// the example-file splitter and the page text rules. The first byte picks
// the reader. Any input must end in a result or a DocsSourceError, never in a
// crash or a sanitizer report; read entries must satisfy the entry checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "components/registry/docs/docs_data_file.h"
#include "components/registry/docs/slt.h"
#include "components/registry/docs/text_rules.h"

namespace docs = tarnwick::registry::docs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
    case 1:
      try {
        const auto map = docs::parse_docs_data(data[0] % 4 == 0 ? std::string(input) : docs::gzip_text(input));
        for (const auto &[name, m] : map)
          if (!m) std::abort();
      } catch (const docs::DocsSourceError &) {
      }
      break;
    case 2: {
      size_t total = 0;
      for (const auto &[name, text] : docs::parse_slt_file(input)) total += name.size() + text.size();
      if (total > input.size() * 2 + 16) std::abort();  // samples only ever hold the input's own text
      break;
    }
    default:
      (void)docs::extract_category(input);
      if (docs::clean_content(input).size() > input.size()) std::abort();
      try {
        (void)docs::extract_display_order(input);
      } catch (const docs::DocsSourceError &) {
      }
      break;
  }
  return 0;
}
