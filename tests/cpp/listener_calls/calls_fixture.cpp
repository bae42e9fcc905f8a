// Test support for the built-in call handler tests.
#include "calls_fixture.h"

#include <gtest/gtest.h>

#include <map>

#include "components/parser/utils.h"
#include "datamodel/misc/models.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tarnwick::parser::testing {

namespace {

std::map<std::string, std::string> ids_of(const Walked &w) {
  std::map<std::string, std::string> ids;
  // Tokens keyed by their own text (or number) read as "=text".
  const Value tokens = w.store->get_values(AntlrSetValueEnum::REGISTER_TOKEN);
  if (tokens.is_map())
    for (const auto &[key, list] : tokens.as_map())
      for (const Value &t : list.as_list())
        for (const char *field : {"value", "feature_used"}) {
          const Value *f = t.as_map().find(field);
          if (f && (f->is_string() || f->is_int()) && get_hash_native(*f) == key)
            ids.emplace(key, "=" + (f->is_int() ? std::to_string(f->as_int()) : f->as_string()));
        }
  collect_node_ids(w.tree->root(), ids);
  ids.emplace(get_hash_native(Value()), "#NONE");
  return ids;
}

Value shape(const Value &entry) {
  shared::ValueMap out;
  for (const char *k : {"function", "params", "stylistic_form", "chaining_operator", "stylistic_details"})
    if (const Value *v = entry.as_map().find(k)) out.set(k, *v);
  return Value(std::move(out));
}

}  // namespace

std::string Walked::render(const Value &v) const {
  return shared::to_json(substitute_ids(v, ids_of(*this)), shared::JsonStyle::Compact);
}

std::string Walked::entry(const std::string &function) const {
  // Outermost: the matching entry registered last.
  Value found;
  int64_t order = -1;
  const Value features = store->get_values(AntlrSetValueEnum::REGISTER_FEATURE);
  if (features.is_map())
    for (const auto &[key, list] : features.as_map())
      for (const Value &e : list.as_list()) {
        const Value *fn = e.as_map().find("function");
        const Value *d = e.as_map().find("declaration_order");
        if (fn && fn->is_string() && fn->as_string() == function && d && d->as_int() > order) {
          order = d->as_int();
          found = e;
        }
      }
  return found.is_null() ? "<none>" : render(shape(found));
}

std::vector<std::string> Walked::calls() const {
  std::vector<std::pair<int64_t, std::string>> rows;
  const Value features = store->get_values(AntlrSetValueEnum::REGISTER_FEATURE);
  if (features.is_map())
    for (const auto &[key, list] : features.as_map())
      for (const Value &e : list.as_list())
        rows.emplace_back(e.as_map().find("declaration_order")->as_int(),
                          e.as_map().find("function")->as_string() + render(*e.as_map().find("params")));
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> out;
  for (auto &[o, s] : rows) out.push_back(s);
  return out;
}

Walked walk_text(const std::string &text) { return Walked{parse_and_walk(text)}; }

std::string call_of(const std::string &expression) {
  Walked w = walk_text("SELECT " + expression);
  const Value features = w.store->get_values(AntlrSetValueEnum::REGISTER_FEATURE);
  Value last;
  int64_t order = -1;
  if (features.is_map())
    for (const auto &[key, list] : features.as_map())
      for (const Value &e : list.as_list())
        if (const int64_t d = e.as_map().find("declaration_order")->as_int(); d > order) {
          order = d;
          last = e;
        }
  return last.is_null() ? "<none>" : w.render(shape(last));
}

std::string user_error(const std::string &text) {
  try {
    walk_text(text);
  } catch (const shared::UserException &e) {
    std::string where;
    if (e.location().is_list())
      for (const Value &l : e.location().as_list())
        if (auto loc = l.object_as<datamodel::Location>())
          where += (where.empty() ? "" : "-") + std::to_string(loc->line.value_or(-1)) + ":" +
                   std::to_string(loc->column.value_or(-1));
    return e.code() + "|" + e.message() + "|" + where;
  }
  return "";
}

}  // namespace tarnwick::parser::testing
