// Rewrite summaries (see rewrite_summary.h).
#include "shared/rewrite_summary.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::shared {

namespace {

std::mutex g_hooks_mutex;
LocalFeaturesHooks g_hooks;

LocalFeaturesHooks hooks() {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  return g_hooks;
}

const Value &require_key(const Value &record, const char *key) {
  if (!record.is_map()) throw TypeError("a step record must be a dictionary");
  if (const Value *v = record.as_map().find(key)) return *v;
  throw KeyError(key);
}

Value key_or(const Value &record, const char *key, Value fallback) {
  if (!record.is_map()) return fallback;
  const Value *v = record.as_map().find(key);
  return v ? *v : fallback;
}

const ValueList &as_list(const Value &v, const char *what) {
  if (!v.is_list()) throw TypeError(std::string(what) + " must be a list");
  return v.as_list();
}

const ValueMap &as_map(const Value &v, const char *what) {
  if (!v.is_map()) throw TypeError(std::string(what) + " must be a dictionary");
  return v.as_map();
}

std::string strip(std::string_view s) {
  const char *ws = " \t\n\r\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> split_lines(const std::string &s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) out.push_back(s.substr(start, nl - start));
  out.push_back(s.substr(start));
  return out;
}

std::string join(const std::vector<std::string> &lines, const char *sep = "\n") {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += sep;
    out += lines[i];
  }
  return out;
}

// Code points of a UTF-8 text, as (offset, length) pairs.
std::vector<std::string_view> code_points(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) n = 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string text_of(const Value &v) { return py_str(v); }

void check_readable(const Value &v) {
  if (!(v.is_null() || v.is_string() || v.is_list() || v.is_map()))
    throw TypeError("not a readable expression: " + py_repr(v));
}

std::string format_expr(const Value &expr, int indent, int depth);

// Lines of a bracketed block of elements: open, one line per element, close.
std::string block(const std::string &pad, const std::string &open, const ValueList &elements,
                  const std::string &close, int indent, int depth) {
  std::vector<std::string> lines{pad + open};
  for (const Value &e : elements) {
    check_readable(e);
    lines.push_back(pad + "    " + strip(format_expr(e, indent + 1, depth + 1)) + ",");
  }
  lines.push_back(pad + close);
  return join(lines);
}

std::string format_expr(const Value &expr, int indent, int depth) {
  if (depth > kMaxExprDepth)
    throw ApplicationException(codes::VALUE_TOO_DEEP, "Expression nesting exceeds " + std::to_string(kMaxExprDepth) + " levels");
  const std::string pad(static_cast<size_t>(indent) * 2, ' ');
  if (expr.is_null()) return pad + "None";
  if (expr.is_string()) return pad + expr.as_string();
  if (expr.is_list()) {
    if (expr.as_list().empty()) return pad + "[]";
    return block(pad, "[", expr.as_list(), "]", indent, depth);
  }
  if (!expr.is_map()) throw TypeError("not a readable expression: " + py_repr(expr));
  const ValueMap &m = expr.as_map();
  const Value *kind_v = m.find("kind");
  const std::string kind = kind_v ? text_of(*kind_v) : "?";
  const Value value = m.contains("value") ? m.at("value") : Value();
  const std::string type = m.contains("type") ? text_of(m.at("type")) : "";
  if (kind == "EMPTY") return pad + "EMPTY";
  if (kind == "IDENTIFIER") return pad + "IDENTIFIER[" + text_of(value) + ", " + type + "]";
  if (kind == "LITERAL") {
    const std::string text = text_of(value);
    auto cps = code_points(text);
    bool has_newline = text.find('\n') != std::string::npos;
    if (!has_newline && cps.size() <= 80) return pad + "LITERAL[" + text + ", " + type + "]";
    std::vector<std::string> pieces;
    if (has_newline) {
      pieces = split_lines(text);
    } else {
      for (size_t i = 0; i < cps.size(); i += 80) {
        std::string piece;
        for (size_t k = i; k < std::min(cps.size(), i + 80); ++k) piece += cps[k];
        pieces.push_back(piece);
      }
    }
    std::vector<std::string> lines{pad + "LITERAL["};
    for (const auto &p : pieces) lines.push_back(pad + "    " + p);
    lines.push_back(pad + ", " + type + "]");
    return join(lines);
  }
  if (kind == "ARRAY" || kind == "ROW") {
    bool array = kind == "ARRAY";
    if (value.is_null() || (value.is_list() && value.as_list().empty()))
      return pad + (array ? "ARRAY<" + type + ">[]" : "ROW<" + type + ">()");
    return block(pad, array ? "ARRAY[" : "ROW(", as_list(value, kind.c_str()), array ? "]" : ")", indent, depth);
  }
  return pad + kind + "[" + text_of(value) + "]";
}

