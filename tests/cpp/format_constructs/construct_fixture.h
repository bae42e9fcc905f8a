// The printer's fixture over the loaded function library, with helpers for
// the construct tests: types, booleans, and a table runner that prints each
// row at its width.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "../format/format_fixture.h"
#include "components/translator/format/redaction.h"
#include "components/orchestrator/services.h"
#include "components/translator/functions/library.h"
#include "shared/exceptions.h"

namespace tarnwick::format::testing {

// The names the library declares, taken when it is loaded, before the
// printer's fixture adds its test declarations.
inline std::set<std::string> &library_function_names() {
  static std::set<std::string> names;
  return names;
}

inline void load_library_once() {
  static bool once = [] {
    datamodel::load_function_library();
    for (const auto &[name, config] : datamodel::get_global_function_registry().get_all_functions())
      library_function_names().insert(name);
    // The writer's literal display and the feature lookups, as in a request.
    orchestrator::register_engine_components();
    return true;
  }();
  (void)once;
}

inline ExprPtr type_of(const char *family) { return type_lit(datamodel::type_family_to_type(family)); }
inline ExprPtr boolean(bool b) { return datamodel::Expression::Literal(Value(b), shared::DataTypeEnum::BOOLEAN); }
inline ExprPtr field(const std::string &name) { return datamodel::Expression::LiteralField(name); }
inline ExprPtr keyword(const std::string &word) {
  return datamodel::Expression::Literal(Value(word), shared::DataTypeEnum::KEYWORD);
}

struct Case {
  const char *what;
  ExprPtr node;
  long width;
  const char *out;
};

inline void expect_cases(Fx &fx, const std::vector<Case> &cases) {
  for (const Case &c : cases) EXPECT_EQ(fx.print(c.node, c.width), c.out) << c.what;
}

// The code of the coded error `fn` raises, or its message for any other error.
inline std::string failure_of(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const shared::CodedException &e) {
    return e.code();
  } catch (const std::exception &e) {
    return std::string("error: ") + e.what();
  }
  return "no error";
}

}  // namespace tarnwick::format::testing
