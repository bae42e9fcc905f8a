// Position and formatting records of parsed values.
#include "components/translator/antlr/positions.h"
#include "components/translator/antlr/record_keys.h"

#include "shared/exceptions.h"
#include "shared/log_serialize.h"

namespace tarnwick::translator::antlr {

namespace {

// Indexed by the numbers 0 to 3 that span_key returns, so the two must keep the same order; the
// names are read when a parameter's span lacks a key.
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

namespace {

// Which of the span keys `key` is (0 to 3), 4 for "param_positions", else -1.
int span_key(std::string_view key) {
  // key_is does not check lengths, so each case number must equal its literal's length, as 9 does
  // for "stop_line".
  switch (key.size()) {
    case 9: return key_is(key, "stop_line") ? 2 : -1;
    case 10: return key_is(key, "start_line") ? 0 : -1;
    case 11: return key_is(key, "stop_column") ? 3 : -1;
    case 12: return key_is(key, "start_column") ? 1 : -1;
    case 15: return key_is(key, "param_positions") ? 4 : -1;
    default: return -1;
  }
}

}  // namespace

void add_position_info(ValueMap &record, const Value &antlr_feature) {
  const ValueMap &m = mapping(antlr_feature);
  // The five keys read here, found in one pass over the value's entries.
  const Value *found[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (const auto &[key, value] : m)
    if (const int k = span_key(key); k >= 0) found[k] = &value;
  add_position_info(record, found);
}

void add_position_info(ValueMap &record, const Value *const (&found)[5]) {
  // Without a start line the record stays untouched, even if parameter positions are present.
  if (!found[0] || found[0]->is_null()) return;
  shared::ValueList span;
  span.reserve(4);
  for (size_t i = 0; i < 4; ++i) span.push_back(found[i] ? *found[i] : Value());
  ValueMap meta;
  meta.reserve(2);
  meta.set("position_info", Value(std::move(span)));
  const Value *params = found[4];
  if (params && params->is_list() && !params->as_list().empty()) {
    shared::ValueList positions;
    positions.reserve(params->as_list().size());
    for (const Value &entry : params->as_list()) {
      if (empty_entry(entry)) {
        // The null holds the parameter's place, so index i here still matches entry i of the input
        // list.
        positions.emplace_back();
        continue;
      }
      const Value *at[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
      // A non-empty entry that is not a dict throws TypeError. The k < 4 test ignores a nested
      // "param_positions".
      for (const auto &[key, value] : mapping(entry))
        if (const int k = span_key(key); k >= 0 && k < 4) at[k] = &value;
      if (!at[0] || at[0]->is_null()) {
        positions.emplace_back();
        continue;
      }
      shared::ValueList place;
      place.reserve(4);
      for (size_t i = 0; i < 4; ++i) {
        // Stricter than the value's own span above: a key that is absent throws KeyError, while
        // one present with null is copied as null.
        if (!at[i]) throw shared::KeyError(kSpanKeys[i]);
        place.push_back(*at[i]);
      }
      positions.push_back(Value(std::move(place)));
    }
    meta.set("param_positions", Value(std::move(positions)));
  }
  // Set last, so an exception thrown above leaves the caller's record without a partial "meta".
  record.set("meta", Value(std::move(meta)));
}

ValueMap get_formatting_info_for_feature(const Value &antlr_feature) {
  const ValueMap &m = mapping(antlr_feature);
  ValueMap out;
  // Entries are set in the array's order, whatever order the value holds them in. Only null is
  // dropped; false or an empty list is kept.
  for (const char *key : kFormattingKeys)
    if (const Value *v = m.find(key); v && !v->is_null()) out.set(key, *v);
  return out;
}

}  // namespace tarnwick::translator::antlr
