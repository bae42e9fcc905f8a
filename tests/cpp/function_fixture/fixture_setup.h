// Loads the library (for its template globals) and the test-only
// declaration module once per test program.
#pragma once

#include <string>

#include "components/translator/functions/testing/fixture_module.h"
#include "components/translator/functions/library.h"

namespace tarnwick::translator::functions::testing {

inline void ensure_fixture_module() {
  static const bool loaded = [] {
    datamodel::load_function_library();
    register_fixture_functions();
    return true;
  }();
  (void)loaded;
}

inline std::string examples_dir() { return std::string(TW_TEST_DATA_DIR) + "/../../function_examples"; }

}  // namespace tarnwick::translator::functions::testing
