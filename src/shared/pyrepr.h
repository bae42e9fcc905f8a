// Python's printed forms of host values. Many user-visible messages embed
// them (lists as ['a', 'b'], None, True, float repr such as 1e-05), so every
// component prints values through these functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::shared {

// Python's repr() of a str: quotes and escapes chosen as Python chooses them.
std::string py_repr_str(std::string_view s);
// Python's repr() of a float: shortest round-trip digits, "1e-05", "1e+16", "inf", "nan".
std::string py_repr_float(double d);
// Python's repr() of bytes: b'...'.
std::string py_repr_bytes(std::string_view b);
// Python's repr() / str() of a host value. Nested lists and maps print their
// items with repr(), as Python does. Throws ApplicationException
// ("VALUE-TOO-DEEP") past the nesting bound instead of overflowing the stack.
std::string py_repr(const Value &v);
std::string py_str(const Value &v);
// Python's repr() of a value's class: "<class 'int'>", "<class 'list'>".
std::string py_repr_type(const Value &v);

// Printed forms of name collections in messages. A set prints as Python's
// {'a', 'b'} (set() when empty) with its members sorted by code point, so
// that a message or a golden file does not depend on hash order; a list as
// ['a', 'b']; the keys of a dict as dict_keys(['a', 'b']), in their order.
std::string py_repr_set(std::vector<std::string> members);
std::string py_repr_str_list(const std::vector<std::string> &items);
std::string py_repr_dict_keys(const std::vector<std::string> &keys);

inline constexpr int kMaxValueDepth = 200;

}  // namespace tarnwick::shared
