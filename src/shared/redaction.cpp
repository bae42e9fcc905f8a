// Credentials in texts: connection texts and the values of credential slots.
#include "shared/redaction.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "shared/json_writer.h"

namespace tarnwick::shared {

namespace {

using Range = std::pair<size_t, size_t>;

// Where a connection text ends: white space or a quote of the text around it.
constexpr std::string_view kUriEnd = "'\"` \t\r\n";

// Names (lower case, without "-" and "_") that are secrets as they stand,
// and parts that make any name holding them one.
constexpr std::array<std::string_view, 6> kSecretNames = {"pwd", "pass", "passwd", "sig", "auth", "authorization"};
constexpr std::array<std::string_view, 9> kSecretParts = {"password",   "secret",     "token",     "apikey",    "accesskey",
                                                          "privatekey", "sessionkey", "signature", "credential"};

// The user-info of the URI whose "://" is at `scheme`, or an empty range.
Range user_info_range(std::string_view text, size_t scheme) {
  const size_t start = scheme + 3;
  size_t end = text.find_first_of("/?#;'\"` \t\r\n", start);
  if (end == std::string_view::npos) end = text.size();
  const size_t at = text.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos || at == 0) return {start, start};
  return {start, start + at};
}

// The credential ranges of every connection text in `text`, in order.
std::vector<Range> credential_ranges(std::string_view text) {
  std::vector<Range> out;
  size_t searched = 0;
  for (size_t scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", searched)) {
    size_t end = text.find_first_of(kUriEnd, scheme + 3);
    if (end == std::string_view::npos) end = text.size();
    if (auto info = user_info_range(text, scheme); info.second > info.first) out.push_back(info);
    // name=value parameters after "?", "&" or ";" up to the text's end.
    for (size_t i = scheme + 3; i < end; ++i) {
      if (text[i] != '?' && text[i] != '&' && text[i] != ';') continue;
      const size_t name = i + 1;
      const size_t eq = text.find('=', name);
      if (eq == std::string_view::npos || eq >= end) break;
      if (text.substr(name, eq - name).find_first_of("?&;#") != std::string_view::npos) continue;
      size_t value_end = text.find_first_of("&;#", eq + 1);
      if (value_end == std::string_view::npos || value_end > end) value_end = end;
      if (value_end > eq + 1 && is_secret_parameter_name(text.substr(name, eq - name))) out.push_back({eq + 1, value_end});
      i = value_end - 1;
    }
    searched = std::max(end, scheme + 3);
  }
  return out;
}

std::string replace_ranges(std::string_view text, const std::vector<Range> &ranges) {
  std::string out;
  size_t copied = 0;
  for (const auto &[start, end] : ranges) {
    out.append(text.substr(copied, start - copied));
    out += kRedactedSecret;
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

// JSON's escapes of a string's content (without the quotes).
std::string json_content(const std::string &s) {
  std::string quoted = to_json(Value(s), JsonStyle::Compact);
  return quoted.substr(1, quoted.size() - 2);
}

std::string doubled_quotes(const std::string &s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += c;
  }
  return out;
}

// The forms in which `value` may be written inside a quoted value of a
// derived text, longest first.
std::vector<std::string> written_forms(const std::string &value) {
  std::vector<std::string> forms{value, doubled_quotes(value), json_content(value), json_content(json_content(value))};
  std::string plain_json;  // JSON as DuckDB writes it: non-ASCII kept as it is
  for (char c : value) {
    if (c == '"' || c == '\\') plain_json += '\\';
    plain_json += c;
  }
  forms.push_back(plain_json);
  std::sort(forms.begin(), forms.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

// Replaces `form` where it fills a quoted value: a quote before it, and a
// quote (or the backslash of an escaped one) after it.
void mask_quoted(std::string &text, const std::string &form) {
  if (form.empty()) return;
  for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 1)) {
    const size_t end = at + form.size();
    if (at == 0 || !is_quote(text[at - 1]) || end >= text.size()) continue;
    if (!is_quote(text[end]) && text[end] != '\\') continue;
    text.replace(at, form.size(), kRedactedSecret);
  }
}

}  // namespace

bool is_secret_parameter_name(std::string_view name) {
  std::string key;
  for (char c : name)
    if (c != '-' && c != '_') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::find(kSecretNames.begin(), kSecretNames.end(), key) != kSecretNames.end()) return true;
  return std::any_of(kSecretParts.begin(), kSecretParts.end(),
                     [&](std::string_view part) { return key.find(part) != std::string::npos; });
}

std::vector<std::string> connection_credentials(std::string_view text) {
  std::vector<std::string> out;
  for (const auto &[start, end] : credential_ranges(text)) out.emplace_back(text.substr(start, end - start));
  return out;
}

std::string mask_connection_credentials(std::string_view text) { return replace_ranges(text, credential_ranges(text)); }

std::string mask_credentials(std::string_view text, const std::vector<std::string> &values) {
  std::string out = mask_connection_credentials(text);
  for (const std::string &value : values)
    for (const std::string &form : written_forms(value)) mask_quoted(out, form);
  return out;
}

Value mask_credentials_in_value(const Value &v, const std::vector<std::string> &values) {
  auto leaf = [&](const Value &x) -> Value {
    if (!x.is_string()) return x;
    const std::string &s = x.as_string();
    if (std::find(values.begin(), values.end(), s) != values.end()) return Value(kRedactedSecret);
    return Value(mask_credentials(std::string_view(s), values));
  };
  // Containers are shared: each is copied before its entries change. An
  // explicit stack, as definitions nest to any depth.
  auto fresh = [](const Value &x) { return x.is_list() ? Value(ValueList(x.as_list())) : Value(ValueMap(x.as_map())); };
  if (!v.is_list() && !v.is_map()) return leaf(v);
  Value root = fresh(v);
  std::vector<Value> stack{root};
  auto visit = [&](Value &slot) {
    if (slot.is_list() || slot.is_map()) {
      slot = fresh(slot);
      stack.push_back(slot);
    } else {
      slot = leaf(slot);
    }
  };
  while (!stack.empty()) {
    Value current = std::move(stack.back());
    stack.pop_back();
    if (current.is_list())
      for (Value &item : current.as_list()) visit(item);
    else
      for (auto &entry : current.as_map()) visit(entry.second);
  }
  return root;
}

}  // namespace tarnwick::shared
