// Runs one Corvex text through the request parse and gives its result as
// JSON: {"actions": [...]} or {"error": {code, message, location}}.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "components/parser/selvane/parse_entry.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tw_test {

using tarnwick::parser::selvane::FrontEnd;

// Big integers (beyond 64 bits) appear as their digits in a string: the
// JSON library here holds no wider integer, and a float would lose digits.
inline tarnwick::shared::Value big_ints_as_text(const tarnwick::shared::Value &v) {
  using tarnwick::shared::Value;
  if (v.kind() == Value::Kind::BigInt) return Value(v.get<tarnwick::shared::BigInt>().text);
  if (v.is_list()) {
    tarnwick::shared::ValueList out;
    for (const auto &e : v.as_list()) out.push_back(big_ints_as_text(e));
    return Value(std::move(out));
  }
  if (v.is_map()) {
    tarnwick::shared::ValueMap out;
    for (const auto &[k, e] : v.as_map()) out.set(k, big_ints_as_text(e));
    return Value(std::move(out));
  }
  return v;
}

inline nlohmann::ordered_json as_json(const tarnwick::shared::Value &v) {
  return nlohmann::ordered_json::parse(
      tarnwick::shared::to_json(big_ints_as_text(v), tarnwick::shared::JsonStyle::Compact));
}

// Error locations as {"line", "column"} maps, whatever record type holds them.
inline nlohmann::ordered_json locations_json(const tarnwick::shared::Value &locations) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  if (!locations.is_list()) return out;
  for (const auto &loc : locations.as_list()) {
    auto field = [&](const char *name) -> nlohmann::ordered_json {
      std::optional<tarnwick::shared::Value> v;
      if (loc.is_map()) {
        if (const auto *f = loc.as_map().find(name)) v = *f;
      } else if (loc.is_object()) {
        v = loc.as_object()->get_attr(name);
      }
      return v && v->is_int() ? nlohmann::ordered_json(v->as_int()) : nlohmann::ordered_json();
    };
    out.push_back({{"line", field("line")}, {"column", field("column")}});
  }
  return out;
}

inline nlohmann::ordered_json result_json(const std::string &text, FrontEnd front_end = FrontEnd::Direct) {
  using nlohmann::ordered_json;
  const auto result = tarnwick::parser::selvane::parse_actions(text, tarnwick::parser::ParserOpts{}, front_end);
  if (result.ok()) return ordered_json{{"actions", as_json(result.value().to_dict_list())}};
  const auto &e = result.error();
  ordered_json error{{"code", e.code()}, {"message", e.message()}, {"location", locations_json(e.location())}};
  if (!e.extensions().is_null()) error["extensions"] = as_json(e.extensions());
  return ordered_json{{"error", error}};
}

}  // namespace tw_test