int64_t parse_order_number(const Value &v) {
  if (!v.is_string()) throw TypeError("an index-mapping value must be text");
  std::string s = strip(v.as_string());
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
    throw ValueError("invalid literal for int() with base 10: " + py_repr_str(v.as_string()));
  return n;
}

std::vector<std::string> names_of(const Value &list, const char *what) {
  std::vector<std::string> out;
  for (const Value &v : as_list(list, what)) out.push_back(text_of(v));
  return out;
}

void append_feature_lines(std::vector<std::string> &lines, const std::string &name, const Value &features,
                          const std::string &prefix) {
  if (!features.is_map()) return;
  if (const Value *info = features.as_map().find(name)) {
    for (auto &l : format_feature_for_txt(name, *info, prefix)) lines.push_back(std::move(l));
  }
}

bool has_feature(const Value &features, const std::string &name) {
  return features.is_map() && features.as_map().contains(name);
}

}  // namespace

void set_local_features_hooks(LocalFeaturesHooks h) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_hooks = std::move(h);
}

bool local_features_hooks_installed() { return static_cast<bool>(hooks().is_local_features); }

bool is_local_features_output(std::string_view output_name) {
  std::string lower(output_name);
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("local_features") != std::string::npos;
}

std::vector<std::string> get_param_order_for_function(std::string_view function_name,
                                                      const std::vector<std::string> &param_names) {
  std::vector<std::string> sorted = param_names;
  std::sort(sorted.begin(), sorted.end());
  try {
    LocalFeaturesHooks h = hooks();
    if (!h.function_positions) return sorted;
    Value positions = h.function_positions(function_name);
    if (!positions.is_list()) return sorted;
    std::vector<std::string> declared;
    for (const Value &p : positions.as_list()) {
      if (!p.is_string()) return sorted;
      declared.push_back(p.as_string());
    }
    std::vector<std::string> out;
    for (const auto &p : declared)
      if (std::find(param_names.begin(), param_names.end(), p) != param_names.end()) out.push_back(p);
    std::vector<std::string> rest;
    for (const auto &n : param_names)
      if (std::find(declared.begin(), declared.end(), n) == declared.end()) rest.push_back(n);
    std::sort(rest.begin(), rest.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  } catch (...) {
    return sorted;  // the one failure this module absorbs
  }
}

std::string format_expr_for_txt(const Value &expr_readable, int indent) { return format_expr(expr_readable, indent, 0); }

std::vector<std::string> format_feature_for_txt(std::string_view feature_name, const Value &feature_info,
                                                std::string_view prefix_view) {
  const std::string prefix(prefix_view);
  const ValueMap &info = as_map(feature_info, "feature_info");
  const Value function = info.contains("function") ? info.at("function") : Value("?");
  const Value type = info.contains("feature_type") ? info.at("feature_type") : Value("UNKNOWN");
  std::vector<std::string> lines{prefix + std::string(feature_name) + " : " + text_of(type) + " := " +
                                 text_of(function) + "("};
  if (const Value *params_v = info.find("params")) {
    const ValueMap &params = as_map(*params_v, "params");
    if (!params.empty()) {
      if (!function.is_string()) throw TypeError("the function name must be text");
      std::vector<std::string> names;
      for (const auto &[k, v] : params) names.push_back(k);
      for (const std::string &name : get_param_order_for_function(function.as_string(), names)) {
        const Value *pv = params.find(name);
        const Value param = pv ? *pv : Value();
        check_readable(param);
        std::string rendered = format_expr_for_txt(param, 0);
        if (rendered.find('\n') != std::string::npos) {
          lines.push_back(prefix + "    " + name + " =");
          for (const auto &l : split_lines(strip(rendered))) lines.push_back(prefix + "        " + l);
        } else {
          lines.push_back(prefix + "    " + name + " = " + strip(rendered));
        }
      }
    }
  }
  lines.push_back(prefix + ")");
  return lines;
}

SummarySteps process_local_features_for_summary(const ValueMap &outputs, const ValueMap &index_mapping,
                                                std::string_view ns) {
  LocalFeaturesHooks h = hooks();
  struct Snapshot {
    int64_t number;
    std::string name;
    Value value;
  };
  std::vector<Snapshot> snapshots;
  for (const auto &[name, value] : outputs) {
    if (!is_local_features_output(name) || !h.is_local_features || !h.is_local_features(value)) continue;
    const Value *mapped = index_mapping.find(std::string(ns) + "." + name);
    snapshots.push_back({parse_order_number(mapped ? *mapped : Value("000")), name, value});
  }
  std::stable_sort(snapshots.begin(), snapshots.end(),
                   [](const Snapshot &a, const Snapshot &b) { return a.number < b.number; });
  SummarySteps result;
  if (snapshots.size() < 2) return result;
  if (!h.to_readable || !h.compare) throw ApplicationException(codes::LOCAL_FEATURES_HOOKS_MISSING, "No local-features support installed");
  Value previous;
  for (size_t i = 0; i < snapshots.size(); ++i) {
    Value readable = h.to_readable(snapshots[i].value);
    as_map(readable, "readable feature set");
    ValueMap step;
    step.set("step_name", snapshots[i].name);
    if (i == 0) {
      std::vector<std::string> names;
      for (const auto &[k, v] : readable.as_map()) names.push_back(k);
      std::sort(names.begin(), names.end());
      ValueList added(names.begin(), names.end());
      step.set("has_changes", true);
      step.set("added", Value(std::move(added)));
      step.set("modified", Value::list());
      step.set("removed", Value::list());
      step.set("final_features", readable);
    } else {
      Value diff = h.compare(previous, readable);
      for (const char *key : {"has_changes", "added", "removed", "modified"}) step.set(key, require_key(diff, key));
      step.set("final_features", readable);
      step.set("previous_features", previous);
    }
    result.steps.push_back(Value(std::move(step)));
    previous = readable;
  }
  result.last_number = snapshots.back().number;
  return result;
}

std::string generate_rewrite_summary_txt(const ValueList &steps) {
  const std::string equals(80, '='), dashes(80, '-');
  std::vector<std::string> lines{equals, "LOCAL FEATURES REWRITE SUMMARY", equals, ""};
  for (size_t i = 0; i < steps.size(); ++i) {
    const Value &step = steps[i];
    const Value name = require_key(step, "step_name");
    require_key(step, "has_changes");
    const Value added = require_key(step, "added");
    require_key(step, "removed");
    const Value finals = key_or(step, "final_features", Value::map());
    if (i == 0) {
      lines.push_back("### STARTING POINT: " + text_of(name));
      auto names = names_of(added, "added");
      lines.push_back("    Features (" + std::to_string(names.size()) + "):");
      lines.push_back("");
      for (const auto &n : names) {
        if (!has_feature(finals, n)) continue;
        append_feature_lines(lines, n, finals, "    ");
        lines.push_back("");
      }
    } else {
      lines.push_back("### " + text_of(name));
      if (!require_key(step, "has_changes").truthy()) {
        lines.push_back("    No changes");
      } else {
        const Value previous = key_or(step, "previous_features", Value::map());
        auto modified = names_of(key_or(step, "modified", Value::list()), "modified");
        if (!modified.empty()) {
          lines.push_back("    Modified (" + std::to_string(modified.size()) + "):");
          lines.push_back("");
          for (const auto &n : modified) {
            lines.push_back("      " + n + ":");
            lines.push_back("        BEFORE:");
            append_feature_lines(lines, n, previous, std::string(10, ' '));
            lines.push_back("        AFTER:");
            append_feature_lines(lines, n, finals, std::string(10, ' '));
            lines.push_back("");
          }
        }
        auto added_names = names_of(added, "added");
        if (!added_names.empty()) {
          lines.push_back("    Added (" + std::to_string(added_names.size()) + "):");
          lines.push_back("");
          for (const auto &n : added_names) {
            if (!has_feature(finals, n)) continue;
            append_feature_lines(lines, n, finals, "      ");
            lines.push_back("");
          }
        }
        auto removed = names_of(require_key(step, "removed"), "removed");
        if (!removed.empty()) {
          lines.push_back("    Removed (" + std::to_string(removed.size()) + "):");
          for (const auto &n : removed) lines.push_back("      - " + n);
          lines.push_back("");
        }
      }
    }
    lines.push_back("");
  }
  lines.push_back(dashes);
  lines.push_back("FINAL STATE AFTER ALL REWRITES");
  lines.push_back(dashes);
  if (!steps.empty() && steps.back().is_map() && steps.back().as_map().contains("final_features")) {
    const Value finals = steps.back().as_map().at("final_features");
    const ValueMap &features = as_map(finals, "final_features");
    lines.push_back("Total features: " + std::to_string(features.size()));
    lines.push_back("");
    std::vector<std::string> names;
    for (const auto &[k, v] : features) names.push_back(k);
    std::sort(names.begin(), names.end());
    for (const auto &n : names) {
      append_feature_lines(lines, n, finals, "");
      lines.push_back("");
    }
  }
  return join(lines);
}

Value generate_rewrite_summary_json(const ValueList &steps) {
  ValueList out_steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Value &step = steps[i];
    const Value finals = key_or(step, "final_features", Value::map());
    const Value previous = key_or(step, "previous_features", Value::map());
    ValueMap s;
    s.set("step_name", require_key(step, "step_name"));
    s.set("has_changes", require_key(step, "has_changes"));
    ValueMap added;
    for (const auto &n : names_of(require_key(step, "added"), "added"))
      if (has_feature(finals, n)) added.set(n, finals.as_map().at(n));
    s.set("added", Value(std::move(added)));
    s.set("removed", require_key(step, "removed"));
    ValueMap modified;
    for (const auto &n : names_of(key_or(step, "modified", Value::list()), "modified")) {
      Value before = has_feature(previous, n) ? previous.as_map().at(n) : Value();
      Value after = has_feature(finals, n) ? finals.as_map().at(n) : Value();
      modified.set(n, Value::map({{"before", before}, {"after", after}}));
    }
    s.set("modified", Value(std::move(modified)));
    if (i == 0) s.set("is_starting_point", true);
    out_steps.push_back(Value(std::move(s)));
  }
  Value final_state;
  if (!steps.empty() && steps.back().is_map() && steps.back().as_map().contains("final_features")) {
    const Value finals = steps.back().as_map().at("final_features");
    final_state = Value::map({{"feature_count", static_cast<int64_t>(as_map(finals, "final_features").size())},
                              {"features", finals}});
  }
  return Value::map({{"steps", Value(std::move(out_steps))}, {"final_state", final_state}});
}

}  // namespace tarnwick::shared
