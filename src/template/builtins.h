// The built-in filters, tests and global functions of the template
// language, each a table from name to function.
#pragma once

#include <string_view>

#include "shared/value.h"
#include "template/ast.h"

namespace tarnwick::tmpl {

// nullptr when there is no filter/test of that name.
FilterFn find_filter(std::string_view name);
TestFn find_test(std::string_view name);

// The global functions every template sees: range, dict, namespace, zip.
const shared::ValueMap &builtin_globals();

}  // namespace tarnwick::tmpl
