// The clean-up's offset map (see utils.h).
#include <string>

#include "components/parser/text_scan.h"
#include "components/parser/utils.h"

namespace tarnwick::parser {

namespace {

size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;  // a stray continuation byte stands alone
}

}  // namespace

std::vector<uint32_t> cleanup_offset_map(std::string_view original, std::string_view cleaned) {
  std::vector<uint32_t> map(cleaned.size() + 1, 0);
  size_t i = 0, j = 0;
  auto pair_up = [&](size_t original_len, size_t cleaned_len) {
    for (size_t k = 0; k < cleaned_len; ++k) map[j + k] = static_cast<uint32_t>(i);
    i += original_len;
    j += cleaned_len;
  };
  while (j < cleaned.size()) {
    if (i >= original.size()) {
      map[j++] = static_cast<uint32_t>(original.size());
      continue;
    }
    const size_t len = std::min(utf8_length(static_cast<unsigned char>(original[i])), original.size() - i);
    const std::string_view ch = original.substr(i, len);
    if (cleaned.substr(j, len) == ch) {
      pair_up(len, len);
      continue;
    }
    // Upper-casing may change the length of a letter ("ß" becomes "SS").
    const std::string upper = upper_unicode(ch);
    if (cleaned.substr(j, upper.size()) == upper) {
      pair_up(len, upper.size());
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(cleaned[j]);
    if (c == '"' || scan::is_space(c)) {
      map[j++] = static_cast<uint32_t>(i);  // put in by the clean-up
      continue;
    }
    const unsigned char o = static_cast<unsigned char>(original[i]);
    if (o == '(' || o == ')' || scan::is_space(o)) {
      ++i;  // dropped by the clean-up
      continue;
    }
    pair_up(len, std::min(utf8_length(c), cleaned.size() - j));  // anything else: a replacement, kept in step
  }
  map[cleaned.size()] = static_cast<uint32_t>(std::min(i, original.size()));
  return map;
}

CleanedQuery clean_query_mapped(std::string_view query) {
  CleanedQuery out;
  out.text = clean_query(query);
  out.to_original = cleanup_offset_map(query, out.text);
  return out;
}

}  // namespace tarnwick::parser
