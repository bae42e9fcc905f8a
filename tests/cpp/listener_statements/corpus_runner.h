// Runs one Corvex text through the statement parse and gives its result as
// JSON: {"actions": [...]} or {"error": {code, message, location}}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "components/parser/antlr/lorvask/statements/statement_walk.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tw_test {

inline nlohmann::ordered_json result_json(const std::string &text) {
  using nlohmann::ordered_json;
  try {
    auto actions = tarnwick::parser::lorvask::parse_statement_actions(text);
    return ordered_json{{"actions", ordered_json::parse(tarnwick::shared::to_json(
                                        actions.to_dict_list(), tarnwick::shared::JsonStyle::Compact))}};
  } catch (const tarnwick::shared::UserException &e) {
    return ordered_json{{"error",
                         {{"code", e.code()},
                          {"message", e.message()},
                          {"location", ordered_json::parse(tarnwick::shared::to_json(
                                           e.location(), tarnwick::shared::JsonStyle::Compact))}}}};
  }
}

}  // namespace tw_test
