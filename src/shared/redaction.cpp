// User-info of URIs.
#include "shared/redaction.h"

namespace tarnwick::shared {

namespace {

// The [start, end) of the user-info of the URI whose "://" is at `scheme`,
// or an empty range.
std::pair<size_t, size_t> user_info_range(std::string_view text, size_t scheme) {
  const size_t start = scheme + 3;
  size_t end = text.find_first_of("/?#'\" \t\r\n", start);
  if (end == std::string_view::npos) end = text.size();
  const size_t at = text.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos || at == 0) return {start, start};
  return {start, start + at};
}

}  // namespace

std::string uri_user_info(std::string_view text) {
  for (size_t scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", scheme + 3)) {
    auto [start, end] = user_info_range(text, scheme);
    if (end > start) return std::string(text.substr(start, end - start));
  }
  return "";
}

std::string mask_uri_user_info(std::string_view text) {
  std::string out;
  size_t copied = 0;
  for (size_t scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", scheme + 3)) {
    auto [start, end] = user_info_range(text, scheme);
    if (end == start) continue;
    out.append(text.substr(copied, start - copied));
    out += kRedactedSecret;
    copied = end;
    scheme = end - 3;  // the next search starts after this user-info
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace tarnwick::shared
