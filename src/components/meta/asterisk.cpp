// The «*(...)» scanner and its SHOW transform.
#include "components/meta/asterisk.h"

#include "components/orchestrator/services.h"

namespace tarnwick::meta {

Text replace_asterisk_pattern(TextView text, const TransformFn &transform_func) {
  Text out;
  out.reserve(text.size());
  bool in_single_quote = false, in_backtick = false;
  size_t i = 0;
  while (i < text.size()) {
    const char32_t ch = text[i];
    if (in_single_quote) {
      out.push_back(ch);
      if (ch == U'\'' && i + 1 < text.size() && text[i + 1] == U'\'') {
        out.push_back(text[i + 1]);
        i += 2;
        continue;
      }
      if (ch == U'\'') in_single_quote = false;
      ++i;
      continue;
    }
    if (in_backtick) {
      out.push_back(ch);
      if (ch == U'`') in_backtick = false;
      ++i;
      continue;
    }
    if (ch == U'\'' || ch == U'`') {
      (ch == U'\'' ? in_single_quote : in_backtick) = true;
      out.push_back(ch);
      ++i;
      continue;
    }
    if (ch == U'*' && i + 1 < text.size() && text[i + 1] == U'(') {
      const int64_t end_pos = find_matching_parentheses(text, static_cast<int64_t>(i + 1));
      if (end_pos != -1) {
        out += decode_text(transform_func(encode_text(text.substr(i + 2, end_pos - i - 2))));
        i = static_cast<size_t>(end_pos) + 1;
        continue;
      }
    }
    out.push_back(ch);
    ++i;
  }
  return out;
}

std::string get_features_str_from_show_text(const std::string &show_text) {
  const std::vector<std::string> names =
      orchestrator::services().feature_names_from_query("SHOW " + show_text);
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace tarnwick::meta
