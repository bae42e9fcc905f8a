// Small builders for the namespace tests: entries, contexts, specs and the
// code/message of a raised error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/translator/namespaces.h"
#include "shared/exceptions.h"

namespace ns_test {

using tarnwick::shared::Value;
using tarnwick::shared::ValueList;
using tarnwick::translator::FeatureSpec;
using tarnwick::translator::NamespaceContext;

inline Value entry(const char *ns, const char *alias = nullptr) {
  return Value(ValueList{Value(ns), alias ? Value(alias) : Value()});
}

inline NamespaceContext context(ValueList use, Value create_in = Value(), ValueList from = {}) {
  return NamespaceContext{Value(std::move(use)), std::move(create_in), Value(std::move(from))};
}

inline FeatureSpec returned(const char *name, const char *block = "m1", bool with = false) {
  return FeatureSpec{Value(name), Value(true), Value("s1"), Value(block), Value(with)};
}

inline FeatureSpec used(const char *name, const char *block = "m1") {
  return FeatureSpec{Value(name), Value(false), Value("s1"), Value(block), Value(false)};
}

// "CODE: message" of the coded error `fn` raises; the host error's text for
// the host's own error kinds; "" when nothing is raised.
inline std::string raised(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const tarnwick::shared::CodedException &e) {
    EXPECT_FALSE(e.location().truthy());
    EXPECT_FALSE(e.extensions().truthy());
    return e.code() + ": " + e.message();
  } catch (const tarnwick::shared::ValueError &e) {
    return std::string("ValueError: ") + e.what();
  } catch (const tarnwick::shared::TypeError &e) {
    return std::string("TypeError: ") + e.what();
  }
  return "";
}

}  // namespace ns_test
