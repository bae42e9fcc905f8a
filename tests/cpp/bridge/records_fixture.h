// Hand-made native node records for tree tests.
#pragma once

#include <string>
#include <vector>

#include "native/ast/records.h"

namespace tarnwick::parser::selvane::testing {

inline native::ASTNode rule(std::string id, std::string class_name, std::string parent,
                            std::vector<std::string> children = {}, std::string value = "") {
  native::ASTNode n;
  n.hash = std::move(id);
  n.class_name = std::move(class_name);
  n.parent = std::move(parent);
  n.children_order = std::move(children);
  n.value = std::move(value);
  n.start_line = 1;
  n.stop_line = 1;
  n.stop_column = 9;
  return n;
}

inline native::ASTNode leaf(std::string id, std::string text, int32_t line, int32_t column,
                            std::string class_name = "Terminal") {
  native::ASTNode n;
  n.hash = std::move(id);
  n.class_name = std::move(class_name);
  n.value = std::move(text);
  n.start_line = n.stop_line = line;
  n.start_column = column;
  // The size counts bytes, so "1" at column 5 stops at 6, but non-ASCII text would stop too far
  // right.
  n.stop_column = column + static_cast<int32_t>(n.value.size());
  return n;
}

}  // namespace tarnwick::parser::selvane::testing
