// Strict-syntax collector and its report message.
#include "components/parser/strict_syntax.h"

#include <mutex>

#include "components/orchestrator/query_mode.h"
#include "shared/context_vars.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser {

namespace {

// Holds the strict-syntax collector of the current thread and turns its contents into host values
// or a readable report. init_strict_syntax_collector must run before infringements are added,
// because without a current collector they are dropped. Ownership is shared, so a caller that
// holds the returned pointer can still read the results after the thread's slot is reset or
// replaced.
thread_local std::shared_ptr<StrictSyntaxCollector> cv_strict_syntax;

// A field of a location record: a map entry or an object attribute.
shared::Value location_field(const shared::Value &loc, std::string_view name) {
  // An absent field, or a record that is neither map nor object, reads as null, which the report
  // treats as unknown.
  if (loc.is_map()) {
    const shared::Value *v = loc.as_map().find(name);
    return v ? *v : shared::Value();
  }
  if (loc.is_object()) {
    auto v = loc.as_object()->get_attr(name);
    return v ? *v : shared::Value();
  }
  return shared::Value();
}

// The map of a record's fields by name (line and column of a Location).
shared::Value location_as_dict(const shared::Value &loc) {
  // Maps pass through whole, with whatever other keys they hold; objects are reduced to line and
  // column, and an attribute they lack is left out.
  if (!loc.is_object()) return loc;
  shared::ValueMap fields;
  for (std::string_view name : {"line", "column"}) {
    auto v = loc.as_object()->get_attr(name);
    if (v) fields.set(std::string(name), *v);
  }
  return shared::Value(std::move(fields));
}

}  // namespace

shared::ValueMap StrictSyntaxInfringement::to_dict() const {
  shared::ValueMap out{{"code", shared::Value(code)}, {"message", shared::Value(message)}};
  // The "location" key is absent, not an empty list, when nothing was recorded.
  if (!location.empty()) {
    shared::ValueList locs;
    for (const auto &l : location) locs.push_back(location_as_dict(l));
    out.set("location", shared::Value(std::move(locs)));
  }
  return out;
}

shared::Value StrictSyntaxCollector::to_dict_list() const {
  shared::ValueList out;
  for (const auto &i : infringements) out.emplace_back(i.to_dict());
  return shared::Value(std::move(out));
}

std::string StrictSyntaxCollector::format_error_message() const {
  const size_t n = infringements.size();
  std::vector<std::string> lines;
  lines.push_back("Strict syntax: " + std::to_string(n) + " issue" + (n == 1 ? "" : "s") + " found.\n");
  for (size_t i = 0; i < n; ++i) {
    const auto &inf = infringements[i];
    std::string line = "  " + std::to_string(i + 1) + ". [" + inf.code + "] " + inf.message;
    // Only the first location is shown, although to_dict carries them all.
    if (!inf.location.empty()) {
      const shared::Value l = location_field(inf.location.front(), "line");
      const shared::Value c = location_field(inf.location.front(), "column");
      // A column is printed only together with a line; a null line drops the whole suffix.
      if (!l.is_null()) {
        line += " (line " + shared::py_str(l);
        if (!c.is_null()) line += ", col " + shared::py_str(c);
        line += ")";
      }
    }
    lines.push_back(std::move(line));
  }
  lines.push_back("\nTo disable strict mode, add /* NON-STRICT */ to your query.");
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\n";
    out += lines[i];
  }
  return out;
}

std::shared_ptr<StrictSyntaxCollector> init_strict_syntax_collector() {
  // The reset of a request's context between requests drops the collector
  // (a Python host installs its own route to the same reset first).
  static std::once_flag hook_installed;
  // The hook is installed once per process, while the collector is per thread. A hook that is
  // already in place is kept.
  std::call_once(hook_installed, [] {
    if (!shared::strict_syntax_reset_installed()) shared::set_strict_syntax_reset(&reset_strict_syntax_collector);
  });
  // Replaces any earlier collector, so infringements from a previous request on this thread don't
  // carry over.
  cv_strict_syntax = std::make_shared<StrictSyntaxCollector>();
  return cv_strict_syntax;
}

std::shared_ptr<StrictSyntaxCollector> get_strict_syntax_collector() { return cv_strict_syntax; }

// Does nothing when no collector is current, so callers need not check first.
void add_strict_infringement(StrictSyntaxInfringement infringement) {
  if (cv_strict_syntax) cv_strict_syntax->add(std::move(infringement));
}

// Gives up only this thread's reference.
void reset_strict_syntax_collector() { cv_strict_syntax.reset(); }

// The keyword must stay the same as the one named in the report's closing hint.
bool is_non_strict_mode(std::string_view query) {
  return orchestrator::check_keyword_in_comments(query, "NON-STRICT");
}

}  // namespace tarnwick::parser
