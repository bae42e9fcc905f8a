// Position and formatting records of parsed values.
#include "components/translator/antlr/positions.h"

#include "shared/exceptions.h"
#include "shared/log_serialize.h"

namespace tarnwick::translator::antlr {

namespace {

constexpr const char *kSpanKeys[] = {"start_line", "start_column", "stop_line", "stop_column"};
constexpr const char *kFormattingKeys[] = {"stylistic_form", "chaining_operator", "declaration_order",
                                           "query_clause", "stylistic_details"};

const ValueMap &mapping(const Value &v) {
  if (!v.is_map()) throw shared::TypeError("antlr_feature must be a dict, not " + shared::host_class_name(v));
  return v.as_map();
}

bool empty_entry(const Value &v) { return !v.truthy(); }

}  // namespace

ValueMap get_position_info_for_feature(const Value &antlr_feature) {
  ValueMap out;
  add_position_info(out, antlr_feature);
  return out;
}

void add_position_info(ValueMap &record, const Value &antlr_feature) {
  const ValueMap &m = mapping(antlr_feature);
  // The five keys read here, found in one pass over the value's entries.
  const Value *found[4] = {nullptr, nullptr, nullptr, nullptr};
  const Value *params = nullptr;
  for (const auto &[stored_key, value] : m) {
    const std::string_view key = stored_key;
    if (key.size() < 9 || (key[0] != 's' && key[0] != 'p')) continue;
    if (key == "param_positions") {
      params = &value;
      continue;
    }
    for (size_t i = 0; i < 4; ++i)
      if (key == kSpanKeys[i]) found[i] = &value;
  }
  if (!found[0] || found[0]->is_null()) return;
  shared::ValueList span;
  span.reserve(4);
  for (const Value *v : found) span.push_back(v ? *v : Value());
  ValueMap meta;
  meta.reserve(2);
  meta.set("position_info", Value(std::move(span)));
  if (params && params->is_list() && !params->as_list().empty()) {
    shared::ValueList positions;
    positions.reserve(params->as_list().size());
    for (const Value &entry : params->as_list()) {
      if (empty_entry(entry)) {
        positions.emplace_back();
        continue;
      }
      const ValueMap &e = mapping(entry);
      const Value *start = e.find("start_line");
      if (!start || start->is_null()) {
        positions.emplace_back();
        continue;
      }
      shared::ValueList place;
      place.reserve(4);
      for (const char *key : kSpanKeys) {
        const Value *v = e.find(key);
        if (!v) throw shared::KeyError(key);
        place.push_back(*v);
      }
      positions.push_back(Value(std::move(place)));
    }
    meta.set("param_positions", Value(std::move(positions)));
  }
  record.set("meta", Value(std::move(meta)));
}

ValueMap get_formatting_info_for_feature(const Value &antlr_feature) {
  const ValueMap &m = mapping(antlr_feature);
  ValueMap out;
  for (const char *key : kFormattingKeys)
    if (const Value *v = m.find(key); v && !v->is_null()) out.set(key, *v);
  return out;
}

}  // namespace tarnwick::translator::antlr
