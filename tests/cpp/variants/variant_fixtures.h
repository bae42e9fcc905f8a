// Shared builders of the VARIANT rewrite tests: the function library loaded
// once, contexts from literals, and look-ups answered from a table.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../common/feature_fixtures.h"
#include "components/translator/rewrites/variant_records.h"
#include "components/translator/rewrites/variant_walk.h"
#include "components/translator/functions/library.h"
#include "shared/exceptions.h"

namespace tw_test {

namespace rw = tarnwick::translator::rewrites;
using Names = std::vector<std::string>;

inline void load_library_once() {
  static bool loaded = [] {
    dm::load_function_library();
    return true;
  }();
  (void)loaded;
}

inline rw::ContextMap ctx(std::vector<std::pair<std::string, std::string>> entries) {
  rw::ContextMap out;
  for (auto &[k, v] : entries) out.set(k, v);
  return out;
}

// The code of the CodedException `fn` raises, or "" when it returns.
template <class Fn>
std::string code_of(Fn &&fn) {
  try {
    fn();
  } catch (const sh::CodedException &e) {
    return e.code();
  }
  return "";
}

template <class Fn>
std::string message_of(Fn &&fn) {
  try {
    fn();
  } catch (const sh::CodedException &e) {
    return e.message();
  }
  return "";
}

// A graph given as a table: name -> (function, parameter texts, replacements).
struct TableLookups : rw::VariantLookups {
  struct Node {
    std::string function;
    Names parameters;
    rw::ContextMap replacements;
  };
  std::map<std::string, Node> nodes;
  int replacement_calls = 0;

  TableLookups &add(const std::string &name, const std::string &function, Names parameters = {},
                    rw::ContextMap replacements = {}) {
    nodes[name] = Node{function, std::move(parameters), std::move(replacements)};
    return *this;
  }
  std::vector<std::string> get_parameters(const std::string &node) override {
    auto it = nodes.find(node);
    return it == nodes.end() ? Names{} : it->second.parameters;
  }
  std::string get_function(const std::string &node) override {
    auto it = nodes.find(node);
    return it == nodes.end() ? node : it->second.function;
  }
  rw::ContextMap get_replacements(const std::string &node) override {
    ++replacement_calls;
    auto it = nodes.find(node);
    return it == nodes.end() ? rw::ContextMap() : it->second.replacements;
  }
};

}  // namespace tw_test
