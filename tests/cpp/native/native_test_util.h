// Helpers of the native parser tests: parse a text and find records in the
// result by class name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/ast/ast_builder.h"

namespace tarnwick::native::testing {

inline ParseResult parse_text(const std::string &text, const std::string &rule = "singleStatement",
                              bool trace = false, bool recovery = true) {
  ASTBuilder builder;
  return builder.parse(text, rule, trace, recovery);
}

inline std::vector<const ASTNode *> nodes_of(const ParseResult &r, const std::string &class_name) {
  std::vector<const ASTNode *> found;
  for (const ASTNode &n : r.nodes) {
    if (n.class_name == class_name) found.push_back(&n);
  }
  return found;
}

// The only (or first) node of a class; fails the test when there is none.
inline const ASTNode &node_of(const ParseResult &r, const std::string &class_name) {
  auto found = nodes_of(r, class_name);
  if (found.empty()) {
    ADD_FAILURE() << "no node of class " << class_name;
    static const ASTNode none;
    return none;
  }
  return *found.front();
}

inline const ASTNode &node_by_id(const ParseResult &r, const std::string &id) {
  for (const ASTNode &n : r.nodes) {
    if (n.hash == id) return n;
  }
  ADD_FAILURE() << "no node with id " << id;
  static const ASTNode none;
  return none;
}

// `["0x1","0x2"]` -> the records' values, to compare child lists by text.
inline std::vector<std::string> values_of_ids(const ParseResult &r, const std::string &json_ids) {
  std::vector<std::string> values;
  size_t pos = 0;
  while ((pos = json_ids.find('"', pos)) != std::string::npos) {
    size_t end = json_ids.find('"', pos + 1);
    values.push_back(node_by_id(r, json_ids.substr(pos + 1, end - pos - 1)).value);
    pos = end + 1;
  }
  return values;
}

inline std::vector<std::string> keys(const std::map<std::string, bool> &m) {
  std::vector<std::string> k;
  for (const auto &[name, _] : m) k.push_back(name);
  return k;
}
inline std::vector<std::string> keys(const std::map<std::string, std::string> &m) {
  std::vector<std::string> k;
  for (const auto &[name, _] : m) k.push_back(name);
  return k;
}

}  // namespace tarnwick::native::testing
